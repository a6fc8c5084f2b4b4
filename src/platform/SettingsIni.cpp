#include "platform/SettingsIni.h"

#include "platform/TextCodec.h"

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace settingsini {

namespace {

using textcodec::hexDigitValue;

bool isHexDigit(char32_t c) {
    return hexDigitValue(c) >= 0;
}

bool isOctDigit(char c) {
    return c >= '0' && c <= '7';
}

void appendCodePoint(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// A text read from the file, in UTF-8: runs of the file's bytes and the UTF-16 code units that
// escapes give (a surrogate pair of two escapes is one character). What cannot be a character --
// bytes that are not UTF-8, an unpaired surrogate -- becomes U+FFFD and makes the text lossy.
class TextBuilder {
public:
    // Appends to `target`.
    explicit TextBuilder(std::string& target) : m_text(target) {}

    void bytes(std::string_view raw) {
        flush();
        if (textcodec::isAscii(raw) || textcodec::isValidUtf8(raw)) {
            m_text += raw;
            return;
        }
        m_lossy = true;
        m_text += textcodec::utf16ToUtf8(textcodec::utf8ToUtf16(raw));
    }

    void unit(char16_t u) {
        if (m_high != 0) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                appendCodePoint(0x10000 + ((char32_t(m_high) - 0xD800) << 10) + (char32_t(u) - 0xDC00), m_text);
                m_high = 0;
                return;
            }
            flush();
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            m_high = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            m_lossy = true;
            appendCodePoint(0xFFFD, m_text);
        } else {
            appendCodePoint(u, m_text);
        }
    }

    std::string& text() {
        flush();
        return m_text;
    }
    bool lossy() const { return m_lossy || m_high != 0; }

private:
    void flush() {
        if (m_high != 0) {
            m_lossy = true;
            appendCodePoint(0xFFFD, m_text);
            m_high = 0;
        }
    }

    std::string& m_text;
    char16_t m_high = 0;
    bool m_lossy = false;
};

// --------------------------------------------------------------------------- reading

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A table of 256 flags, one per byte value, made at compile time from a test of the byte.
template <class Test> constexpr std::array<bool, 256> byteTable(Test test) {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = test(static_cast<unsigned char>(c));
    return table;
}

// The bytes that end a run of plain text within a line.
constexpr auto kSpecial =
    byteTable([](unsigned char c) { return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\'; });

bool isSpecial(char c) {
    return kSpecial[static_cast<unsigned char>(c)];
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

} // namespace

namespace detail {

bool unescapeKeyPlain(std::string_view bytes, std::string& out) {
    TextBuilder key(out);
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = i;
        while (run < size && bytes[run] != '%' && bytes[run] != '\\')
            ++run;
        if (run > i) {
            key.bytes(bytes.substr(i, run - i));
            i = run;
            continue;
        }
        if (bytes[i] == '\\') {
            key.bytes("/");
            ++i;
            continue;
        }
        // A '%': two hexadecimal digits, or 'U' and four; else a '%' of its own.
        std::size_t first = i + 1;
        std::size_t digits = 2;
        if (first < size && bytes[first] == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = i + 1 < size && first + digits <= size;
        unsigned value = 0;
        for (std::size_t k = 0; ok && k < digits; ++k) {
            const int h = hexDigitValue(static_cast<unsigned char>(bytes[first + k]));
            ok = h >= 0;
            value = value * 16 + static_cast<unsigned>(h);
        }
        if (!ok) {
            key.bytes("%");
            ++i;
            continue;
        }
        key.unit(static_cast<char16_t>(value));
        i = first + digits;
    }
    key.text(); // a surrogate left alone at the end
    return !key.lossy();
}

bool unescapeKey(std::string_view bytes, std::string& out) {
    // Most names are short and ASCII, with escapes of ASCII characters ("Server%2001\\URL"): those
    // are decoded on the stack and appended at once. A byte from 0x80 on, a "%U" or an escape of a
    // character from 0x80 on is left to the plain way, from the start.
    constexpr std::size_t kShort = 256;
    const std::size_t size = bytes.size();
    if (size <= kShort) {
        char buffer[kShort];
        char* to = buffer;
        std::size_t i = 0;
        while (i < size) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c >= 0x80)
                break;
            if (c == '\\') {
                *to++ = '/';
                ++i;
            } else if (c != '%') {
                *to++ = static_cast<char>(c);
                ++i;
            } else if (i + 1 < size && bytes[i + 1] == 'U') {
                break;
            } else {
                const int high = i + 2 < size ? hexDigitValue(static_cast<unsigned char>(bytes[i + 1])) : -1;
                const int low = i + 2 < size ? hexDigitValue(static_cast<unsigned char>(bytes[i + 2])) : -1;
                if (high < 0 || low < 0) { // a '%' of its own
                    *to++ = '%';
                    ++i;
                } else if (high < 8) {
                    *to++ = static_cast<char>(high * 16 + low);
                    i += 3;
                } else {
                    break;
                }
            }
        }
        if (i == size) {
            out.append(buffer, static_cast<std::size_t>(to - buffer));
            return true;
        }
    }
    return unescapeKeyPlain(bytes, out);
}

} // namespace detail

namespace {

// Whether a value's text in the file ends in a backslash that escapes nothing: the last line of a
// file without a final line break.
bool endsInLoneBackslash(std::string_view raw) {
    std::size_t backslashes = 0;
    while (backslashes < raw.size() && raw[raw.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// A value's text in the file, to be written back as it stood: a lone backslash at its end (which
// reads as nothing) is given a letter that is no escape ('z', which reads as nothing too), and
// quotes left open are closed -- else the line break written after it would continue the line
// and the next value would be swallowed. A backslash before a lone CR at its end (a file with CR
// line ends) reads as nothing as well, but the LF written after it would make a CRLF of that CR,
// which continues the line; the CR is dropped, and the backslash given its letter.
std::string closedVerbatim(std::string_view raw) {
    std::string kept(raw);
    if (kept.ends_with('\r') && endsInLoneBackslash(std::string_view(kept).substr(0, kept.size() - 1)))
        kept.pop_back();
    if (endsInLoneBackslash(kept))
        kept += 'z';
    bool inQuotes = false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] == '\\')
            ++i;
        else if (kept[i] == '"')
            inQuotes = !inQuotes;
    }
    if (inQuotes)
        kept += '"';
    return kept;
}

constexpr auto kNotPlainInValue = byteTable([](unsigned char c) { return c == '\\' || c == '"' || c == ','; });

// A value's text when it is the file's text as it stands (the most of them: no escape, quote or
// comma, no blank at the end, no '@' first, UTF-8): that text, without the blanks before it.
std::optional<std::string_view> plainText(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
        ++i;
    if (i < raw.size() && (raw[i] == '@' || raw.back() == ' ' || raw.back() == '\t'))
        return std::nullopt;
    // One pass for the bytes that need decoding and for any byte from 0x80 on.
    unsigned char high = 0;
    for (std::size_t k = i; k < raw.size(); ++k) {
        const auto c = static_cast<unsigned char>(raw[k]);
        if (kNotPlainInValue[c])
            return std::nullopt;
        high |= c;
    }
    const std::string_view text = raw.substr(i);
    if ((high & 0x80) != 0 && !textcodec::isValidUtf8(text))
        return std::nullopt;
    return text;
}

// A value's text in the file as QSettings reads it: quotes, the C escapes, \x and octal numbers,
// trailing blanks cut unless quoted; "@ByteArray(...)", "@String(...)" and "@@" decoded. A list
// (a ',' outside quotes) or a value of another type is kept as it stands. A plain text
// (plainText()) is taken as it stands before it comes here.
Value decodeValue(std::string_view raw) {
    const auto other = [raw] {
        std::string kept = closedVerbatim(raw);
        return Value{Value::Kind::Other, kept, kept};
    };
    const std::size_t n = raw.size();
    std::size_t i = 0;
    while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
        ++i;
    std::string decoded;
    TextBuilder result(decoded);
    bool quoted = false;
    bool inQuotes = false;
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
                    result.unit(static_cast<char16_t>(e[1]));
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
                            value =
                                static_cast<char16_t>(value * 16 + hexDigitValue(static_cast<unsigned char>(raw[i++])));
                        result.unit(value);
                        if (i >= n) {
                            chop = false;
                            break;
                        }
                    }
                } else if (isOctDigit(ch)) {
                    char16_t value = static_cast<char16_t>(ch - '0');
                    while (i < n && isOctDigit(raw[i]))
                        value = static_cast<char16_t>(value * 8 + (raw[i++] - '0'));
                    result.unit(value);
                    if (i >= n) {
                        chop = false;
                        break;
                    }
                } else if (ch == '\n' || ch == '\r') {
                    if (i < n && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != ch)
                        ++i;
                }
            }
            chopLimit = result.text().size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
                    ++i;
                chopLimit = result.text().size();
            }
            continue;
        }
        if (c == ',' && !inQuotes)
            return other(); // a list
        std::size_t j = i + 1;
        while (j < n && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',')
            ++j;
        result.bytes(raw.substr(i, j - i));
        i = j;
    }
    std::string& text = result.text();
    if (chop && !quoted) {
        while (text.size() > chopLimit && (text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
    }
    bool lossy = result.lossy();

    Value value;
    std::string_view shown = text;
    if (shown.starts_with('@')) {
        if (shown.ends_with(')')) {
            if (shown.starts_with("@ByteArray(")) {
                value.kind = Value::Kind::Bytes;
                const std::string_view inner = shown.substr(11, shown.size() - 12);
                for (std::size_t at = 0; at < inner.size();) {
                    const auto byte = static_cast<unsigned char>(inner[at]);
                    const char32_t cp = byte < 0x80 ? inner[at++] : textcodec::decodeUtf8(inner, at);
                    lossy = lossy || cp > 0xFF;
                    value.data += static_cast<char>(cp > 0xFF ? '?' : cp);
                }
                if (lossy)
                    value.verbatim = closedVerbatim(raw);
                return value;
            }
            if (shown.starts_with("@String(")) {
                // Its text as it is: an "@@" in it is no escape.
                value.data = std::string(shown.substr(8, shown.size() - 9));
                if (lossy)
                    value.verbatim = closedVerbatim(raw);
                return value;
            }
            if (shown.starts_with("@Variant(") || shown.starts_with("@DateTime(") || shown.starts_with("@Rect(") ||
                shown.starts_with("@Size(") || shown.starts_with("@Point(") || shown == "@Invalid()") {
                return other();
            }
        }
        if (shown.starts_with("@@"))
            shown.remove_prefix(1);
    }
    value.data = std::string(shown);
    if (lossy)
        value.verbatim = closedVerbatim(raw);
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

constexpr bool isKeyCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' ||
           ch == '.';
}

constexpr auto kKeyCharacter = byteTable([](unsigned char c) { return isKeyCharacter(static_cast<char>(c)); });

} // namespace

