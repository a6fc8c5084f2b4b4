#include "platform/Settings.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/SettingsIni.h"
#include "platform/TextCodec.h"

#include <QLockFile>
#include <QStandardPaths>
#include <QString>
#ifdef _WIN32
#include <QByteArray>
#include <QSettings>
#include <QVariant>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using settingsini::Value;
using settingsini::ValueRef;
using settingsini::Values;

namespace {

// ------------------------------------------------------------------ names and keys

int hexValue(char c) {
    return textcodec::hexDigitValue(static_cast<unsigned char>(c));
}

// A section or value name as one level of a key of the file: '%', '/' and '\' are written as
// %25, %2F and %5C, and so is every byte that is not part of a UTF-8 character; the empty name
// is a lone '%'.
std::string escapeName(std::string_view name) {
    if (name.empty())
        return "%";
    std::string escaped;
    escaped.reserve(name.size());
    const auto percent = [&escaped](unsigned char byte) {
        escaped += '%';
        escaped += "0123456789ABCDEF"[byte >> 4];
        escaped += "0123456789ABCDEF"[byte & 0xF];
    };
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte == '%' || byte == '/' || byte == '\\') {
            percent(byte);
            ++i;
        } else if (byte < 0x80) {
            escaped += name[i++];
        } else {
            const std::size_t start = i;
            if (textcodec::decodeUtf8(name, i) == textcodec::kInvalidUtf8)
                percent(byte); // i moved past this one byte
            else
                escaped.append(name.substr(start, i - start));
        }
    }
    return escaped;
}

std::string unescapeName(std::string_view level) {
    if (level == "%")
        return {};
    std::string name;
    name.reserve(level.size());
    for (std::size_t i = 0; i < level.size(); ++i) {
        if (level[i] == '%' && i + 2 < level.size() && hexValue(level[i + 1]) >= 0 && hexValue(level[i + 2]) >= 0) {
            name += static_cast<char>(hexValue(level[i + 1]) * 16 + hexValue(level[i + 2]));
            i += 2;
        } else {
            name += level[i];
        }
    }
    return name;
}

// The key of a section in the file ("" for the root) and of a value in it.
std::string groupPath(const SettingsKey& key) {
    std::string path;
    for (const auto& section : key.sections()) {
        if (!path.empty())
            path += '/';
        path += escapeName(section);
    }
    return path;
}

std::string valuePath(const SettingsKey& key, std::string_view name) {
    std::string path = groupPath(key);
    if (!path.empty())
        path += '/';
    path += escapeName(name);
    return path;
}

// The prefix of everything below a section: its key and '/' ("" for the root).
std::string prefixOf(const std::string& group) {
    return group.empty() ? group : group + '/';
}

