#include "ProgressLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One report of the routine: how long after the one before it comes, how
// far the file has come, and what the line draws for it (empty: nothing).
struct Step {
    std::chrono::milliseconds after;
    std::uint64_t done;
    std::string drawn;
};

// The last of three files (1 KiB, 1 KiB, 2 KiB), on a clock that only the
// test moves: the line shows once the run has lasted a second, then only
// for a new text, and at most every 100 ms.
TEST(ProgressLineTest, DrawsAChangeAtMostTenTimesASecond)
{
    const Step steps[] = {
        {999ms, 256, ""},  // the run has not lasted a second
        {1ms, 512, "[3/3] c: 25% (2 KiB z 4 KiB)"},
        {50ms, 1024, ""},  // 50 ms after the last line
        {50ms, 1024, "[3/3] c: 50% (3 KiB z 4 KiB)"},
        {200ms, 1030, ""},  // the same text
        {1ms, 2048, "[3/3] c: 100% (4 KiB z 4 KiB)"},
    };
    auto now = std::chrono::steady_clock::time_point{};
    std::string drawn;
    ProgressLine line([&] { return now; }, [&](std::string_view text) { drawn = text; }, 3, 4096);
    for (const std::size_t number : {1, 2}) {
        line.startFile(number, "earlier");
        line.update(1024, 1024);
        line.finishFile();
    }
    line.startFile(3, "c");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.done);
        now += step.after;
        drawn.clear();
        line.update(step.done, 2048);
        EXPECT_EQ(drawn, step.drawn);
    }
}

}  // namespace
