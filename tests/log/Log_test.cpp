/*
 * Checks the logger: how an appender turns a pattern into a line, the file and event-log
 * appenders, and the Log singleton that passes each message to all of its appenders. FixedClock
 * with ScopedClock fixes the time a line shows, and a capture hook collects what event-log
 * appenders would send to the system log. LoggerTest empties the singleton before and after each
 * test; tests then add appenders, log through LogMessage or CVR_LOG and read the results back from
 * files or from the captured list. Later tests cover levels, truncation, failing writes, failing
 * allocations, threads logging together and destroying the logger while others log.
 */
#include "log/Log.h"
#include "platform/Clock.h"
#include "support/FailingAllocations.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <syslog.h>
#include <thread>
#include <vector>

using testsupport::readFile;
using testsupport::TempDirTest;

namespace {

// Builds a UTC instant from calendar fields with chrono's civil dates: utc(2024, 3, 5, 13, 7, 9,
// 42) is 13:07:09.042 UTC on 5 March 2024.
Clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
    using namespace std::chrono;
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

// getline drops each '\n', and a final newline yields no empty last line, so "a\nb\n" gives two
// lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One call to the event-log capture hook.
struct Captured {
    int priority;
    std::string ident;
    std::string line;
};

// Each test starts with an empty logger named "Velmora" and leaves it empty.
class LoggerTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Clears appenders left by earlier code; the name is set next, before any appender is
        // added, because an appender keeps the name it was added with.
        Log::Destroy();
        Log::SetApplicationName("Velmora");
    }
    void TearDown() override {
        Log::Destroy();
        // Removes the hook before the fixture goes, since its lambda holds this.
        CEventLogAppender::SetCaptureHook({});
        TempDirTest::TearDown();
    }

    std::filesystem::path addFileAppender(const std::string& pattern, int minLevel = LOG_LEVEL_DEBUG,
                                          const std::string& name = "log.txt") {
        const auto file = path(name);
        auto appender = CFileLogAppender::Create(minLevel, file.string(), pattern);
        // EXPECT, not ASSERT, because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(appender);
        EXPECT_TRUE(Log::Instance()->AddAppender(std::move(appender)));
        return file;
    }

    // Sends what the event-log appenders report to `captured`; `accept` is the result.
    void captureEventLog(bool accept = true) {
        // The hook's return value is what the appender treats as the system's answer; false makes
        // the write fail.
        CEventLogAppender::SetCaptureHook(
            [this, accept](int priority, const std::string& ident, const std::string& line) {
                captured.push_back({priority, ident, line});
                return accept;
            });
    }

    std::vector<Captured> captured;
};

} // namespace