// The registry's order: without regard to ASCII letter case, ties by bytes.
bool registryOrder(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = textcodec::toLowerAscii(a[i]);
        const char y = textcodec::toLowerAscii(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The names of the sub-sections (`sections`) or of the values directly below `group`, in the
// registry's order. A sub-section's own values are skipped at once, so the cost grows with the
// names listed, not with everything below them.
std::vector<std::string> namesBelow(const Values& values, const std::string& group, bool sections) {
    const std::string prefix = prefixOf(group);
    std::vector<std::string> names;
    Values::Cursor it = values.from(prefix);
    while (it.valid() && it.key().starts_with(prefix)) {
        const std::string_view rest = it.key().substr(prefix.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            if (!sections)
                names.push_back(unescapeName(rest));
            it.next();
            continue;
        }
        const std::string child(rest.substr(0, slash));
        if (sections)
            names.push_back(unescapeName(child));
        it.seek(prefix + child + '0'); // '0' follows '/'
    }
    std::sort(names.begin(), names.end(), registryOrder);
    return names;
}

bool anythingBelow(const Values& values, const std::string& group) {
    const std::string prefix = prefixOf(group);
    const Values::Cursor it = values.from(prefix);
    return it.valid() && it.key().starts_with(prefix);
}

// ------------------------------------------------------------------ values

// An integer is kept as its decimal text, as the file keeps it.
Value intValue(int value) {
    return Value::text(std::to_string(value));
}

// A text that is not UTF-8 is kept as its bytes.
Value stringValue(std::string_view value) {
    return textcodec::isValidUtf8(value) ? Value::text(std::string(value)) : Value::bytes(std::string(value));
}

// A text that holds a decimal number (blanks around it allowed) as that number.
std::optional<int> numberIn(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || n < INT32_MIN || n > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(n);
}

// ------------------------------------------------------------------ edits

// Changes to a map of values that remember what each changed value was, so that the end can
// tell whether anything differs at all (a value set and set back changes nothing).
class Edit {
public:
    explicit Edit(Values& values) : m_values(values) {}

    void set(const std::string& path, const Value& value) {
        const std::optional<ValueRef> now = m_values.find(path);
        if (now && settingsini::sameValue(*now, value))
            return;
        remember(path, now);
        m_values.set(path, value);
    }

    // True when the value existed.
    bool eraseValue(const std::string& path) {
        const std::optional<ValueRef> now = m_values.find(path);
        if (!now)
            return false;
        remember(path, now);
        m_values.erase(path);
        return true;
    }

    // Everything below the section; a value of the same name beside it stays. True when anything
    // was below it.
    bool eraseKey(const std::string& group) {
        const std::string prefix = prefixOf(group);
        std::vector<std::string> below;
        for (Values::Cursor it = m_values.from(prefix); it.valid() && it.key().starts_with(prefix); it.next())
            below.emplace_back(it.key());
        for (const std::string& path : below)
            eraseValue(path);
        return !below.empty();
    }

    bool changed() const {
        for (const auto& [path, before] : m_before) {
            const std::optional<ValueRef> now = m_values.find(path);
            if (before.has_value() != now.has_value() || (before && !settingsini::sameValue(*now, *before)))
                return true;
        }
        return false;
    }

private:
    void remember(const std::string& path, const std::optional<ValueRef>& now) {
        if (!m_before.count(path))
            m_before.emplace(path, now ? std::optional<Value>(now->owned()) : std::nullopt);
    }

    Values& m_values;
    std::map<std::string, std::optional<Value>> m_before;
};

// One change of a batch, replayed on the file's content as it stands when the batch ends.
struct Change {
    enum class Kind { Set, EraseValue, EraseKey };
    Kind kind;
    std::string path;
    Value value;
};

// Applies the change; true when it found what it removes (always true for a set).
bool apply(Edit& edit, const Change& change) {
    switch (change.kind) {
    case Change::Kind::Set:
        edit.set(change.path, change.value);
        return true;
    case Change::Kind::EraseValue:
        return edit.eraseValue(change.path);
    case Change::Kind::EraseKey:
        return edit.eraseKey(change.path);
    }
    return false;
}

// ------------------------------------------------------------------ the file on disk

// A file larger than this is no settings file: 5,000 server configurations take 2 MB.
constexpr std::size_t kMaxFileBytes = 256u << 20;
// How long a write waits for another program that holds the file's lock.
constexpr auto kLockWait = std::chrono::seconds(20);

// What tells one state of the file from another: the file itself (replaced by every write), its
// size and its times. The file read is held open while its content is remembered, so that its
// inode cannot be taken by a later file.
struct Identity {
    bool exists = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modified = 0; // nanoseconds
    long long changed = 0;

    bool operator==(const Identity&) const = default;
};

#ifndef _WIN32
Identity identityOf(const struct stat& st) {
    Identity id;
    id.exists = true;
    id.device = static_cast<unsigned long long>(st.st_dev);
    id.inode = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<long long>(st.st_size);
    id.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    id.changed = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return id;
}
#endif

Identity currentIdentity(const std::filesystem::path& file) {
#ifndef _WIN32
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? identityOf(st) : Identity{};
#else
    std::error_code ec;
    Identity id;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return id;
    id.exists = true;
    id.size = static_cast<long long>(size);
    id.modified = std::filesystem::last_write_time(file, ec).time_since_epoch().count();
    return id;
#endif
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
#ifndef _WIN32
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const {
        return m_fd;
    }

private:
    int m_fd = -1;
};

// The file's content at one moment.
struct View {
    Identity identity;
    Values values;
    std::string problem; // why the file may not be written over ("" when it may)
    std::unique_ptr<Descriptor> pin;
};

#ifdef _WIN32
// The program's own store on Windows: the registry key, through QSettings.
std::shared_ptr<View> readNative() {
    auto view = std::make_shared<View>();
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmora"), QStringLiteral("Corvana"));
    for (const QString& key : s.allKeys()) {
        const QVariant v = s.value(key);
        const std::string path = key.toUtf8().toStdString();
        if (v.typeId() == QMetaType::QByteArray)
            view->values.set(path, Value::bytes(v.toByteArray().toStdString()));
        else
            view->values.set(path, Value::text(v.toString().toStdString()));
    }
    view->identity.exists = true;
    return view;
}

bool writeNative(const Values& before, const Values& after) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmora"), QStringLiteral("Corvana"));
    for (Values::Cursor it = before.begin(); it.valid(); it.next())
        if (!after.find(it.key()))
            s.remove(QString::fromUtf8(it.key().data(), static_cast<qsizetype>(it.key().size())));
    for (Values::Cursor it = after.begin(); it.valid(); it.next()) {
        const QString key = QString::fromUtf8(it.key().data(), static_cast<qsizetype>(it.key().size()));
        const ValueRef value = it.value();
        if (value.kind == Value::Kind::Bytes)
            s.setValue(key, QByteArray(value.data.data(), static_cast<qsizetype>(value.data.size())));
        else
            s.setValue(key, QString::fromUtf8(value.data.data(), static_cast<qsizetype>(value.data.size())));
    }
    s.sync();
    return s.status() == QSettings::NoError;
}
#endif

// Reads and parses the file. A missing file is an empty one; one that cannot be read, is no
// regular file or is too large reads as empty and may not be written over.
std::shared_ptr<View> readView(const std::filesystem::path& file) {
#ifdef _WIN32
    if (file.empty())
        return readNative();
#endif
    auto view = std::make_shared<View>();
#ifndef _WIN32
    // Not blocking: a pipe or a device at the path is refused, not waited for.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            view->identity = currentIdentity(file);
            view->problem = std::string("it cannot be read (") + std::strerror(error) + ")";
        }
        return view;
    }
    auto pin = std::make_unique<Descriptor>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        view->problem = std::string("it cannot be read (") + std::strerror(errno) + ")";
        return view;
    }
    view->identity = identityOf(st);
    if (!S_ISREG(st.st_mode)) {
        view->problem = "it is not a file";
        return view;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(std::min<long long>(st.st_size, kMaxFileBytes)) + 1);
    settingsini::prefault(text.data(), text.capacity());
    text.resize(text.capacity());
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (text.size() > kMaxFileBytes)
                break;
            text.resize(std::min(text.size() * 2, kMaxFileBytes + 1));
        }
        const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            view->problem = std::string("it cannot be read (") + std::strerror(errno) + ")";
            return view;
        }
        if (n == 0)
            break;
        length += static_cast<std::size_t>(n);
    }
    if (length > kMaxFileBytes) {
        view->problem = "it is larger than 256 MB";
        return view;
    }
    text.resize(length);
    settingsini::Parsed parsed = settingsini::parse(text);
    view->values = std::move(parsed.values);
    if (!parsed.problem.empty())
        view->problem = "it does not read back whole as settings (" + parsed.problem + ")";
    view->pin = std::move(pin);
