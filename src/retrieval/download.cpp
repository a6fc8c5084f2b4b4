// The download workers: quotations and pages (DownloadQuotationThread) and the setup archive
// (DownloadSetupThread). Each runs on a thread of its own, owns its job, and reports only by
// posting DownloadStatus records; it never touches the document.
#include "retrieval/download.h"

#include "log/Log.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "portfolio/ZipReader.h"
#include "retrieval/HttpTransfer.h"
#include "retrieval/PlaceHolders.h"
#include "retrieval/filtering.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kReadBlock = 1024;
constexpr std::int64_t kQuotationProgressStep = 10240;
constexpr std::int64_t kSetupProgressStep = 102400;
constexpr int kSetupTimeLimitSeconds = 600;
constexpr int kTempFileTries = 10;
constexpr auto kServerErrorPause = std::chrono::milliseconds(500);
constexpr auto kWaitRound = std::chrono::milliseconds(3000);

bool isSet(const std::atomic<int>* abort) {
    return abort->load() != 0;
}

void removeFile(const fs::path& path) {
    if (path.empty())
        return;
    std::error_code ec;
    fs::remove(path, ec);
}

// Sleeps, waking early on abort.
void pause(std::chrono::milliseconds duration, const std::atomic<int>* abort) {
    const auto end = SteadyClock::now() + duration;
    while (!isSet(abort)) {
        const auto now = SteadyClock::now();
        if (now >= end)
            return;
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(end - now, std::chrono::milliseconds(20)));
    }
}

// The deadline of a request (connecting and waiting for the answer's headers): the job's limit,
// at least one second, so a job with a zero limit still gets its answer.
SteadyClock::time_point requestDeadline(int timeoutSeconds) {
    return SteadyClock::now() + std::chrono::seconds(std::max(timeoutSeconds, 1));
}

TransferSettings transferSettings(const DownloadOptions& options, bool httpsOnly) {
    TransferSettings settings;
    settings.standardProxy = options.standardProxy;
    settings.proxyAddress = options.proxyAddress;
    settings.proxyPort = options.proxyPort;
    settings.caFile = options.caFile;
    settings.httpsOnly = httpsOnly;
    return settings;
}

// A new empty file "CVR*.tmp" in `folder`, in up to ten tries; nothing after ten failures.
std::optional<fs::path> createDownloadFile(const fs::path& folder, const char* nameFailureText) {
    for (int attempt = 1; attempt <= kTempFileTries; ++attempt) {
        errno = 0;
        if (auto file = paths::createTempFile("CVR", ".tmp", folder))
            return file;
        const int error = errno;
        CVR_LOG(LOG_LEVEL_DEBUG, "%s", nameFailureText);
        CVR_LOG(LOG_LEVEL_DEBUG, "Try: #%i, handle %i, error %i", attempt, -1, error);
    }
    return std::nullopt;
}

// Where the body of a download comes from: an HTTP answer or a local file.
class BodySource {
public:
    BodySource(HttpTransfer& http, const std::atomic<int>* abort) : m_http(&http), m_abort(abort) {}
    BodySource(std::FILE* file, const std::atomic<int>* abort) : m_file(file), m_abort(abort) {}

    bool aborted() const { return isSet(m_abort); }

    HttpTransfer::Result read(char* buffer, std::size_t& got, SteadyClock::time_point deadline) {
        if (m_http)
            return m_http->read(buffer, kReadBlock, got, deadline, m_abort);
        got = std::fread(buffer, 1, kReadBlock, m_file);
        if (got == 0 && std::ferror(m_file)) {
            m_error = fileio::errorText(errno ? errno : EIO);
            return HttpTransfer::Result::Failed;
        }
        return HttpTransfer::Result::Ok;
    }

    std::string errorText() const { return m_http ? m_http->errorText() : m_error; }

private:
    HttpTransfer* m_http = nullptr;
    std::FILE* m_file = nullptr;
    const std::atomic<int>* m_abort;
    std::string m_error;
};

// The body of a download streamed into a file, 1024 bytes at a time.
struct BodyResult {
    enum Kind { Complete, TimedOut, Aborted, WriteFailed, ReadFailed, TooLarge } kind = Complete;
    std::int64_t bytes = 0;
    std::string error;
};

// Streams `source` into the new, empty file `target`, reporting progress each time `progressStep`
// more bytes are in. `limitReached(elapsed)` decides, after every read, whether the time limit
// has passed; reads that would wait give up at `deadline`, the earliest moment the limit can be
// reached. A body of more than `maxBytes` bytes stops the transfer at that point (TooLarge).
BodyResult receiveBody(BodySource& source, const fs::path& target, std::int64_t maxBytes, std::int64_t progressStep,
                       SteadyClock::time_point start, SteadyClock::time_point deadline,
                       const std::function<bool(SteadyClock::duration)>& limitReached,
                       const std::function<void(std::int64_t)>& progress) {
    BodyResult result;
    // The target was just created empty: it is opened without truncation, which on some file
    // systems (ext4) makes the close allocate the file's blocks and start writing it to disk --
    // for a page that is read once and deleted.
    std::FILE* out = std::fopen(target.c_str(), "r+b");
    if (!out) {
        result.kind = BodyResult::WriteFailed;
        return result;
    }
    std::int64_t lastReport = 0;
    char buffer[kReadBlock];
    for (;;) {
        std::size_t got = 0;
        const auto read = source.read(buffer, got, deadline);
        if (read == HttpTransfer::Result::TimedOut) {
            result.kind = BodyResult::TimedOut;
            break;
        }
        if (read == HttpTransfer::Result::Aborted) {
            result.kind = BodyResult::Aborted;
            break;
        }
        if (read != HttpTransfer::Result::Ok) {
            result.kind = BodyResult::ReadFailed;
            result.error = source.errorText();
            break;
        }
        if (got > 0) {
            if (result.bytes + static_cast<std::int64_t>(got) > maxBytes) {
                result.kind = BodyResult::TooLarge;
                break;
            }
            if (std::fwrite(buffer, 1, got, out) != got) {
                result.kind = BodyResult::WriteFailed;
                break;
            }
            result.bytes += static_cast<std::int64_t>(got);
            if (result.bytes - lastReport >= progressStep) {
                progress(result.bytes);
                lastReport = result.bytes;
            }
        }
        if (limitReached(SteadyClock::now() - start)) {
            result.kind = BodyResult::TimedOut;
            break;
        }
        if (got == 0 || source.aborted())
            break;
    }
    if (std::fclose(out) != 0 && result.kind == BodyResult::Complete)
        result.kind = BodyResult::WriteFailed;
    return result;
}

