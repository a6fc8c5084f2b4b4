/*
 * Converts text between UTF-8, Windows-1252, UTF-16 code units and UTF-16LE bytes, and cuts or
 * upper-cases UTF-8 strings. Every UTF-8 reader goes through decodeUtf8, which on a bad byte
 * returns kInvalidUtf8 and moves on by that one byte. Each caller then chooses how to handle it:
 * utf8ToWindows1252 writes '?', utf8ToUtf16 writes U+FFFD, upperCaseName copies the byte, and
 * isValidUtf8 stops. Every writer goes through encodeUtf8 by way of appendUtf8. No function keeps
 * state between calls.
 */
#include "platform/TextCodec.h"

#include <QChar>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <array>
#include <cstdint>

namespace textcodec {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Bytes 0x80..0x9F of Windows-1252; the undefined ones map to the control character of the same value.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A continuation byte has the bit pattern 10xxxxxx, so 0x80 to 0xBF.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The caller must pass a code point that encodeUtf8 accepts, at most U+10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, encodeUtf8(cp, bytes));
}

} // namespace

// The branches are picked by the size of the code point. For example, U+00E9 is below 0x800, so it
// becomes the two bytes 0xC3 0xA9: 0xC0|(0xE9>>6) and 0x80|(0xE9&0x3F).
std::size_t encodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

char32_t windows1252Char(unsigned char byte) {
    // Only 0x80 to 0x9F differ from Latin-1. Every other byte is already the code point with the
    // same number.
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
}

// Code points below 0x80 and from 0xA0 to 0xFF keep their own number. Any other code point is
// looked up in the 32-entry table, so U+20AC is found at index 0 and gives byte 0x80. The five
// undefined bytes are in the table as their own control characters, so they come back as
// themselves.
int windows1252Byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i)
        if (kWindows1252High[i] == cp)
            return static_cast<int>(0x80 + i);
    return -1;
}

char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
    const auto c0 = static_cast<unsigned char>(s[pos]);
    if (c0 < 0x80) {
        ++pos;
        return c0;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    // The lead byte sets the length, the payload bits it carries, and the smallest code point that
    // length may hold. C0 and C1 are left out because they could only start overlong forms.
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2, cp = c0 & 0x1F, min = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3, cp = c0 & 0x0F, min = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4, cp = c0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kInvalidUtf8;
    }
    // A sequence cut short by the end of the text is rejected before any byte past the end is
    // read.
    if (s.size() - pos < len) {
        ++pos;
        return kInvalidUtf8;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if (!isContinuation(c)) {
            ++pos;
            return kInvalidUtf8;
        }
        // Each continuation byte adds six bits. For E2 82 AC the value goes 0x2, then 0x82, then
        // 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    // The value is rejected if it is overlong (E0 80 80 gives 0, which is below 0x800), a
    // surrogate, or above U+10FFFF (F4 90 80 80).
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalidUtf8;
    }
    pos += len;
    return cp;
}

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Pages of many megabytes are mostly ASCII: eight bytes at a time where they are.
        std::uint64_t word = 0;
        if (pos + sizeof word <= text.size()) {
            // memcpy reads the eight bytes without needing them to be aligned. The mask tests the
            // top bit of every byte at once.
            std::memcpy(&word, text.data() + pos, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                pos += sizeof word;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (decodeUtf8(text, pos) == kInvalidUtf8)
            return false;
    }
    return true;
}

bool isAscii(std::string_view text) {
    std::size_t pos = 0;
    // The text is checked eight bytes at a time, then the remaining tail of up to seven bytes one
    // by one.
    for (std::uint64_t word = 0; pos + sizeof word <= text.size(); pos += sizeof word) {
        std::memcpy(&word, text.data() + pos, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0)
            return false;
    }
    for (; pos < text.size(); ++pos)
        if (static_cast<unsigned char>(text[pos]) >= 0x80)
            return false;
    return true;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    // The output has at least one byte per input byte, and bytes 0x80 and up grow to two or three.
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        appendUtf8(out, windows1252Char(c));
    }
    return out;
}

std::string utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = decodeUtf8(text, pos);
        // A malformed sequence moves on by one byte, so each of its bytes gives its own '?'.
        const int b = cp == kInvalidUtf8 ? -1 : windows1252Byte(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string decodeFileText(std::string_view bytes) {
    return isValidUtf8(bytes) ? std::string(bytes) : windows1252ToUtf8(bytes);
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = decodeUtf8(text, pos);
        if (cp == kInvalidUtf8)
            cp = kReplacement;
        // Code points above the BMP are split into a surrogate pair. For U+1F600, 0xF600 gives
        // 0xD800|0x3D = 0xD83D and 0xDC00|0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (cp >> 10));
            out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A high surrogate joins only with a low surrogate directly after it. The pair is put back
        // together by reversing the split done in utf8ToUtf16.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string utf16leBytesToUtf8(std::string_view bytes) {
    // Integer division drops an odd trailing byte. Each unit is built from its low byte first,
    // then its high byte.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return utf16ToUtf8(units);
}

std::string utf8ToUtf16leBytes(std::string_view text) {
    const std::u16string units = utf8ToUtf16(text);
    std::string out;
    out.reserve(units.size() * 2);
    for (const char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::size_t utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
    if (maxBytes >= text.size())
        return text.size();
    // text[maxBytes] starts the first character left out; when it is a continuation byte, the
    // character it belongs to began at most three bytes earlier and is left out entirely.
    std::size_t cut = maxBytes;
    // The loop steps back over at most three continuation bytes to find the lead byte of the
    // character that maxBytes cuts through.
    for (int back = 0; back < 3 && cut > 0 && isContinuation(static_cast<unsigned char>(text[cut])); ++back)
        --cut;
    const auto lead = static_cast<unsigned char>(text[cut]);
    // After three steps back there is still no lead byte, so no well-formed character can start
    // here.
    if (isContinuation(lead))
        return maxBytes; // not UTF-8 here: a plain byte cut
    const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // If the character at cut ends at or before maxBytes, the continuation bytes after it are
    // strays and the byte cut stands. Otherwise the cut falls inside that character. For "a" C3 A9
    // with maxBytes 2, cut is 1, and 1+2 > 2, so the result is 1.
    return cut + len <= maxBytes ? maxBytes : cut; // a stray continuation byte may be cut after
}

std::string truncateUtf8(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, utf8PrefixLength(text, maxBytes)));
}

std::string truncateUtf8Chars(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0;
    // Characters are counted by their non-continuation bytes. The cut falls just before the byte
    // that would start character number maxChars+1, so maxChars 0 gives "".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(text[i])))
            continue;
        if (chars++ == maxChars)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

std::string upperCaseName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = decodeUtf8(text, pos);
        // A malformed byte is copied as it is. The decode moved on by only that byte.
        if (cp == kInvalidUtf8)
            out.append(text.substr(start, pos - start));
        else
            appendUtf8(out,
                       cp < 0x80 ? static_cast<char32_t>(toUpperAscii(static_cast<char>(cp))) : QChar::toUpper(cp));
    }
    return out;
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up a va_list, so the sizing pass works on a copy and leaves args
    // for the real write.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
        text.resize(static_cast<std::size_t>(needed));
        // The size of text.size()+1 lets vsnprintf write its terminating NUL into the slot a
        // std::string keeps past its end. A negative result (a format error) or zero leaves text
        // empty.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

} // namespace textcodec