#else
    std::error_code ec;
    view->identity = currentIdentity(file);
    if (!view->identity.exists)
        return view;
    std::string text;
    if (!std::filesystem::is_regular_file(file, ec)) {
        view->problem = "it is not a file";
        return view;
    }
    if (FILE* in = _wfopen(file.c_str(), L"rb")) {
        char buffer[65536];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, in)) > 0 && text.size() <= kMaxFileBytes)
            text.append(buffer, n);
        fclose(in);
    } else {
        view->problem = "it cannot be read";
        return view;
    }
    settingsini::Parsed parsed = settingsini::parse(text);
    view->values = std::move(parsed.values);
    if (!parsed.problem.empty())
        view->problem = "it does not read back whole as settings (" + parsed.problem + ")";
#endif
    return view;
}

// One settings file of the process: its content as last read or written, and the lock that lets
// its writers in one at a time.
struct FileState {
    explicit FileState(std::filesystem::path f) : file(std::move(f)) {}
    const std::filesystem::path file;
    std::mutex viewLock;
    std::shared_ptr<const View> view; // guarded by viewLock
    std::mutex writeLock;
};

// The files the process used last, the most recent first; a file no one uses is forgotten once
// more than a few others were used after it.
std::shared_ptr<FileState> stateOf(const std::filesystem::path& file) {
    static std::mutex lock;
    static std::list<std::shared_ptr<FileState>> recent;
    constexpr std::size_t kKept = 16;
    std::lock_guard guard(lock);
    for (auto it = recent.begin(); it != recent.end(); ++it) {
        if ((*it)->file.native() == file.native()) {
            recent.splice(recent.begin(), recent, it);
            return recent.front();
        }
    }
    recent.push_front(std::make_shared<FileState>(file));
    for (auto it = std::prev(recent.end()); recent.size() > kKept && it != recent.begin();) {
        const auto victim = it--;
        if (victim->use_count() == 1)
            recent.erase(victim);
    }
    return recent.front();
}