// Elapsed time in whole seconds, rounded to the nearest.
long long roundedSeconds(SteadyClock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return static_cast<long long>(std::floor(seconds + 0.5));
}

// The error detail of an answer of 300 or more that is not a missing page: 9 for 400 to 499, 10
// for 500 to 599, else 11 (with an empty message).
int answerErrorDetail(long status) {
    if (status >= 400 && status <= 499)
        return DOWNLOAD_DETAIL_BAD_URL;
    if (status >= 500 && status <= 599)
        return DOWNLOAD_DETAIL_SERVER_ERROR;
    return DOWNLOAD_DETAIL_MESSAGE;
}

int kilobytes(std::int64_t bytes) {
    return static_cast<int>(std::min<std::int64_t>(bytes / 1024, INT32_MAX));
}

// Posts one record of a page, download-only or setup job: no item, the job's URL, the files.
void postJobRecord(DownloadJob& job, int status, const std::string& file, const std::string& semiHtmlFile,
                   const std::string& textFile) {
    auto record = std::make_unique<DownloadStatus>();
    record->m_dwThreadId = currentDownloadWorkerId();
    record->m_nJobId = job.m_nJobId;
    record->m_nStatus = status;
    record->m_szURL = job.m_szURL;
    record->m_szFile = file;
    record->m_szSemiHtmlFile = semiHtmlFile;
    record->m_szTextFile = textFile;
    MessageTarget::instance().post(job.m_hWnd, job.m_nMessage, std::move(record));
}

const char* formatName(int format) {
    switch (format) {
    case FORMAT_SEMI_HTML:
        return "semi-html";
    case FORMAT_TEXT_ONLY:
        return "text-only";
    default:
        return "original";
    }
}

// The message of a failed conversion: `text`, the log line of the conversion that failed, and
// the system's reason in parentheses.
std::string conversionFailureText(const char* text, const PageConversionFailure& failure) {
    if (failure.error == 0)
        return text;
    return std::string(text) + " (" + fileio::errorText(failure.error) + ")";
}

// Reads one item's quotation from `file` by the item's method; returns the extraction's code
// (0 success) and fills `quotation` and, on failure, `preview` (code 6: `readFailure`).
int extractQuotation(const ExtractionItem& item, const fs::path& file, const OleDate& reference, CKurs& quotation,
                     std::string& preview, PageReadFailure& readFailure) {
    quotation = CKurs();
    int code = EXTRACT_NOT_FOUND;
    const bool caseInsensitive = item.m_bNoCaseSensitive != 0;
    if (item.m_nFiltering != 0) {
        quotation.m_dtDate = reference;
        int matchStart = 0;
        int matchLength = 0;
        const bool found =
            RegExpGetQuotationFile(file, quotation, item.m_szRegExp, item, caseInsensitive, matchStart, matchLength,
                                   item.m_szThousands, item.m_szDecimal, code, preview, &readFailure);
        if (found)
            code = EXTRACT_OK;
        else if (code == EXTRACT_OK)
            code = EXTRACT_NOT_FOUND;
        // A daily quotation (date found, no time) from an earlier day is dated at the close.
        if (item.m_nDayIndex >= 0 && item.m_nMonthIndex >= 0 && (item.m_nHourIndex < 0 || item.m_nMinuteIndex < 0)) {
            const OleDate today = OleDate::GetCurrentTime();
            const OleDate& date = quotation.m_dtDate;
            if (date.GetDay() != today.GetDay() || date.GetMonth() != today.GetMonth() ||
                date.GetYear() != today.GetYear()) {
                OleDate closing;
                if (closing.SetDateTime(date.GetYear(), date.GetMonth(), date.GetDay(), 20, 0, 0) == OleDate::valid)
                    quotation.m_dtDate = closing;
            }
        }
    } else {
        double value = 0.0;
        if (item.m_nFormat == FORMAT_SEMI_HTML)
            value = GetQuotationSemiHtml(file, item.m_szTextBeforeValue, item.m_szThousands, item.m_szDecimal,
                                         item.m_nHtmlBeforeValue, item.m_nNumbersBeforeValue, caseInsensitive, code,
                                         preview, &readFailure);
        else
            value = GetQuotationText(file, item.m_szTextBeforeValue, item.m_szThousands, item.m_szDecimal,
                                     item.m_nNumbersBeforeValue, caseInsensitive, code, preview, &readFailure);
        quotation.m_dClose = value;
        quotation.m_dtDate = reference;
    }
    if (code == EXTRACT_OK)
        preview.clear();
    return code;
}

// ---------------------------------------------------------------------------------------------
// What both workers share: the job, the message text of its job-level reports and its URL taken
// apart, and the reports that end a job.

class WorkerBase {
protected:
    explicit WorkerBase(DownloadJob& job) : m_job(job) {}

    bool aborted() const { return m_job.aborted(); }

    // A job-level report. The final ones (12, 13) go item by item: an item is done once its own
    // report is out; one that cannot be posted (no memory for it) is owed, with the items after it.
    void report(int status, int detail = DOWNLOAD_DETAIL_NONE) {
        if (status != DOWNLOAD_ERROR)
            detail = DOWNLOAD_DETAIL_NONE;
        if (status == DOWNLOAD_ERROR || status == DOWNLOAD_ABORTED) {
            if (!postFinal(status, detail))
                m_owed = std::pair(status, detail);
            return;
        }
        PostDownloadStatus(m_job, status, detail, m_message, 0, 0);
    }

    // Posts the start reports of the job's items once. Items whose start cannot be posted leave the
    // job unheard of (they count as not run); false when that left the job without items, which
    // then has nothing to do.
    bool reportStart() {
        if (m_job.m_bStartReported)
            return true;
        const bool hadItems = !m_job.HasNoItems();
        noteDownloadItemsNotRun(PostStartReports(currentDownloadWorkerId(), m_job));
        m_job.m_bStartReported = 1;
        return !(hadItems && m_job.HasNoItems());
    }

