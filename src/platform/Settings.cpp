#include "platform/Settings.h"

#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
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
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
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

// The lines of a settings file that are no settings: the file is written without them, once it
// was kept as it was beside it.
struct Damage {
    std::vector<std::string> lines; // the first few, described
    std::size_t count = 0;          // all of them
    std::string original;           // the file's bytes
};

// The file's content at one moment.
struct View {
    Identity identity;
    Values values;
    std::string problem;                  // why the file may not be written over ("" when it may)
    std::shared_ptr<const Damage> damage; // lines that are no settings (nothing when none)
    std::unique_ptr<Descriptor> pin;
};

// ------------------------------------------------------------------ notices

// Where the notices go; made on first use, so that a sink may be set while the program's statics
// are made.
struct NoticeSink {
    std::mutex lock;
    std::function<void(SettingsNotice, const std::string&)> sink; // guarded by lock
};
NoticeSink& noticeSink() {
    static NoticeSink sink;
    return sink;
}

void tell(SettingsNotice kind, const std::string& text) {
    std::function<void(SettingsNotice, const std::string&)> sink;
    {
        std::lock_guard guard(noticeSink().lock);
        sink = noticeSink().sink;
    }
    if (sink)
        sink(kind, text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// Whether the parsed text may be written over, in `view`: a file that is no settings file at all
// -- binary data, or more lines that are no settings than lines that are and no value below a
// section (another program's file) -- never is; a settings file with lines that are no settings
// (notes by hand, which may outnumber the settings of a small file) is, without them, once it was
// kept as it was.
void judge(View& view, settingsini::Parsed& parsed) {
    if (parsed.binary) {
        view.problem = "it is no settings file (it holds binary data)";
    } else if (parsed.damagedLines > parsed.soundLines && !parsed.sectionedValue) {
        view.problem = "it is no settings file (" + parsed.damaged.front() + ")";
    } else if (parsed.damagedLines > 0) {
        auto damage = std::make_shared<Damage>();
        damage->lines = std::move(parsed.damaged);
        damage->count = parsed.damagedLines;
        damage->original = std::string(parsed.text);
        view.damage = std::move(damage);
    }
}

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
            view->problem = "it cannot be read (" + fileio::errorText(error) + ")";
        }
        return view;
    }
    auto pin = std::make_unique<Descriptor>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        view->problem = "it cannot be read (" + fileio::errorText(errno) + ")";
        return view;
    }
    view->identity = identityOf(st);
    if (!S_ISREG(st.st_mode)) {
        view->problem = "it is not a file";
        return view;
    }
    // Read into one buffer, which the values then refer to (it is not filled with zeros first: the
    // read fills it). One byte more than the file holds shows at once that it did not grow.
    settingsini::FileText text;
    std::size_t capacity = static_cast<std::size_t>(std::min<long long>(st.st_size, kMaxFileBytes)) + 1;
    text.bytes = std::make_unique_for_overwrite<char[]>(capacity);
    settingsini::prefault(text.bytes.get(), capacity);
    std::size_t length = 0;
    for (;;) {
        if (length == capacity) {
            if (capacity > kMaxFileBytes)
                break;
            // The file grew while it was read.
            const std::size_t larger = std::min(capacity * 2, kMaxFileBytes + 1);
            auto bytes = std::make_unique_for_overwrite<char[]>(larger);
            std::copy(text.bytes.get(), text.bytes.get() + length, bytes.get());
            text.bytes = std::move(bytes);
            capacity = larger;
        }
        const ssize_t n = ::read(fd, text.bytes.get() + length, capacity - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            view->problem = "it cannot be read (" + fileio::errorText(errno) + ")";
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
    text.size = length;
    settingsini::Parsed parsed = settingsini::parse(std::move(text));
    view->values = std::move(parsed.values);
    judge(*view, parsed);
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
    judge(*view, parsed);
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
    // What was told of this file (guarded by writeLock): the reason of the last failed write
    // (empty since a write succeeded), and the damaged file whose lines were told.
    std::string toldFailure;
    Identity toldDamage;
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
        copy->damage = state.view->damage;
        return copy;
    }
    return readView(state.file);
}