// The file's content now: the one remembered unless the file changed since.
std::shared_ptr<const View> currentView(FileState& state) {
    std::lock_guard guard(state.viewLock);
#ifdef _WIN32
    // The registry key is read once and then changed by this process only.
    if (state.file.empty() && state.view)
        return state.view;
#endif
    if (!state.view || !(state.view->identity == currentIdentity(state.file)))
        state.view = readView(state.file);
    return state.view;
}

void publish(FileState& state, std::shared_ptr<const View> view) {
    std::lock_guard guard(state.viewLock);
    state.view = std::move(view);
}

// The file's content to change: the one remembered when the file did not change since -- taken
// over when no one else reads it (the remembered one is then gone until the change is published),
// else copied -- or else the file read anew.
std::shared_ptr<View> contentToChange(FileState& state) {
    std::lock_guard guard(state.viewLock);
#ifdef _WIN32
    if (state.file.empty())
        return readNative();
#endif
    if (state.view && state.view->identity == currentIdentity(state.file)) {
        if (state.view.use_count() == 1)
            return std::const_pointer_cast<View>(std::exchange(state.view, nullptr));
        auto copy = std::make_shared<View>();
        copy->identity = state.view->identity;
        copy->values = state.view->values;
        copy->problem = state.view->problem;
        return copy;
    }
    return readView(state.file);
}

// The right to write one file: the process's writers of it one at a time, then the file's lock
// (QLockFile on "<file>.lock", the lock QSettings takes, so other programs on the file wait as
// well). Held until this ends.
class WriteAccess {
public:
    explicit WriteAccess(std::shared_ptr<FileState> state) : m_state(std::move(state)), m_writer(m_state->writeLock) {
        const std::filesystem::path& file = m_state->file;
#ifdef _WIN32
        if (file.empty()) {
            m_locked = true;
            return;
        }
#endif
        std::error_code ec;
        const auto folder = file.parent_path();
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec) &&
            !std::filesystem::create_directories(folder, ec)) {
            m_error = "its folder cannot be made (" + ec.message() + ")";
            return;
        }
        m_lock = std::make_unique<QLockFile>(paths::toQString(file) + QStringLiteral(".lock"));
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        auto pause = std::chrono::milliseconds(1);
        while (!m_lock->tryLock(0)) {
            if (m_lock->error() != QLockFile::LockFailedError) {
                m_error = "its lock file cannot be made";
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                m_error = "another program holds it locked";
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
        m_locked = true;
    }

    WriteAccess(const WriteAccess&) = delete;
    WriteAccess& operator=(const WriteAccess&) = delete;

    bool locked() const {
        return m_locked;
    }
    // Why the lock could not be taken or the file written.
    const std::string& error() const {
        return m_error;
    }

    // The file's content as it stands, to change and hand to finish().
    std::shared_ptr<View> content() {
        return contentToChange(*m_state);
    }

    // Whether the file is still the one `view` was read from.
    bool stillHolds(const View& view) const {
#ifdef _WIN32
        if (m_state->file.empty())
            return true;
#endif
        return view.identity == currentIdentity(m_state->file);
    }

    // Writes `view` when its values `changed`, and keeps it as the file's content. False, with
    // error(), when the file may not be written over or could not be written; it then stays as it
    // was.
    bool finish(std::shared_ptr<View> view, bool changed) {
        if (!changed) {
            publish(*m_state, std::move(view));
            return true;
        }
        if (!view->problem.empty()) {
            m_error = view->problem;
            publish(*m_state, nullptr); // what it holds was changed but not written
            return false;
        }
        const std::filesystem::path& file = m_state->file;
#ifdef _WIN32
        if (file.empty()) {
            const bool written = writeNative(readNative()->values, view->values);
            publish(*m_state, written ? std::move(view) : nullptr);
            return written;
        }
#endif
        AtomicFileWriter writer(file);
        if (!(writer.open() &&
              writer.write(
                  settingsini::write(view->values, static_cast<std::size_t>(std::max(view->identity.size, 0LL)))) &&
              writer.commit())) {
            m_error = writer.errorNumber() != 0 ? std::string(std::strerror(writer.errorNumber())) : writer.errorText();
            publish(*m_state, nullptr);
            return false;
        }
        if (view->values.changes() > 256)
            view->values.pack(); // many changes: kept packed, as read
#ifndef _WIN32
        // The new file's identity, from the file itself (the lock keeps other writers out).
        view->pin.reset();
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            view->pin = std::make_unique<Descriptor>(fd);
            view->identity = identityOf(st);
        } else {
            if (fd >= 0)
                ::close(fd);
            view->identity = Identity{}; // unknown: the next read reads the file
        }
#else
        view->identity = currentIdentity(file);
#endif
        publish(*m_state, std::move(view));
        return true;
    }