namespace detail {

void appendEscapedKeyPlain(std::string_view key, std::string& out) {
    const auto percent = [&out](unsigned unit) {
        if (unit <= 0xFF) {
            out += '%';
        } else {
            out += "%U";
            out += kUpperHex[(unit >> 12) & 0xF];
            out += kUpperHex[(unit >> 8) & 0xF];
        }
        out += kUpperHex[(unit >> 4) & 0xF];
        out += kUpperHex[unit & 0xF];
    };
    for (std::size_t i = 0; i < key.size();) {
        const char ch = key[i];
        if (static_cast<unsigned char>(ch) >= 0x80) {
            const char32_t cp = textcodec::decodeUtf8(key, i);
            if (cp >= 0x10000) {
                percent(0xD800 + ((cp - 0x10000) >> 10));
                percent(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                percent(cp == textcodec::kInvalidUtf8 ? 0xFFFD : cp);
            }
            continue;
        }
        if (isKeyCharacter(ch)) {
            std::size_t end = i + 1;
            while (end < key.size() && isKeyCharacter(key[end]))
                ++end;
            out.append(key.substr(i, end - i));
            i = end;
            continue;
        }
        ++i;
        if (ch == '/')
            out += '\\';
        else
            percent(static_cast<unsigned char>(ch));
    }
}

void appendEscapedKey(std::string_view key, std::string& out) {
    // Most names are short and ASCII: escaped on the stack and appended at once; any other the
    // plain way.
    constexpr std::size_t kShort = 128;
    if (key.size() <= kShort) {
        char buffer[kShort * 3];
        char* to = buffer;
        for (const char ch : key) {
            const auto c = static_cast<unsigned char>(ch);
            if (kKeyCharacter[c]) {
                *to++ = ch;
            } else if (c == '/') {
                *to++ = '\\';
            } else if (c < 0x80) {
                *to++ = '%';
                *to++ = kUpperHex[c >> 4];
                *to++ = kUpperHex[c & 0xF];
            } else {
                to = nullptr;
                break;
            }
        }
        if (to) {
            out.append(buffer, static_cast<std::size_t>(to - buffer));
            return;
        }
    }
    appendEscapedKeyPlain(key, out);
}

void appendEscapedValuePlain(std::string_view text, bool bytes, std::string& out) {
    const std::size_t start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const auto number = [&](unsigned value) {
        out += "\\x";
        appendLowerHex(value, out);
        escapeNextIfDigit = true;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch >= 0x80 && !bytes) {
            const std::size_t begin = i;
            if (textcodec::decodeUtf8(text, i) == 0xFEFF) {
                number(0xFEFF);
            } else {
                escapeNextIfDigit = false;
                out += text.substr(begin, i - begin);
            }
            continue;
        }
        if (!escapeNextIfDigit && ch > 0x20 && ch < 0x7F && ch != '"' && ch != '\\' && ch != ';' && ch != ',' &&
            ch != '=') {
            std::size_t end = i + 1;
            while (end < text.size()) {
                const auto next = static_cast<unsigned char>(text[end]);
                if (next <= 0x20 || next >= 0x7F || next == '"' || next == '\\' || next == ';' || next == ',' ||
                    next == '=')
                    break;
                ++end;
            }
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        ++i;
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
            if (ch <= 0x1F || (ch >= 0x7F && bytes))
                number(ch);
            else
                out += static_cast<char>(ch);
        }
    }
    if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, 1, '"');
        out += '"';
    }
}

} // namespace detail

