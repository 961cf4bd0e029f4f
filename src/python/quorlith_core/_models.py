"""The data classes that the native classes take and return.

Stdlib dataclasses with the field names and order of the core records (the order
is observable: the native readers read mapping entries last to first), the
defaults of the core records, every field usable as a keyword, and no validation
of their own. The native module builds them by importing `quorlith_core` and
calling them with keyword arguments, so every name here is re-exported by
`__init__.py` through `__all__`:

    AudioQuery, AccentPhrase, Mora, FrameAudioQuery, FramePhoneme, Score, Note,
    CharacterMeta, StyleMeta, UserDictWord, SupportedDevices (which accepts the
    keyword `_reserved`), and any type aliases the API documents (style ids,
    type texts, modes).
"""

__all__: list = []