private:
    std::shared_ptr<FileState> m_state;
    std::unique_lock<std::mutex> m_writer;
    std::unique_ptr<QLockFile> m_lock;
    bool m_locked = false;
    std::string m_error;
};

// ------------------------------------------------------------------ batches

// The batch open on this thread (SettingsBatch): its changes in order and, once it changed
// anything, the file's content it changes (reads come from it; until then from the file).
struct PendingBatch {
    std::filesystem::path file;
    std::shared_ptr<FileState> state;
    std::shared_ptr<View> content;
    std::unique_ptr<Edit> edit; // on content's values
    std::vector<Change> changes;
    std::unique_ptr<WriteAccess> access; // an exclusive batch's, held from its start
    std::string error;
};
thread_local std::unique_ptr<PendingBatch> t_batch;

PendingBatch* batchOf(const SettingsStore& store) {
    return t_batch && t_batch->file == store.file() ? t_batch.get() : nullptr;
}

// What a read sees: the batch's values, else the file's content (held while it is read).
struct Reading {
    std::shared_ptr<const View> view;
    const Values* values = nullptr;
};

// The snapshot open on this thread (SettingsSnapshot): the file's content when it began.
struct PinnedView {
    std::filesystem::path file;
    std::shared_ptr<const View> view;
};
thread_local std::unique_ptr<PinnedView> t_snapshot;

Reading reading(const SettingsStore& store) {
    Reading r;
    const PendingBatch* batch = batchOf(store);
    if (batch && batch->content) {
        r.values = &batch->content->values;
        return r;
    }
    const std::filesystem::path file = batch ? batch->file : store.file();
    if (t_snapshot && t_snapshot->file == file)
        r.view = t_snapshot->view;
    else
        r.view = currentView(*stateOf(file));
    r.values = &r.view->values;
    return r;
}

std::optional<ValueRef> find(const Reading& r, const std::string& path) {
    return r.values->find(path);
}

