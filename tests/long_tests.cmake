# The tests that take many seconds, and about how many (a plain build on an
# idle machine): ctest starts the costliest first when it runs tests side by
# side, and a fresh build has no timings of its own to go by. Read by ctest
# after the tests are listed; a name no longer there changes nothing. A new
# test of a minute belongs here.
set(VTR_LONG_TESTS
  Load.ThirtyTwoNodesForAMinute 64
  WallClockCall.AStepBackMovesTheEventAwayWithTheClock 61
  Lines/StalledReader.EndsTheCallAndHandsTheTimeBack/HostTerminal 60
  Lines/StalledReader.EndsTheCallAndHandsTheTimeBack/Socket 60
  Lines/StalledReader.EndsTheCallAndHandsTheTimeBack/Pipe 60
  WallClockCall.AStepForwardPastTheEventReachesIt 18
  BusyScoreFile.IsWaitedForAsleepThenSaved 18
  LeagueOverBinkd.ThreeBoardsSeeEveryBoardsMonthAsPlayedAndAStrangersFileChangesNothing 16
  Game.HandsOfEveryVariationAddUpInExitinfo 14
  Call.InactivityEndsTheCall 11
  TelnetClient.PlaysAHandAndQuitsInUtf8 9
  Game.AnExtraBallOfferIsBoughtOverTheLine 9
  ScoresJsonCommand.PrintsTheSessionOfARealCallAsValidJson 8
  Points/HangUp.EndsTheCallWithinTwoSecondsAndHandsTheTimeBack/SessionResult 8
  LeagueOverBinkd.ABoardSyncingWhileTwoNodesRecordSessionsLosesNone 8
  WallClockCall.AFrozenWallClockStopsNothing 8
  ConsoleServer.GarbageAndSilenceEndTheConnection 6)
list(LENGTH VTR_LONG_TESTS count)
math(EXPR last "${count} - 1")
foreach(at RANGE 0 ${last} 2)
  math(EXPR cost_at "${at} + 1")
  list(GET VTR_LONG_TESTS ${at} name)
  list(GET VTR_LONG_TESTS ${cost_at} cost)
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endforeach()
