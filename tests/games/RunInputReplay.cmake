# The input replay game (input_replay/): a record file written by INPUTREC from
# input_replay/steps.txt is played back by the runner with -playback, and each step's line of
# typed text and key and button state must equal input_replay/expected.txt (the steps past the
# end of the file keep the last record's fields, their one-step flags cleared); then a run with
# -record must leave a file of one 3,034-byte record per step.
#
#   cmake -DPACKER=... -DRUNNER=... -DINPUTREC=... -DGAME=<input_replay folder> -DWORK=...
#         -P RunInputReplay.cmake
set(failed "")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/cwd ${WORK}/home/.local/share ${WORK}/home/.config)

execute_process(COMMAND ${PACKER} ${GAME}/replay ${WORK}/game.win RESULT_VARIABLE packed ERROR_VARIABLE packError)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "the packer failed: ${packError}")
endif()
execute_process(COMMAND ${INPUTREC} ${GAME}/steps.txt ${WORK}/steps.rec RESULT_VARIABLE written ERROR_VARIABLE writeError)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "inputrec failed: ${writeError}")
endif()

# Runs the game headless with a fixed clock for FRAMES steps and the runner arguments in ARGN.
function(run_replay frames)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env
                          RUNNER_HEADLESS=1 RUNNER_FRAMES=${frames} RUNNER_FIXED_CLOCK=1
                          SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LP_NUM_THREADS=1
                          HOME=${WORK}/home XDG_DATA_HOME=${WORK}/home/.local/share
                          XDG_CONFIG_HOME=${WORK}/home/.config XDG_RUNTIME_DIR=${WORK}/home
                          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
                          ${RUNNER} -game ${WORK}/game.win ${ARGN}
                  WORKING_DIRECTORY ${WORK}/cwd
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(status ${status} PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

file(READ ${GAME}/expected.txt expected)
run_replay(11 -playback ${WORK}/steps.rec)
file(WRITE ${WORK}/output.txt "${output}")
if(NOT status EQUAL 0)
  message("playback: the runner exited with ${status}\n${errors}")
  list(APPEND failed playback)
elseif(NOT output STREQUAL expected)
  message("playback: the output differs from expected.txt\n--- expected\n${expected}--- got (${WORK}/output.txt)\n${output}")
  list(APPEND failed playback)
endif()

# A recording, named relative to the current directory as given.
run_replay(7 -record made.rec)
set(size -1)
if(EXISTS ${WORK}/cwd/made.rec)
  file(SIZE ${WORK}/cwd/made.rec size)
endif()
if(NOT status EQUAL 0 OR NOT size EQUAL 21238)
  message("record: status ${status}, made.rec of ${size} bytes, not 7 x 3034 = 21238\n${errors}")
  list(APPEND failed record)
endif()

if(failed)
  message(FATAL_ERROR "input replay failed: ${failed}")
endif()