// From the cases, %d is the date, %t the time, %e the level text, %s the application name, %m the
// source file name and %l the message. Only the first copy of each place holder is replaced: "%l /
// %l" with message "once" gives "once / %l".
TEST(LogLine, PlaceHoldersAreFilledOnceEachInOrder) {
    FixedClock clock(utc(2024, 3, 5, 13, 7, 9, 42)); // 14:07:09.042 in Berlin
    ScopedClock useClock(clock);
    struct Case {
        const char* pattern;
        int level;
        const char* file;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {"%d %t|%e|%s|%m|%l", 200, "WPapier.cpp", "Init OLE...",
         "2024-03-05 14:07:09.042|INFO   |Velmora|WPapier.cpp|Init OLE..."},
        {"%e|%m|%l", 400, "download.cpp", "Timeout", "ERROR  |download.cpp|Timeout"},
        {"%l / %l", 200, "a.cpp", "once", "once / %l"},
        {"%t %t", 300, "a.cpp", "", "14:07:09.042 %t"},
        // The message goes in last: its own place holders stay as they are.
        {"%m: %l", 200, "a.cpp", "100%d %m %s %l done", "a.cpp: 100%d %m %s %l done"},
        {"[%s]", 500, "a.cpp", "x", "[Velmora]"},
        {"no place holders", 200, "a.cpp", "x", "no place holders"},
        {"%m|%l", 200, "", "", "|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        CEventLogAppender appender(LOG_LEVEL_DEBUG, c.pattern);
        appender.SetApplicationName("Velmora");
        std::string line;
        EXPECT_TRUE(appender.FormatLine(c.level, c.file, c.message, line));
        EXPECT_EQ(line, c.expected);
    }
}

// The expected values assume the test environment's local zone is one hour ahead of UTC in March
// and two in July; 23:00 UTC on 31 December already falls on 1 January locally. Date and time must
// come from one clock reading.
TEST(LogLine, DateAndTimeAreLocalAndFromOneInstant) {
    struct Case {
        Clock::time_point at;
        const char* expected;
    };
    const Case cases[] = {
        {utc(2024, 3, 5, 13, 7, 9, 42), "2024-03-05 14:07:09.042"},    // winter time
        {utc(2024, 7, 1, 21, 59, 59, 999), "2024-07-01 23:59:59.999"}, // summer time
        {utc(2024, 12, 31, 23, 0, 0, 0), "2025-01-01 00:00:00.000"},   // the year turns locally
    };
    CEventLogAppender appender(LOG_LEVEL_DEBUG, "%d %t");
    for (const auto& c : cases) {
        FixedClock clock(c.at);
        ScopedClock useClock(clock);
        std::string line;
        appender.FormatLine(200, "a.cpp", "", line);
        EXPECT_EQ(line, c.expected);
    }
}

// Known levels are exactly 100, 200, 300, 400 and 500, each padded to seven characters; anything
// else, 250 included, is UNKNOWN.
TEST(LogLine, LevelTexts) {
    const std::pair<int, const char*> cases[] = {{100, "DEBUG  "}, {200, "INFO   "}, {300, "WARNING"},
                                                 {400, "ERROR  "}, {500, "FATAL  "}, {250, "UNKNOWN"},
                                                 {0, "UNKNOWN"},   {-1, "UNKNOWN"},  {1000, "UNKNOWN"}};
    for (const auto& [level, text] : cases)
        EXPECT_STREQ(logLevelText(level), text) << level;
}

// An appender writes every level at or above its own minimum, unknown levels such as 250 included,
// and ignores lower ones.
TEST_F(LoggerTest, AppendersWriteFromTheirMinimumLevelOn) {
    const auto from200 = addFileAppender("%e|%l", 200, "from200.txt");
    const auto from300 = addFileAppender("%e|%l", 300, "from300.txt");
    EXPECT_TRUE(LogMessage(250, "a.cpp", "between"));
    EXPECT_TRUE(LogMessage(300, "a.cpp", "warning"));
    EXPECT_TRUE(LogMessage(100, "a.cpp", "debug"));
    EXPECT_EQ(readFile(from200), "UNKNOWN|between\nWARNING|warning\n");
    EXPECT_EQ(readFile(from300), "WARNING|warning\n");
}

// A level is wanted when at least one appender's minimum is at or below it, so with no appenders
// nothing is wanted, not even 500.
TEST_F(LoggerTest, LevelsBelowEveryAppenderAreNotWanted) {
    EXPECT_FALSE(Log::Instance()->IsLevelWanted(500));
    addFileAppender("%l", 300, "from300.txt");
    EXPECT_FALSE(Log::Instance()->IsLevelWanted(200));
    EXPECT_TRUE(Log::Instance()->IsLevelWanted(300));
    addFileAppender("%l", 100, "from100.txt");
    EXPECT_TRUE(Log::Instance()->IsLevelWanted(100));
    Log::Instance()->RemoveAllAppenders();
    EXPECT_FALSE(Log::Instance()->IsLevelWanted(500));
}

TEST_F(LoggerTest, SourcePathIsReducedToItsFileName) {
    const auto file = addFileAppender("%m");
    // The name after the last '/' or '\' is kept, whichever kind of separator it is. A path that
    // ends in a separator, or a null pointer, gives an empty name, and CVR_LOG passes this file's
    // own path.
    const char* paths[] = {"plain.cpp",
                           "C:\\src\\portfolio\\WPapierDoc.cpp",
                           "C:\\src\\",
                           "/home/u/src/download.cpp",
                           "a/b\\filtering.cpp",
                           "dir/",
                           nullptr};
    for (const char* p : paths)
        LogMessage(LOG_LEVEL_INFO, p, "x");
    CVR_LOG(LOG_LEVEL_INFO, "from the macro");
    EXPECT_EQ(readFile(file), "plain.cpp\nWPapierDoc.cpp\n\ndownload.cpp\nfiltering.cpp\n\n\nLog_test.cpp\n");
}

TEST_F(LoggerTest, MessageIsFormattedAndCutAt1023BytesOnACharacterBoundary) {
    const auto file = addFileAppender("%l");
    const std::string a1022(1022, 'a');
    struct Case {
        std::string message;
        std::string logged;
    };
    // The limit is 1023 bytes, and a UTF-8 character that would cross it is dropped whole: 1022
    // 'a' followed by the two-byte é would need bytes 1023 and 1024, so only the 1022 'a' remain.
    // 1019 'a' followed by a four-byte character ends exactly at byte 1023 and is kept.
    const Case cases[] = {
        {std::string(2000, 'x'), std::string(1023, 'x')},
        {std::string(1023, 'y'), std::string(1023, 'y')},
        {a1022 + "\xC3\xA9", a1022},                                   // é would need byte 1024
        {a1022.substr(1) + "\xE2\x82\xAC", a1022.substr(1)},           // € cut after two bytes
        {a1022.substr(2) + "\xF0\x9F\x98\x80" + "z", a1022.substr(2)}, // 😀 cut after three bytes
        {a1022.substr(3) + "\xF0\x9F\x98\x80" + "z", a1022.substr(3) + "\xF0\x9F\x98\x80"}, // ends exactly at 1023
    };
    for (const auto& c : cases)
        LogMessage(LOG_LEVEL_INFO, "a.cpp", "%s", c.message.c_str());
    // The message is a printf format with its arguments, so "%.2f" of 2.5 shows as 2.50.
    LogMessage(LOG_LEVEL_INFO, "a.cpp", "%d items in %s: %.2f", 3, "Depot", 2.5);
    const auto lines = linesOf(readFile(file));
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i], cases[i].logged) << "case " << i;
    EXPECT_EQ(lines.back(), "3 items in Depot: 2.50");
}

