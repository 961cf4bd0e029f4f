# Tiny ONNX models for the inference tests, in ${FIXTURE_DIR}/onnx/.
set(ONNX_FIXTURE_STAMP ${FIXTURE_DIR}/onnx/stamp)
add_custom_command(
  OUTPUT ${ONNX_FIXTURE_STAMP}
  COMMAND ${QUORLITH_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/make_onnx_fixtures.py ${FIXTURE_DIR}/onnx
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_onnx_fixtures.py
  COMMENT "Generating ONNX test models")
list(APPEND FIXTURE_OUTPUTS ${ONNX_FIXTURE_STAMP})
