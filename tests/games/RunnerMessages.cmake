# What the runner says and how it exits, from its own command line: a table of cases, each a
# command line, the environment, the exit status and texts that standard error or standard output
# must hold (or must not). Then the display rule: with no display (DISPLAY unset, or naming a
# display nobody serves) and no Wayland display, a run that asks for no headless mode says so once
# on standard error and ends after the headless run's 600 steps. Then a run whose output pipe is
# closed under it ends through the normal shutdown, which removes its temporary folder.
#
#   cmake -DPACKER=... -DRUNNER=... -DGAMES=... -DWORK=... -P RunnerMessages.cmake
set(failed "")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/cwd ${WORK}/home ${WORK}/folder ${WORK}/tmp)

execute_process(COMMAND ${PACKER} ${GAMES}/checks/counter ${WORK}/counter.win RESULT_VARIABLE packed
                ERROR_VARIABLE packError)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "the packer failed on the counter game: ${packError}")
endif()
file(SIZE ${WORK}/counter.win counterSize)
# The first 100 bytes of a game file; bytes that are no game file; an empty file.
execute_process(COMMAND head -c 100 ${WORK}/counter.win OUTPUT_FILE ${WORK}/cut.win)
file(WRITE ${WORK}/junk.win "these bytes are no game at all\n")
file(WRITE ${WORK}/empty.win "")