TEST_F(LoggerTest, EventLogGetsIdentPriorityAndLine) {
    captureEventLog();
    ASSERT_TRUE(Log::Instance()->AddAppender(std::make_unique<CEventLogAppender>(LOG_LEVEL_DEBUG, "%e|%m|%l")));
    // Levels up to 250 map to LOG_INFO, 300 to LOG_WARNING and 400 and up to LOG_ERR. "%s%n" is an
    // argument of %s, so it must reach the hook as plain text and never be read as a format again.
    const std::pair<int, int> priorities[] = {{100, LOG_INFO},    {200, LOG_INFO}, {250, LOG_INFO},
                                              {300, LOG_WARNING}, {400, LOG_ERR},  {500, LOG_ERR}};
    for (const auto& [level, priority] : priorities)
        EXPECT_TRUE(LogMessage(level, "C:\\src\\download.cpp", "level %d %s", level, "%s%n"));
    ASSERT_EQ(captured.size(), std::size(priorities));
    for (std::size_t i = 0; i < captured.size(); ++i) {
        EXPECT_EQ(captured[i].priority, priorities[i].second);
        EXPECT_EQ(captured[i].ident, "Velmora");
        EXPECT_EQ(captured[i].line, std::string(logLevelText(priorities[i].first)) + "|download.cpp|level " +
                                        std::to_string(priorities[i].first) + " %s%n");
    }
}

TEST_F(LoggerTest, EventLogBelowItsMinimumSendsNothingAndSucceeds) {
    // The hook refuses everything, which only matters for a message at or above the appender's
    // minimum.
    captureEventLog(false);
    Log::Instance()->AddAppender(std::make_unique<CEventLogAppender>(LOG_LEVEL_ERROR, "%e|%m|%l"));
    EXPECT_TRUE(LogMessage(LOG_LEVEL_DEBUG, "a.cpp", "quiet"));
    EXPECT_TRUE(captured.empty());
    // A report the system refuses fails the call.
    EXPECT_FALSE(LogMessage(LOG_LEVEL_ERROR, "a.cpp", "refused"));
    EXPECT_EQ(captured.size(), 1u);
}

