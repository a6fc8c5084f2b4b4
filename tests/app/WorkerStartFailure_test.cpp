// An unattended update whose download workers cannot start (the system refuses their threads, as
// it does when memory runs short): the real program, its worker threads refused through a
// preloaded library (threadrefusal/), on a real portfolio. The update still ends, at once: every
// item gets its error, the portfolio is saved whole, and the run ends with its own exit code and
// one line on standard error, not as a success.

#include "Portfolios.h"
#include "RunProgram.h"
#include "retrieval/DownloadManager.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::RunResult;

class WorkerStartFailureTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "a sanitized program takes no library preloaded before its runtime";
#endif
        TempDirTest::SetUp();
        env = apptest::isolatedEnvironment(dir() / "run");
        env["LD_PRELOAD"] = CORVANA_THREAD_REFUSAL;
        env["CORVANA_TEST_REFUSE_THREAD_STACK"] = std::to_string(DownloadManager::kWorkerStackBytes);
    }

    // An item reading a local page of its own.
    std::unique_ptr<CWPapier> localItem(const std::string& name, const std::string& symbol) {
        const fs::path page = dir() / (symbol + ".html");
        testsupport::writeFile(page, apptest::quotePage(symbol, "12.50"));
        return apptest::quotedItem(name, symbol, "file://" + page.string());
    }

    // `corvana -u file` in `environment`: it ends by itself, with `exitCode` and the lines `err` on
    // standard error.
    void runUpdate(const fs::path& file, const std::map<std::string, std::string>& environment, int exitCode,
                   const std::vector<std::string>& err) {
        apptest::RunOptions options;
        options.environment = environment;
        options.workingDirectory = dir();
        options.timeout = std::chrono::seconds(30);
        const RunResult r = apptest::runProgram(CORVANA_BINARY, {"-u", file.string()}, options);
        EXPECT_FALSE(r.timedOut) << "the update did not end";
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, exitCode) << r.err;
        EXPECT_EQ(apptest::lines(r.err), err);
    }

    std::map<std::string, std::string> env;
};

// Threads of the workers' size refused after `started` of them: none refused (the library in place
// lets a run alone that it is not asked to fail), or every one after the starter's.
TEST_F(WorkerStartFailureTest, AnUpdateWhoseWorkersCannotStartEndsWithItsOwnCodeAndOneLine) {
    struct Case {
        const char* name;
        const char* started; // threads of the workers' stack size let through; "" none refused
        int exitCode;
        std::vector<std::string> err;
        int quotations;
    };
    const Case cases[] = {
        {"nothing refused", "", 0, {}, 1},
        {"every worker refused",
         "1",
         1,
         {"corvana: 4 items got no quotation: their downloads could not be started (no thread or memory for them)"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir() / "p.cvr";
        std::vector<std::unique_ptr<CWPapier>> items;
        auto rate = localItem("USD / EUR", "USDEUR");
        for (const char* symbol : {"AAA", "BBB", "CCC"}) {
            items.push_back(localItem(std::string("Share ") + symbol, symbol));
            items.back()->m_bConvertCurrency = true;
            items.back()->m_pCurrencyItem = rate.get();
        }
        items.push_back(std::move(rate));
        ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));

        auto environment = env;
        if (*c.started)
            environment["CORVANA_TEST_REFUSE_THREADS_AFTER"] = c.started;
        else
            environment.erase("CORVANA_TEST_REFUSE_THREAD_STACK");
        runUpdate(file, environment, c.exitCode, c.err);
        apptest::OpenedPortfolio saved(file);
        ASSERT_TRUE(saved.ok) << "the portfolio was not saved whole";
        for (const char* name : {"Share AAA", "Share BBB", "Share CCC", "USD / EUR"})
            EXPECT_EQ(saved.item(name)->GetQuotationCount(), c.quotations) << name;
    }
}

// Downloads that start but whose network library has no memory for their transfers: the items
// whose downloads ran out of memory got no quotation, and the run says so with its own code and one
// line -- not a success, also when that is one item alone. Ordinary failures (a page that is
// missing, a server that refuses the connection) and a local page beside them are not counted:
// without the shortage the same update is a success.
TEST_F(WorkerStartFailureTest, AnUpdateWhoseDownloadsRunOutOfMemoryIsNoSuccess) {
    testsupport::LoopbackHttpServer server;
    server.replyWith([](const testsupport::RecordedRequest& request) {
        const std::string symbol = request.path.substr(request.path.rfind('/') + 1);
        return testsupport::HttpReply::page(apptest::quotePage(symbol, "7.25"));
    });
    struct Case {
        const char* name;
        std::vector<const char*> webSymbols;
        bool refused; // with an item whose server refuses the connection
        bool withoutMemory;
        int exitCode;
        std::vector<std::string> err;
        int webQuotations;
    };
    const Case cases[] = {
        {"memory enough", {"WA", "WB", "WC"}, true, false, 0, {}, 1},
        {"no memory for the transfers",
         {"WA", "WB", "WC"},
         true,
         true,
         1,
         {"corvana: 4 items got no quotation: memory ran out in their downloads"},
         0},
        {"no memory for the one transfer",
         {"WA"},
         false,
         true,
         1,
         {"corvana: 1 item got no quotation: memory ran out in their downloads"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir() / "p.cvr";
        std::vector<std::unique_ptr<CWPapier>> items;
        for (const char* symbol : c.webSymbols)
            items.push_back(apptest::quotedItem(std::string("Web ") + symbol, symbol, server.url("/q/") + symbol));
        items.push_back(localItem("Local", "LOC"));
        items.push_back(apptest::quotedItem("Missing", "MIS", "file://" + (dir() / "missing.html").string()));
        // Refused without the shortage; with it, its transfer has no memory either.
        if (c.refused)
            items.push_back(apptest::quotedItem("Refused", "REF", "http://127.0.0.1:1/q/REF"));
        ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));

        auto environment = env;
        environment.erase("CORVANA_TEST_REFUSE_THREAD_STACK");
        if (c.withoutMemory)
            environment["CORVANA_TEST_NETWORK_WITHOUT_MEMORY"] = "1";
        runUpdate(file, environment, c.exitCode, c.err);
        apptest::OpenedPortfolio saved(file);
        ASSERT_TRUE(saved.ok) << "the portfolio was not saved whole";
        for (const char* symbol : c.webSymbols)
            EXPECT_EQ(saved.item(std::string("Web ") + symbol)->GetQuotationCount(), c.webQuotations) << symbol;
        EXPECT_EQ(saved.item("Local")->GetQuotationCount(), 1);
        EXPECT_EQ(saved.item("Missing")->GetQuotationCount(), 0);
        if (c.refused) {
            EXPECT_EQ(saved.item("Refused")->GetQuotationCount(), 0);
        }
    }
    server.stop();
}

} // namespace