    // Posts the final reports still owed; true when none is owed any more.
    bool postOwed() {
        if (m_owed && postFinal(m_owed->first, m_owed->second))
            m_owed.reset();
        return !m_owed;
    }

    // Posts the final report to the items still in the job (PostFinalStatus). After a failure for
    // want of a thread or of memory, each item counts as such as its report goes out: it got no
    // quotation, and an unattended run must not pass for a success.
    bool postFinal(int status, int detail) {
        std::atomic<int>* counted = nullptr;
        if (status == DOWNLOAD_ERROR && m_counts)
            counted = m_failed ? &m_counts->notRun : m_outOfMemory ? &m_counts->outOfMemory : nullptr;
        return PostFinalStatus(m_job, currentDownloadWorkerId(), status, detail, m_message, counted);
    }

    // Ends the job with 12/11 and `message`, logged as a failed download of `object`. Throws
    // nothing: it also ends a job that failed for want of memory (the text then may be lost, the
    // reports are owed when they cannot be posted).
    void reportFailure(std::string_view message, const std::string& object) noexcept {
        try {
            m_message = std::string(message);
            CVR_LOG(LOG_LEVEL_ERROR, "Exception downloading file '%s': %s", object.c_str(), m_message.c_str());
        } catch (...) {
        }
        report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_MESSAGE);
    }

    // True when a request of `http` brought an answer; otherwise the job is ended: 13 on abort,
    // 12/8 at the deadline, 12/5 for a malformed or refused URL, 12/11 with the transfer's error
    // text for anything else.
    bool answered(HttpTransfer::Result result, const HttpTransfer& http, const std::string& object) {
        switch (result) {
        case HttpTransfer::Result::Ok:
            return true;
        case HttpTransfer::Result::Aborted:
            report(DOWNLOAD_ABORTED);
            break;
        case HttpTransfer::Result::TimedOut:
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_TIMEOUT);
            break;
        case HttpTransfer::Result::BadUrl:
            m_message = http.errorText();
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_INCORRECT_URL);
            break;
        case HttpTransfer::Result::Failed:
            m_outOfMemory = m_outOfMemory || http.outOfMemory();
            reportFailure(http.errorText(), object);
            break;
        }
        return false;
    }

    DownloadJob& m_job;
    std::string m_message;
    bool m_outOfMemory = false; // the job failed for want of memory
    bool m_failed = false;      // ended without a thread to go on (fail()): only owed reports are left to post
    // Where its items count when it fails so: its manager's (taken on the worker's own thread).
    DownloadFailureCounts* const m_counts = currentDownloadFailureCounts();
    ParsedUrl m_parsed;
    std::optional<std::pair<int, int>> m_owed; // a final report (status, detail) not yet posted to all
};

// ---------------------------------------------------------------------------------------------
// The quotation and page worker.

// It owns its job. When the items left wait for other items' results and the thread is a
// manager's worker, it stops there and is handed to the manager, which runs it again (resume())
// once one of those results is in or the job is aborted.
class QuotationWorker final : WorkerBase, public DownloadContinuation {
public:
    explicit QuotationWorker(std::unique_ptr<DownloadJob> job)
        : WorkerBase(*job), m_ownedJob(std::move(job)), m_slot(m_job.m_pSemaphore.get()) {}

    // A worker dropped before its job ended (a shut-down that could not run it) still gives every
    // item its final report and leaves no file behind.
    ~QuotationWorker() override {
        if (m_finished)
            return;
        try {
            if (!m_owed)
                report(DOWNLOAD_ABORTED);
            postOwed();
        } catch (...) {
        }
        finish();
    }

    // The job from its start. The events its items wait for when it stopped to wait for them
    // (the job goes on with resume()), else empty: the job has ended.
    DownloadWait start() {
        guarded([this] { download(); });
        return endOrWait();
    }

    DownloadWait resume() override {
        if (m_owed || m_failed)
            postOwed();
        else
            guarded([this] { extractItems(); });
        return endOrWait();
    }

    int fail(std::string_view message) override {
        const int items = static_cast<int>(m_job.m_Items.size());
        m_waitingFor.clear();
        m_failed = true;
        try {
            if (!m_owed)
                reportFailure(std::string(message), m_parsed.object);
        } catch (...) {
        }
        return items;
    }

    DownloadJob* owedJob() override { return m_owed ? &m_job : nullptr; }

private:
    template <class Step> void guarded(Step step) {
        try {
            step();
        } catch (const std::bad_alloc& e) {
            m_outOfMemory = true;
            failWithException(e.what());
        } catch (const std::exception& e) {
            failWithException(e.what());
        } catch (...) {
            failWithException("Unknown error");
        }
    }

    DownloadWait endOrWait() {
        DownloadWait wait;
        if (m_owed) {
            // Nothing but the reports is kept while they are owed.
            cleanUp();
            wait.retryLater = true;
            return wait;
        }
        if (!m_waitingFor.empty()) {
            wait.events = std::exchange(m_waitingFor, {});
            return wait;
        }
        finish();
        return wait;
    }

    // --- reports ---

    void reportProgress(std::int64_t bytes) {
        PostDownloadStatus(m_job, DOWNLOAD_PROGRESS, 0, m_message, kilobytes(bytes), kilobytes(m_contentLength));
    }

    std::unique_ptr<DownloadStatus> itemRecord(const ExtractionItem& item, int status) const {
        auto record = std::make_unique<DownloadStatus>();
        record->m_dwThreadId = currentDownloadWorkerId();
        record->m_nJobId = m_job.m_nJobId;
        record->m_nStatus = status;
        record->m_szName = item.m_szName;
        record->m_szURL = m_job.m_szURL;
        record->m_posItem = item.m_posItem;
        return record;
    }

    void postItem(const ExtractionItem& item, int status) {
        MessageTarget::instance().post(m_job.m_hWnd, m_job.m_nMessage, itemRecord(item, status));
    }

    // Ends the job after an unexpected failure: the items not yet finished get 12/11.
    void failWithException(const char* what) {
        m_waitingFor.clear();
        if (m_current)
            m_job.AddItem(std::move(m_current));
        reportFailure(what, m_parsed.object);
    }

    // --- steps ---