namespace {

// What a byte of a value's text asks of the writer.
enum ValueByte : unsigned char {
    kAsItIs = 0,
    kQuotes = 1,    // ';', ',', '=': the text is quoted
    kBackslash = 2, // '"', '\\': a backslash before it
    kHighByte = 4,  // from 0x80 on
    kEscaped = 8,   // a control character, DEL: an escape of its own
};

constexpr std::array<unsigned char, 256> kValueByte = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = c < 0x20 || c == 0x7F              ? kEscaped
                   : c >= 0x80                        ? kHighByte
                   : c == '"' || c == '\\'            ? kBackslash
                   : c == ';' || c == ',' || c == '=' ? kQuotes
                                                      : kAsItIs;
    return table;
}();

} // namespace

namespace detail {

void appendEscapedValue(std::string_view text, bool bytes, std::string& out) {
    // Most values need at most quotes and a backslash before '"' and '\\': one look at their bytes
    // tells, and they are appended in runs. Control characters, the bytes of a byte array from
    // 0x80 on, text that is not UTF-8 or holds U+FEFF take the plain way.
    unsigned classes = 0;
    for (const char ch : text)
        classes |= kValueByte[static_cast<unsigned char>(ch)];
    if ((classes & kEscaped) != 0 ||
        ((classes & kHighByte) != 0 &&
         (bytes || text.find("\xEF\xBB\xBF") != std::string_view::npos || !textcodec::isValidUtf8(text)))) {
        appendEscapedValuePlain(text, bytes, out);
        return;
    }
    const bool quoted = (classes & kQuotes) != 0 || (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (quoted)
        out += '"';
    if ((classes & kBackslash) == 0) {
        out += text;
    } else {
        std::size_t from = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (kValueByte[static_cast<unsigned char>(text[i])] == kBackslash) {
                out.append(text.substr(from, i - from));
                out += '\\';
                from = i;
            }
        }
        out.append(text.substr(from));
    }
    if (quoted)
        out += '"';
}

} // namespace detail

