#include "LoopbackHttpServer.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

// The HTTP library is a prebuilt shared library without thread-sanitizer instrumentation: its
// lazily built static tables are published by atomics the sanitizer cannot see, which it reports
// as races in the library's own copies. Reports from inside that library are not ours to judge.
// Nor are those of OpenSSL, through which the HTTPS server writes its sockets: the library above
// closes them unseen, and a descriptor a worker then gets for a file of its own would look raced.
extern "C" const char* __tsan_default_suppressions() {
    // One suppression per line; called_from_lib drops any report with a frame in the named shared
    // library.
    return "called_from_lib:libcpp-httplib.so\ncalled_from_lib:libssl.so\ncalled_from_lib:libcrypto.so\n";
}

namespace testsupport {

// Sets only status and body; headers stay empty and the other fields keep their defaults.
HttpReply HttpReply::page(std::string body, int status) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

HttpReply HttpReply::error(int status) {
    HttpReply reply;
    reply.status = status;
    // Example: error(500) gives the body "<html><body>Error 500</body></html>".
    reply.body = "<html><body>Error " + std::to_string(status) + "</body></html>";
    return reply;
}

// The body stays empty; the target goes into a Location header.
HttpReply HttpReply::redirect(std::string location, int status) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

// Only silent is set: serve holds such a request until the server stops, then answers 503.
HttpReply HttpReply::silence() {
    HttpReply reply;
    reply.silent = true;
    return reply;
}

TestCertificate makeSelfSignedCertificate(const std::filesystem::path& folder) {
    TestCertificate cert{folder / "loopback-cert.pem", folder / "loopback-key.pem"};
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                cert.keyFile.string() + "' -out '" + cert.certFile.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("openssl could not make a test certificate");
    return cert;
}

// Shared by the pool threads and the test thread: everything except server, thread, https and
// listenSocket is read and written under mutex.
struct LoopbackHttpServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    bool https = false;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<RecordedRequest> requests;
    std::map<std::string, std::vector<HttpReply>> replies;
    std::map<std::string, std::size_t> served; // per path: requests answered from its sequence
    std::function<HttpReply(const RecordedRequest&)> handler;
    // Set by the socket-options callback during bind; stays -1 if that never ran.
    std::atomic<int> listenSocket{-1};

    // Waits `duration`; false when the server stops first.
    bool waitFor(std::chrono::milliseconds duration) {
        // wait_for with a predicate returns the predicate's value, true once stopping is set, so
        // the negation is true only when the full duration passed.
        std::unique_lock lock(mutex);
        return !stopped.wait_for(lock, duration, [this] { return stopping; });
    }

    void waitUntilStopped() {
        // A silent reply keeps its pool thread here until stop().
        std::unique_lock lock(mutex);
        stopped.wait(lock, [this] { return stopping; });
    }

    // The sequence index stops at the last entry: replies {A, B} answer A, B, B, B and so on. The
    // handler is copied under the lock and called outside it, so a handler may itself call reply
    // or requests without deadlocking.
    HttpReply choose(const RecordedRequest& request) {
        std::function<HttpReply(const RecordedRequest&)> fallback;
        {
            std::lock_guard lock(mutex);
            const auto it = replies.find(request.path);
            if (it != replies.end() && !it->second.empty()) {
                // operator[] starts a path missing from served at 0.
                std::size_t& n = served[request.path];
                const std::size_t index = std::min(n, it->second.size() - 1);
                ++n;
                return it->second[index];
            }
            fallback = handler;
        }
        if (fallback)
            return fallback(request);
        return HttpReply::error(404);
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest request;
        request.method = req.method;
        request.path = req.path;
        // The target falls back to the path when the library left it empty.
        request.target = req.target.empty() ? req.path : req.target;
        // Names are lower-cased so tests can look headers up in one case; a header sent more than
        // once keeps the last value iterated.
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            request.headers[lower] = value;
        }
        // Recorded before a reply is chosen, so a held request already shows in requests().
        request.time = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        const HttpReply reply = choose(request);
        // After stop the handler still sets 503, so a connection that is still open gets a status.
        if (reply.silent) {
            waitUntilStopped();
            res.status = 503;
            return;
        }
        // A delay cut short by stop ends in 503 as well.
        if (reply.delay.count() > 0 && !waitFor(reply.delay)) {
            res.status = 503;
            return;
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name, value);
        // The whole body is sent at once with a Content-Length only when no piece size is set and
        // a length is wanted.
        if (reply.pieceSize == 0 && reply.withLength) {
            res.set_content(reply.body, reply.contentType.c_str());
            return;
        }
        // A piece size of 0 sends the body as one piece.
        const std::size_t piece = reply.pieceSize ? reply.pieceSize : reply.body.size();
        const auto pieceDelay = reply.pieceDelay;
        // A shared copy of the body lives as long as the provider lambdas that read it, after
        // reply is gone.
        auto body = std::make_shared<std::string>(reply.body);
        if (reply.withLength) {
            // The library asks for data from growing offsets until body->size() bytes are sent,
            // and each call writes at most one piece: a 10-byte body with pieces of 4 goes out as
            // 4, 4, 2. Returning false when stop cuts a pause short aborts the response.
            res.set_content_provider(
                body->size(), reply.contentType.c_str(),
                [this, body, piece, pieceDelay](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (pieceDelay.count() > 0 && !waitFor(pieceDelay))
                        return false;
                    const std::size_t n = std::min(piece, length);
                    return sink.write(body->data() + offset, n);
                });
        } else {
            // Without a length the body is sent chunked: each call writes one piece from the
            // offset, and once the offset reaches the end sink.done() closes the stream. Example:
            // 10 bytes with pieces of 4 go out as chunks of 4, 4 and 2.
            res.set_chunked_content_provider(
                reply.contentType.c_str(),
                [this, body, piece, pieceDelay](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= body->size()) {
                        sink.done();
                        return true;
                    }
                    if (pieceDelay.count() > 0 && !waitFor(pieceDelay))
                        return false;
                    const std::size_t n = std::min(piece, body->size() - offset);
                    return sink.write(body->data() + offset, n);
                });
        }
    }
};

