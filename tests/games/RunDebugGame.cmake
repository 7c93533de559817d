# Runs a debugger game test: GAME/game/ is packed for debugging on a free port, and
# tools/debugclient starts the runner on it (headless, fixed clock) and runs GAME/debugger.steps
# over the link. The client's transcript must equal GAME/transcript.txt and what the game printed
# GAME/expected.txt; the game must end by itself with status 0.
#
#   cmake -DPACKER=... -DRUNNER=... -DCLIENT=... -DGAME=... -DWORK=... -P RunDebugGame.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/cwd ${WORK}/home/.local/share ${WORK}/home/.config)
execute_process(COMMAND ${CLIENT} -freeport OUTPUT_VARIABLE port OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${PACKER} ${GAME}/game ${WORK}/game.win -debuggerport ${port}
                RESULT_VARIABLE packed ERROR_VARIABLE packError)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "the packer failed: ${packError}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env
                        RUNNER_HEADLESS=1 RUNNER_FIXED_CLOCK=1 RUNNER_NET_LOOPBACK=1
                        SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LP_NUM_THREADS=1
                        HOME=${WORK}/home XDG_DATA_HOME=${WORK}/home/.local/share
                        XDG_CONFIG_HOME=${WORK}/home/.config XDG_RUNTIME_DIR=${WORK}/home
                        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
                        ${CLIENT} ${GAME}/debugger.steps ${port} ${WORK}/output.txt -- ${RUNNER} -game ${WORK}/game.win
                WORKING_DIRECTORY ${WORK}/cwd
                RESULT_VARIABLE status OUTPUT_VARIABLE transcript)
file(WRITE ${WORK}/transcript.txt "${transcript}")
file(READ ${WORK}/output.txt output)
file(READ ${GAME}/transcript.txt expectedTranscript)
file(READ ${GAME}/expected.txt expectedOutput)
set(failed FALSE)
if(NOT transcript STREQUAL expectedTranscript)
  message("the transcript differs (${WORK}/transcript.txt):\n${transcript}")
  set(failed TRUE)
endif()
if(NOT output STREQUAL expectedOutput)
  message("the game's output differs (${WORK}/output.txt):\n${output}")
  set(failed TRUE)
endif()
if(NOT status EQUAL 0)
  message("the client ended with status ${status}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "debugger game failed")
endif()