    void download() {
        if (!reportStart())
            return;
        if (m_job.m_pSemaphore) {
            if (!m_slot.acquire(m_job.abortFlag())) {
                report(DOWNLOAD_ABORTED);
                return;
            }
        }
        m_parsed = parseDownloadUrl(m_job.m_szURL);
        if (!isSupported(m_parsed)) {
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_INCORRECT_URL);
            return;
        }
        if (m_parsed.service != ParsedUrl::Service::File) {
            m_http.emplace(transferSettings(m_job.m_Options, false));
            report(DOWNLOAD_CONNECTING);
        }
        if (!m_job.m_bUseGivenDate)
            OleDate::GetCurrentTime().GetAsSystemTime(m_job.m_stReferenceDate);
        m_reference = OleDate(m_job.m_stReferenceDate);

        if (!connect())
            return;
        if (!transfer())
            return;
        if (m_job.m_bConvertAll) {
            handOverPage();
            return;
        }
        if (m_job.m_bDownloadOnly) {
            m_handedOver = true;
            postJobRecord(m_job, DOWNLOAD_FINISHED, m_page.string(), {}, {});
            return;
        }
        extractItems();
    }

    static bool isSupported(const ParsedUrl& url) {
        return url.service == ParsedUrl::Service::Http || url.service == ParsedUrl::Service::Https ||
               url.service == ParsedUrl::Service::File;
    }

    // The job's URL with its date place holders for the reference date moved back `stepBack`
    // units; returns whether it has date place holders.
    bool expandDate(int stepBack, std::string& url) const {
        OleDate date = m_reference;
        return ExpandDatePlaceHolders(m_job.m_szURL, url, date, stepBack) != 0;
    }

    enum class Attempt { Answered, NotFound, Ended };

    // One request (or the opening of the local file) for `url`.
    Attempt attempt(const std::string& url, const ParsedUrl& parsed) {
        if (parsed.service == ParsedUrl::Service::File) {
            closeLocalFile();
            const std::string path = localPath(url);
            std::string reason;
            m_localFile = openRegularFile(path, m_localSize, reason);
            if (!m_localFile) {
                m_message = "Could not open the local file '" + path + "': " + reason;
                return Attempt::NotFound;
            }
            m_status = 0;
            return Attempt::Answered;
        }
        if (!m_http) // a date expansion turned a file URL into a web address
            m_http.emplace(transferSettings(m_job.m_Options, false));
        const auto result = m_http->open(url, requestDeadline(m_job.m_nTimeout), m_job.abortFlag());
        if (result == HttpTransfer::Result::TimedOut)
            CVR_LOG(LOG_LEVEL_ERROR, "Timeout downloading '%s'", url.c_str());
        if (!answered(result, *m_http, parsed.object))
            return Attempt::Ended;
        m_status = m_http->status();
        if (m_status >= 300)
            CVR_LOG(LOG_LEVEL_DEBUG, "Error downloading '%s': HTTP %u", m_job.m_szURL.c_str(),
                    static_cast<unsigned>(m_status));
        if (const auto length = m_http->contentLength())
            m_contentLength = *length;
        return m_status == 404 ? Attempt::NotFound : Attempt::Answered;
    }

    // Opens a local page for reading; only a regular file is taken. The open does not wait (a
    // FIFO without a writer would block it for good), and a FIFO, device, socket or folder is
    // refused before any read. Null with `reason` set on failure.
    static std::FILE* openRegularFile(const std::string& path, std::int64_t& size, std::string& reason) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            reason = fileio::errorText(errno);
            return nullptr;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            reason = S_ISDIR(st.st_mode) ? fileio::errorText(EISDIR) : "not a regular file";
            ::close(fd);
            return nullptr;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags != -1)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        std::FILE* file = ::fdopen(fd, "rb");
        if (!file) {
            reason = fileio::errorText(errno);
            ::close(fd);
            return nullptr;
        }
        size = static_cast<std::int64_t>(st.st_size);
        return file;
    }

    static std::string localPath(const std::string& url) {
        const auto at = url.find("file://");
        return at == std::string::npos ? url : url.substr(at + 7);
    }

    // The attempts: server errors are tried three times, a missing page of a URL with date
    // place holders with the date stepped back up to three times. True when the page is there.
    bool connect() {
        std::string url;
        const bool hasDates = expandDate(0, url);
        if (!hasDates)
            url = m_job.m_szURL;
        int stepBack = 0;
        int serverErrorTries = 0;
        bool answered = false;
        ParsedUrl parsed;
        for (;;) {
            if (hasDates)
                expandDate(stepBack, url);
            if (serverErrorTries > 0)
                pause(kServerErrorPause, m_job.abortFlag());
            parsed = parseDownloadUrl(url);
            if (hasDates)
                CVR_LOG(LOG_LEVEL_DEBUG, "Connecting to '%s%s' tryCountServerError=%i...", m_parsed.server.c_str(),
                        url.c_str(), serverErrorTries);
            else
                CVR_LOG(LOG_LEVEL_DEBUG, "Connecting to %s tryCountServerError=%i...", url.c_str(), serverErrorTries);
            if (!isSupported(parsed)) {
                report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_INCORRECT_URL);
                return false;
            }
            const Attempt result = attempt(url, parsed);
            if (result == Attempt::Ended)
                return false;
            if (result == Attempt::Answered)
                answered = true;
            if (!hasDates && parsed.service == ParsedUrl::Service::File && !answered) {
                CVR_LOG(LOG_LEVEL_ERROR, "Exception accessing local file: %s", m_message.c_str());
                report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_FILE_NOT_FOUND);
                return false;
            }
            if (hasDates && !answered && !m_job.m_bUseGivenDate) {
                if (++stepBack < 4)
                    continue;
            }
            if (m_status >= 500 && m_status <= 599) {
                if (++serverErrorTries < 3)
                    continue;
            }
            break;
        }
        m_parsed = parsed;
        if (hasDates && !answered) {
            expandDate(0, m_job.m_szURL);
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_FILE_NOT_FOUND);
            return false;
        }
        if (!hasDates && m_status == 404) {
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_FILE_NOT_FOUND);
            return false;
        }
        if (parsed.service != ParsedUrl::Service::File && m_status >= 300) {
            if (hasDates) {
                std::string reference;
                expandDate(0, reference);
                m_job.m_szURL = reference;
            }
            const int detail = answerErrorDetail(m_status);
            if (detail == DOWNLOAD_DETAIL_MESSAGE)
                m_message.clear();
            report(DOWNLOAD_ERROR, detail);
            return false;
        }
        if (parsed.service == ParsedUrl::Service::File)
            m_contentLength = 0;
        return true;
    }

    // Streams the page into a temporary file. True when it is complete.
    bool transfer() {
        report(DOWNLOAD_CONNECTED);
        if (aborted()) {
            report(DOWNLOAD_ABORTED);
            return false;
        }
        CVR_LOG(LOG_LEVEL_DEBUG, "Connected to '%s', starting download of '%s'...", m_parsed.server.c_str(),
                m_parsed.object.c_str());
        const auto file = createDownloadFile(paths::tempFolder(), "Could not generate temporary file name!");
        if (!file) {
            m_message = "Could not create temporary download file!";
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_MESSAGE);
            return false;
        }
        m_page = *file;
        // A page known to be too long is refused before a byte of it is read.
        if ((m_localFile ? m_localSize : m_contentLength) > kMaxPageBytes) {
            refuseLongPage();
            return false;
        }

        BodySource source =
            m_localFile ? BodySource(m_localFile, m_job.abortFlag()) : BodySource(*m_http, m_job.abortFlag());
        const int limit = m_job.m_nTimeout;
        const auto start = SteadyClock::now();
        // Elapsed seconds are rounded, so the limit is reached half a second early.
        const auto deadline = start + std::chrono::milliseconds(static_cast<long long>(limit) * 1000 - 500);
        const BodyResult body = receiveBody(
            source, m_page, kMaxPageBytes, kQuotationProgressStep, start, deadline,
            [limit](SteadyClock::duration elapsed) { return roundedSeconds(elapsed) >= limit; },
            [this](std::int64_t bytes) { reportProgress(bytes); });
        if (body.kind == BodyResult::TimedOut) {
            closeConnection();
            removeFile(m_page);
            m_page.clear();
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_TIMEOUT);
            return false;
        }
        if (body.kind == BodyResult::ReadFailed) {
            m_outOfMemory = m_outOfMemory || (m_http && !m_localFile && m_http->outOfMemory());
            closeConnection();
            removeFile(m_page);
            m_page.clear();
            reportFailure(body.error, m_parsed.object);
            return false;
        }
        if (body.kind == BodyResult::TooLarge) {
            refuseLongPage();
            return false;
        }
        reportProgress(body.bytes);
        closeConnection();
        if (aborted() || body.kind == BodyResult::Aborted) {
            removeFile(m_page);
            m_page.clear();
            report(DOWNLOAD_ABORTED);
            return false;
        }
        if (body.kind == BodyResult::WriteFailed) {
            removeFile(m_page);
            m_page.clear();
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_WRITE_FAILED);
            return false;
        }
        CVR_LOG(LOG_LEVEL_DEBUG, "Finished downloading '%s' (%li / %li Bytes) to '%s'.", m_parsed.object.c_str(),
                static_cast<long>(body.bytes), static_cast<long>(m_contentLength), m_page.c_str());
        // The page is in: the slot goes to the next job.
        m_slot.release();
        return true;
    }

    // Ends the job with 12/11: the page is longer than any page the worker takes.
    void refuseLongPage() {
        closeConnection();
        removeFile(m_page);
        m_page.clear();
        m_message = PageTooLargeText();
        CVR_LOG(LOG_LEVEL_ERROR, "Error downloading '%s': %s", m_parsed.object.c_str(), m_message.c_str());
        report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_MESSAGE);
    }

    // A conversion of the page into a new temporary file; its path, or empty when no file could
    // be made (the conversion failing leaves whatever the file holds). With `failure` given, it
    // tells what failed, if anything: a file that cannot be made counts as one not written.
    fs::path convert(int format, const char* failureText, PageConversionFailure* failure = nullptr) {
        errno = 0;
        const auto file = paths::createTempFile("CVR", ".tmp");
        if (!file) {
            const int error = errno;
            CVR_LOG(LOG_LEVEL_ERROR, "Could not generate temporary file name!");
            if (failure)
                *failure = {error == ENOMEM ? PageConversionFailure::Memory : PageConversionFailure::Write, error};
            return {};
        }
        if (!HtmlToTxt(format, m_page, *file, failure))
            CVR_LOG(LOG_LEVEL_ERROR, "%s", failureText);
        return *file;
    }

    // Hands the page and both conversions to the receiver. A conversion that fails ends the job
    // with 12/11, that it failed and the system's error (the receiver would show an empty page and
    // find nothing in it); the files then go.
    void handOverPage() {
        struct Form {
            int format;
            const char* failureText;
            fs::path* file;
        };
        for (const Form& form :
             {Form{FORMAT_SEMI_HTML, "Error converting downloaded file to semi-html format!", &m_semiHtml},
              Form{FORMAT_TEXT_ONLY, "Error converting downloaded file to Text-only format!", &m_textOnly}}) {
            PageConversionFailure failure;
            *form.file = convert(form.format, form.failureText, &failure);
            if (failure.step != PageConversionFailure::None) {
                reportFailure(conversionFailureText(form.failureText, failure), m_parsed.object);
                return;
            }
        }
        CVR_LOG(LOG_LEVEL_DEBUG, "Finished converting file '%s'.", m_parsed.object.c_str());
        m_handedOver = true;
        postJobRecord(m_job, DOWNLOAD_FINISHED, m_page.string(), m_semiHtml.string(), m_textOnly.string());
    }

    static constexpr const char* kItemConversionFailed = "Error converting downloaded file to the specified format!";

    // The file an item of `format` is read from; conversions are made once per job. A conversion
    // that failed sets `failure` (the job ends there, so a failed one is never read again).
    fs::path fileFor(int format, PageConversionFailure& failure) {
        if (format == FORMAT_SEMI_HTML) {
            if (m_semiHtml.empty())
                m_semiHtml = convert(FORMAT_SEMI_HTML, kItemConversionFailed, &failure);
            return m_semiHtml;
        }
        if (format == FORMAT_TEXT_ONLY) {
            if (m_textOnly.empty())
                m_textOnly = convert(FORMAT_TEXT_ONLY, kItemConversionFailed, &failure);
            return m_textOnly;
        }
        return m_page;
    }

    // Ends the job after the page could not be converted for an item: that item and those not yet
    // extracted get 12/11 with the reason -- the text of a failed allocation when memory ran out
    // (each then counts as out of memory, as any allocation of the download that fails), else that
    // the conversion failed and the system's error (the page could not be read, the converted form
    // could not be made or written), which the Downloads window and the test's box show.
    void failConversion(const PageConversionFailure& failure) {
        if (failure.step == PageConversionFailure::Memory) {
            m_outOfMemory = true;
            reportFailure(std::bad_alloc().what(), m_parsed.object);
            return;
        }
        reportFailure(conversionFailureText(kItemConversionFailed, failure), m_parsed.object);
    }

    // Whether the file of a failed extraction is kept for the user to look at. Test jobs never
    // keep one: their reports do not reach the Downloads window.
    bool keepFilesOnError() const {
        return m_job.m_Options.showFileOnError && !m_job.m_Options.unattendedMode && m_job.m_nJobId != 1;
    }

    // A copy of `file` that belongs to the receiver of the item's report; empty when none could be made.
    static std::string copyForReceiver(const fs::path& file) {
        const auto copy = paths::createTempFile("CVR", ".tmp");
        if (!copy)
            return {};
        std::error_code ec;
        fs::copy_file(file, *copy, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            removeFile(*copy);
            return {};
        }
        return copy->string();
    }

    // Extracts the items in the order their links allow. On a manager's worker, items whose
    // results are not in yet are not waited for here: the events they wait for are left in
    // m_waitingFor, and the job goes on with resume() once one of them is set.
    void extractItems() {
        if (!m_awaitingReported) {
            m_awaitingReported = true;
            if (!m_job.HasNoItems()) {
                CVR_LOG(LOG_LEVEL_DEBUG, "Waiting for dependencies of '%s' (e.g. currency update)...",
                        m_parsed.object.c_str());
                report(DOWNLOAD_AWAITING);
            }
        }
        const bool park = downloadWorkCanPark();
        while (!m_job.HasNoItems()) {
            m_current = m_job.WaitForAnyItem(park ? std::chrono::milliseconds(0) : kWaitRound, m_job.abortFlag());
            if (aborted()) {
                CVR_LOG(LOG_LEVEL_INFO, "###Update aborted in Waiting status");
                if (m_current)
                    m_job.AddItem(std::move(m_current));
                report(DOWNLOAD_ABORTED);
                return;
            }
            if (!m_current) {
                if (!park)
                    continue;
                // Nothing holds on to the connection while the job waits.
                m_http.reset();
                m_waitingFor = m_job.WaitEventIds();
                return;
            }
            PageConversionFailure failure;
            if (!extractItem(*m_current, failure)) {
                // No text to search: the item has not been reported; the job ends with it.
                m_job.AddItem(std::move(m_current));
                failConversion(failure);
                return;
            }
            m_current->SignalAllAndFree();
            m_current.reset();
        }
    }

    // Extracts the item's quotation and posts its final report; false, with nothing posted after
    // its status 7, when the page could not be converted for it (`failure` tells why).
    bool extractItem(const ExtractionItem& item, PageConversionFailure& failure) {
        CVR_LOG(LOG_LEVEL_DEBUG, "Converting file for '%s' into %s format...", item.m_szName.c_str(),
                formatName(item.m_nFormat));
        postItem(item, DOWNLOAD_CONVERTING);
        const fs::path file = fileFor(item.m_nFormat, failure);
        if (failure.step != PageConversionFailure::None)
            return false;
        CVR_LOG(LOG_LEVEL_DEBUG, "Extracting quotation for '%s' from '%s'...", item.m_szName.c_str(), file.c_str());
        postItem(item, DOWNLOAD_EXTRACTING);

        CKurs quotation;
        std::string preview;
        PageReadFailure readFailure;
        const int code = extractQuotation(item, file, m_reference, quotation, preview, readFailure);
        if (code == EXTRACT_FILE_UNREADABLE) {
            reportUnreadable(item, readFailure);
            return true;
        }

        auto record = itemRecord(item, DOWNLOAD_NOT_FOUND);
        record->m_szTextFile = file.string();
        record->m_szPreview = preview;
        if (code == EXTRACT_OK) {
            record->m_nStatus = DOWNLOAD_FINISHED;
            record->m_pKurs = std::make_unique<CKurs>(quotation);
            CVR_LOG(LOG_LEVEL_INFO, "Quotation for '%s' extracted successfully: %s %.4lf", item.m_szName.c_str(),
                    quotation.m_dtDate.Format("%x %H:%M").c_str(), quotation.m_dClose);
        } else if (code == EXTRACT_TEXT_MISSING) {
            record->m_nStatus = DOWNLOAD_TEXT_NOT_FOUND;
            CVR_LOG(LOG_LEVEL_ERROR, "Error extracting quotation for '%s': text not found!", item.m_szName.c_str());
        } else if (code == EXTRACT_INVALID_VALUE) {
            record->m_nStatus = DOWNLOAD_INVALID_VALUE;
            CVR_LOG(LOG_LEVEL_ERROR, "Error extracting quotation for '%s': number convertion!", item.m_szName.c_str());
        } else {
            CVR_LOG(LOG_LEVEL_ERROR, "Error extracting quotation for '%s'.", item.m_szName.c_str());
        }
        // Each failed item gets its own copy of the page it was read from, so the receiver may
        // rename or open it while the worker still uses (and finally deletes) its own files.
        if (code != EXTRACT_OK && keepFilesOnError())
            record->m_szTextFile = copyForReceiver(file);
        MessageTarget::instance().post(m_job.m_hWnd, WMU_DOWNLOAD_STATUS, std::move(record));
        return true;
    }

    // The page (or its converted form) could not be read for the item's search: not a page without
    // the quotation but the item's download error, 12/11 with the reason. Where memory ran out the
    // item counts as out of memory, before its report goes out.
    void reportUnreadable(const ExtractionItem& item, const PageReadFailure& failure) {
        CVR_LOG(LOG_LEVEL_ERROR, "Error extracting quotation for '%s'.", item.m_szName.c_str());
        auto record = itemRecord(item, DOWNLOAD_ERROR);
        record->m_nDetail = DOWNLOAD_DETAIL_MESSAGE;
        record->m_szMessage = failure.text;
        std::atomic<int>* const counted = failure.error == ENOMEM && m_counts ? &m_counts->outOfMemory : nullptr;
        if (counted)
            ++*counted;
        try {
            MessageTarget::instance().post(m_job.m_hWnd, WMU_DOWNLOAD_STATUS, std::move(record));
        } catch (...) {
            if (counted)
                --*counted; // the item fails with the job, counted there
            throw;
        }
    }

    // --- ending ---

    void closeLocalFile() {
        if (m_localFile) {
            std::fclose(m_localFile);
            m_localFile = nullptr;
        }
    }

    void closeConnection() {
        closeLocalFile();
        if (m_http)
            m_http->close();
    }

    void finish() {
        m_finished = true;
        cleanUp();
        m_job.FreeItems();
    }

    // Gives back the slot, the connection and the files (unless handed over).
    void cleanUp() {
        m_slot.release();
        closeConnection();
        m_http.reset();
        if (!m_handedOver) {
            for (fs::path* file : {&m_page, &m_semiHtml, &m_textOnly}) {
                removeFile(*file);
                file->clear();
            }
        }
        if (m_current)
            m_current->SignalAllAndFree();
        m_current.reset();
    }

    std::unique_ptr<DownloadJob> m_ownedJob; // m_job
    SemaphoreSlot m_slot;                    // a slot of the job's semaphore, held while connecting and downloading
    bool m_awaitingReported = false;
    bool m_finished = false;
    std::vector<std::uint32_t> m_waitingFor; // set when the job stops to wait for other results
    OleDate m_reference;
    std::optional<HttpTransfer> m_http;
    std::FILE* m_localFile = nullptr;
    std::int64_t m_localSize = 0; // of the open local file
    long m_status = 0;
    std::int64_t m_contentLength = 0;
    fs::path m_page;
    fs::path m_semiHtml;
    fs::path m_textOnly;
    bool m_handedOver = false;
    std::unique_ptr<ExtractionItem> m_current; // the item being extracted
};