namespace {

void appendValue(const ValueRef& value, std::string& out) {
    if (!value.verbatim.empty()) {
        out += value.verbatim;
        return;
    }
    if (value.kind == Value::Kind::Bytes) {
        detail::appendEscapedValue("@ByteArray(" + std::string(value.data) + ")", true, out);
        return;
    }
    if (value.data.find('\0') != std::string_view::npos)
        detail::appendEscapedValue("@String(" + std::string(value.data) + ")", false, out);
    else if (value.data.starts_with('@'))
        detail::appendEscapedValue("@" + std::string(value.data), false, out);
    else
        detail::appendEscapedValue(value.data, false, out);
}

bool hasEmptyLevel(std::string_view key) {
    if (key.empty() || key.front() == '/' || key.back() == '/')
        return true;
    // Names are short: a plain look at each byte costs less than a search.
    for (std::size_t i = 1; i < key.size(); ++i)
        if (key[i] == '/' && key[i - 1] == '/')
            return true;
    return false;
}

// The levels of the key that `text` holds from `from` on, without the empty ones (QSettings reads
// "a//b" as "a/b" and "/a" as "a").
void dropEmptyLevels(std::string& text, std::size_t from) {
    std::size_t to = from;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '/' && (to == from || text[to - 1] == '/'))
            continue;
        text[to++] = text[i];
    }
    if (to > from && text[to - 1] == '/')
        --to;
    text.resize(to);
}

