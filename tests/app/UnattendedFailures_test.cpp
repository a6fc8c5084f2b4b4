// How an unattended run ends when the toolkit's main window fails as a failed allocation makes it
// fail: the real program, its toolkit failing through a preloaded library (toolkitfailure/), on a
// real portfolio. Such a run ends with its own exit code and one line on standard error, never by
// abort() and its core dump.

#include "Portfolios.h"
#include "RunProgram.h"
#include "log/LogSetup.h"
#include "support/HangWatch.h"
#include "support/Sanitizer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::RunResult;

class UnattendedFailuresTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "a sanitized program takes no library preloaded before its runtime";
#endif
        TempDirTest::SetUp();
        root = dir() / "run";
        env = apptest::isolatedEnvironment(root);
        fs::create_directories(root / "home/Documents"); // where the crash log goes
        env["LD_PRELOAD"] = CORVANA_TOOLKIT_FAILURE;
        file = dir() / "p.cvr";
        std::vector<std::unique_ptr<CWPapier>> items;
        items.push_back(std::make_unique<CWPapier>());
        items.back()->m_strName = "One";
        items.back()->AddQuotation(CKurs(OleDate(2024, 5, 13, 17, 30, 0), 12.5), false);
        ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));
    }

    // The program in `mode` on the portfolio, its main window failing at `moment` ("" never).
    RunResult run(const std::string& mode, const std::string& moment) {
        apptest::RunOptions options;
        options.environment = env;
        if (!moment.empty())
            options.environment["CORVANA_TEST_MAIN_WINDOW_FAILS"] = moment;
        options.workingDirectory = dir();
        options.timeout = std::chrono::seconds(30);
        return apptest::runProgram(CORVANA_BINARY, {mode, file.string()}, options);
    }

    fs::path root, file;
    std::map<std::string, std::string> env;
};

// The main window cannot be made: the open fails as an open fails, with the open's exit code (2)
// and its one line naming the portfolio and the want of memory; nothing is exported.
TEST_F(UnattendedFailuresTest, AnAllocationThatFailsWhileTheMainWindowIsMadeEndsTheOpen) {
    // The library is in place and lets a run alone that it is not asked to fail.
    const RunResult untouched = run("-e", "");
    ASSERT_EQ(untouched.exitCode, 0) << untouched.err;
    ASSERT_TRUE(fs::remove(dir() / "p.csv"));

    for (const char* mode : {"-e", "-u"}) {
        SCOPED_TRACE(mode);
        const std::string before = testsupport::readFile(file);
        const RunResult r = run(mode, "made");
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(apptest::lines(r.err), std::vector<std::string>{"corvana: cannot open the portfolio '" +
                                                                  file.string() + "': not enough memory"});
        EXPECT_FALSE(fs::exists(dir() / "p.csv"));
        EXPECT_EQ(testsupport::readFile(file), before);
    }
}

// The toolkit's window allocates while it is destroyed, after the run's work: the exception that
// escapes ends the run through the program's terminate handler, after the crash report (in the
// crash log only), with the exit code 1 and one line, not by abort().
TEST_F(UnattendedFailuresTest, AnExceptionThatEscapesEndsTheRunWithOneLineNotByAbort) {
    for (const char* mode : {"-e", "-u"}) {
        SCOPED_TRACE(mode);
        const RunResult r = run(mode, "destroyed");
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(apptest::lines(r.err), std::vector<std::string>{"corvana: not enough memory"});
        const fs::path crashLog = root / "home/Documents" / kCrashLogFileName;
        ASSERT_TRUE(fs::exists(crashLog)) << crashLog;
        EXPECT_NE(testsupport::readFile(crashLog).find("bad_alloc"), std::string::npos);
        fs::remove(crashLog);
    }
}

// Under the limits of the address space in which memory runs out while the main window and its
// Downloads window are built (the toolkit then leaves what it was making half done, and the fonts'
// library reads its configuration through allocations it did not get), `corvana -u` ends with its
// own code and one line, never by a signal. The limits run in small steps over the megabytes below
// the smallest one in which a one-item update runs.
TEST_F(UnattendedFailuresTest, UnderLimitsOfTheAddressSpaceWhileTheWindowIsBuiltTheRunEndsWithItsOwnCode) {
    if (testsupport::kSanitized) {
        GTEST_SKIP() << "a sanitized program reserves more address space than any such limit";
    }
    testsupport::extendTestLimit(std::chrono::seconds(240), "the updates under the limits");
    env.erase("LD_PRELOAD");
    const fs::path page = dir() / "one.html";
    testsupport::writeFile(page, apptest::quotePage("ONE", "12.50"));
    std::vector<std::unique_ptr<CWPapier>> items;
    items.push_back(apptest::quotedItem("One", "ONE", "file://" + page.string()));
    ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));
    const std::string before = testsupport::readFile(file);
    const auto updateUnder = [&](long limit) {
        testsupport::writeFile(file, before);
        apptest::RunOptions options;
        options.environment = env;
        options.workingDirectory = dir();
        options.timeout = std::chrono::seconds(30);
        options.addressSpaceLimit = limit;
        return apptest::runProgram(CORVANA_BINARY, {"-u", file.string()}, options);
    };
    constexpr long kKB = 1L << 10;
    constexpr long kMB = 1L << 20;
    long fails = 16 * kMB;
    long runs = 4096 * kMB;
    ASSERT_EQ(updateUnder(runs).exitCode, 0);
    while (runs - fails > 64 * kKB) {
        const long mid = fails + (runs - fails) / 2;
        (updateUnder(mid).exitCode == 0 ? runs : fails) = mid;
    }
    for (long limit = runs - 6 * kMB; limit <= runs; limit += 128 * kKB) {
        SCOPED_TRACE(testing::Message() << "limit " << limit / kKB << " KB");
        const RunResult r = updateUnder(limit);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0) << r.err;
        if (r.exitCode != 0) {
            const auto errLines = apptest::lines(r.err);
            EXPECT_EQ(errLines.size(), 1u) << r.exitCode << " " << r.err;
            EXPECT_TRUE(!errLines.empty() && errLines[0].rfind("corvana: ", 0) == 0) << r.err;
        }
    }
}

} // namespace
