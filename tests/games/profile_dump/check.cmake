# The profiler's dump of the run (-profiledump ./prof.txt 0 writes it only when the game ends):
# its header lines and column line exactly, and the calls per frame of the two scripts (times
# vary and are not compared). RunGames.cmake includes this with CWD, the run's current folder;
# it sets checkFailure when the dump is wrong.
if(NOT EXISTS ${CWD}/prof.txt)
  set(checkFailure "the run wrote no profiler dump (${CWD}/prof.txt)")
  return()
endif()
file(READ ${CWD}/prof.txt dump)
set(header "^[^\n]*/game\\.win \\(Win32\\)\n\n"
           "Frame Count:                   10\n"
           "Frame total ms:                [0-9]+\n"
           "Average frame time\\(ms\\):        [0-9]+\\.[0-9][0-9]\n"
           "Average step time\\(ms\\):         [0-9]+\\.[0-9][0-9]\n\n"
           "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n")
string(CONCAT header ${header})
set(number "[0-9]+\\.[0-9][0-9][0-9] +")
foreach(expected "${header}" "\nScript\\.alpha +${number}${number}2\\.000\n" "\nScript\\.beta +${number}${number}3\\.000\n"
                 "\nabs +${number}${number}2\\.000\n" "\nsqrt +${number}${number}3\\.000\n")
  if(NOT dump MATCHES "${expected}")
    set(checkFailure "the profiler dump does not match ${expected}\n--- got ${CWD}/prof.txt\n${dump}")
    return()
  endif()
endforeach()