bool equalsGeneral(std::string_view name) {
    return textcodec::equalsIgnoringAsciiCase(name, "general");
}

} // namespace

// ------------------------------------------------------------------------ Values

void prefault(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::size_t kWorthIt = 256 * 1024;
    if (size < kWorthIt)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE); // a hint: failure costs nothing
#else
    (void)data;
    (void)size;
#endif
}

FileText FileText::copyOf(std::string_view text) {
    FileText copy;
    copy.bytes = std::make_unique_for_overwrite<char[]>(text.size());
    copy.size = text.size();
    std::copy(text.begin(), text.end(), copy.bytes.get());
    return copy;
}

// Makes the block of values: the file's bytes, which a value that lies in them is taken from
// where it stands; keys and the other texts appended to one text; an entry of offsets for each,
// in key order at the end (the program's own files come in key order already; otherwise they are
// sorted, the last of equal keys kept, as QSettings keeps it).
class Packer {
public:
    // `textSize`: at most about how much will be appended to the text (it may grow beyond);
    // `count`: at most how many values there will be.
    Packer(FileText file, std::size_t textSize, std::size_t count) : m_block(std::make_shared<Values::Block>()) {
        m_block->file = std::move(file);
        m_block->text.reserve(textSize);
        m_block->entries.reserve(count);
        prefault(m_block->entries.data(), m_block->entries.capacity() * sizeof(Values::Entry));
    }

    // The text a key is appended to, between beginKey() and add().
    std::string& text() { return m_block->text; }
    void beginKey() { m_key = m_block->text.size(); }
    // Takes back the key begun.
    void dropKey() { m_block->text.resize(m_key); }

