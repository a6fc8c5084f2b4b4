/*
 * Runs HTTP and HTTPS GET requests through one libcurl easy handle driven inside a private multi
 * handle, so that every wait can be cut short by a deadline or an abort flag. The constructor sets
 * the handle's options and header list once. open() drops any previous request, sets the encoded
 * URL, attaches the handle and pumps until the final answer's headers are seen. read() then pumps
 * until unread body bytes exist and copies them out. The header and body callbacks write into the
 * shared Impl state, and setFailure turns a failure into errorText() and the out-of-memory flag.
 */
#include "retrieval/HttpTransfer.h"

#include "platform/TextCodec.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <new>

namespace {

using textcodec::equalsIgnoringAsciiCase;
using textcodec::startsWithIgnoringAsciiCase;

// Removes leading blanks and tabs, and trailing blanks, tabs, CR and LF, since header lines arrive
// with their CRLF: "  200 OK\r\n" gives "200 OK".
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

void initCurlOnce() {
    // curl_global_init runs once per process; call_once also makes concurrent first constructions
    // wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body is kept in memory only up to this size before the transfer is paused until read.
constexpr std::size_t kMaxBuffered = 256 * 1024;
// How long one wait for network activity lasts before the abort flag and deadline are checked.
constexpr auto kPollStep = std::chrono::milliseconds(50);

} // namespace

ParsedUrl parseDownloadUrl(std::string_view url) {
    ParsedUrl parsed;
    const auto sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0)
        return parsed;
    const std::string_view scheme = url.substr(0, sep);
    if (equalsIgnoringAsciiCase(scheme, "file")) {
        parsed.service = ParsedUrl::Service::File;
        parsed.object = std::string(url.substr(sep + 3));
        return parsed;
    }
    const bool http = equalsIgnoringAsciiCase(scheme, "http");
    const bool https = equalsIgnoringAsciiCase(scheme, "https");
    if (!http && !https) {
        parsed.service = ParsedUrl::Service::Other;
        return parsed;
    }
    std::string_view rest = url.substr(sep + 3);
    // The authority ends at the first '/', '?' or '#'; without any of them the object is empty.
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view object = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // A bracketed IPv6 host keeps its brackets, and anything after ']' must be ":port".
    if (!authority.empty() && authority.front() == '[') { // [IPv6]:port
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return parsed;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return parsed;
            port = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return parsed;
    int portNumber = https ? 443 : 80;
    if (!port.empty()) {
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), portNumber);
        // The whole port text must be digits with a value from 1 to 65535, so "0", "70000" and
        // "80a" all make the URL Invalid.
        if (ec != std::errc() || end != port.data() + port.size() || portNumber <= 0 || portNumber > 65535)
            return parsed;
    }
    parsed.port = portNumber;
    parsed.service = https ? ParsedUrl::Service::Https : ParsedUrl::Service::Http;
    parsed.server = std::string(host);
    // A missing leading slash is supplied: an empty object gives "/" and "?q" gives "/?q".
    if (object.empty() || object.front() != '/')
        parsed.object.push_back('/');
    parsed.object.append(object);
    return parsed;
}

std::string encodeRequestUrl(std::string_view url) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    // Bytes from 0x21 to 0x7E pass unchanged, '%' included, so text that is already encoded is not
    // encoded twice. For example "a b" gives "a%20b", and a byte 0xC3 gives "%C3".
    for (const char c : url) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// State shared by the public methods and the libcurl callbacks, which receive a pointer to it as
// their user data.
struct HttpTransfer::Impl {
    TransferSettings settings;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    bool attached = false; // the easy handle is in the multi handle
    bool done = false;     // the transfer has ended (doneCode tells how)
    CURLcode doneCode = CURLE_OK;
    bool paused = false;

    // The answer being received: every answer of a redirect chain passes through here.
    long status = 0;
    bool answerHasLocation = false;
    std::optional<std::int64_t> answerLength;
    // The final answer.
    bool headersDone = false;
    // Copied from answerLength only when an answer turns out to be final.
    std::optional<std::int64_t> length;