// ---------------------------------------------------------------------------------------------
// The setup worker.

class SetupWorker : WorkerBase {
public:
    explicit SetupWorker(DownloadJob& job) : WorkerBase(job) {}

    void run() {
        try {
            download();
        } catch (const std::exception& e) {
            reportFailure(e.what(), m_parsed.object);
        }
        finish();
    }

private:
    void download() {
        if (!reportStart())
            return;
        m_parsed = parseDownloadUrl(m_job.m_szURL);
        // The release archive is only taken over a verified https connection.
        if (m_parsed.service != ParsedUrl::Service::Https) {
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_INCORRECT_URL);
            return;
        }
        m_http.emplace(transferSettings(m_job.m_Options, true));
        report(DOWNLOAD_CONNECTING);
        const auto opened = m_http->open(m_job.m_szURL, requestDeadline(kSetupTimeLimitSeconds), m_job.abortFlag());
        if (!answered(opened, *m_http, m_parsed.object))
            return;
        const long status = m_http->status();
        const std::int64_t contentLength = m_http->contentLength().value_or(0);
        if (status == 404) {
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_FILE_NOT_FOUND);
            return;
        }
        if (status >= 300) {
            report(DOWNLOAD_ERROR, answerErrorDetail(status));
            return;
        }
        report(DOWNLOAD_CONNECTED);
        if (aborted()) {
            report(DOWNLOAD_ABORTED);
            return;
        }
        CVR_LOG(LOG_LEVEL_DEBUG, "Connected to '%s', starting download of '%s'...", m_parsed.server.c_str(),
                m_parsed.object.c_str());

        // A private folder (mode 0700) of this download, never a fixed path in the shared
        // temporary folder that another user could prepare.
        if (auto folder = paths::createTempFolder("CVR"))
            m_folder = *folder;
        std::optional<fs::path> archive;
        if (!m_folder.empty())
            archive = createDownloadFile(m_folder, "Error: Could not generate temporary file name!");
        if (!archive) {
            m_message = "Error: Could not create temporary download file!";
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_MESSAGE);
            return;
        }
        m_archive = *archive;

        BodySource source(*m_http, m_job.abortFlag());
        const auto start = SteadyClock::now();
        const auto deadline = start + std::chrono::milliseconds(kSetupTimeLimitSeconds * 1000LL + 500);
        const BodyResult body = receiveBody(
            source, m_archive, std::numeric_limits<std::int64_t>::max(), kSetupProgressStep, start, deadline,
            [](SteadyClock::duration elapsed) { return roundedSeconds(elapsed) > kSetupTimeLimitSeconds; },
            [&](std::int64_t bytes) {
                PostDownloadStatus(m_job, DOWNLOAD_PROGRESS, 0, m_message, kilobytes(bytes), kilobytes(contentLength));
            });
        if (body.kind == BodyResult::TimedOut) {
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_TIMEOUT);
            return;
        }
        if (body.kind == BodyResult::ReadFailed) {
            reportFailure(body.error, m_parsed.object);
            return;
        }
        PostDownloadStatus(m_job, DOWNLOAD_PROGRESS, 0, m_message, kilobytes(body.bytes), kilobytes(contentLength));
        m_http->close();
        if (aborted() || body.kind == BodyResult::Aborted) {
            report(DOWNLOAD_ABORTED);
            return;
        }
        if (body.kind == BodyResult::WriteFailed) {
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_WRITE_FAILED);
            return;
        }
        CVR_LOG(LOG_LEVEL_DEBUG, "Finished downloading file '%s' (%li Bytes).", m_parsed.object.c_str(),
                static_cast<long>(body.bytes));
        unpack();
    }

    void unpack() {
        const fs::path destination = m_folder / kSetupProgramName;
        bool extracted = false;
        ZipReader::Handle archive;
        if (ZipReader::OpenFile(archive, m_archive.c_str(), nullptr) == ZIP_OK) {
            CVR_LOG(LOG_LEVEL_DEBUG, "Unzipping document '%s'...", m_archive.c_str());
            ZipEntry entry;
            if (ZipReader::FindItem(archive, kSetupProgramName, &entry, ZipReader::kIgnoreCase) == ZIP_OK) {
                removeFile(destination);
                extracted = ZipReader::UnzipItemToFile(archive, destination.c_str(), &entry) == ZIP_OK;
            }
            ZipReader::Close(archive);
        }
        if (!extracted) {
            m_message = "Error: Could not unzip downloaded file!";
            report(DOWNLOAD_ERROR, DOWNLOAD_DETAIL_MESSAGE);
            return;
        }
        CVR_LOG(LOG_LEVEL_DEBUG, "Finished unzipping %s file from '%s' to '%s'.", kSetupProgramName,
                m_parsed.object.c_str(), destination.c_str());
        m_delivered = true;
        postJobRecord(m_job, DOWNLOAD_FINISHED, destination.string(), {}, {});
    }

    void finish() {
        if (m_http)
            m_http->close();
        m_http.reset();
        removeFile(m_archive);
        // Nothing is left behind unless the setup program was handed over.
        if (!m_delivered && !m_folder.empty()) {
            std::error_code ec;
            fs::remove_all(m_folder, ec);
        }
        m_job.FreeItems();
    }

    std::optional<HttpTransfer> m_http;
    fs::path m_folder;
    fs::path m_archive;
    bool m_delivered = false;
};

