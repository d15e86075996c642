// A host's SIGHUP or SIGTERM ends every wait of the door at once, even one
// that begins after the signal came: a key wait may otherwise sleep a
// minute with the flag set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>

#include "door/door_process.h"
#include "platform/clock.h"

namespace {

int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// In a child: the signal, then a wait of a minute. Exit 0 when the wait
// ended within a few seconds and the door was told to stop.
void signal_then_wait(int sig, void (*wait)(int)) {
    clock_use(nullptr);
    platform_start();
    raise(sig);
    const int64_t before = steady_ms();
    wait(60'000);
    const bool quick = steady_ms() - before < 5'000;
    _exit(quick && platform_termination_requested() ? 0 : 1);
}

struct StopCase {
    const char* label;
    int sig;
    void (*wait)(int);
};

class StopSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignal, EndsAWaitThatBeginsAfterIt) {
    EXPECT_EXIT(signal_then_wait(GetParam().sig, GetParam().wait), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Waits, StopSignal,
                         ::testing::Values(StopCase{"HangUpInAKeyWait", SIGHUP, platform_idle},
                                           StopCase{"TerminateInAKeyWait", SIGTERM, platform_idle},
                                           StopCase{"HangUpInADelay", SIGHUP, platform_delay}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.label); });

}  // namespace
