// An unattended update whose one page comes with a header line longer than the network library
// takes: the real program against a real HTTP server on 127.0.0.1. That page is an error of its item
// alone, not memory that ran out: the other item gets its quotation and the run is a success.

#include "MimePackage.h"
#include "Portfolios.h"
#include "RunProgram.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::HttpReply;

class RefusedHeaderTest : public testsupport::TempDirTest {};

TEST_F(RefusedHeaderTest, AnUpdateWithAPageWhoseHeaderLineIsTooLongEndsAsASuccess) {
    testsupport::LoopbackHttpServer server;
    HttpReply refused = HttpReply::page(apptest::quotePage("BIG", "3.50"));
    refused.headers.emplace_back("X-Filler", std::string(1 << 20, 'a'));
    server.reply("/q/BIG", refused);
    server.reply("/q/OK", HttpReply::page(apptest::quotePage("OK", "7.25")));
    const fs::path file = dir() / "p.cvr";
    std::vector<std::unique_ptr<CWPapier>> items;
    items.push_back(apptest::quotedItem("Big Header", "BIG", server.url("/q/BIG")));
    items.push_back(apptest::quotedItem("Plain", "OK", server.url("/q/OK")));
    ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));

    apptest::RunOptions options;
    options.environment = apptest::isolatedEnvironment(dir() / "run");
    apptest::placeMimePackageUnderThreadSanitizer(dir() / "run/home/.local/share");
    options.workingDirectory = dir();
    options.timeout = std::chrono::seconds(60);
    const apptest::RunResult r = apptest::runProgram(CORVANA_BINARY, {"-u", file.string()}, options);
    server.stop();

    EXPECT_FALSE(r.timedOut) << "the update did not end";
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(apptest::lines(r.err), std::vector<std::string>{});
    EXPECT_GE(server.requestCount(), 2u) << "the pages were not asked for";
    apptest::OpenedPortfolio saved(file);
    ASSERT_TRUE(saved.ok) << "the portfolio was not saved whole";
    EXPECT_EQ(saved.item("Big Header")->GetQuotationCount(), 0);
    EXPECT_EQ(saved.item("Plain")->GetQuotationCount(), 1);
}

} // namespace