// Ends a job that got no worker for want of memory: its items get their first report (unless the
// starter posted it), then 12/11 with `message`, and their events are set; each counts among the
// items not run.
void failJobWithoutWorker(std::unique_ptr<DownloadJob> job, const char* message) {
    CVR_LOG(LOG_LEVEL_ERROR, "Exception downloading file '%s': %s", job->m_szURL.c_str(), message);
    DownloadFailureCounts* counts = currentDownloadFailureCounts();
    if (auto rest = EndJobWithReport(std::move(job), currentDownloadWorkerId(), DOWNLOAD_ERROR, DOWNLOAD_DETAIL_MESSAGE,
                                     message, counts ? &counts->notRun : nullptr))
        parkDownloadWork(std::move(rest), DownloadWait{{}, true});
}

// The rest of a job that no worker runs and whose final reports could not all be posted yet.
class OwedReports final : public DownloadContinuation {
public:
    OwedReports(std::unique_ptr<DownloadJob> job, int status, int detail, std::string_view message,
                std::atomic<int>* counted)
        : m_job(std::move(job)), m_status(status), m_detail(detail), m_message(message), m_counted(counted) {}
    ~OwedReports() override { m_job->FreeItems(); }

    DownloadWait resume() override {
        DownloadWait wait;
        wait.retryLater = !PostFinalStatus(*m_job, currentDownloadWorkerId(), m_status, m_detail, m_message, m_counted);
        return wait;
    }
    int fail(std::string_view) override { return static_cast<int>(m_job->m_Items.size()); }
    DownloadJob* owedJob() override { return m_job.get(); }

private:
    std::unique_ptr<DownloadJob> m_job;
    int m_status;
    int m_detail;
    std::string m_message;
    std::atomic<int>* m_counted;
};

} // namespace

