// The shortcuts of the settings file's escapes against their plain forms (a character at a time):
// seeded random names and values made of every kind of byte that needs care give the same bytes
// both ways, and the same verdict on a name that is not UTF-8.
#include "platform/SettingsIni.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

namespace detail = settingsini::detail;

// Random texts of the pieces the escapes treat apart, with runs of plain letters between them,
// now and then longer than the shortcuts take on the stack.
class Pieces {
public:
    explicit Pieces(unsigned seed) : m_rng(seed) {}

    std::string text() {
        static const std::vector<std::string> pieces = {
            // blanks, separators, quotes and escapes
            " ", "\t", "\n", "\r", ";", ",", "=", "\"", "\\", "/", "//", "'", "?",
            // control characters, NUL, DEL, hexadecimal digits after an escape
            std::string(1, '\0'), "\x01", "\x1f", "\x7f", "0", "7", "9", "a", "f", "F", "g", "x", "U",
            // key characters and '%' escapes of every length and range
            "_", "-", ".", "%", "%2", "%20", "%2F", "%5C", "%7F", "%7f", "%80", "%FF", "%G1", "%U", "%U00E9",
            "%U20AC", "%UD83D", "%UDE00", "%UFFFD",
            // non-ASCII: two, three and four bytes, U+FEFF, a lone lead byte, a stray continuation
            // byte, an overlong form, a surrogate's bytes, bytes of no character at all
            "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\xC3", "\xE2\x82", "\x80",
            "\xC0\xAF", "\xED\xA0\x80", "\xFF", "\xFE",
            // the prefixes of the values of other types
            "@", "@@", "@ByteArray(", "@String(", "@Variant(", ")", "[", "]", "General"};
        std::string out;
        const int length = static_cast<int>(m_rng() % 12);
        for (int i = 0; i < length; ++i) {
            if (m_rng() % 3 == 0)
                out += std::string(1 + m_rng() % (m_rng() % 8 == 0 ? 300 : 6), static_cast<char>('a' + m_rng() % 26));
            else
                out += pieces[m_rng() % pieces.size()];
        }
        if (m_rng() % 5 == 0)
            out.insert(0, m_rng() % 2 ? " " : "@");
        if (m_rng() % 5 == 0)
            out += m_rng() % 2 ? " " : "\\";
        return out;
    }

private:
    std::mt19937 m_rng;
};

// What an escape appends to a text that holds something already.
template <class Escape> std::string appended(const Escape& escape, const std::string& text) {
    std::string out = "before=";
    escape(text, out);
    return out;
}

TEST(SettingsEscapes, ShortcutsGiveThePlainFormsBytes) {
    Pieces random(20260114);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = random.text();
        SCOPED_TRACE(::testing::PrintToString(text));

        EXPECT_EQ(appended([](const std::string& t, std::string& out) { detail::appendEscapedKey(t, out); }, text),
                  appended([](const std::string& t, std::string& out) { detail::appendEscapedKeyPlain(t, out); }, text));
        for (const bool bytes : {false, true}) {
            EXPECT_EQ(
                appended([bytes](const std::string& t, std::string& out) { detail::appendEscapedValue(t, bytes, out); },
                         text),
                appended(
                    [bytes](const std::string& t, std::string& out) { detail::appendEscapedValuePlain(t, bytes, out); },
                    text))
                << (bytes ? "as bytes" : "as text");
        }

        std::string fast = "Section/";
        std::string plain = fast;
        const bool fastSound = detail::unescapeKey(text, fast);
        const bool plainSound = detail::unescapeKeyPlain(text, plain);
        EXPECT_EQ(fast, plain);
        EXPECT_EQ(fastSound, plainSound);

        // A name of UTF-8 (no escapes in it) escaped reads back as itself.
        if (fastSound && text.find_first_of("%\\") == std::string::npos) {
            std::string escaped;
            detail::appendEscapedKey(text, escaped);
            std::string back;
            EXPECT_TRUE(detail::unescapeKey(escaped, back));
            EXPECT_EQ(back, text);
        }
    }
}

} // namespace
