# Voice model archives for the `model` tests: sound ones and ones with a single fault,
# and, with the ONNX fixtures, archives that load into a registry.
set(VOICE_MODEL_FIXTURE_DIR ${FIXTURE_DIR}/voice_models)
set(VOICE_MODEL_FIXTURE_NAMES
  valid zip64 small_declared_size
  empty not_a_zip split split_entry_count unsupported_method
  truncated_end_record truncated_half truncated_directory
  bad_crc_manifest bad_crc_model local_header_zeros
  no_manifest manifest_in_folder manifest_capital missing_metas missing_models two_manifests
  sjis_name sjis_name_unicode_path sjis_name_utf8_flag shared_large_model)
set(VOICE_MODEL_FIXTURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_voice_model_fixtures.py)
set(VOICE_MODEL_ONNX_ARGS "")
if(DEFINED ONNX_FIXTURE_STAMP)
  list(APPEND VOICE_MODEL_FIXTURE_NAMES
    loadable loadable_other loadable_clash loadable_bad_model)
  list(APPEND VOICE_MODEL_FIXTURE_DEPENDS ${ONNX_FIXTURE_STAMP})
  set(VOICE_MODEL_ONNX_ARGS ${FIXTURE_DIR}/onnx)
endif()
set(VOICE_MODEL_FIXTURES "")
foreach(name ${VOICE_MODEL_FIXTURE_NAMES})
  list(APPEND VOICE_MODEL_FIXTURES ${VOICE_MODEL_FIXTURE_DIR}/${name}.qlm)
endforeach()
add_custom_command(
  OUTPUT ${VOICE_MODEL_FIXTURES}
  COMMAND ${QUORLITH_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/make_voice_model_fixtures.py
          ${VOICE_MODEL_FIXTURE_DIR} ${VOICE_MODEL_ONNX_ARGS}
  DEPENDS ${VOICE_MODEL_FIXTURE_DEPENDS}
  COMMENT "Writing voice model fixtures"
  VERBATIM)
list(APPEND FIXTURE_OUTPUTS ${VOICE_MODEL_FIXTURES})
