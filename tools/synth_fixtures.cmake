# Voice model archives for the `synth` tests (arithmetic and misbehaving models), in
# ${FIXTURE_DIR}/synth/.
set(SYNTH_FIXTURES ${FIXTURE_DIR}/synth/echo.qlm ${FIXTURE_DIR}/synth/faulty.qlm)
add_custom_command(
  OUTPUT ${SYNTH_FIXTURES}
  COMMAND ${QUORLITH_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/make_synth_fixtures.py
          ${FIXTURE_DIR}/synth ${FIXTURE_DIR}/onnx
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_synth_fixtures.py
          ${CMAKE_CURRENT_SOURCE_DIR}/demo_voice/_onnx_graph.py ${ONNX_FIXTURE_STAMP}
  COMMENT "Writing synthesizer fixtures"
  VERBATIM)
list(APPEND FIXTURE_OUTPUTS ${SYNTH_FIXTURES})
