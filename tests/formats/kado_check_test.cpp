// kado check on the samples: every sample that converts passes the line-by-line check; a
// structurally broken one is reported at its first bad line.
#include <gtest/gtest.h>

#include "tests/support/samples_dir.h"

#include <sstream>

#include "tests/formats/format_samples.h"
#include "tools/kado/commands.h"
#include "tools/kado/engine_bridge.h"

namespace formats_test {
namespace {

using namespace kado::cli;

// The outcome of one check: the exit code, and the text of both output streams in one string.
struct KadoRun {
    int code;
    std::string out;
};

// Runs the check in-process on one file against the delivered index file. The error text is
// appended after the normal text, so a message is found whichever stream it went to.
KadoRun check(const std::string& file) {
    CommonOptions common;
    common.indexFile = deliveredIndexFile();
    std::ostringstream out, err;
    const int code = runCheck(common, {{file}, {}}, out, err);
    return {code, out.str() + err.str()};
}

TEST(KadoCheckSamples, EveryReadableSamplePassesUnlessItHasAHeading) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!haveStructureCheck()) GTEST_SKIP() << "the structure check is not in this build";
    for (const auto& s : readableSamples()) {
        SCOPED_TRACE(s.file);
        const std::string path = samplePath(s.folder, s.file);
        const KadoRun run = check(path);
        // These samples can be read, yet the check is expected to stop at the given line, so a
        // pass would be a failure here.
        if (s.checkStopsAt > 0) {
            EXPECT_EQ(run.code, kExitFileBad) << run.out;
            EXPECT_EQ(run.out.rfind(path + ":" + std::to_string(s.checkStopsAt) + ": ", 0), 0u) << run.out;
            continue;
        }
        EXPECT_EQ(run.code, kExitOk) << run.out;
        EXPECT_NE(run.out.find("ok (" + s.rules->type), std::string::npos) << run.out;
    }
}

TEST(KadoCheckSamples, BrokenSamplesAreReportedAtTheirFirstBadLine) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!haveStructureCheck()) GTEST_SKIP() << "the structure check is not in this build";
    for (const auto& b : brokenSamples()) {
        SCOPED_TRACE(b.file);
        const std::string path = samplePath(b.folder, b.file);
        const KadoRun run = check(path);
        // A badLine of 0 marks a listed sample that the check is expected to accept.
        if (b.badLine == 0) {
            EXPECT_EQ(run.code, kExitOk) << run.out;
            continue;
        }
        EXPECT_EQ(run.code, kExitFileBad) << run.out;
        EXPECT_EQ(run.out.rfind(path + ":" + std::to_string(b.badLine) + ": ", 0), 0u) << run.out;
    }
}

}  // namespace
}  // namespace formats_test