bool PostFinalStatus(DownloadJob& job, std::uint32_t workerId, int status, int detail, std::string_view message,
                     std::atomic<int>* counted) {
    try {
        if (job.m_bConvertAll || job.m_bDownloadOnly) {
            if (job.m_bFinalReported)
                return true;
            PostDownloadStatusAs(workerId, job, status, detail, message, 0, 0);
            job.m_bFinalReported = 1;
            return true;
        }
        while (!job.m_Items.empty()) {
            DownloadJob one;
            one.m_nJobId = job.m_nJobId;
            one.m_szURL = job.m_szURL;
            one.m_hWnd = job.m_hWnd;
            one.m_nMessage = job.m_nMessage;
            one.m_Items.push_back(std::move(job.m_Items.front()));
            if (counted)
                ++*counted;
            try {
                PostDownloadStatusAs(workerId, one, status, detail, message, 0, 0);
            } catch (...) {
                if (counted)
                    --*counted;
                job.m_Items.front() = std::move(one.m_Items.front());
                throw;
            }
            job.m_Items.erase(job.m_Items.begin());
            one.FreeItems(); // its events are set once its report is out
        }
        return true;
    } catch (...) {
        try {
            CVR_LOG(LOG_LEVEL_ERROR, "Could not report the end of the download of '%s'", job.m_szURL.c_str());
        } catch (...) {
        }
        return false;
    }
}

