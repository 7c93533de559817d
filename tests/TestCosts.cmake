# The longest tests and their seconds in the checking build on 8 cores. ctest -j starts the tests of
# highest cost first; a fresh build folder has no timings of an earlier run, and without this table
# starts the tests in the order they are declared, the game tests last, so that the longest of
# them began when most others were done. The figures need only keep the order roughly.
set(RUNNER_TEST_COSTS
  games.demo 61
  runner_messages 47
  PackerTest.ABadFolderIsRefusedNamingTheFileAndTheFieldAndLeavesNoGameFile 43
  games.audio_ogg 35
  games_harness 35
  FastPathCorpus.GivesWhatTheGeneralHandlersGive 25
  games.sound_legacy 24
  games.audio_emitters 22
  runner_no_yield 22
  games.motion_planning 21
  ScriptStopTest.ALoopThatNeverYieldsStopsTwoSecondsAfterTheWindowCloses 19
  games.audio_engine 19
  ArrayNesting.DeepSharingIsWrittenWithinABudgetOnBothEngines 15
  PackerTest.CodeThatDoesNotCompileAManifestThatDoesNotParseAndAGameWithoutRoomsAreRefused 15
  games.physics_fixtures 15
  games.shader_error 15
  games.audio_debug 14
  games.physics_fall 14
  games.physics_joints 14
  games.physics_liquid 14
  games.shader_sprites 14
  games.letterbox 13
  games.window_size 13
  FastPathCorpus.GivesWhatTheGeneralHandlersGiveForBuiltinsWithADirectForm 12
  games.debug_overlay 12
)
