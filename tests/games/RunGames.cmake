# Runs every game test under GAMES (but the debugger games, which have a GAMES/<name>/debugger.steps
# and run under RunDebugGame.cmake): GAMES/<name>/game/ is the game folder (a game.json manifest
# and its source files; a folder without game.json is no game yet), the optional
# GAMES/<name>/files/ what lies beside the game file (a folder NAME.zip there is packed into the
# archive NAME.zip), GAMES/<name>/frames the number of steps to run, GAMES/<name>/expected.txt
# the text the game prints, and the optional GAMES/<name>/args more command-line arguments for
# the runner (such as -noerrors, so that a non-fatal error is printed and the game goes on), the
# optional GAMES/<name>/status the exit status the run must end with (0 without it) and the
# optional GAMES/<name>/errors.txt a text standard error must hold exactly once (the run-time
# error record, which never reaches standard output) and the optional GAMES/<name>/debug.txt
# lines the debug console must write in that order (the run gets -debugoutput); with the optional
# GAMES/<name>/steam the game runs over the fake store client library (RUNNER_STEAM_LIBRARY set to
# FAKE_STEAM; the runner writes its steam_appid.txt beside itself); the optional
# GAMES/<name>/check.cmake checks the files a run left in its current directory (it is included
# after each run with CWD set to that directory and sets checkFailure to say what is wrong); the
# optional GAMES/<name>/libraries lines "TARGET NAME" copy the library CMake built for TARGET (one
# of LIBRARIES, a list of TARGET=PATH) beside the game file as NAME. Each
# game is packed into WORK/<name>/game.win and run headless with a fixed clock, in its own empty
# current directory and with HOME and the XDG folders inside it, once for each way the script
# machine can run code (RUNNER_VM_PATHS).
# A game whose output differs, or whose runner exits with another status, fails the test; every
# failure is listed before the test fails.
#
# Screenshot games: a game folder with GAMES/<name>/screenshot.json (the comparison's settings and
# probe pixels, see tools/imagediff) is also run with RUNNER_SCREENSHOT=WORK/<name>/actual.png (on
# the first way only) and its last frame compared with GAMES/<name>/expected.png by IMAGEDIFF; on
# a mismatch WORK/<name>/actual.png and WORK/<name>/difference.png are kept and named. With
# RUNNER_UPDATE_SCREENSHOTS=1 in the environment (refused when CI is set) the actual image
# replaces expected.png instead, once it passes the probes.
#
# Server games: with a folder GAMES/<name>/www the runner runs under HTTPSERVE (tools/httpserve),
# which serves that folder on 127.0.0.1 and adds its base URL as the runner's last argument.
#
# Capture games: a game folder with GAMES/<name>/capture.json (the capture's windows, see
# tools/wavcheck) is also run with RUNNER_AUDIO_CAPTURE=WORK/<name>/capture.wav (on the first way
# only) and what it played is checked by WAVCHECK; a capture that fails, or none written, fails
# the game, and WORK/<name>/capture.wav is kept and named.
#
#   cmake -DPACKER=... -DRUNNER=... -DIMAGEDIFF=... -DWAVCHECK=... [-DHTTPSERVE=...] -DGAMES=... -DWORK=...
#         [-DONLY=<name>] [-DFAKE_STEAM=<fake store client library>] [-DLIBRARIES=<TARGET=PATH;...>]
#         -P RunGames.cmake
file(GLOB entries RELATIVE ${GAMES} ${GAMES}/*)
list(SORT entries)
set(failed "")
set(count 0)
foreach(name ${entries})
  if(NOT EXISTS ${GAMES}/${name}/game/game.json)
    continue()
  endif()
  if(DEFINED ONLY AND NOT name STREQUAL ONLY)
    continue()
  endif()
  # A debugger game waits for its debugger: RunDebugGame.cmake runs it.
  if(EXISTS ${GAMES}/${name}/debugger.steps)
    continue()
  endif()
  math(EXPR count "${count} + 1")
  set(work ${WORK}/${name})
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/cwd ${work}/home/.local/share ${work}/home/.config)
  execute_process(COMMAND ${PACKER} ${GAMES}/${name}/game ${work}/game.win
                  RESULT_VARIABLE packed ERROR_VARIABLE packError)
  if(NOT packed EQUAL 0)
    message("game ${name}: the packer failed: ${packError}")
    list(APPEND failed ${name})
    continue()
  endif()
  # The files the game finds beside its game file: GAMES/<name>/files/ is copied next to
  # game.win, and each folder NAME.zip in it is packed into the archive NAME.zip instead.
  if(IS_DIRECTORY ${GAMES}/${name}/files)
    file(GLOB besides RELATIVE ${GAMES}/${name}/files ${GAMES}/${name}/files/*)
    foreach(entry ${besides})
      set(source ${GAMES}/${name}/files/${entry})
      if(IS_DIRECTORY ${source} AND entry MATCHES "\\.zip$")
        execute_process(COMMAND ${CMAKE_COMMAND} -DOUT=${work}/${entry} -P ${CMAKE_CURRENT_LIST_DIR}/PackZip.cmake
                        WORKING_DIRECTORY ${source} RESULT_VARIABLE zipped)
        if(NOT zipped EQUAL 0)
          message("game ${name}: packing files/${entry} failed")
          list(APPEND failed ${name})
        endif()
      else()
        file(COPY ${source} DESTINATION ${work})
      endif()
    endforeach()
  endif()
  if(EXISTS ${GAMES}/${name}/libraries)
    file(STRINGS ${GAMES}/${name}/libraries wanted)
    foreach(line ${wanted})
      set(target "")
      set(library "")
      if(line MATCHES "^([^ ]+) +([^ ]+)$")
        set(target ${CMAKE_MATCH_1})
        set(besideName ${CMAKE_MATCH_2})
      endif()
      foreach(built ${LIBRARIES})
        string(FIND "${built}" "${target}=" at)
        if(NOT target STREQUAL "" AND at EQUAL 0)
          string(LENGTH "${target}=" skip)
          string(SUBSTRING "${built}" ${skip} -1 library)
        endif()
      endforeach()
      if(library STREQUAL "")
        message("game ${name}: libraries: no built library for \"${line}\"")
        list(APPEND failed ${name})
        continue()
      endif()
      file(COPY_FILE ${library} ${work}/${besideName})
    endforeach()
  endif()
  file(READ ${GAMES}/${name}/frames frames)
  string(STRIP "${frames}" frames)
  set(args "")
  if(EXISTS ${GAMES}/${name}/args)
    file(READ ${GAMES}/${name}/args args)
    separate_arguments(args UNIX_COMMAND "${args}")
  endif()
  set(screenshotGame FALSE)
  if(EXISTS ${GAMES}/${name}/screenshot.json)
    set(screenshotGame TRUE)
  endif()
  set(serve "")
  if(IS_DIRECTORY ${GAMES}/${name}/www)
    set(serve ${HTTPSERVE} ${GAMES}/${name}/www)
  endif()
  set(captureGame FALSE)
  if(EXISTS ${GAMES}/${name}/capture.json)
    set(captureGame TRUE)
  endif()
  file(READ ${GAMES}/${name}/expected.txt expected)
  set(expectedStatus 0)
  if(EXISTS ${GAMES}/${name}/status)
    file(READ ${GAMES}/${name}/status expectedStatus)
    string(STRIP "${expectedStatus}" expectedStatus)
  endif()
  set(expectedErrors "")
  if(EXISTS ${GAMES}/${name}/errors.txt)
    file(READ ${GAMES}/${name}/errors.txt expectedErrors)
  endif()
  set(steam "")
  if(EXISTS ${GAMES}/${name}/steam)
    if(NOT DEFINED FAKE_STEAM)
      message("game ${name}: it asks for the fake store client, and FAKE_STEAM is not given")
      list(APPEND failed ${name})
      continue()
    endif()
    set(steam RUNNER_STEAM_LIBRARY=${FAKE_STEAM})
  endif()
  set(expectedDebug "")
  if(EXISTS ${GAMES}/${name}/debug.txt)
    file(STRINGS ${GAMES}/${name}/debug.txt expectedDebug)
  endif()
  # Each game runs three times, each from fresh folders: with the machine's decoded steps, with
  # its fast paths word by word and with its general handlers only. Every run must print the
  # expected text.
  set(ok TRUE)
  foreach(paths decoded words general)
    file(REMOVE_RECURSE ${work}/cwd ${work}/home)
    file(MAKE_DIRECTORY ${work}/cwd ${work}/home/.local/share ${work}/home/.config)
    set(screenshot "")
    if(screenshotGame AND paths STREQUAL "decoded")
      set(screenshot RUNNER_SCREENSHOT=${work}/actual.png)
    endif()
    set(capture "")
    if(captureGame AND paths STREQUAL "decoded")
      set(capture RUNNER_AUDIO_CAPTURE=${work}/capture.wav)
    endif()
    set(debugLog "")
    if(expectedDebug)
      file(REMOVE ${work}/debug-${paths}.txt)
      set(debugLog -debugoutput ${work}/debug-${paths}.txt)
    endif()
    # Mesa's driver is unloaded at the end of the run and LeakSanitizer would report its memory
    # as leaks of an unknown module; the unit tests check the runtime's own leaks.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env
                            RUNNER_HEADLESS=1 RUNNER_FRAMES=${frames} RUNNER_FIXED_CLOCK=1 RUNNER_VM_PATHS=${paths}
                            RUNNER_NET_LOOPBACK=1
                            SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LP_NUM_THREADS=1
                            HOME=${work}/home XDG_DATA_HOME=${work}/home/.local/share
                            XDG_CONFIG_HOME=${work}/home/.config XDG_RUNTIME_DIR=${work}/home
                            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" ${screenshot} ${capture} ${steam}
                            ${serve} ${RUNNER} -game ${work}/game.win ${args} ${debugLog}
                    WORKING_DIRECTORY ${work}/cwd
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    file(WRITE ${work}/output-${paths}.txt "${output}")
    file(WRITE ${work}/errors-${paths}.txt "${errors}")
    set(errorsOnce TRUE)
    if(NOT expectedErrors STREQUAL "")
      string(FIND "${errors}" "${expectedErrors}" firstAt)
      string(FIND "${errors}" "${expectedErrors}" lastAt REVERSE)
      if(firstAt EQUAL -1 OR NOT firstAt EQUAL lastAt)
        set(errorsOnce FALSE)
      endif()
    endif()
    set(debugInOrder TRUE)
    if(expectedDebug)
      set(debugText "")
      if(EXISTS ${work}/debug-${paths}.txt)
        file(READ ${work}/debug-${paths}.txt debugText)
      endif()
      foreach(line IN LISTS expectedDebug)
        string(FIND "${debugText}" "${line}\n" at)
        if(at EQUAL -1)
          set(debugInOrder FALSE)
          break()
        endif()
        string(LENGTH "${line}\n" lineLength)
        math(EXPR after "${at} + ${lineLength}")
        string(SUBSTRING "${debugText}" ${after} -1 debugText)
      endforeach()
    endif()
    if(NOT status STREQUAL expectedStatus)
      message("game ${name} (${paths}): the runner exited with ${status}, not ${expectedStatus}\n${errors}")
      list(APPEND failed ${name})
      set(ok FALSE)
      break()
    elseif(NOT errorsOnce)
      message("game ${name} (${paths}): standard error does not hold errors.txt exactly once\n--- expected\n"
              "${expectedErrors}--- got (${work}/errors-${paths}.txt)\n${errors}")
      list(APPEND failed ${name})
      set(ok FALSE)
      break()
    elseif(NOT debugInOrder)
      message("game ${name} (${paths}): the debug console did not write debug.txt's lines in order\n"
              "--- expected\n${expectedDebug}\n--- got ${work}/debug-${paths}.txt")
      list(APPEND failed ${name})
      set(ok FALSE)
      break()
    elseif(NOT output STREQUAL expected)
      message("game ${name} (${paths}): the output differs from expected.txt\n--- expected\n${expected}"
              "--- got (${work}/output-${paths}.txt)\n${output}")
      list(APPEND failed ${name})
      set(ok FALSE)
      break()
    endif()
    if(EXISTS ${GAMES}/${name}/check.cmake)
      set(checkFailure "")
      set(CWD ${work}/cwd)
      include(${GAMES}/${name}/check.cmake)
      if(NOT checkFailure STREQUAL "")
        message("game ${name} (${paths}): ${checkFailure}")
        list(APPEND failed ${name})
        set(ok FALSE)
        break()
      endif()
    endif()
  endforeach()
  if(NOT ok)
    continue()
  endif()
  if(captureGame)
    if(NOT EXISTS ${work}/capture.wav)
      message("game ${name}: the run wrote no capture (${work}/capture.wav)")
      list(APPEND failed ${name})
      continue()
    endif()
    execute_process(COMMAND ${WAVCHECK} ${work}/capture.wav ${GAMES}/${name}/capture.json
                    RESULT_VARIABLE heard OUTPUT_VARIABLE findings ERROR_VARIABLE findingErrors)
    if(NOT heard EQUAL 0)
      message("game ${name}: the capture fails capture.json\n${findings}${findingErrors}"
              "capture kept: ${work}/capture.wav")
      list(APPEND failed ${name})
      continue()
    endif()
    if(NOT screenshotGame)
      message("game ${name}: ok (capture passes)")
      continue()
    endif()
  endif()
  if(NOT screenshotGame)
    message("game ${name}: ok")
    continue()
  endif()
  set(expectedImage ${GAMES}/${name}/expected.png)
  if("$ENV{RUNNER_UPDATE_SCREENSHOTS}" STREQUAL "1")
    if(NOT "$ENV{CI}" STREQUAL "")
      message(FATAL_ERROR "RUNNER_UPDATE_SCREENSHOTS is refused in CI: expected images are only rewritten by hand")
    endif()
    execute_process(COMMAND ${IMAGEDIFF} ${work}/actual.png ${work}/actual.png ${GAMES}/${name}/screenshot.json
                            ${work}/difference.png
                    RESULT_VARIABLE compared OUTPUT_VARIABLE findings)
    if(compared EQUAL 0)
      file(COPY_FILE ${work}/actual.png ${expectedImage})
      message("game ${name}: expected.png rewritten")
    else()
      message("game ${name}: the new image fails its probes; expected.png kept\n${findings}")
      list(APPEND failed ${name})
    endif()
  elseif(NOT EXISTS ${expectedImage})
    message("game ${name}: ${expectedImage} is missing (RUNNER_UPDATE_SCREENSHOTS=1 writes it)")
    list(APPEND failed ${name})
  else()
    execute_process(COMMAND ${IMAGEDIFF} ${expectedImage} ${work}/actual.png ${GAMES}/${name}/screenshot.json
                            ${work}/difference.png
                    RESULT_VARIABLE compared OUTPUT_VARIABLE findings)
    if(compared EQUAL 0)
      message("game ${name}: ok (screenshot matches)")
    else()
      message("game ${name}: the screenshot differs from expected.png\n${findings}"
              "actual image: ${work}/actual.png\ndifference image: ${work}/difference.png")
      list(APPEND failed ${name})
    endif()
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no game tests found in ${GAMES}")
endif()
if(failed)
  message(FATAL_ERROR "failed games: ${failed}")
endif()
