# The longest tests and their seconds on an 8-core machine in the checking build. ctest -j starts
# the tests of highest cost first; without this table a fresh build folder (no timings of an
# earlier run) starts them in the order they are declared, and the longest, found last, kept the
# run going long after the other cores had finished. The figures need only keep the order roughly.
set(RUNNER_TEST_COSTS
  games.demo 61
  runner_messages 47
  PackerTest.ABadFolderIsRefusedNamingTheFileAndTheFieldAndLeavesNoGameFile 43
  games_harness 35
  games.audio_ogg 35
  FastPathCorpus.GivesWhatTheGeneralHandlersGive 25
  games.sound_legacy 24
  runner_no_yield 22
  ScriptStopTest.ALoopThatNeverYieldsStopsTwoSecondsAfterTheWindowCloses 19
)
