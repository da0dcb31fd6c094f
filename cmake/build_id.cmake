# Writes OUT with the engine's build identifier: the first 12 hex digits of the source commit
# (zeros outside a git checkout). Rewrites OUT only when the identifier changed.
execute_process(COMMAND git -C ${SRC} rev-parse --short=12 HEAD
  OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT id MATCHES "^[0-9a-f]+$")
  set(id "000000000000")
endif()
string(SUBSTRING "${id}000000000000" 0 12 id)
set(text "// Generated at build time.\n#define QLM_BUILD \"${id}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