    // The bytes before bodyPos have been handed to read() already; buffered() counts the rest.
    std::string body;
    std::size_t bodyPos = 0;
    std::string error;
    bool noMemory = false;    // the request failed for want of memory (kept until the next open)
    int stepErrno = 0;        // errno as the library's last call left it: ENOMEM after a failed allocation
    bool headersMade = false; // the request's header lines could be made

    std::size_t buffered() const { return body.size() - bodyPos; }

    // Called for every header line, including the status line and the blank line that ends it;
    // returning the full byte count accepts the line.
    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t bytes = size * count;
        self->headerLine(std::string_view(data, bytes));
        return bytes;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t bytes = size * count;
        // The check is made before appending, so the buffer can exceed the limit by one chunk: 200
        // KB unread plus a 64 KB chunk is kept, and the next chunk pauses the transfer. libcurl
        // delivers the paused data again after curl_easy_pause resumes it.
        if (self->buffered() >= kMaxBuffered) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Body data means the final headers are over, even if the blank line that ends them was
        // never recognised.
        self->headersDone = true;
        // A fully read buffer is emptied, so memory stays bounded by what is unread.
        if (self->bodyPos == self->body.size()) {
            self->body.clear();
            self->bodyPos = 0;
        }
        // Nothing may be thrown through the library: a body that cannot be kept ends the transfer.
        try {
            self->body.append(data, bytes);
        } catch (const std::bad_alloc&) {
            self->noMemory = true;
            // Returning less than the chunk size makes libcurl end the transfer with a write
            // error.
            return 0;
        }
        return bytes;
    }

    void headerLine(std::string_view line) {
        // A status line starts a new answer. "HTTP/1.1 301 Moved" is trimmed to "301 Moved", and
        // from_chars stops at the space, giving 301; a non-numeric code leaves 0.
        if (startsWithIgnoringAsciiCase(line, "HTTP/")) {
            status = 0;
            answerHasLocation = false;
            answerLength.reset();
            const auto space = line.find(' ');
            if (space != std::string_view::npos) {
                const std::string_view code = trim(line.substr(space + 1));
                long value = 0;
                std::from_chars(code.data(), code.data() + code.size(), value);
                status = value;
            }
            return;
        }
        const std::string_view trimmed = trim(line);
        if (trimmed.empty()) {
            // End of one answer's headers. Interim answers and redirects that will be followed
            // are not the final one.
            const bool interim = status >= 100 && status < 200;
            const bool redirect = status >= 300 && status < 400 && answerHasLocation;
            if (!interim && !redirect) {
                headersDone = true;
                length = answerLength;
            }
            return;
        }
        const auto colon = trimmed.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view name = trim(trimmed.substr(0, colon));
        const std::string_view value = trim(trimmed.substr(colon + 1));
        if (equalsIgnoringAsciiCase(name, "Location") && !value.empty()) {
            answerHasLocation = true;
        } else if (equalsIgnoringAsciiCase(name, "Content-Length")) {
            std::int64_t n = 0;
            // Only a whole non-negative integer is taken; otherwise the length stays unknown.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec == std::errc() && end == value.data() + value.size() && n >= 0)
                answerLength = n;
        }
    }

    // Removes the handle from the multi handle if it is attached and clears the per-request state.
    // The error text, noMemory and the error buffer are left alone; open() clears those itself.
    // The easy handle is kept, so its connections can serve the next request.
    void detach() {
        if (attached) {
            curl_multi_remove_handle(multi, easy);
            attached = false;
        }
        done = false;
        doneCode = CURLE_OK;
        paused = false;
        status = 0;
        answerHasLocation = false;
        answerLength.reset();
        headersDone = false;
        length.reset();
        body.clear();
        bodyPos = 0;
    }

    // The library reports a header it refuses as too large with its out-of-memory code, as it
    // reports a failed allocation; only the failed allocation leaves ENOMEM behind.
    bool allocationFailed() const { return stepErrno == ENOMEM; }

    // An out-of-memory code with ENOMEM neither from the last step nor from the OS counts as a
    // refused oversized header. noMemory only ever turns on here. The text prefers libcurl's
    // detailed message, then the header explanation, then the generic text for the code, with
    // trailing line breaks removed.
    void setFailure(CURLcode code) {
        long osError = 0;
        if (easy && curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError) != CURLE_OK)
            osError = 0;
        const bool refused = code == CURLE_OUT_OF_MEMORY && !allocationFailed() && osError != ENOMEM;
        noMemory = noMemory || (code == CURLE_OUT_OF_MEMORY && !refused) || osError == ENOMEM;
        if (errorBuffer[0])
            error = errorBuffer;
        else if (refused)
            error = "A header is larger than the network library accepts.";
        else
            error = curl_easy_strerror(code);
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
            error.pop_back();
    }

    // Drives the transfer until `ready()` holds, the transfer ends, the deadline passes or the
    // abort flag is set. `ready()` is tested after every step, so what is already in wins over
    // a passed deadline.
    template <class Ready> Result pump(Clock::time_point deadline, const std::atomic<int>* abort, Ready ready) {
        // Each round checks in turn: ready, finished, aborted, one perform step, completion
        // messages, ready again, and the deadline, then polls. A transfer that ended cleanly
        // without ready() returns Ok, which read() reports as the end of the body.
        for (;;) {
            if (ready())
                return Result::Ok;
            if (done) {
                if (doneCode != CURLE_OK) {
                    setFailure(doneCode);
                    const bool badUrl = doneCode == CURLE_URL_MALFORMAT || doneCode == CURLE_UNSUPPORTED_PROTOCOL;
                    return badUrl ? Result::BadUrl : Result::Failed;
                }
                return Result::Ok;
            }
            if (abort && abort->load() != 0)
                return Result::Aborted;
            int running = 0;
            // errno is cleared first, so stepErrno reflects only this perform call.
            errno = 0;
            const CURLMcode mc = curl_multi_perform(multi, &running);
            stepErrno = errno;
            if (mc != CURLM_OK) {
                noMemory = noMemory || mc == CURLM_OUT_OF_MEMORY;
                error = curl_multi_strerror(mc);
                return Result::Failed;
            }
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    done = true;
                    doneCode = msg->data.result;
                }
            }
            if (ready())
                return Result::Ok;
            // The next round reports the end, after ready() has had the first word.
            if (done)
                continue;
            const auto now = Clock::now();
            if (now >= deadline)
                return Result::TimedOut;
            // The poll waits at most kPollStep, rounded up and at least 1 ms: with 120 ms left it
            // waits 50, 50, then 20 ms, and 0.3 ms left becomes 1 ms.
            const auto wait = std::min<Clock::duration>(deadline - now, kPollStep);
            const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
            curl_multi_poll(multi, nullptr, 0, std::max(ms, 1), nullptr);
        }
    }
};

