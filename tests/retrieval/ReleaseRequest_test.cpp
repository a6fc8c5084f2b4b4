// The release check's requests: the release date of "/release.txt" and the setup download job of
// a new release, against a real HTTPS server on 127.0.0.1.
#include "DownloadFixture.h"

#include "platform/Settings.h"
#include "portfolio/ZipWriter.h"
#include "retrieval/ReleaseCheck.h"

#include <sys/stat.h>

using namespace downloadtest;
using namespace std::chrono_literals;
using testsupport::HttpReply;
using testsupport::LoopbackHttpServer;

class ReleaseRequestTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        m_cert = testsupport::makeSelfSignedCertificate(dir());
        m_server = std::make_unique<LoopbackHttpServer>(m_cert);
        m_options.caFile = m_cert.certFile.string();
    }
    // The server is released before the base teardown runs, the reverse of the order in which
    // SetUp built it.
    void TearDown() override {
        m_server.reset();
        DownloadTest::TearDown();
    }

    testsupport::TestCertificate m_cert;
    std::unique_ptr<LoopbackHttpServer> m_server;
    ReleaseRequestOptions m_options;
};

// open() and readNotes() are separate calls: the status and the Last-Modified date are known after
// open(), and the body is read only when readNotes() asks for it.
TEST_F(ReleaseRequestTest, TheAnswerGivesStatusLastModifiedAndTheNotes) {
    HttpReply reply = HttpReply::page("Release 4.78\nfaster\n");
    reply.headers.emplace_back("Last-Modified", "Sun, 12 Mar 2023 11:00:00 GMT");
    m_server->reply("/release.txt", reply);
    HttpReply undated = HttpReply::page("notes");
    // "yesterday" is not an HTTP date, so this page is answered with no date rather than with a
    // failure.
    undated.headers.emplace_back("Last-Modified", "yesterday");
    m_server->reply("/undated.txt", undated);

    // One request object serves the three URLs below, and each open() replaces the answer of the
    // one before, including its date.
    ReleaseDateRequest request(m_options, nullptr);
    ASSERT_EQ(request.open(m_server->url("/release.txt")), ReleaseDateRequest::Result::Answered) << request.errorText();
    EXPECT_EQ(request.status(), 200);
    ASSERT_TRUE(request.lastModified());
    // Seconds since the Unix epoch for the date sent in the header above.
    EXPECT_EQ(*request.lastModified(), 1678618800);
    std::string notes;
    // The 1 << 20 limit is 1048576 bytes, far above the 20 bytes of notes, so nothing is cut here.
    EXPECT_EQ(request.readNotes(notes, 1 << 20), ReleaseDateRequest::Result::Answered);
    EXPECT_EQ(notes, "Release 4.78\nfaster\n");
    // The recorded request's header names are looked up in lower case.
    EXPECT_EQ(m_server->requests().back().headers.at("user-agent"), "Corvana");

    ASSERT_EQ(request.open(m_server->url("/undated.txt")), ReleaseDateRequest::Result::Answered);
    EXPECT_FALSE(request.lastModified());
    // A page the server lacks is still an answer: the 404 is in status(), and no date is carried
    // over from the earlier page.
    ASSERT_EQ(request.open(m_server->url("/missing.txt")), ReleaseDateRequest::Result::Answered);
    EXPECT_EQ(request.status(), 404);
    EXPECT_FALSE(request.lastModified());
}