LoopbackHttpServer::LoopbackHttpServer(std::optional<TestCertificate> tls, int threads) : m(std::make_unique<Impl>()) {
    if (tls) {
        m->server = std::make_unique<httplib::SSLServer>(tls->certFile.c_str(), tls->keyFile.c_str());
        m->https = true;
    } else {
        m->server = std::make_unique<httplib::Server>();
    }
    if (!m->server->is_valid())
        throw std::runtime_error("the loopback server could not be set up");
    // The pool has at least one thread, so threads of 0 or less give one.
    const int poolSize = std::max(threads, 1);
    m->server->new_task_queue = [poolSize] { return new httplib::ThreadPool(static_cast<std::size_t>(poolSize)); };
    m->server->set_tcp_nodelay(true);
    m->server->set_keep_alive_timeout(1);
    Impl* impl = m.get();
    // Remembers the last socket the library hands this callback (the listening one at bind), so
    // its backlog can be raised below.
    m->server->set_socket_options([impl](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        impl->listenSocket = sock;
    });
    // The pattern ".*" matches every path; only GET is routed.
    m->server->Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); });
    // A port of 0 or less means the bind failed.
    m_port = m->server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the loopback server could not bind");
    // The library listens with a small backlog; a listening socket takes a new one on Linux, and
    // parallel tests and benchmarks connect by the hundred at once.
    if (m->listenSocket >= 0)
        ::listen(m->listenSocket, 4096);
    // listen_after_bind runs the accept loop until stop(). The constructor then waits up to 500 ×
    // 2 ms for is_running, so a first request does not race the start; if the server is still not
    // running it returns anyway.
    m->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    for (int i = 0; i < 500 && !m->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop();
}

// The flag is set and broadcast first, so handlers held in silence or delays return and free their
// pool threads before server->stop ends the accept loop and the thread is joined. A second call,
// as from the destructor after an explicit stop, finds the thread not joinable and only sets the
// flag again.
void LoopbackHttpServer::stop() {
    {
        std::lock_guard lock(m->mutex);
        m->stopping = true;
    }
    m->stopped.notify_all();
    if (m->thread.joinable()) {
        m->server->stop();
        m->thread.join();
    }
}

std::string LoopbackHttpServer::url(std::string_view target) const {
    return std::string(m->https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + std::string(target);
}

// A one-entry sequence, so this reply answers every later request to the path.
void LoopbackHttpServer::reply(const std::string& path, HttpReply reply) {
    replySequence(path, {std::move(reply)});
}

// Replacing the sequence also resets its counter, so the new sequence starts from its first reply.
void LoopbackHttpServer::replySequence(const std::string& path, std::vector<HttpReply> replies) {
    std::lock_guard lock(m->mutex);
    m->replies[path] = std::move(replies);
    m->served[path] = 0;
}

// Used only for paths without a non-empty sequence, and called on the server's pool threads.
void LoopbackHttpServer::replyWith(std::function<HttpReply(const RecordedRequest&)> handler) {
    std::lock_guard lock(m->mutex);
    m->handler = std::move(handler);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(m->mutex);
    return m->requests;
}

std::size_t LoopbackHttpServer::requestCount() const {
    std::lock_guard lock(m->mutex);
    return m->requests.size();
}

// Targets come in arrival order and include any query string.
std::vector<std::string> LoopbackHttpServer::targets() const {
    std::lock_guard lock(m->mutex);
    std::vector<std::string> out;
    for (const auto& r : m->requests)
        out.push_back(r.target);
    return out;
}

} // namespace testsupport
