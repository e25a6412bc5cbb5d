/*
 * Checks the text of a progress bar drawn ten cells wide, and that a disabled bar leaves its
 * output stream untouched.
 */
#include "tools/kado/progress_bar.h"

#include <gtest/gtest.h>

namespace kado::cli {
namespace {

// At width 10, 50 of 100 fills five cells; 7 of 3 is held at ten cells and 100%, and -5 at none.
// The percentage is padded to three places, and an empty label leaves no trailing blank.
TEST(ProgressBar, RendersShareDoneAndClampsOutOfRangeSteps) {
    const struct {
        const char* name;
        long done, total;
        std::string label;
        std::string out;
    } rows[] = {
        {"nothing done", 0, 100, "", "[----------]   0%"},
        {"half", 50, 100, "x.txt", "[#####-----]  50% x.txt"},
        {"all", 3, 3, "", "[##########] 100%"},
        {"beyond the total", 7, 3, "", "[##########] 100%"},
        {"negative", -5, 10, "", "[----------]   0%"},
        {"zero total counts as one step", 0, 0, "", "[----------]   0%"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ProgressBar::render(row.done, row.total, row.label, 10), row.out);
    }
}

TEST(ProgressBar, DisabledBarWritesNothing) {
    char buffer[64] = {};
    std::FILE* out = fmemopen(buffer, sizeof buffer, "w");
    {
        // The inner scope destroys the bar before the stream is closed, so output from its
        // destructor would be caught too.
        ProgressBar bar(10, false, out);
        bar.update(5, "x");
    }
    std::fclose(out);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace kado::cli
