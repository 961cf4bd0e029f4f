/* Keeps the front-end target non-empty on every platform. */
typedef int openjtalk_translation_unit_is_not_empty;