// Makes the folder of `file` when it is missing; why it cannot be made ("" when it is there).
// Another program may make it at the same moment: what counts is that it is there afterwards.
std::string makeFolder(const std::filesystem::path& file) {
    const auto folder = file.parent_path();
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec))
        return {};
    std::filesystem::create_directories(folder, ec);
    std::error_code now;
    if (std::filesystem::is_directory(folder, now))
        return {};
    return "its folder cannot be made (" + (ec ? ec.message() : std::string("something else stands there")) + ")";
}

#ifndef _WIN32
// Why the lock file at `lock` can never be taken ("" when it can): it is no file.
std::string lockFileRefusal(const std::filesystem::path& lock) {
    struct stat st {};
    if (::lstat(lock.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return S_ISDIR(st.st_mode) ? "its lock file is a folder" : "its lock file is not a file";
}

// Whether a lock file's content names the process that holds it, as QLockFile writes it: its
// number on the first line. QLockFile asks whether that process lives; a lock file that names
// none it takes for stale only once it is old.
bool namesAProcess(std::string_view content) {
    std::string_view line = content.substr(0, content.find('\n'));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    long long pid = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
    return !line.empty() && error == std::errc() && end == line.data() + line.size() && pid > 0;
}

// Removes a lock file that a writer left behind when it died: between making the file and writing
// its name in it (an empty file), or with content that names no process, when no one locks it (a
// live writer locks its lock file with flock from the moment it made it, as QLockFile does).
// QLockFile takes such a file for stale only once it is old; one made a moment ago is left a
// little while here too, for a writer between its two steps. True when the lock may be tried
// again at once.
bool removeAbandonedLock(const std::filesystem::path& lock) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT; // let go meanwhile
    const Descriptor held(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_size != 0) {
        char content[4096];
        const ssize_t n = ::read(fd, content, sizeof content);
        if (n < 0 || namesAProcess(std::string_view(content, static_cast<std::size_t>(n))))
            return false;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long ageMs = (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000 +
                            (static_cast<long long>(now.tv_nsec) - st.st_mtim.tv_nsec) / 1000000;
    if (ageMs > -100 && ageMs < 100)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    // Still that file, as it was: not removed and made anew by another taker meanwhile.
    struct stat at {};
    if (::lstat(lock.c_str(), &at) != 0 || at.st_dev != st.st_dev || at.st_ino != st.st_ino || at.st_size != st.st_size)
        return false;
    return ::unlink(lock.c_str()) == 0;
}
#endif

// How many copies of the settings file are kept beside it: the newest few (every hand edit that
// the store cannot read whole adds one).
constexpr std::size_t kKeptCopies = 5;

// The number of a copy kept beside the file named `base` ("<file>.bak" is 1, "<file>.bak.N" is N
// from 2 on); nothing for any other name.
std::optional<unsigned long> copyNumber(std::string_view name, std::string_view base) {
    if (!name.starts_with(base))
        return std::nullopt;
    name.remove_prefix(base.size());
    if (name.empty())
        return 1;
    if (name.size() < 2 || name.size() > 10 || name[0] != '.' || name[1] == '0')
        return std::nullopt;
    name.remove_prefix(1);
    unsigned long n = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (error != std::errc() || end != name.data() + name.size() || n < 2)
        return std::nullopt;
    return n;
}

// Keeps `bytes` beside `file`: the copy there that holds these bytes, else a new one named after
// the newest ("<file>.bak", then "<file>.bak.2" ... the number one more than the highest there);
// the oldest copies beyond the newest few are then removed. The name, or nothing with the reason.
std::optional<std::filesystem::path> keepBeside(const std::filesystem::path& file, const std::string& bytes,
                                                std::string& reason) {
    const std::string base = file.filename().string() + ".bak";
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::map<unsigned long, std::filesystem::path> copies; // the files among them, by number
    unsigned long highest = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<unsigned long> n = copyNumber(it->path().filename().string(), base);
        if (!n)
            continue;
        highest = std::max(highest, *n);
        std::error_code statusError;
        if (std::filesystem::is_regular_file(it->symlink_status(statusError)))
            copies.emplace(*n, it->path());
    }
    for (const auto& [n, kept] : copies) {
        std::error_code sizeError;
        if (std::filesystem::file_size(kept, sizeError) != bytes.size() || sizeError)
            continue;
        const auto held = fileio::readFile(kept, bytes.size());
        if (held.bytes && *held.bytes == bytes)
            return kept;
    }
    // A name no entry bears (the folder may not have been listed whole).
    std::filesystem::path kept;
    for (unsigned long n = highest + 1;; ++n) {
        kept = file.string() + (n == 1 ? ".bak" : ".bak." + std::to_string(n));
        std::error_code statusError;
        if (!std::filesystem::exists(std::filesystem::symlink_status(kept, statusError)))
            break;
    }
    AtomicFileWriter writer(kept);
    bool ok = writer.open();
#ifndef _WIN32
    if (ok)
        ::fchmod(writer.descriptor(), S_IRUSR | S_IWUSR); // the user's settings: for the user only
#endif
    ok = ok && writer.write(bytes) && writer.commit();
    if (!ok) {
        reason = writer.errorNumber() != 0 ? fileio::errorText(writer.errorNumber()) : writer.errorText();
        return std::nullopt;
    }
    // The new copy is the newest: the oldest beyond the few go.
    while (copies.size() + 1 > kKeptCopies) {
        std::error_code removeError;
        std::filesystem::remove(copies.begin()->second, removeError);
        copies.erase(copies.begin());
    }
    return kept;
}

// The right to write one file: the process's writers of it one at a time, then the file's lock
// (QLockFile on "<file>.lock", the lock QSettings takes, so other programs on the file wait as
// well). Held until this ends. A write that fails is told (SettingsNotice), each reason once
// until a write of the file succeeds again.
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
        if (std::string reason = makeFolder(file); !reason.empty()) {
            fail(reason);
            return;
        }
        const std::filesystem::path lockFile = file.string() + ".lock";
        m_lock = std::make_unique<QLockFile>(paths::toQString(lockFile));
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            errno = 0;
            if (m_lock->tryLock(0))
                break;
            const int number = errno;
            if (m_lock->error() != QLockFile::LockFailedError) {
                fail(m_lock->error() == QLockFile::PermissionError
                         ? std::string("its lock file cannot be made (permission denied)")
                         : "its lock file cannot be made" +
                               (number != 0 ? " (" + fileio::errorText(number) + ")" : std::string()));
                return;
            }
#ifndef _WIN32
            if (std::string refusal = lockFileRefusal(lockFile); !refusal.empty()) {
                fail(refusal);
                return;
            }
            if (removeAbandonedLock(lockFile))
                continue;
#endif
            if (std::chrono::steady_clock::now() > deadline) {
                fail("another program holds it locked");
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

    // Whether `view` may be written over; when not, the write fails with its reason.
    bool mayWrite(const View& view) {
        if (view.problem.empty())
            return true;
        fail(view.problem);
        return false;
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
    // was. A file with lines that are no settings is kept as it was beside it first.
    bool finish(std::shared_ptr<View> view, bool changed) {
        if (!changed) {
            publish(*m_state, std::move(view));
            return true;
        }
        if (!mayWrite(*view)) {
            publish(*m_state, nullptr); // what it holds was changed but not written
            return false;
        }
        const std::filesystem::path& file = m_state->file;
#ifdef _WIN32
        if (file.empty()) {
            const bool written = writeNative(readNative()->values, view->values);
            if (!written)
                fail("it could not be written");
            publish(*m_state, written ? std::move(view) : nullptr);
            return written;
        }
#endif
        std::optional<std::filesystem::path> kept;
        if (view->damage && !(kept = keepDamagedFile(*view))) {
            publish(*m_state, nullptr);
            return false;
        }
        AtomicFileWriter writer(file);
        bool ok = writer.open();
#ifndef _WIN32
        // The file written, held open: its identity is taken from it, not from whatever file bears
        // its name by then (another program may save by rename right after this one).
        std::unique_ptr<Descriptor> own;
        if (ok)
            own = std::make_unique<Descriptor>(::fcntl(writer.descriptor(), F_DUPFD_CLOEXEC, 0));
#endif
        // Written as it is made, a piece at a time: a large file is never held whole a second time.
        ok = ok &&
             settingsini::write(view->values, [&writer](std::string_view piece) { return writer.write(piece); }) &&
             writer.commit();
        if (!ok) {
            fail(writer.errorNumber() != 0 ? fileio::errorText(writer.errorNumber()) : writer.errorText());
            publish(*m_state, nullptr);
            return false;
        }
        if (kept)
            tellDroppedLines(*view, *kept);
        m_state->toldFailure.clear();
        view->damage.reset();
        if (view->values.changes() > 256)
            view->values.pack(); // many changes: kept packed, as read
#ifndef _WIN32
        struct stat st {};
        view->pin.reset();
        if (own && own->get() >= 0 && ::fstat(own->get(), &st) == 0) {
            view->identity = identityOf(st);
            view->pin = std::move(own);
        } else {
            view->identity = Identity{}; // unknown: the next read reads the file
        }
#else
        view->identity = currentIdentity(file);
#endif
        publish(*m_state, std::move(view));
        return true;
    }

private:
    // The write fails with `reason`, told once.
    void fail(const std::string& reason) {
        m_error = reason;
        if (m_state->toldFailure == reason)
            return;
        m_state->toldFailure = reason;
        tell(SettingsNotice::WriteFailed,
             "The settings file \"" + m_state->file.string() + "\" could not be written: " + reason + ".");
    }

    // Keeps the damaged file of `view` as it was beside it: the copy's name, or nothing (failed)
    // when it cannot be kept.
    std::optional<std::filesystem::path> keepDamagedFile(const View& view) {
        std::string reason;
        auto kept = keepBeside(m_state->file, view.damage->original, reason);
        if (!kept)
            fail("it holds lines that are no settings, and it could not be kept as it was beside it (" + reason + ")");
        return kept;
    }

    // Tells, once, which lines of the damaged file of `view` were dropped, once the file was
    // written without them, and where it is kept as it was.
    void tellDroppedLines(const View& view, const std::filesystem::path& kept) {
        const Damage& damage = *view.damage;
        if (m_state->toldDamage == view.identity && view.identity.exists)
            return;
        m_state->toldDamage = view.identity;
        std::string lines;
        for (const std::string& line : damage.lines)
            lines += (lines.empty() ? "" : "; ") + line;
        if (damage.count > damage.lines.size())
            lines += "; and " + std::to_string(damage.count - damage.lines.size()) + " more";
        tell(SettingsNotice::LinesDropped,
             "The settings file \"" + m_state->file.string() + "\" holds " +
                 (damage.count == 1 ? std::string("a line that is no setting")
                                    : std::to_string(damage.count) + " lines that are no settings") +
                 "; it is kept as it was in \"" + kept.string() + "\", and written without " +
                 (damage.count == 1 ? "it" : "them") + ": " + lines + ".");
    }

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
        if (!batch->access->locked() || !batch->access->mayWrite(*batch->content))
            batch->error = batch->access->error();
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

void setSettingsNoticeSink(std::function<void(SettingsNotice, const std::string&)> sink) {
    std::lock_guard guard(noticeSink().lock);
    noticeSink().sink = std::move(sink);
}

SettingsStore& settingsStore() {
    static SettingsStore store;
    return store;
}