bool EndJobInPlace(DownloadJob& job, std::uint32_t workerId, int status, int detail, std::string_view message,
                   std::atomic<int>* counted) {
    if (!job.m_bStartReported) {
        // Items whose start cannot be posted leave the job: nobody waits for their end either.
        const bool hadItems = !job.HasNoItems();
        try {
            const int unheard = PostStartReports(workerId, job);
            if (counted)
                *counted += unheard;
        } catch (const std::exception& e) {
            try {
                CVR_LOG(LOG_LEVEL_ERROR, "Could not report the download of '%s': %s", job.m_szURL.c_str(), e.what());
            } catch (...) {
            }
            job.FreeItems();
            return true;
        }
        job.m_bStartReported = 1;
        if (hadItems && job.HasNoItems())
            return true;
    }
    if (!PostFinalStatus(job, workerId, status, detail, message, counted))
        return false;
    job.FreeItems();
    return true;
}

std::unique_ptr<DownloadContinuation> EndJobWithReport(std::unique_ptr<DownloadJob> job, std::uint32_t workerId,
                                                       int status, int detail, std::string_view message,
                                                       std::atomic<int>* counted) {
    if (!job || EndJobInPlace(*job, workerId, status, detail, message, counted))
        return nullptr;
    try {
        return std::make_unique<OwedReports>(std::move(job), status, detail, message, counted);
    } catch (const std::bad_alloc&) {
        job->FreeItems();
        return nullptr;
    }
}

int DownloadQuotationThread(std::unique_ptr<DownloadJob> job) {
    if (!job)
        return 0;
    std::unique_ptr<QuotationWorker> worker;
    try {
        worker = std::make_unique<QuotationWorker>(std::move(job));
    } catch (const std::bad_alloc& e) {
        // The allocation comes first: the job is still here, and ends with its error report.
        failJobWithoutWorker(std::move(job), e.what());
        return 0;
    }
    DownloadWait wait = worker->start();
    if (!wait.done())
        parkDownloadWork(std::move(worker), std::move(wait));
    return 0;
}

int DownloadSetupThread(std::unique_ptr<DownloadJob> job) {
    if (!job)
        return 0;
    SetupWorker(*job).run();
    return 0;
}