TEST_F(LoggerTest, LogFileThatCannotBeCreatedIsNotOpen) {
    // A path in a missing folder leaves the appender closed: Append fails, Create returns null and
    // AddAppender refuses the null pointer, so the count stays 0.
    CFileLogAppender missingFolder(LOG_LEVEL_DEBUG, path("missing/CVR_log.txt").c_str(), "%l");
    EXPECT_FALSE(missingFolder.IsOpen());
    EXPECT_FALSE(missingFolder.Append(LOG_LEVEL_ERROR, "a.cpp", "lost"));
    EXPECT_FALSE(CFileLogAppender::Create(LOG_LEVEL_DEBUG, path("missing/CVR_log.txt").string(), "%l"));
    EXPECT_FALSE(Log::Instance()->AddAppender(nullptr));
    EXPECT_EQ(Log::Instance()->GetAppenderCount(), 0u);
}

TEST_F(LoggerTest, FailedWriteIsReportedAndOtherAppendersStillWrite) {
    const auto good = addFileAppender("%l");
    // /dev/full opens fine but every write to it fails. Open on an appender that is already open
    // returns false, and LogMessage returns false when any appender fails while the others still
    // write.
    auto full = CFileLogAppender::Create(LOG_LEVEL_DEBUG, "/dev/full", "%l");
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->Open("/dev/full")); // already open
    Log::Instance()->AddAppender(std::move(full));
    EXPECT_FALSE(LogMessage(LOG_LEVEL_INFO, "a.cpp", "disk full"));
    EXPECT_EQ(readFile(good), "disk full\n");
}

// Memory that runs out while an appender makes its line loses that line there: the caller (a worker, a handler the
// event loop runs) gets false, never an exception, and the next line is written.
TEST_F(LoggerTest, ALineThatFindsNoMemoryIsLostAndTheCallerGoesOn) {
    const auto file = addFileAppender("%e %l");
    captureEventLog();
    Log::Instance()->AddAppender(std::make_unique<CEventLogAppender>(LOG_LEVEL_DEBUG, "%l"));
    bool written = true;
    // The allocation failure is switched on and off inside the worker only, and the later "after"
    // line is logged from the main thread, which must succeed.
    std::thread worker([&] {
        testsupport::t_failIn = 0;
        written = LogMessage(LOG_LEVEL_ERROR, "a.cpp", "no memory");
        testsupport::t_failIn = -1;
    });
    worker.join();
    EXPECT_FALSE(written);
    EXPECT_TRUE(LogMessage(LOG_LEVEL_INFO, "a.cpp", "after"));
    // The file holds only the later line, so the line that met the failed allocation was lost
    // there without throwing.
    EXPECT_EQ(readFile(file), "INFO    after\n");
    // Only the first appender met the failed allocation; the next one still had the line.
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0].line, "no memory");
    EXPECT_EQ(captured[1].line, "after");
}

TEST_F(LoggerTest, LogFileIsRewrittenAtOpenAndSharedWritersAppend) {
    const auto file = path("CVR_log.txt");
    testsupport::writeFile(file, "last run\n");
    // Opening the file empties it, so the earlier run's text is gone.
    CFileLogAppender first(LOG_LEVEL_DEBUG, file.c_str(), "%l");
    ASSERT_TRUE(first.IsOpen());
    EXPECT_EQ(first.GetPath(), file.string());
    EXPECT_EQ(readFile(file), "");
    first.Append(200, "a.cpp", "first 1");
    first.Append(200, "a.cpp", "first 2");
    // A second program start empties the file; both then write at its end.
    CFileLogAppender second(LOG_LEVEL_DEBUG, file.c_str(), "%l");
    second.Append(200, "a.cpp", "second 1");
    first.Append(200, "a.cpp", "first 3");
    second.Append(200, "a.cpp", "second 2");
    EXPECT_EQ(readFile(file), "second 1\nfirst 3\nsecond 2\n");
}

