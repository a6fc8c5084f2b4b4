#include "platform/SettingsIni.h"

#include "platform/TextCodec.h"

#include <string>

namespace settingsini {

namespace {

bool isHexDigit(char16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isOctDigit(char c) {
    return c >= '0' && c <= '7';
}

// Appends the UTF-16 form of UTF-8 bytes; bytes that start no character become U+FFFD and make
// the result lossy.
void appendUtf16(std::string_view bytes, std::u16string& out, bool& lossy) {
    if (textcodec::isAscii(bytes)) {
        out.append(bytes.begin(), bytes.end());
        return;
    }
    lossy = lossy || !textcodec::isValidUtf8(bytes);
    out += textcodec::utf8ToUtf16(bytes);
}

// UTF-8 of UTF-16 code units; an unpaired surrogate becomes U+FFFD and makes the result lossy.
std::string toUtf8(std::u16string_view units, bool& lossy) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (u >= 0xD800 && u <= 0xDFFF)
            lossy = true;
    }
    return textcodec::utf16ToUtf8(units);
}

// --------------------------------------------------------------------------- reading

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c) {
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// One logical line from `pos`: a line break inside quotes or after a backslash continues it, a
// ';' outside quotes ends it, and a line that starts with ';' is a comment, skipped. `equals` is
// the position of its first '=' outside quotes (npos without); `openQuote` whether it ended
// inside quotes.
struct Line {
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t equals = std::string_view::npos;
    bool openQuote = false;
};

bool readLine(std::string_view data, std::size_t& pos, Line& line) {
    const std::size_t n = data.size();
    bool inQuotes = false;
    line.equals = std::string_view::npos;
    std::size_t start = pos;
    while (start < n && isBlank(data[start]))
        ++start;
    std::size_t i = start;
    while (i < n) {
        char ch = data[i];
        while (!isSpecial(ch)) {
            if (++i == n)
                goto done;
            ch = data[i];
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && line.equals == std::string_view::npos)
                line.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            if (i < n) {
                const char next = data[i++];
                if (i < n) {
                    const char after = data[i];
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                while (i < n && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < n && isBlank(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    line.start = start;
    line.length = i - start;
    line.openQuote = inQuotes;
    return line.length > 0;
}

// A key or section name of the file: '\' is a level separator, %XX and %UXXXX are characters.
// False when its bytes are not UTF-8.
bool unescapeKey(std::string_view bytes, std::u16string& out) {
    bool lossy = false;
    std::u16string decoded;
    appendUtf16(bytes, decoded, lossy);
    const std::size_t size = decoded.size();
    std::size_t i = 0;
    while (i < size) {
        const char16_t ch = decoded[i];
        if (ch == '\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (ch != '%' || i == size - 1) {
            out += ch;
            ++i;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t digits = 2;
        if (decoded[first] == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = first + digits <= size;
        unsigned value = 0;
        for (std::size_t k = 0; ok && k < digits; ++k) {
            const int h = hexValue(decoded[first + k]);
            ok = h >= 0;
            value = value * 16 + static_cast<unsigned>(h);
        }
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += static_cast<char16_t>(value);
        i = first + digits;
    }
    return !lossy;
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A value's text in the file as QSettings reads it: quotes, the C escapes, \x and octal numbers,
// trailing blanks cut unless quoted; "@ByteArray(...)", "@String(...)" and "@@" decoded. A list
// (a ',' outside quotes) or a value of another type is kept as it stands.
Value decodeValue(std::string_view raw) {
    const auto other = [raw] {
        // The file's text as it stands, closed where it ends inside quotes or after a lone
        // backslash, so that the lines written after it stay lines of their own.
        std::string kept(raw);
        std::size_t backslashes = 0;
        while (backslashes < kept.size() && kept[kept.size() - 1 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 1)
            kept.pop_back();
        bool inQuotes = false;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i] == '\\')
                ++i;
            else if (kept[i] == '"')
                inQuotes = !inQuotes;
        }
        if (inQuotes)
            kept += '"';
        return Value{Value::Kind::Other, kept, kept};
    };
    std::u16string result;
    bool lossy = false;
    bool quoted = false;
    bool inQuotes = false;
    const std::size_t n = raw.size();
    std::size_t i = 0;
    while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
        ++i;
    std::size_t chopLimit = 0;
    bool chop = true;
    while (i < n) {
        const char c = raw[i];
        if (c == '\\') {
            ++i;
            if (i >= n) {
                chop = false;
                break;
            }
            const char ch = raw[i++];
            static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                                   {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                                   {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool mapped = false;
            for (const auto& e : kEscapes) {
                if (ch == e[0]) {
                    result += static_cast<char16_t>(e[1]);
                    mapped = true;
                    break;
                }
            }
            if (!mapped) {
                if (ch == 'x') {
                    if (i >= n) {
                        chop = false;
                        break;
                    }
                    if (isHexDigit(static_cast<unsigned char>(raw[i]))) {
                        char16_t value = 0;
                        while (i < n && isHexDigit(static_cast<unsigned char>(raw[i])))
                            value = static_cast<char16_t>(value * 16 + hexValue(static_cast<unsigned char>(raw[i++])));
                        result += value;
                        if (i >= n) {
                            chop = false;
                            break;
                        }
                    }
                } else if (isOctDigit(ch)) {
                    char16_t value = static_cast<char16_t>(ch - '0');
                    while (i < n && isOctDigit(raw[i]))
                        value = static_cast<char16_t>(value * 8 + (raw[i++] - '0'));
                    result += value;
                    if (i >= n) {
                        chop = false;
                        break;
                    }
                } else if (ch == '\n' || ch == '\r') {
                    if (i < n && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != ch)
                        ++i;
                }
            }
            chopLimit = result.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
                    ++i;
                chopLimit = result.size();
            }
            continue;
        }
        if (c == ',' && !inQuotes)
            return other(); // a list
        std::size_t j = i + 1;
        while (j < n && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',')
            ++j;
        appendUtf16(raw.substr(i, j - i), result, lossy);
        i = j;
    }
    if (chop && !quoted) {
        while (result.size() > chopLimit && (result.back() == u' ' || result.back() == u'\t'))
            result.pop_back();
    }

    std::u16string_view text = result;
    Value value;
    if (startsWith(text, u"@")) {
        if (text.ends_with(u')')) {
            if (startsWith(text, u"@ByteArray(")) {
                value.kind = Value::Kind::Bytes;
                for (const char16_t c : text.substr(11, text.size() - 12)) {
                    lossy = lossy || c > 0xFF;
                    value.data += static_cast<char>(c > 0xFF ? '?' : c);
                }
                if (lossy)
                    value.verbatim = std::string(raw);
                return value;
            }
            if (startsWith(text, u"@String(")) {
                text = text.substr(8, text.size() - 9);
            } else if (startsWith(text, u"@Variant(") || startsWith(text, u"@DateTime(") ||
                       startsWith(text, u"@Rect(") || startsWith(text, u"@Size(") || startsWith(text, u"@Point(") ||
                       text == u"@Invalid()") {
                return other();
            }
        }
        if (startsWith(text, u"@@"))
            text.remove_prefix(1);
    }
    value.data = toUtf8(text, lossy);
    if (lossy)
        value.verbatim = std::string(raw);
    return value;
}

// --------------------------------------------------------------------------- writing

constexpr char kUpperHex[] = "0123456789ABCDEF";

void appendLowerHex(unsigned value, std::string& out) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % 16];
        value /= 16;
    } while (value != 0);
    while (count > 0)
        out += digits[--count];
}

// A key or section name: '/' as '\', letters, digits, '_', '-' and '.' as they are, every other
// code unit as %XX or %UXXXX.
void appendEscapedKey(std::u16string_view key, std::string& out) {
    for (const char16_t ch : key) {
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            out += static_cast<char>(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kUpperHex[ch >> 4];
            out += kUpperHex[ch & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kUpperHex[(ch >> shift) & 0xF];
        }
    }
}

// A value's text as QSettings writes it: C escapes for control characters, \x for the code units
// a byte array does not write as they are, a digit after such a number escaped too, quotes
// around a text with ';', ',' or '=' or with a blank at either end. U+FEFF is written as \xfeff,
// because QSettings drops a byte-order mark that begins a run of characters when it reads.
void appendEscapedValue(std::u16string_view text, bool bytes, std::string& out) {
    const std::size_t start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(ch)) {
            out += "\\x";
            appendLowerHex(ch, out);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case 0:
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += static_cast<char>(ch);
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && bytes) || ch == 0xFEFF) {
                out += "\\x";
                appendLowerHex(ch, out);
                escapeNextIfDigit = true;
            } else if (ch >= 0x80) {
                std::size_t length = 1;
                if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                    text[i + 1] <= 0xDFFF)
                    length = 2;
                out += textcodec::utf16ToUtf8(text.substr(i, length));
                i += length - 1;
            } else {
                out += static_cast<char>(ch);
            }
        }
    }
    if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, 1, '"');
        out += '"';
    }
}

