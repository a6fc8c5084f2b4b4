#pragma once
// The settings file's text: the INI format that QSettings reads and writes, parsed into one map
// of values and written back from it. What QSettings writes reads back equal here, and what is
// written here reads back equal in QSettings, so the file stays a QSettings file.
//
// A value is keyed by its QSettings key: its levels joined by '/' (the levels as QSettings sees
// them, in UTF-8). Texts and byte arrays are what the store keeps; anything else a file may hold
// (a list, a QVariant of another type) is kept as its text in the file and written back as it
// was, as is a text whose bytes are not UTF-8.

#include <map>
#include <string>
#include <string_view>

namespace settingsini {

struct Value {
    enum class Kind : unsigned char { Text, Bytes, Other };
    Kind kind = Kind::Text;
    std::string data; // Text: UTF-8; Bytes: the bytes; Other: the value's text in the file
    // The value's text in the file when writing `data` anew would not give it back (Other, and a
    // text that is not UTF-8 in the file); empty otherwise.
    std::string verbatim;

    static Value text(std::string utf8) { return {Kind::Text, std::move(utf8), {}}; }
    static Value bytes(std::string data) { return {Kind::Bytes, std::move(data), {}}; }
};

// The same value for the store: the same kind and data (the file's spelling does not count).
inline bool sameValue(const Value& a, const Value& b) {
    return a.kind == b.kind && a.data == b.data;
}

using ValueMap = std::map<std::string, Value>;

struct Parsed {
    ValueMap values;
    // Why the text does not read back whole as settings ("" when it does): the first line that
    // is neither a section, a value nor a comment, a section that is not closed, a name that is
    // not UTF-8, or a text that ends inside a value. Such a file is not written over.
    std::string problem;
};

// Parses the file's text as QSettings does (a UTF-8 byte-order mark, comments, quoted and
// escaped values, continued lines, "[General]" and "[%General]").
Parsed parse(std::string_view text);

// The file's text for `values`: sections of their first levels, "[General]" first, one line per
// value, escaped as QSettings escapes them.
std::string write(const ValueMap& values);

} // namespace settingsini
