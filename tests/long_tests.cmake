# The tests that take many seconds, and about how many (a plain build on an
# idle machine): ctest starts the costliest first when it runs tests side by
# side, and a fresh build has no timings of its own to go by. Read by ctest
# after the tests are listed; a name no longer there changes nothing. A new
# test of a minute belongs here.
set(VTR_LONG_TESTS
  At300Baud/SlowReader.IsNeverCutOff/Tcp 75
  At300Baud/SlowReader.IsNeverCutOff/SocketPair 75
  At300Baud/SlowReader.IsNeverCutOff/Pipe 75
  At300Baud/SlowReader.IsNeverCutOff/HostTerminal 75
  Load.ThirtyTwoNodesForAMinute 64
  WallClockCall.AStepBackMovesTheEventAwayWithTheClock 61
  Lines/StalledReader.EndsTheCallAndHandsTheTimeBack/HostTerminalWithANoteOnStandardError 60
  Lines/StalledReader.EndsTheCallAndHandsTheTimeBack/Socket 60
  Lines/StalledReader.EndsTheCallAndHandsTheTimeBack/Pipe 60
  Lines/StalledReader.EndsTheCallAndHandsTheTimeBack/HostTerminal 60
  MonthsFixture.AMonthsLastSessionReachesTheHubThoughTheMailerWasBusy 24
  MonthsFixture.AMonthsFiguresReachTheHubWhenNothingWasSentUntilDaysLater 24
  WallClockCall.AStepForwardPastTheEventReachesIt 21
  BusyScoreFile.IsWaitedForAsleepThenSaved 18
  MonthsFixture.ABoardIdleForAYearCountsItsSessionInThisYearsMonth 16
  WebPageCommand.ACallWhoseWebPathIsMissingPlaysOnAndLogsItOnce 16
  LeagueOverBinkd.ThreeBoardsSeeEveryBoardsMonthAsPlayedAndAStrangersFileChangesNothing 16
  Game.HandsOfEveryVariationAddUpInExitinfo 14
  Call.InactivityEndsTheCall 11
  WebPageInABrowser.AMembersPageShowsItsCallAndTheLeaguesStandings 11
  SysopConsole.AnXdgRuntimeDirOthersMayWriteIsNotUsed 10
  TelnetClient.PlaysAHandAndQuitsInUtf8 9
  Game.AnExtraBallOfferIsBoughtOverTheLine 9
  BusyHub.ACallsEndWaitsItsBoundInAllHoweverManyLinksAreBusy 8
  MonthsFixture.AHubPassWithTheClockAYearAheadNeverSticks 8
  ScoresJsonCommand.PrintsTheSessionOfARealCallAsValidJson 8
  LeagueCaller.ASessionWritesTheLeagueBulletins 8
  Routes/TimeRoute.HandsBackTheMinutesWonOrLost/DoorSysWon 8
  Routes/TimeRoute.HandsBackTheMinutesWonOrLost/ExitinfoWon 8
  Routes/WallClockStep.ChangesNothingTheCallerHas/ExitinfoBackInTheReveal 8
  Calls/ExitinfoOfAMinuteBank.HandsBackTheMinutesTheDoorCounted/OneHandLost 8
  Routes/WallClockStep.ChangesNothingTheCallerHas/ModuserBackInTheReveal 8
  Host.AMissingDoorPathFolderIsNamedInTheLog 8
  Routes/TimeRoute.HandsBackTheMinutesWonOrLost/ModuserLost 8
  Routes/TimeRoute.HandsBackTheMinutesWonOrLost/NoneWon 8
  Routes/TimeRoute.HandsBackTheMinutesWonOrLost/ModuserWon 8
  MinuteBank.FiveBankedTakesABetOfFiveAndNoMore 8
  Routes/TimeRoute.HandsBackTheMinutesWonOrLost/DoorSysLost 8
  Routes/WallClockStep.ChangesNothingTheCallerHas/DoorSysBackInTheReveal 8
  Routes/TimeRoute.HandsBackTheMinutesWonOrLost/ExitinfoLost 8
  Routes/TimeRoute.HandsBackTheMinutesWonOrLost/NoneLost 8
  FullDiskCall.AFullBulletinFolderIsLogged 8
  FullDiskCall.AFullScoreFolderKeepsTheOldScoresAndHandsTheTimeBackFirst 8
  HangUpAt.TheExtraBallOffer 8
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