    // A text of `value` that lies in the file's bytes is taken from there; any other is appended.
    void add(const ValueRef& value) {
        std::string& text = m_block->text;
        Values::Entry e{};
        e.key = offset(m_key);
        e.keyLength = offset(text.size() - m_key);
        e.kind = value.kind;
        e.inFile = 0;
        const auto place = [&](std::string_view part, std::uint32_t& at, std::uint32_t& length, std::uint8_t inFile) {
            length = offset(part.size());
            const std::string_view file = m_block->file.view();
            const std::less_equal<const char*> notAfter;
            if (!part.empty() && notAfter(file.data(), part.data()) &&
                notAfter(part.data() + part.size(), file.data() + file.size())) {
                at = offset(static_cast<std::size_t>(part.data() - file.data()));
                e.inFile |= inFile;
            } else {
                at = offset(text.size());
                text += part;
            }
        };
        place(value.data, e.data, e.dataLength, Values::kDataInFile);
        place(value.verbatim, e.verbatim, e.verbatimLength, Values::kVerbatimInFile);
        mapAhead();
        if (!m_block->entries.empty() && !(m_block->key(m_block->entries.back()) < m_block->key(e)))
            m_sorted = false;
        m_block->entries.push_back(e);
    }

    void add(std::string_view key, const ValueRef& value) {
        beginKey();
        m_block->text += key;
        add(value);
    }

    Values finish() {
        Values::Block& b = *m_block;
        if (!m_sorted) {
            std::stable_sort(b.entries.begin(), b.entries.end(),
                             [&b](const Values::Entry& x, const Values::Entry& y) { return b.key(x) < b.key(y); });
            std::vector<Values::Entry> last;
            last.reserve(b.entries.size());
            for (std::size_t i = 0; i < b.entries.size(); ++i)
                if (i + 1 == b.entries.size() || b.key(b.entries[i]) != b.key(b.entries[i + 1]))
                    last.push_back(b.entries[i]);
            b.entries = std::move(last);
        }
        Values values;
        values.m_block = std::move(m_block);
        return values;
    }

private:
    static std::uint32_t offset(std::size_t n) { return static_cast<std::uint32_t>(n); }

    // The text's room was reserved for the most it may take, and is mapped in a stretch at a time
    // ahead of what is written: at once, and no more of it than is used.
    void mapAhead() {
        constexpr std::size_t kStretch = 256 * 1024;
        const std::string& text = m_block->text;
        if (text.data() != m_mappedText) { // the text moved: its room is new
            m_mappedText = text.data();
            m_mapped = 0;
        }
        if (text.size() + kStretch / 2 < m_mapped || m_mapped >= text.capacity())
            return;
        const std::size_t stretch = std::min(kStretch, text.capacity() - m_mapped);
        prefault(const_cast<char*>(text.data()) + m_mapped, stretch);
        m_mapped += stretch;
    }

    std::shared_ptr<Values::Block> m_block;
    std::size_t m_key = 0;
    bool m_sorted = true;
    const char* m_mappedText = nullptr;
    std::size_t m_mapped = 0;
};

ValueRef Values::Block::value(const Entry& e) const {
    const std::string_view t = text;
    const std::string_view f = file.view();
    return {e.kind, ((e.inFile & kDataInFile) ? f : t).substr(e.data, e.dataLength),
            ((e.inFile & kVerbatimInFile) ? f : t).substr(e.verbatim, e.verbatimLength)};
}

std::size_t Values::Block::lowerBound(std::string_view key) const {
    const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                     [this](const Entry& e, std::string_view k) { return this->key(e) < k; });
    return static_cast<std::size_t>(it - entries.begin());
}

Values::Values() {
    static const auto empty = std::make_shared<const Block>();
    m_block = empty;
}

std::optional<ValueRef> Values::find(std::string_view key) const {
    if (const auto it = m_changes.find(key); it != m_changes.end()) {
        if (!it->second)
            return std::nullopt;
        return ValueRef{it->second->kind, it->second->data, it->second->verbatim};
    }
    const std::size_t at = m_block->lowerBound(key);
    if (at < m_block->entries.size() && m_block->key(m_block->entries[at]) == key)
        return m_block->value(m_block->entries[at]);
    return std::nullopt;
}

void Values::set(const std::string& key, Value value) {
    m_changes.insert_or_assign(key, std::optional<Value>(std::move(value)));
}

bool Values::erase(std::string_view key) {
    if (!find(key))
        return false;
    const std::size_t at = m_block->lowerBound(key);
    if (at < m_block->entries.size() && m_block->key(m_block->entries[at]) == key)
        m_changes.insert_or_assign(std::string(key), std::nullopt);
    else
        m_changes.erase(m_changes.find(key));
    return true;
}

