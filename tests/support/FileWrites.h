#pragma once
// Counts how often a file was written whole or put in place, as its folder reports it (inotify):
// a close after writing it, or a rename onto its name. Watches from construction on.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace testsupport {

class FileWrites {
public:
    explicit FileWrites(const std::filesystem::path& file)
        : m_name(file.filename()), m_watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_watch >= 0 && inotify_add_watch(m_watch, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
            ::close(m_watch);
            m_watch = -1;
        }
    }
    ~FileWrites() {
        if (m_watch >= 0)
            ::close(m_watch);
    }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    bool watching() const { return m_watch >= 0; }

    // The writes since the last call (or since construction).
    int count() {
        int writes = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_watch, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                writes += event->len > 0 && std::strcmp(event->name, m_name.c_str()) == 0;
                at += sizeof(inotify_event) + event->len;
            }
        return writes;
    }

private:
    std::filesystem::path m_name;
    int m_watch;
};

} // namespace testsupport
