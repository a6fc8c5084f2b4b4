#pragma once
// The settings file's text: the INI format that QSettings reads and writes, parsed into the
// values by key and written back from them. What QSettings writes reads back equal here, and what is
// written here reads back equal in QSettings, so the file stays a QSettings file.
//
// A value is keyed by its QSettings key: its levels joined by '/' (the levels as QSettings sees
// them, in UTF-8). Texts and byte arrays are what the store keeps; anything else a file may hold
// (a list, a QVariant of another type) is kept as its text in the file and written back as it
// was, as is a text whose bytes are not UTF-8.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settingsini {

struct Value {
    enum class Kind : unsigned char { Text, Bytes, Other };
    Kind kind = Kind::Text;
    std::string data; // Text: UTF-8; Bytes: the bytes; Other: the value's text in the file
    // The value's text in the file when writing `data` anew would not give it back (Other, and a
    // text that is not UTF-8 in the file), written back as it stood; empty otherwise. A text that
    // ended inside quotes or after a lone backslash (the file's last line) is closed, so that the
    // line written after it stays a line of its own.
    std::string verbatim;

    static Value text(std::string utf8) { return {Kind::Text, std::move(utf8), {}}; }
    static Value bytes(std::string data) { return {Kind::Bytes, std::move(data), {}}; }
};

// A value as it is held: valid until the values that hold it change.
struct ValueRef {
    Value::Kind kind = Value::Kind::Text;
    std::string_view data;
    std::string_view verbatim;

    Value owned() const { return {kind, std::string(data), std::string(verbatim)}; }
};

// The same value for the store: the same kind and data (the file's spelling does not count).
inline bool sameValue(const ValueRef& a, const Value& b) {
    return a.kind == b.kind && a.data == b.data;
}
inline bool sameValue(const Value& a, const Value& b) {
    return a.kind == b.kind && a.data == b.data;
}

// A file's bytes as read, in a buffer of their own (not filled with zeros first).
struct FileText {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;

    std::string_view view() const { return {bytes.get(), size}; }
    static FileText copyOf(std::string_view text);
};

// The values of a file by key, in the keys' byte order. What was parsed lies in one block: the
// file's bytes as read, which most values are taken from where they stand, and beside them the
// keys and the values that had to be decoded, with a few bytes per value to find them (so that a
// large file costs little fresh memory to read and keep). Changes made since are kept beside the
// block. Copies share the block.
class Values {
public:
    Values();

    std::optional<ValueRef> find(std::string_view key) const;
    void set(const std::string& key, Value value);
    // False when there was no such value.
    bool erase(std::string_view key);
    bool empty() const { return !begin().valid(); }

    // The values in key order.
    class Cursor {
    public:
        bool valid() const { return m_at != At::End; }
        std::string_view key() const;
        ValueRef value() const;
        void next();
        // To the first value whose key is not before `key`.
        void seek(std::string_view key);

    private:
        friend class Values;
        enum class At { Packed, Change, End };
        explicit Cursor(const Values& values) : m_values(&values) {}
        void settle();

        const Values* m_values;
        std::size_t m_packed = 0;
        std::map<std::string, std::optional<Value>, std::less<>>::const_iterator m_change;
        At m_at = At::End;
    };
    Cursor begin() const { return from({}); }
    Cursor from(std::string_view key) const;

    // The number of changes kept beside the packed values.
    std::size_t changes() const { return m_changes.size(); }
    // Packs the changes in with the rest.
    void pack();

private:
    friend class Packer;

    struct Entry {
        std::uint32_t key, keyLength; // in text
        std::uint32_t data, dataLength;
        std::uint32_t verbatim, verbatimLength;
        Value::Kind kind;
        std::uint8_t inFile; // kDataInFile, kVerbatimInFile: in the file's bytes, else in text
    };
    static constexpr std::uint8_t kDataInFile = 1;
    static constexpr std::uint8_t kVerbatimInFile = 2;
    struct Block {
        FileText file; // the file's bytes (none once packed anew)
        std::string text;
        std::vector<Entry> entries; // by key
        std::string_view key(const Entry& e) const { return std::string_view(text).substr(e.key, e.keyLength); }
        ValueRef value(const Entry& e) const;
        std::size_t lowerBound(std::string_view key) const;
    };

    std::shared_ptr<const Block> m_block;
    std::map<std::string, std::optional<Value>, std::less<>> m_changes; // nullopt: removed
};

struct Parsed {
    Values values;
    // The lines that do not read back whole as settings, the first few of them, each as
    // `line N, "its text": why`: a line that is neither a section, a value nor a comment, a
    // section that is not closed, a name that is not UTF-8 or has an empty level, a value without
    // a name, a value the file ends inside (in quotes or after a lone backslash). `values` holds
    // what QSettings reads of them (a line it drops is dropped, an empty level is no level), so
    // that the file written from them reads back whole.
    std::vector<std::string> damaged;
    std::size_t damagedLines = 0; // all of them
    std::size_t soundLines = 0;   // the sections and values read whole
    // Whether a value read whole stands below a section read whole: the shape of a settings file.
    bool sectionedValue = false;
    // Whether the text holds a zero byte, as no text file does.
    bool binary = false;
    // The file's bytes as parsed, which `values` holds (valid while it does and is not packed anew).
    std::string_view text;
};

// Maps in the pages of a large buffer at once where the system can: faulting them in one at a
// time as they are first written costs much more for a buffer of megabytes (a file of thousands
// of configurations and what is parsed of it).
void prefault(void* data, std::size_t size);

// Parses the file's text as QSettings does (a UTF-8 byte-order mark, comments, quoted and
// escaped values, continued lines, "[General]" and "[%General]"). The values keep the bytes they
// were parsed from.
Parsed parse(FileText text);
Parsed parse(std::string_view text);

// The file's text for `values`: sections of their first levels, "[General]" first, one line per
// value, escaped as QSettings escapes them. Handed to `sink` in pieces of about `piece` bytes
// (a large file is never held whole a second time); false as soon as the sink refuses one.
bool write(const Values& values, const std::function<bool(std::string_view)>& sink, std::size_t piece = 1 << 16);
// The same as one text.
std::string write(const Values& values);

// The escapes of one name or value, as parse() and write() use them, each beside its plain form
// (a character at a time): the others take shortcuts for the common cases and must give the same
// bytes.
namespace detail {
// A key or section name of the file, in UTF-8, appended to `out`: '\' is a level separator, %XX
// and %UXXXX are characters. False when its bytes are not UTF-8.
bool unescapeKey(std::string_view bytes, std::string& out);
bool unescapeKeyPlain(std::string_view bytes, std::string& out);
// A key or section name: '/' as '\', letters, digits, '_', '-' and '.' as they are, every other
// UTF-16 code unit as %XX or %UXXXX.
void appendEscapedKey(std::string_view key, std::string& out);
void appendEscapedKeyPlain(std::string_view key, std::string& out);
// A value's text as QSettings writes it: C escapes for control characters, \x for the bytes of a
// byte array (`bytes`) from 0x7F on, a hexadecimal digit after such a number escaped too, quotes
// around a text with ';', ',' or '=' or with a blank at either end. U+FEFF is written as \xfeff,
// because QSettings drops a byte-order mark that begins a run of characters when it reads.
void appendEscapedValue(std::string_view text, bool bytes, std::string& out);
void appendEscapedValuePlain(std::string_view text, bool bytes, std::string& out);
} // namespace detail

} // namespace settingsini