Values::Cursor Values::from(std::string_view key) const {
    Cursor c(*this);
    c.seek(key);
    return c;
}

void Values::Cursor::seek(std::string_view key) {
    m_packed = m_values->m_block->lowerBound(key);
    m_change = m_values->m_changes.lower_bound(key);
    settle();
}

void Values::Cursor::settle() {
    const Block& b = *m_values->m_block;
    const auto end = m_values->m_changes.end();
    for (;;) {
        const bool packed = m_packed < b.entries.size();
        if (m_change != end && (!packed || std::string_view(m_change->first) <= b.key(b.entries[m_packed]))) {
            if (packed && std::string_view(m_change->first) == b.key(b.entries[m_packed]))
                ++m_packed; // the change stands for it
            if (m_change->second) {
                m_at = At::Change;
                return;
            }
            ++m_change; // removed
            continue;
        }
        m_at = packed ? At::Packed : At::End;
        return;
    }
}

void Values::Cursor::next() {
    if (m_at == At::Packed)
        ++m_packed;
    else if (m_at == At::Change)
        ++m_change;
    settle();
}

std::string_view Values::Cursor::key() const {
    if (m_at == At::Change)
        return m_change->first;
    return m_values->m_block->key(m_values->m_block->entries[m_packed]);
}

ValueRef Values::Cursor::value() const {
    if (m_at == At::Change)
        return {m_change->second->kind, m_change->second->data, m_change->second->verbatim};
    return m_values->m_block->value(m_values->m_block->entries[m_packed]);
}

void Values::pack() {
    if (m_changes.empty())
        return;
    Packer packer({}, m_block->text.size() + m_block->file.size + m_changes.size() * 64,
                  m_block->entries.size() + m_changes.size());
    for (Cursor c = begin(); c.valid(); c.next())
        packer.add(c.key(), c.value());
    *this = packer.finish();
}

// ------------------------------------------------------------------------ the file's text

Parsed parse(std::string_view text) {
    return parse(FileText::copyOf(text));
}