// Makes `change`: within this thread's batch of the file its values, else the file under its
// lock. Returns what the change found (see apply) and, through `written`, whether the file could
// be written (always true within a batch).
bool change(const SettingsStore& store, const Change& c, bool& written) {
    if (PendingBatch* batch = batchOf(store)) {
        if (!batch->content) {
            batch->content = contentToChange(*batch->state);
            batch->edit = std::make_unique<Edit>(batch->content->values);
        }
        batch->changes.push_back(c);
        written = true;
        return apply(*batch->edit, c);
    }
    const std::shared_ptr<FileState> state = stateOf(store.file());
    {
        // What changes nothing in the file as it stands now needs no lock and no write.
        const std::shared_ptr<const View> now = currentView(*state);
        const std::optional<ValueRef> stored =
            c.kind == Change::Kind::EraseKey ? std::nullopt : now->values.find(c.path);
        if (c.kind == Change::Kind::Set && stored && settingsini::sameValue(*stored, c.value)) {
            written = true;
            return true;
        }
        if (c.kind == Change::Kind::EraseValue && !stored) {
            written = true;
            return false;
        }
        if (c.kind == Change::Kind::EraseKey && !anythingBelow(now->values, c.path)) {
            written = true;
            return false;
        }
    }
    WriteAccess access(state);
    if (!access.locked()) {
        written = false;
        return false;
    }
    std::shared_ptr<View> content = access.content();
    Edit edit(content->values);
    const bool found = apply(edit, c);
    written = access.finish(std::move(content), edit.changed());
    if (t_snapshot && t_snapshot->file == state->file)
        t_snapshot->view = currentView(*state); // this thread reads what it wrote
    return found;
}

} // namespace

// ---------------------------------------------------------------- SettingsKey

SettingsKey::SettingsKey(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start)
            m_sections.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
}

SettingsKey SettingsKey::child(std::string_view name) const {
    SettingsKey key = *this;
    key.m_sections.emplace_back(name);
    return key;
}

// ---------------------------------------------------------------- SettingsStore

SettingsStore::SettingsStore(std::filesystem::path file) : m_file(std::move(file)) {}

std::filesystem::path SettingsStore::file() const {
    if (!m_file.empty())
        return m_file;
#ifdef _WIN32
    return {};
#else
    // The folder follows the environment; it is looked up again only when that changed.
    static std::mutex lock;
    static std::optional<std::pair<std::string, std::string>> environment;
    static std::filesystem::path known;
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::string(value) + '=' : std::string();
    };
    std::pair<std::string, std::string> now{variable("XDG_CONFIG_HOME"), variable("HOME")};
    std::lock_guard guard(lock);
    if (environment != now) {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        known = paths::fromQString(config) / "Velmora" / "Corvana.conf";
        environment = std::move(now);
    }
    return known;
#endif
}

int SettingsStore::readInt(const SettingsKey& key, std::string_view name, int defaultValue) const {
    const Reading r = reading(*this);
    const std::optional<ValueRef> v = find(r, valuePath(key, name));
    if (!v || v->kind != Value::Kind::Text)
        return defaultValue;
    return numberIn(v->data).value_or(defaultValue);
}

std::string SettingsStore::readString(const SettingsKey& key, std::string_view name,
                                      std::string_view defaultValue) const {
    const Reading r = reading(*this);
    const std::optional<ValueRef> v = find(r, valuePath(key, name));
    if (!v)
        return std::string(defaultValue);
    return v->kind == Value::Kind::Other ? std::string() : std::string(v->data);
}

std::optional<std::vector<std::uint8_t>> SettingsStore::readBinary(const SettingsKey& key,
                                                                   std::string_view name) const {
    const Reading r = reading(*this);
    const std::optional<ValueRef> v = find(r, valuePath(key, name));
    if (!v || v->kind != Value::Kind::Bytes)
        return std::nullopt;
    return std::vector<std::uint8_t>(v->data.begin(), v->data.end());
}

bool SettingsStore::hasValue(const SettingsKey& key, std::string_view name) const {
    const Reading r = reading(*this);
    return find(r, valuePath(key, name)).has_value();
}

bool SettingsStore::writeInt(const SettingsKey& key, std::string_view name, int value) {
    bool written = false;
    change(*this, {Change::Kind::Set, valuePath(key, name), intValue(value)}, written);
    return written;
}

bool SettingsStore::writeString(const SettingsKey& key, std::string_view name, std::string_view value) {
    bool written = false;
    change(*this, {Change::Kind::Set, valuePath(key, name), stringValue(value)}, written);
    return written;
}

bool SettingsStore::writeBinary(const SettingsKey& key, std::string_view name, std::span<const std::uint8_t> value) {
    bool written = false;
    change(*this,
           {Change::Kind::Set, valuePath(key, name),
            Value::bytes(std::string(reinterpret_cast<const char*>(value.data()), value.size()))},
           written);
    return written;
}