HttpTransfer::HttpTransfer(TransferSettings settings) : m(std::make_unique<Impl>()) {
    initCurlOnce();
    m->settings = std::move(settings);
    m->multi = curl_multi_init();
    m->easy = curl_easy_init();
    // Each line is appended to the list as it is; a line the library has no memory for leaves
    // the request unmade.
    curl_slist* accept = curl_slist_append(nullptr, "Accept: text/*");
    // If the first append fails there is no list. If the second fails, the list keeps only the
    // Accept line but headersMade stays false, so open() refuses to send the request.
    curl_slist* both = accept ? curl_slist_append(accept, ("User-Agent: " + m->settings.userAgent).c_str()) : nullptr;
    m->headers = both ? both : accept;
    m->headersMade = both != nullptr;
    CURL* e = m->easy;
    // Without both handles no options are set, and open() reports the failure.
    if (!e || !m->multi)
        return;
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m->headers);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    const char* protocols = m->settings.httpsOnly ? "https" : "http,https";
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(e, CURLOPT_FILETIME, 1L); // Last-Modified, for lastModified()
    if (m->settings.connectTimeout.count() > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m->settings.connectTimeout.count()));
    if (!m->settings.caFile.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, m->settings.caFile.c_str());
    // An explicit proxy is given as "address:port", and an empty NOPROXY applies it to every host,
    // overriding any no_proxy setting in the environment. libcurl copies string options, so the
    // local string may go out of scope.
    if (!m->settings.standardProxy) {
        const std::string proxy = m->settings.proxyAddress + ":" + std::to_string(m->settings.proxyPort);
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    }
    // The callbacks receive m.get(): Impl lives on the heap, so that pointer stays the same for
    // the handle's whole life.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m->errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, m.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, m.get());
}