# The environment of a run that is not headless by RUNNER_HEADLESS; each case adds its own.
set(base_env --unset=RUNNER_HEADLESS --unset=RUNNER_FRAMES --unset=DISPLAY --unset=WAYLAND_DISPLAY
             --unset=SDL_VIDEODRIVER RUNNER_FIXED_CLOCK=1 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
             LP_NUM_THREADS=1 HOME=${WORK}/home XDG_DATA_HOME=${WORK}/home XDG_CONFIG_HOME=${WORK}/home
             XDG_RUNTIME_DIR=${WORK}/home TMPDIR=${WORK}/tmp "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
set(headless RUNNER_HEADLESS=1 SDL_VIDEODRIVER=offscreen)

# check(NAME STATUS ENV <vars...> ARGS <arguments...> [ERR <regex>...] [OUT <regex>...]
#       [NOT_OUT <regex>...] [NOT_ERR <regex>...] [ONCE_ERR <text>])
function(check name expectedStatus)
  cmake_parse_arguments(PARSE_ARGV 2 C "" "ONCE_ERR" "ENV;ARGS;ERR;OUT;NOT_OUT;NOT_ERR")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${base_env} ${C_ENV} ${RUNNER} ${C_ARGS}
                  WORKING_DIRECTORY ${WORK}/cwd TIMEOUT 240
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(why "")
  if(NOT status STREQUAL expectedStatus)
    string(APPEND why "exit status ${status}, not ${expectedStatus}; ")
  endif()
  foreach(pattern ${C_ERR})
    if(NOT errors MATCHES "${pattern}")
      string(APPEND why "standard error lacks /${pattern}/; ")
    endif()
  endforeach()
  foreach(pattern ${C_OUT})
    if(NOT output MATCHES "${pattern}")
      string(APPEND why "standard output lacks /${pattern}/; ")
    endif()
  endforeach()
  foreach(pattern ${C_NOT_OUT})
    if(output MATCHES "${pattern}")
      string(APPEND why "standard output holds /${pattern}/; ")
    endif()
  endforeach()
  foreach(pattern ${C_NOT_ERR})
    if(errors MATCHES "${pattern}")
      string(APPEND why "standard error holds /${pattern}/; ")
    endif()
  endforeach()
  if(DEFINED C_ONCE_ERR)
    string(FIND "${errors}" "${C_ONCE_ERR}" firstAt)
    string(FIND "${errors}" "${C_ONCE_ERR}" lastAt REVERSE)
    if(firstAt EQUAL -1 OR NOT firstAt EQUAL lastAt)
      string(APPEND why "standard error does not say \"${C_ONCE_ERR}\" exactly once; ")
    endif()
  endif()
  if(NOT why STREQUAL "")
    message("${name}: ${why}\n--- standard output\n${output}--- standard error\n${errors}")
    set(failed ${failed} "${name}" PARENT_SCOPE)
  else()
    message("${name}: ok")
  endif()
endfunction()

set(unable "Unable to find game!!: ")

# Load errors: the message names the file and says why; the stray ": " of an empty caption is gone.
check("missing file" 1 ENV ${headless} ARGS -game ${WORK}/absent.win
      ERR "(^|\n)${unable}${WORK}/absent.win not found\n")
check("folder" 1 ENV ${headless} ARGS -game ${WORK}/folder
      ERR "(^|\n)${unable}${WORK}/folder is a folder\n")
check("empty file" 1 ENV ${headless} ARGS -game ${WORK}/empty.win
      ERR "(^|\n)${unable}${WORK}/empty.win is empty\n")
check("random bytes" 1 ENV ${headless} ARGS -game ${WORK}/junk.win
      ERR "(^|\n)${unable}${WORK}/junk.win is not a game data file \\(no FORM header\\)\n")
check("cut short" 1 ENV ${headless} ARGS -game ${WORK}/cut.win
      ERR "(^|\n)${unable}${WORK}/cut.win is cut short: 100 of ${counterSize} bytes\n")
check("game.json" 1 ENV ${headless} ARGS -game ${GAMES}/checks/counter/game.json
      ERR "looks like a game folder's game.json; pack it first with tools/packer\n")

# The command line.
check("unknown options" 2 ENV ${headless} ARGS -game ${WORK}/counter.win -foo --game
      ERR "runner: unknown option -foo\nrunner: unknown option --game\n" NOT_OUT "steps:")
check("--help" 0 ARGS --help OUT "-game FILE" "-noerrors" "RUNNER_HEADLESS" "RUNNER_FRAMES" "Exit status")
check("-h" 0 ARGS -h OUT "-game FILE")
check("--version" 0 ARGS --version OUT "^runner [0-9]+\\.[0-9]+\\.[0-9]+\n$")
# Arguments that are no options, and everything after "--", are the game's.
check("game arguments" 0 ENV ${headless} RUNNER_FRAMES=3 ARGS -game ${WORK}/counter.win level2 -5 -- -mine
      OUT "steps: 3\n")

# The display rule: no headless mode asked for, and no display to open.
set(line "no display could be opened; running headless\n")
check("no DISPLAY" 0 ARGS -game ${WORK}/counter.win OUT "steps: 600\n" ONCE_ERR "${line}")
check("dead DISPLAY" 0 ENV DISPLAY=:99 ARGS -game ${WORK}/counter.win OUT "steps: 600\n" ONCE_ERR "${line}")
# No Wayland display named: SDL's Wayland probe, which complains without XDG_RUNTIME_DIR, is not run.
check("no XDG_RUNTIME_DIR" 0 ENV --unset=XDG_RUNTIME_DIR RUNNER_FRAMES=2 ARGS -game ${WORK}/counter.win
      OUT "steps: 2\n" ONCE_ERR "${line}" NOT_ERR "XDG_RUNTIME_DIR")
# Asked for, it is no news.
check("RUNNER_HEADLESS" 0 ENV ${headless} RUNNER_FRAMES=2 ARGS -game ${WORK}/counter.win OUT "steps: 2\n")

# A closed output pipe: the game prints every step; once the reader has gone the run ends
# through its normal shutdown (status 0, the temporary folder removed) instead of being killed.
execute_process(COMMAND ${PACKER} ${GAMES}/checks/printer ${WORK}/printer.win)
file(REMOVE_RECURSE ${WORK}/tmp)
file(MAKE_DIRECTORY ${WORK}/tmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${base_env} ${headless} RUNNER_FRAMES=100000
                        sh -c "{ \"$0\" -game \"$1\"; echo \"status $?\" >&2; } | head -n 1" ${RUNNER} ${WORK}/printer.win
                WORKING_DIRECTORY ${WORK}/cwd TIMEOUT 240
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(GLOB left ${WORK}/tmp/*)
if(NOT errors MATCHES "status 0\n" OR left)
  message("closed pipe: ${errors}, left in TMPDIR: ${left}")
  list(APPEND failed "closed pipe")
else()
  message("closed pipe: ok")
endif()

if(failed)
  message(FATAL_ERROR "failed cases: ${failed}")
endif()