std::vector<std::string> SettingsStore::subKeys(const SettingsKey& key) const {
    const Reading r = reading(*this);
    return namesBelow(*r.values, groupPath(key), true);
}

std::vector<std::string> SettingsStore::valueNames(const SettingsKey& key) const {
    const Reading r = reading(*this);
    return namesBelow(*r.values, groupPath(key), false);
}

bool SettingsStore::keyExists(const SettingsKey& key) const {
    if (key.isRoot())
        return true;
    const Reading r = reading(*this);
    return anythingBelow(*r.values, groupPath(key));
}

bool SettingsStore::deleteValue(const SettingsKey& key, std::string_view name) {
    bool written = false;
    const bool existed = change(*this, {Change::Kind::EraseValue, valuePath(key, name), {}}, written);
    return existed && written;
}

bool SettingsStore::deleteKey(const SettingsKey& key) {
    if (key.isRoot())
        return false;
    bool written = false;
    const bool existed = change(*this, {Change::Kind::EraseKey, groupPath(key), {}}, written);
    return existed && written;
}

// ---------------------------------------------------------------- SettingsBatch

SettingsBatch::SettingsBatch(const SettingsStore& store, bool exclusive) {
    if (t_batch) {
        m_open = batchOf(store) != nullptr; // joins the open batch of the same file
        return;
    }
    auto batch = std::make_unique<PendingBatch>();
    batch->file = store.file();
    batch->state = stateOf(batch->file);
    if (exclusive) {
        batch->access = std::make_unique<WriteAccess>(batch->state);
        batch->content = batch->access->locked() ? batch->access->content() : std::make_shared<View>();
        batch->edit = std::make_unique<Edit>(batch->content->values);
        batch->error = batch->access->locked() ? batch->content->problem : batch->access->error();
    }
    t_batch = std::move(batch);
    m_outermost = true;
    m_open = true;
}

SettingsBatch::~SettingsBatch() {
    commit();
}

bool SettingsBatch::ok() const {
    return !m_outermost || !t_batch || t_batch->error.empty();
}

std::string SettingsBatch::error() const {
    return m_outermost && t_batch ? t_batch->error : m_error;
}

bool SettingsBatch::commit() {
    if (!m_open)
        return m_error.empty();
    m_open = false;
    if (!m_outermost)
        return true;
    const std::unique_ptr<PendingBatch> batch = std::move(t_batch);
    std::unique_ptr<WriteAccess> access = std::move(batch->access);
    if (!batch->error.empty()) {
        m_error = batch->error;
        if (access && access->locked())
            publish(*batch->state, nullptr); // its content was taken and changed
        return false;
    }
    if (!batch->content)
        return true; // nothing was written
    if (!access)
        access = std::make_unique<WriteAccess>(batch->state);
    bool written = access->locked();
    if (written && access->stillHolds(*batch->content)) {
        // No one wrote the file since the batch took its content: the changes are made.
        written = access->finish(std::move(batch->content), batch->edit->changed());
    } else if (written) {
        // Another writer came between: the changes are made again on the file as it stands.
        batch->edit.reset();
        batch->content.reset();
        std::shared_ptr<View> content = access->content();
        Edit edit(content->values);
        for (const Change& c : batch->changes)
            apply(edit, c);
        written = access->finish(std::move(content), edit.changed());
    } else {
        publish(*batch->state, nullptr); // the content taken was changed but not written
    }
    if (!written)
        m_error = access->error().empty() ? std::string("it could not be written") : access->error();
    if (t_snapshot && t_snapshot->file == batch->file)
        t_snapshot->view = currentView(*batch->state); // this thread reads what it wrote
    return written;
}

// ---------------------------------------------------------------- SettingsSnapshot

SettingsSnapshot::SettingsSnapshot(const SettingsStore& store) {
    if (t_snapshot)
        return; // the open one goes on
    auto pinned = std::make_unique<PinnedView>();
    pinned->file = store.file();
    pinned->view = currentView(*stateOf(pinned->file));
    t_snapshot = std::move(pinned);
    m_outermost = true;
}

SettingsSnapshot::~SettingsSnapshot() {
    if (m_outermost)
        t_snapshot.reset();
}

SettingsStore& settingsStore() {
    static SettingsStore store;
    return store;
}