Parsed parse(FileText file) {
    constexpr std::size_t kDescribed = 20; // damaged lines described; the others are counted
    Parsed parsed;
    parsed.text = file.view();
    std::string_view text = file.view();
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    parsed.binary = text.find('\0') != std::string_view::npos;
    std::size_t counted = 0; // the line numbers are counted up to here
    std::size_t number = 1;
    const auto damaged = [&](const Line& line, const char* what) {
        ++parsed.damagedLines;
        if (parsed.damaged.size() >= kDescribed)
            return;
        number += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                      text.begin() + static_cast<std::ptrdiff_t>(line.start), '\n'));
        counted = line.start;
        std::string shown(text.substr(line.start, std::min<std::size_t>(line.length, 60)));
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        parsed.damaged.push_back(textcodec::formatText("line %zu, \"%s\": %s", number, shown.c_str(), what));
    };
    // At most one value to a line. Most values stay where they stand in the file; the keys take
    // their text in the file and their section again, the values that are decoded at most about
    // their text: together about the file's size and a section per line.
    std::size_t lines = 0;
    std::size_t longestSection = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        ++lines;
        std::size_t first = at;
        while (first < end && (text[first] == ' ' || text[first] == '\t'))
            ++first;
        if (first < end && text[first] == '[')
            longestSection = std::max(longestSection, end - first);
        at = end + 1;
    }
    Packer packer(std::move(file), text.size() + lines * (longestSection + 1), lines + 1);
    std::string& packed = packer.text();
    std::string section;
    bool soundSection = false; // the section line the values below stand under was read whole
    std::size_t pos = 0;
    Line line;
    while (readLine(text, pos, line)) {
        const std::string_view content = text.substr(line.start, line.length);
        bool sound = true;
        if (content.front() == '[') {
            std::size_t close = content.find(']');
            if (close == std::string_view::npos) {
                damaged(line, "a section that is not closed by \"]\"");
                sound = false;
                close = content.size();
            }
            const std::string_view name = trimmed(content.substr(1, close - 1));
            if (equalsGeneral(name)) {
                section.clear();
            } else if (name.size() == 8 && name.front() == '%' && equalsGeneral(name.substr(1))) {
                section = std::string(name.substr(1)) + "/";
            } else {
                section.clear();
                if (!detail::unescapeKey(name, section)) {
                    damaged(line, "a section name that is not UTF-8");
                    sound = false;
                }
                if (hasEmptyLevel(section)) {
                    damaged(line, "a section name with an empty level");
                    sound = false;
                    dropEmptyLevels(section, 0);
                }
                if (!section.empty())
                    section += '/';
            }
            parsed.soundLines += sound;
            soundSection = sound;
            continue;
        }
        if (line.equals == std::string_view::npos) {
            damaged(line, "neither a section, a value nor a comment");
            continue;
        }
        const std::size_t equals = line.equals - line.start;
        const std::string_view keyText = trimmed(content.substr(0, equals));
        if (keyText.empty()) {
            damaged(line, "a value without a name");
            continue;
        }
        packer.beginKey();
        packed += section;
        const std::size_t name = packed.size();
        if (!detail::unescapeKey(keyText, packed)) {
            damaged(line, "a value name that is not UTF-8");
            sound = false;
        }
        if (hasEmptyLevel(std::string_view(packed).substr(name))) {
            damaged(line, "a value name with an empty level");
            sound = false;
            dropEmptyLevels(packed, name);
            if (packed.size() == name) {
                packer.dropKey();
                continue;
            }
        }
        const std::string_view raw = content.substr(equals + 1);
        if (line.openQuote || endsInLoneBackslash(raw)) {
            damaged(line, "the file ends inside this value");
            sound = false;
        }
        if (const std::optional<std::string_view> plain = plainText(raw)) {
            packer.add(ValueRef{Value::Kind::Text, *plain, {}}); // as it stands in the file
        } else {
            const Value value = decodeValue(raw);
            packer.add(ValueRef{value.kind, value.data, value.verbatim});
        }
        parsed.soundLines += sound;
        parsed.sectionedValue = parsed.sectionedValue || (sound && soundSection);
    }
    parsed.values = packer.finish();
    return parsed;
}

bool write(const Values& values, const std::function<bool(std::string_view)>& sink, std::size_t piece) {
    std::string out;
    out.reserve(piece + 4096);
    bool ok = true;
    // Hands on what is written so far once it is a piece's worth (and at the end).
    const auto handOn = [&](bool last) {
        if (ok && (last || out.size() >= piece) && !out.empty()) {
            ok = sink(out);
            out.clear();
        }
        return ok;
    };
    bool anything = false;
    for (Values::Cursor c = values.begin(); c.valid() && handOn(false); c.next()) {
        const std::string_view key = c.key();
        if (key.find('/') != std::string_view::npos)
            continue;
        if (!anything)
            out += "[General]\n";
        anything = true;
        detail::appendEscapedKey(key, out);
        out += '=';
        appendValue(c.value(), out);
        out += '\n';
    }
    std::string section;
    bool first = true;
    for (Values::Cursor c = values.begin(); c.valid() && handOn(false); c.next()) {
        const std::string_view key = c.key();
        const std::size_t slash = key.find('/');
        if (slash == std::string_view::npos)
            continue;
        const std::string_view level = key.substr(0, slash);
        if (first || level != section) {
            if (anything)
                out += '\n';
            anything = true;
            first = false;
            section = std::string(level);
            std::string name;
            detail::appendEscapedKey(level, name);
            out += equalsGeneral(name) ? "[%" + name + "]\n" : "[" + name + "]\n";
        }
        detail::appendEscapedKey(key.substr(slash + 1), out);
        out += '=';
        appendValue(c.value(), out);
        out += '\n';
    }
    return handOn(true);
}

std::string write(const Values& values) {
    std::string text;
    write(values, [&text](std::string_view piece) {
        text += piece;
        return true;
    });
    return text;
}

} // namespace settingsini
