# Writes build_info.json: the source tree's commit and the build time (UTC).
# Called at build time with -DSOURCE_DIR=... -DOUTPUT=...
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0 OR commit STREQUAL "")
  # Outside a git checkout: a placeholder that still reads as a commit id.
  set(commit "0000000000000000000000000000000000000000")
endif()
string(TIMESTAMP date "%Y-%m-%dT%H:%M:%SZ" UTC)
file(WRITE "${OUTPUT}.tmp" "{\"commit_id\":\"${commit}\",\"build_date\":\"${date}\"}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
