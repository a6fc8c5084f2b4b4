#pragma once
// The program's settings store, standing for the registry key
// HKEY_CURRENT_USER\Software\Velmora\Corvana: integer, text and binary values
// in keys below that root. Kept in the INI file of QSettings
// $XDG_CONFIG_HOME/Velmora/Corvana.conf (~/.config/Velmora/Corvana.conf), in
// its format (SettingsIni.h), so QSettings reads it as it reads its own.
//
// Every section and value name is taken literally: a name that holds '/' or
// '\' (a template name may) is escaped in the file, so it comes back unchanged
// and never opens a further level. Names are case-sensitive. Texts are UTF-8.
//
// A key exists while it holds a value (in itself or below); writing a value
// creates its key. The process keeps one parsed view of each file and reads
// from it; it reads the file anew when the file changed on disk (another
// process, such as corvana-regmerge, may write it at any time).
//
// A write that leaves the stored value as it is does not touch the file. Every
// other write takes the file's lock (the one QSettings takes, "<file>.lock"),
// reads the file as it stands, makes its change and writes the file at once,
// so that nothing another process wrote meanwhile is lost -- except within a
// SettingsBatch, which makes its changes at its end in one write.
//
// A file that is no settings file at all -- a folder, a pipe, binary data, or
// another program's file (more lines that are no settings than lines that
// are, and no value in a section) -- is never written over: the write fails
// and the file stays as it was. A settings file with lines that are no
// settings (notes added by hand, a section not closed, a name that is not
// UTF-8, a value the file ends inside) reads as QSettings reads it; the first
// write keeps the file as it was beside it ("<file>.bak", then "<file>.bak.2"
// ...; the newest few of these copies are kept), tells the lines
// (SettingsNotice), and writes the file without them, as QSettings would. A
// write that fails is told as well. All stores of the process may be used
// from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A key below the root: a list of sections. Converts from a backslash-separated
// path as written in code ("GeneralOptions", "MainWindow\\Dimensions"); names
// that come from the user are appended with child(), which takes them literally.
class SettingsKey {
public:
    SettingsKey() = default; // the root
    SettingsKey(const char* path) : SettingsKey(std::string_view(path)) {}
    SettingsKey(const std::string& path) : SettingsKey(std::string_view(path)) {}
    // Splits at '\'; empty pieces are skipped.
    SettingsKey(std::string_view path);

    // This key extended by one section named `name` exactly (an empty name too).
    SettingsKey child(std::string_view name) const;

    const std::vector<std::string>& sections() const { return m_sections; }
    bool isRoot() const { return m_sections.empty(); }

private:
    std::vector<std::string> m_sections;
};

class SettingsStore {
public:
    // The program's own store; its file follows $XDG_CONFIG_HOME (else
    // ~/.config) anew on every call.
    SettingsStore() = default;
    // A store on the given INI file (tests, tools).
    explicit SettingsStore(std::filesystem::path file);

    // The file the next call will use.
    std::filesystem::path file() const;

    // Reads a value; `defaultValue` when it is missing. The file keeps no
    // integer type: readInt also reads a text that holds a decimal number (else
    // the default, as for a binary value), and readString gives an integer as
    // its decimal text and a binary value as its bytes; a value of a kind the
    // store does not write (a list a hand put in the file) reads as empty text.
    int readInt(const SettingsKey& key, std::string_view name, int defaultValue) const;
    std::string readString(const SettingsKey& key, std::string_view name, std::string_view defaultValue = {}) const;
    // Nothing when the value is missing or is not a binary value.
    std::optional<std::vector<std::uint8_t>> readBinary(const SettingsKey& key, std::string_view name) const;
    bool hasValue(const SettingsKey& key, std::string_view name) const;

    // Writes a value, creating its key; false when the file could not be written
    // (within a batch: always true; the batch's end tells).
    bool writeInt(const SettingsKey& key, std::string_view name, int value);
    // A text that is not valid UTF-8 is kept as its bytes and reads back unchanged.
    bool writeString(const SettingsKey& key, std::string_view name, std::string_view value);
    bool writeBinary(const SettingsKey& key, std::string_view name, std::span<const std::uint8_t> value);

    // Names of the sub-keys and of the values directly in `key`, sorted without
    // regard to ASCII letter case (ties by byte order), as the registry lists
    // them. Empty for a missing key.
    std::vector<std::string> subKeys(const SettingsKey& key) const;
    std::vector<std::string> valueNames(const SettingsKey& key) const;
    // True when the key holds a value in itself or below.
    bool keyExists(const SettingsKey& key) const;

    // Removes one value; a sub-key of the same name stays. True when it existed
    // and the file was written.
    bool deleteValue(const SettingsKey& key, std::string_view name);
    // Removes a key with all its values and sub-keys; a value of the same name
    // in the parent stays. The root cannot be removed. True when it existed and
    // the file was written.
    bool deleteKey(const SettingsKey& key);

private:
    std::filesystem::path m_file; // empty: the program's own file
};

// The program's own store (process-wide).
SettingsStore& settingsStore();

// What the stores tell of their own accord, for the program's log: the lines of a settings file
// that are no settings, once the file was kept as it was beside it and written without them (a
// warning), and a write that failed, with the file and the reason (an error; each reason once
// until a write of that file succeeds again).
enum class SettingsNotice { LinesDropped, WriteFailed };

// Where the notices go, from whichever thread writes; until a sink is set, to standard error.
void setSettingsNoticeSink(std::function<void(SettingsNotice, const std::string&)> sink);

// The reads made on this thread from the stores of one file while the snapshot
// lives come from the file's content as it was when it began, with what this
// thread writes meanwhile: one look at the file for a record of many values.
// A snapshot begun while another is open on this thread leaves that one on.
class SettingsSnapshot {
public:
    explicit SettingsSnapshot(const SettingsStore& store);
    ~SettingsSnapshot();
    SettingsSnapshot(const SettingsSnapshot&) = delete;
    SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

private:
    bool m_outermost = false;
};

// The writes (and deletions) made on this thread to the stores of one file while
// the batch lives are collected in memory; when the batch ends they are made,
// in their order, on the file as it stands then (under its lock), and the file
// is written once, and only when the values it holds changed: a list rewritten
// with its own entries, or an option saved with its own value, leaves the file
// as it was. Reads on this thread within the batch see its writes. A batch
// begun while another is open on this thread joins it when it is for the same
// file, else it collects nothing (its writes go to the file at once).
//
// An exclusive batch takes the file's lock when it begins and holds it to its
// end, so that what it reads is what its end writes over, whoever else writes
// the file meanwhile (a merge that matches names against the stored ones).
class SettingsBatch {
public:
    explicit SettingsBatch(const SettingsStore& store, bool exclusive = false);
    ~SettingsBatch(); // commit()
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

    // False when an exclusive batch could not take the lock or read the file, or
    // the file is no settings file: its end writes nothing (error() says why).
    bool ok() const;

    // Writes what changed (the outermost batch only; a joined one leaves it to
    // that). False when the file could not be written. Later writes go to the
    // file at once.
    bool commit();

    // Why the file could not be written (or, for an exclusive batch, locked or
    // read): for the user, without the file's name. Empty when nothing failed.
    std::string error() const;

private:
    bool m_outermost = false;
    bool m_open = false;
    std::string m_error;
};