void appendValue(const Value& value, std::string& out) {
    if (!value.verbatim.empty()) {
        out += value.verbatim;
        return;
    }
    if (value.kind == Value::Kind::Bytes) {
        std::u16string text = u"@ByteArray(";
        for (const char c : value.data)
            text += static_cast<char16_t>(static_cast<unsigned char>(c));
        text += u')';
        appendEscapedValue(text, true, out);
        return;
    }
    std::u16string text = textcodec::utf8ToUtf16(value.data);
    if (text.find(u'\0') != std::u16string::npos)
        text = u"@String(" + text + u")";
    else if (startsWith(text, u"@"))
        text.insert(0, 1, u'@');
    appendEscapedValue(text, false, out);
}

bool equalsGeneral(std::string_view name) {
    return textcodec::equalsIgnoringAsciiCase(name, "general");
}

} // namespace

Parsed parse(std::string_view text) {
    Parsed parsed;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const auto problem = [&](const Line& line, const char* what) {
        if (!parsed.problem.empty())
            return;
        std::size_t number = 1;
        for (std::size_t i = 0; i < line.start; ++i)
            number += text[i] == '\n';
        std::string shown(text.substr(line.start, std::min<std::size_t>(line.length, 60)));
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        parsed.problem = textcodec::formatText("line %zu, \"%s\": %s", number, shown.c_str(), what);
    };
    std::string section;
    std::size_t pos = 0;
    Line line;
    while (readLine(text, pos, line)) {
        const std::string_view content = text.substr(line.start, line.length);
        if (content.front() == '[') {
            std::size_t close = content.find(']');
            if (close == std::string_view::npos) {
                problem(line, "a section that is not closed by \"]\"");
                close = content.size();
            }
            const std::string_view name = trimmed(content.substr(1, close - 1));
            if (equalsGeneral(name)) {
                section.clear();
                continue;
            }
            if (name.size() == 8 && name.front() == '%' && equalsGeneral(name.substr(1))) {
                section = std::string(name.substr(1)) + "/";
                continue;
            }
            std::u16string key;
            if (!unescapeKey(name, key))
                problem(line, "a section name that is not UTF-8");
            bool lossy = false;
            section = toUtf8(key, lossy) + "/";
            if (key.empty() || key.front() == '/' || key.back() == '/' || key.find(u"//") != std::u16string::npos)
                problem(line, "a section name with an empty level");
            continue;
        }
        if (line.equals == std::string_view::npos) {
            problem(line, "neither a section, a value nor a comment");
            continue;
        }
        const std::size_t equals = line.equals - line.start;
        const std::string_view keyText = trimmed(content.substr(0, equals));
        std::u16string key;
        if (keyText.empty() || !unescapeKey(keyText, key))
            problem(line, keyText.empty() ? "a value without a name" : "a value name that is not UTF-8");
        if (!key.empty() && (key.front() == '/' || key.back() == '/' || key.find(u"//") != std::u16string::npos))
            problem(line, "a value name with an empty level");
        bool lossy = false;
        parsed.values[section + toUtf8(key, lossy)] = decodeValue(content.substr(equals + 1));
    }
    return parsed;
}

std::string write(const ValueMap& values) {
    std::string out;
    bool general = false;
    for (const auto& [path, value] : values) {
        if (path.find('/') != std::string::npos)
            continue;
        if (!general)
            out += "[General]\n";
        general = true;
        appendEscapedKey(textcodec::utf8ToUtf16(path), out);
        out += '=';
        appendValue(value, out);
        out += '\n';
    }
    std::string_view section;
    for (const auto& [path, value] : values) {
        const std::size_t slash = path.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string_view first = std::string_view(path).substr(0, slash);
        if (first != section || out.empty()) {
            if (!out.empty())
                out += '\n';
            section = first;
            std::string name;
            appendEscapedKey(textcodec::utf8ToUtf16(first), name);
            out += equalsGeneral(name) ? "[%" + name + "]\n" : "[" + name + "]\n";
        }
        appendEscapedKey(textcodec::utf8ToUtf16(std::string_view(path).substr(slash + 1)), out);
        out += '=';
        appendValue(value, out);
        out += '\n';
    }
    return out;
}

} // namespace settingsini
