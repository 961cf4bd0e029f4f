# The "demo" voice model archive: tiny models a listener can make sense of, the
# examples' default voice. Assembled from the domain modules in demo_voice/.
set(DEMO_VOICE ${FIXTURE_DIR}/demo.qlm)
file(GLOB DEMO_VOICE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/demo_voice/*.py)
add_custom_command(
  OUTPUT ${DEMO_VOICE}
  COMMAND ${QUORLITH_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/demo_voice/make_demo_voice.py ${DEMO_VOICE}
  DEPENDS ${DEMO_VOICE_SOURCES}
  COMMENT "Assembling the demo voice"
  VERBATIM)
list(APPEND FIXTURE_OUTPUTS ${DEMO_VOICE})