TEST_F(LoggerTest, AppendersKeepTheNameTheyWereAddedWith) {
    const auto before = addFileAppender("%s", LOG_LEVEL_DEBUG, "before.txt");
    // Renaming afterwards changes only the name that appenders added later will take.
    Log::SetApplicationName("Renamed");
    const auto after = addFileAppender("%s", LOG_LEVEL_DEBUG, "after.txt");
    LogMessage(LOG_LEVEL_INFO, "a.cpp", "x");
    EXPECT_EQ(readFile(before), "Velmora\n");
    EXPECT_EQ(readFile(after), "Renamed\n");
    EXPECT_EQ(Log::GetApplicationName(), "Renamed");
}

TEST_F(LoggerTest, DestroyEmptiesTheLoggerWhichStaysUsable) {
    const auto file = addFileAppender("%l");
    EXPECT_TRUE(Log::Instance()->Write(LOG_LEVEL_INFO, "a.cpp", "kept"));
    // Destroy removes every appender but leaves Instance usable, and LogMessage with no appender
    // returns true.
    Log::Destroy();
    EXPECT_EQ(Log::Instance()->GetAppenderCount(), 0u);
    EXPECT_TRUE(LogMessage(LOG_LEVEL_INFO, "a.cpp", "after destroy")); // no appender: nothing fails
    EXPECT_EQ(readFile(file), "kept\n");
    const auto again = addFileAppender("%l", LOG_LEVEL_DEBUG, "again.txt");
    LogMessage(LOG_LEVEL_INFO, "a.cpp", "new start");
    EXPECT_EQ(readFile(again), "new start\n");
}

// Eight threads log 300 lines each, each with padding of its own length and letter, so a line torn
// or mixed with another would fail the pattern. The set shows each thread's line numbers appear
// exactly once.
TEST_F(LoggerTest, ThreadsLoggingAtOnceGiveWholeLinesEachOnce) {
    captureEventLog();
    const auto file = addFileAppender("%d %t|%e|%s|%m|%l");
    Log::Instance()->AddAppender(std::make_unique<CEventLogAppender>(LOG_LEVEL_DEBUG, "%l"));
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Padding runs from 100 'a' for thread 0 up to 359 'h' for thread 7.
            const std::string padding(100 + t * 37, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i)
                LogMessage(LOG_LEVEL_INFO, "C:\\src\\download.cpp", "thread %d line %d %s", t, i, padding.c_str());
        });
    for (auto& thread : threads)
        thread.join();

    static const std::regex shape(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\|INFO   \|Velmora\|download\.cpp\|thread (\d) line (\d+) ([a-z]+))");
    std::set<std::pair<int, int>> seen;
    const auto lines = linesOf(readFile(file));
    EXPECT_EQ(lines.size(), std::size_t{kThreads * kLines});
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        const int t = std::stoi(m[1]);
        EXPECT_EQ(m[3].str(), std::string(100 + t * 37, static_cast<char>('a' + t)));
        EXPECT_TRUE(seen.emplace(t, std::stoi(m[2])).second) << line;
    }
    EXPECT_EQ(seen.size(), std::size_t{kThreads * kLines});
    // Both appenders saw the lines in the same order.
    ASSERT_EQ(captured.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(lines[i].ends_with("|" + captured[i].line)) << i;
}

// Four threads keep logging while the main thread adds a file appender and destroys the logger 50
// times; any line in the file must still be whole.
TEST_F(LoggerTest, LoggingWhileTheLoggerIsDestroyedIsSafe) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&stop] {
            while (!stop.load())
                LogMessage(LOG_LEVEL_WARNING, "a.cpp", "still working");
        });
    for (int round = 0; round < 50; ++round) {
        // Each round's Create opens round.txt afresh and empties it, so the file ends with only
        // the last round's lines.
        auto appender = CFileLogAppender::Create(LOG_LEVEL_DEBUG, path("round.txt").string(), "%l");
        ASSERT_TRUE(appender);
        Log::Instance()->AddAppender(std::move(appender));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        Log::Destroy();
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();
    for (const auto& line : linesOf(readFile(path("round.txt"))))
        EXPECT_EQ(line, "still working");
}
