// The session script's rule for a program on the terminal: its next step is
// due once the program has written nothing for 100 ms since its last output
// and since the last step (or has flooded the terminal for three seconds),
// and no `wait` runs.
#include "loader/session_script.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SessionScriptQuietRule, AStepWaitsForAHundredMillisecondsOfQuietAndForAWait) {
    struct Case {
        const char* what;
        int64_t output_quiet, since_step, busy, writing;
        int64_t due;
    };
    static constexpr Case kCases[] = {
        {"quiet long since its output and the last step: due now", 500, 500, 0, 0, 0},
        {"exactly the quiet time: due now", 100, 100, 0, 0, 0},
        {"wrote 30 ms ago: due in 70", 30, 500, 0, 0, 70},
        {"the last step went 40 ms ago: due in 60, however long the output was quiet", 500, 40, 0,
         0, 60},
        {"the more recent of the two counts", 20, 90, 0, 0, 80},
        {"just written, just stepped: a whole quiet time", 0, 0, 0, 0, 100},
        {"a wait that runs longer than the quiet time holds the step", 500, 500, 250, 0, 250},
        {"a wait shorter than the quiet time left: the quiet time", 50, 500, 10, 0, 50},
        {"a flood of three seconds since as long after the step: due now", 0, 3000, 0, 3000, 0},
        {"a flood, but a step went a second ago: wait for quiet", 0, 1000, 0, 5000, 100},
        {"writing for two seconds only: wait for quiet", 0, 5000, 0, 2000, 100},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(loader::ProgramStepDueMs(c.output_quiet, c.since_step, c.busy, c.writing), c.due)
            << c.what;
    }
    EXPECT_EQ(loader::kProgramQuietMs, 100) << "what README and the design promise";
}

}  // namespace