TEST_F(ReleaseRequestTest, OnlyVerifiedHttpsWithinTheTimeLimit) {
    // The server has no certificate, so it speaks plain HTTP. A request count of 0 shows that the
    // refusal came before any HTTP request reached it.
    LoopbackHttpServer plain;
    plain.reply("/release.txt", HttpReply::page("notes"));
    ReleaseDateRequest request(m_options, nullptr);
    EXPECT_EQ(request.open(plain.url("/release.txt")), ReleaseDateRequest::Result::Failed);
    EXPECT_FALSE(request.errorText().empty());
    EXPECT_EQ(plain.requestCount(), 0u);

    // The notes of a server that sends slowly end at the limit, counted from the request. The
    // limit leaves room for the secure handshake of a sanitized build on a busy machine; the notes
    // take five times as long.
    HttpReply slow = HttpReply::page(std::string(200 * 1024, 'n'));
    // 200 pieces of 1 KiB with 100 ms between them take about 20 s to send, five times the 4 s
    // limit. Both values are scaled alike for sanitized builds.
    slow.pieceSize = 1024;
    slow.pieceDelay = testsupport::sanitizerScaled(100ms);
    m_server->reply("/release.txt", slow);
    m_options.totalTimeout = testsupport::sanitizerScaled(4s);
    ReleaseDateRequest limited(m_options, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // The limit counts from the request and covers the whole transfer, so open() still answers and
    // only readNotes() runs into it.
    ASSERT_EQ(limited.open(m_server->url("/release.txt")), ReleaseDateRequest::Result::Answered) << limited.errorText();
    std::string notes;
    EXPECT_EQ(limited.readNotes(notes, 1 << 20), ReleaseDateRequest::Result::Failed);
    EXPECT_EQ(limited.errorText(), "Timeout was reached");
    // The 12 s bound, three times the limit, shows that the read stopped near the limit and did
    // not last the full 20 s of sending.
    EXPECT_LT(std::chrono::steady_clock::now() - start, testsupport::sanitizerScaled(12s));

    // A proxy of the options is used when the standard proxy is off: one that is not there fails.
    m_options.totalTimeout = 30s;
    m_options.standardProxy = false;
    m_options.proxyAddress = "127.0.0.1";
    // The port is 1, or 2 if the plain server happens to hold port 1, so the proxy is never the
    // plain server.
    m_options.proxyPort = plain.port() == 1 ? 2 : 1;
    ReleaseDateRequest proxied(m_options, nullptr);
    EXPECT_EQ(proxied.open(m_server->url("/release.txt")), ReleaseDateRequest::Result::Failed);
}

TEST_F(ReleaseRequestTest, TheNotesAreCutAtTheirLimit) {
    m_server->reply("/release.txt", HttpReply::page(std::string(10000, 'n')));
    ReleaseDateRequest request(m_options, nullptr);
    ASSERT_EQ(request.open(m_server->url("/release.txt")), ReleaseDateRequest::Result::Answered);
    std::string notes;
    // The notes stop at 4000 of the 10000 bytes, and the cut still counts as Answered, not Failed.
    EXPECT_EQ(request.readNotes(notes, 4000), ReleaseDateRequest::Result::Answered);
    EXPECT_EQ(notes, std::string(4000, 'n'));
}

TEST_F(ReleaseRequestTest, TheServerIsTheSettingElseTheBuiltInOne) {
    SettingsStore store(dir() / "store.conf");
    // With no ReleaseServer value in a fresh store, the built-in server is used.
    EXPECT_EQ(releaseServer(store), defaultReleaseServer());
    EXPECT_TRUE(defaultReleaseServer().starts_with("https://"));
    store.writeString("GeneralOptions", "ReleaseServer", m_server->url("/"));
    // The setting's trailing slash is dropped, since url("/") comes back as url("").
    // setupArchiveUrl then appends "/CVR.zip" onto a base without it.
    EXPECT_EQ(releaseServer(store), m_server->url(""));
    EXPECT_EQ(setupArchiveUrl(releaseServer(store)), m_server->url("/CVR.zip"));
}

TEST_F(ReleaseRequestTest, TheSetupDownloadLandsInAPrivateFolderAndNothingIsRun) {
    // The "setup program" would leave a mark if anything ran it.
    const std::filesystem::path mark = dir() / "ran";
    // The archive's only entry is a shell script that creates the mark file when run, so any
    // execution of the download becomes visible.
    const std::string script = "#!/bin/sh\ntouch '" + mark.string() + "'\n";
    const auto archive = dir() / "CVR.zip";
    ZipWriter::Handle zip;
    ASSERT_EQ(ZipWriter::CreateFile(zip, archive.c_str(), nullptr), ZIP_OK);
    ASSERT_EQ(ZipWriter::AddBuffer(zip, "CVRSetup.exe", script.data(), static_cast<unsigned>(script.size())), ZIP_OK);
    ASSERT_EQ(ZipWriter::Close(zip), ZIP_OK);
    m_server->reply("/CVR.zip", HttpReply::page(testsupport::readFile(archive)));

    DownloadOptions options;
    options.caFile = m_cert.certFile.string();
    // The job is built for the server root. The checks below expect job id 0, download-only mode
    // and no semaphore.
    auto job = makeSetupDownloadJob(m_server->url(""), receiver(), options);
    EXPECT_EQ(job->m_nJobId, 0);
    EXPECT_EQ(job->m_bDownloadOnly, 1);
    EXPECT_EQ(job->m_pSemaphore, nullptr);
    // A nonzero return means the download started, and the wait for its worker is bounded at 20 s.
    ASSERT_NE(m_manager.startSetupDownload(std::move(job)), 0u);
    ASSERT_TRUE(m_manager.waitForWorkers(20s));
    const auto reports = collect();

    ASSERT_FALSE(reports.empty());
    // Every report, not only the last, is a setup-download status for job 0 at item position 0.
    for (const auto& report : reports) {
        EXPECT_EQ(report.message, WMU_SETUP_DOWNLOAD_STATUS);
        EXPECT_EQ(report.status->m_nJobId, 0);
        EXPECT_EQ(report.status->m_posItem, 0u);
    }
    const DownloadStatus& done = *reports.back().status;
    ASSERT_EQ(done.m_nStatus, DOWNLOAD_FINISHED) << DownloadStatusText(done);
    EXPECT_EQ(done.m_szURL, m_server->url("/CVR.zip"));
    const std::filesystem::path program = done.m_szFile;
    EXPECT_EQ(testsupport::readFile(program), script);
    // The program lies in a folder created directly under tmp(), and that folder's mode is 0700,
    // which allows the owner only.
    EXPECT_EQ(program.parent_path().parent_path(), tmp());
    struct stat info {};
    ASSERT_EQ(stat(program.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(program.c_str(), &info), 0);
    // No execute bit is set for owner, group or others.
    EXPECT_EQ(info.st_mode & 0111, 0u) << "the setup program is not made executable";
    // The short pause gives anything started by the download time to leave the mark before it is
    // checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(std::filesystem::exists(mark));
}