HttpTransfer::~HttpTransfer() {
    // The handle is taken out of the multi handle before either is cleaned up, and the header list
    // is freed last because the easy handle refers to it.
    m->detach();
    if (m->easy)
        curl_easy_cleanup(m->easy);
    if (m->multi)
        curl_multi_cleanup(m->multi);
    curl_slist_free_all(m->headers);
}

HttpTransfer::Result HttpTransfer::open(const std::string& url, Clock::time_point deadline,
                                        const std::atomic<int>* abort) {
    // Error state from the previous request is cleared only here, so errorText() and outOfMemory()
    // describe the latest open() and what followed it.
    m->detach();
    m->error.clear();
    m->errorBuffer[0] = '\0';
    m->noMemory = false;
    if (!m->easy || !m->multi || !m->headersMade) {
        // The library makes its handles and lists unless memory is short.
        m->noMemory = true;
        m->error = "The network library could not be initialised.";
        return Result::Failed;
    }
    const std::string encoded = encodeRequestUrl(url);
    // errno is cleared so setFailure can tell a failed allocation from other out-of-memory codes.
    errno = 0;
    const CURLcode set = curl_easy_setopt(m->easy, CURLOPT_URL, encoded.c_str());
    m->stepErrno = errno;
    if (set != CURLE_OK) {
        m->setFailure(set);
        return Result::Failed;
    }
    if (const CURLMcode added = curl_multi_add_handle(m->multi, m->easy); added != CURLM_OK) {
        m->noMemory = added == CURLM_OUT_OF_MEMORY;
        m->error = "The request could not be started.";
        return Result::Failed;
    }
    m->attached = true;
    const Result result = m->pump(deadline, abort, [this] { return m->headersDone; });
    // The transfer finished without a final blank line being recognised; the last answer seen is
    // taken as final, with its status and length.
    if (result == Result::Ok && !m->headersDone) {
        // The transfer ended without an answer we could recognise as final.
        m->headersDone = true;
        m->length = m->answerLength;
    }
    return result;
}

long HttpTransfer::status() const {
    // An interim or redirect status already parsed stays hidden until the final headers are in.
    return m->headersDone ? m->status : 0;
}

std::optional<std::int64_t> HttpTransfer::contentLength() const {
    return m->headersDone ? m->length : std::nullopt;
}

std::optional<std::time_t> HttpTransfer::lastModified() const {
    // CURLOPT_FILETIME was requested, and libcurl reports -1 when no usable Last-Modified arrived.
    if (!m->headersDone || !m->easy)
        return std::nullopt;
    curl_off_t time = -1;
    if (curl_easy_getinfo(m->easy, CURLINFO_FILETIME_T, &time) != CURLE_OK || time < 0)
        return std::nullopt;
    return static_cast<std::time_t>(time);
}

HttpTransfer::Result HttpTransfer::read(char* buffer, std::size_t size, std::size_t& got, Clock::time_point deadline,
                                        const std::atomic<int>* abort) {
    got = 0;
    // After close() or a failed open() there is nothing attached, and this reads as an empty body.
    if (!m->attached)
        return Result::Ok;
    // The transfer is resumed only once every buffered byte has been handed out, so the buffer
    // refills from empty.
    if (m->buffered() == 0 && m->paused) {
        m->paused = false;
        curl_easy_pause(m->easy, CURLPAUSE_CONT);
    }
    const Result result = m->pump(deadline, abort, [this] { return m->buffered() > 0; });
    if (result != Result::Ok)
        return result;
    // Copies as much as fits: with 300 KB buffered and a 64 KB buffer, got is 64 KB and the rest
    // waits for later calls.
    got = std::min(size, m->buffered());
    std::memcpy(buffer, m->body.data() + m->bodyPos, got);
    m->bodyPos += got;
    return Result::Ok;
}

void HttpTransfer::close() {
    // Drops the unread body, but the easy handle stays for the next open().
    m->detach();
}

const std::string& HttpTransfer::errorText() const {
    return m->error;
}

// Stays set after a failure until the next open() clears it.
bool HttpTransfer::outOfMemory() const {
    return m->noMemory;
}
