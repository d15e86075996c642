// The error log in a place that is no regular file: the real door, started
// as a host starts it, ends at once with the documented code 10 instead of
// waiting for a reader of a FIFO, and the caller sees nothing of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/door_process.h"
#include "support/node_files.h"

namespace {

struct FifoLog {
    const char* label;
    bool reader;  // the test holds the FIFO open for reading
};

class FifoInTheLogsPlace : public ::testing::TestWithParam<FifoLog>, public NodeFiles {};

TEST_P(FifoInTheLogsPlace, EndsPromptlyWithCode10) {
    write_config({});  // no DORINFO1.DEF: the first thing the door does is log that
    const std::string log_path = node.file("VTR-KENO.LOG");
    ASSERT_EQ(mkfifo(log_path.c_str(), 0600), 0);
    const int reader = GetParam().reader ? open(log_path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    DoorProcess door;
    ASSERT_TRUE(door.start(node.path, {}));
    EXPECT_EQ(door.wait_exit(5000), 10);  // -1: it hung on the FIFO and was killed
    EXPECT_EQ(door.output, "");
    if (reader >= 0) {
        char bytes[256];
        EXPECT_LE(read(reader, bytes, sizeof bytes), 0) << "a log line went down the FIFO";
        close(reader);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FifoInTheLogsPlace,
                         ::testing::Values(FifoLog{"NobodyReads", false}, FifoLog{"SomeoneReads", true}),
                         [](const ::testing::TestParamInfo<FifoLog>& info) { return std::string(info.param.label); });

}  // namespace
