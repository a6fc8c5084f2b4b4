// The settings file's text against QSettings itself: what is written here QSettings reads back
// equal, what QSettings writes reads here as QSettings reads it, hand-written files too, and
// what the store does not know is written back as it stood.
#include "ShortestWalk.h"
#include "platform/SettingsIni.h"
#include "platform/TextCodec.h"
#include "support/TestEnv.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using settingsini::Value;
using settingsini::Values;

QString qstring(std::string_view utf8) {
    // Built from code units: QString::fromUtf8 would drop a leading U+FEFF.
    const std::u16string units = textcodec::utf8ToUtf16(utf8);
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

std::string utf8(const QString& text) {
    return textcodec::utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

// What QSettings reads of a file: each key with its value, as text or bytes, or "(other)" for a
// list or a value of another type. Read from a copy of its own: QSettings keeps the files it
// read or wrote in the process, with their values as they were set.
std::map<std::string, std::string> readByQSettings(const std::filesystem::path& file) {
    static int copies = 0;
    const std::filesystem::path copy = file.string() + ".read" + std::to_string(++copies);
    std::filesystem::copy_file(file, copy);
    QSettings settings(QString::fromStdString(copy.string()), QSettings::IniFormat);
    std::map<std::string, std::string> values;
    for (const QString& key : settings.allKeys()) {
        const QVariant v = settings.value(key);
        const std::string name = utf8(key);
        if (name.empty() || name.front() == '/' || name.back() == '/' || name.find("//") != std::string::npos)
            continue; // a key it lists and cannot read
        if (v.typeId() == QMetaType::QString)
            values[name] = "text:" + utf8(v.toString());
        else if (v.typeId() == QMetaType::QByteArray)
            values[name] = "bytes:" + v.toByteArray().toStdString();
        else
            values[name] = "(other)";
    }
    return values;
}

std::map<std::string, std::string> readHere(const Values& parsed) {
    std::map<std::string, std::string> values;
    for (Values::Cursor it = parsed.begin(); it.valid(); it.next()) {
        const settingsini::ValueRef value = it.value();
        values[std::string(it.key())] = value.kind == Value::Kind::Text    ? "text:" + std::string(value.data)
                                        : value.kind == Value::Kind::Bytes ? "bytes:" + std::string(value.data)
                                                                           : "(other)";
    }
    return values;
}

// Random texts and names of the characters that need care in the file: separators, quotes,
// escapes, control characters, hexadecimal digits after an escape, non-ASCII, a byte-order mark.
class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    std::string text(bool withByteOrderMark) {
        static const std::vector<std::string> pieces = {" ",
                                                        "\t",
                                                        "\n",
                                                        "\r",
                                                        std::string(1, '\0'),
                                                        "\x01",
                                                        "\x1f",
                                                        "\x7f",
                                                        ";",
                                                        ",",
                                                        "=",
                                                        "\"",
                                                        "\\",
                                                        "/",
                                                        "%",
                                                        "@",
                                                        "#",
                                                        "[",
                                                        "]",
                                                        "0",
                                                        "7",
                                                        "a",
                                                        "F",
                                                        "x",
                                                        "z",
                                                        "Z",
                                                        ".",
                                                        "-",
                                                        "_",
                                                        "\xC3\xA9",
                                                        "\xE2\x82\xAC",
                                                        "\xC2\xA0",
                                                        "\xC3\xBF",
                                                        "\xC4\x80",
                                                        "\xF0\x9F\x98\x80",
                                                        "@ByteArray(",
                                                        "@String(",
                                                        ")",
                                                        "@Variant(",
                                                        "General"};
        std::string out;
        const int length = static_cast<int>(m_rng() % 10);
        for (int i = 0; i < length; ++i)
            out += pieces[m_rng() % pieces.size()];
        if (withByteOrderMark && m_rng() % 4 == 0)
            out.insert(m_rng() % 2 ? 0 : out.size(), "\xEF\xBB\xBF");
        return out;
    }

    std::string bytes() {
        std::string out;
        const int length = static_cast<int>(m_rng() % 12);
        for (int i = 0; i < length; ++i)
            out += static_cast<char>(m_rng() % 256);
        return out;
    }

    // A key of one to three levels, none empty, none holding '/'.
    std::string path(bool withByteOrderMark) {
        std::string out;
        const int levels = 1 + static_cast<int>(m_rng() % 3);
        for (int i = 0; i < levels; ++i) {
            std::string level;
            while (level.empty() || level.find_first_of("/") != std::string::npos ||
                   level.find('\0') != std::string::npos)
                level = m_rng() % 8 == 0 ? std::string(m_rng() % 2 ? "General" : "general") : text(withByteOrderMark);
            out += (i ? "/" : "") + level;
        }
        return out;
    }

    bool coin() { return m_rng() % 2 == 0; }

private:
    std::mt19937 m_rng;
};

class SettingsIniTest : public testsupport::TempDirTest {
protected:
    std::filesystem::path freshFile() { return path("file" + std::to_string(++m_files) + ".conf"); }

private:
    int m_files = 0;
};

TEST_F(SettingsIniTest, WhatIsWrittenQSettingsReadsBackEqual) {
    Values values;
    // Values that need every rule of the format.
    const std::vector<std::string> texts = {
        "",
        "plain",
        "  blanks at both ends  ",
        "a, b; c = d",
        "@at the start",
        "@@two",
        "@ByteArray(a text)",
        "@String(x)",
        std::string("nul\0"
                    "7 then a digit",
                    16),
        "\x01"
        "a\x1f"
        "F",
        "tab\tand\nbreak\r",
        "\xEF\xBB\xBF"
        "starts with a byte-order mark",
        "\xEF\xBB\xBF",
        "quote \" and backslash \\ \\x41",
        "Stra\xC3\x9F"
        "e \xE2\x82\xAC \xF0\x9F\x98\x80",
        "trailing backslash\\",
        "\"quoted\"",
        std::string("@@ and a nul\0", 13),
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
        values.set("Texts/t" + std::to_string(i), Value::text(texts[i]));
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += static_cast<char>(b);
    values.set("Bytes/all", Value::bytes(allBytes));
    values.set("Bytes/empty", Value::bytes(""));
    values.set("Bytes/looks like text", Value::bytes("@ByteArray(x) 1a"));
    values.set("top level", Value::text("in [General]"));
    values.set("General/x", Value::text("in a section named General"));
    values.set("GENERAL/y", Value::text("in a section named GENERAL"));
    values.set("a%b c~!\\x/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", Value::text("escaped names"));

    Generator random(20261212);
    for (int i = 0; i < 400; ++i)
        values.set(random.path(true), random.coin() ? Value::text(random.text(true)) : Value::bytes(random.bytes()));

    const std::string text = settingsini::write(values);
    const auto file = freshFile();
    testsupport::writeFile(file, text);
    EXPECT_EQ(readByQSettings(file), readHere(values));

    // Read here, it is the same map again, and written again the same text.
    const settingsini::Parsed parsed = settingsini::parse(text);
    EXPECT_EQ(parsed.damaged, std::vector<std::string>{});
    EXPECT_EQ(readHere(parsed.values), readHere(values));
    EXPECT_EQ(settingsini::write(parsed.values), text);
}

// Files QSettings wrote -- the program's settings files before this store -- read here as
// QSettings reads them.
TEST_F(SettingsIniTest, WhatQSettingsWritesReadsAsQSettingsReadsIt) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Generator random(seed);
        const auto file = freshFile();
        {
            QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
            for (int i = 0; i < 200; ++i) {
                // QSettings drops a byte-order mark at the start of what it reads; that loss is its own.
                const QString key = qstring(random.path(false));
                if (random.coin())
                    settings.setValue(key, qstring(random.text(false)));
                else if (random.coin())
                    settings.setValue(key, QByteArray::fromStdString(random.bytes()));
                else
                    settings.setValue(key, static_cast<int>(i * 7919 - 500000));
            }
            settings.setValue("list", QStringList{"a", "b, c"});
            settings.setValue("number", 2.5);
        }
        const settingsini::Parsed parsed = settingsini::parse(testsupport::readFile(file));
        EXPECT_EQ(parsed.damaged, std::vector<std::string>{});
        EXPECT_EQ(readHere(parsed.values), readByQSettings(file));
    }
}

// Hand-written files read here as QSettings reads them. Lines that are no settings are named; what
// QSettings makes of them is read (a line it drops is dropped, a name that is not UTF-8 is taken
// with U+FFFD), and names with empty levels are taken without them.
TEST_F(SettingsIniTest, HandWrittenFilesReadAsQSettingsReadsThemAndDamageIsNamed) {
    const struct {
        const char* what;
        std::string text;
        std::string damaged; // "" when the file reads back whole
    } cases[] = {
        {"comments, blanks, CRLF, a byte-order mark",
         "\xEF\xBB\xBF; a comment\r\n\r\n  [Sec] trailing words\r\n  key  =  value ; a comment after it\r\n"
         "other = \"  quoted ; = , \"  \r\n",
         ""},
        {"escapes", "[S]\nhex=\\x41\\x4a2z\noct=\\101\\60x\nc=\\a\\q\\?\\'\\\"\nu=\\xe9\\x20ac\\x1F600\n", ""},
        {"continued lines and quotes over lines", "[S]\nlong=abc\\\ndef\nquoted=\"one\ntwo\"\nafter=1\n", ""},
        {"general sections", "[General]\na=1\n[general]\nb=2\n[%General]\nc=3\n[%gEnErAl]\nd=4\n", ""},
        {"escaped names", "[K%E9y%U20ACs]\na%25b\\c%2=1\n%zz=2\n", ""},
        {"typed values",
         "[S]\nb=@ByteArray(\\xe9\\0x)\ns=@String(a\\0b)\nat=@@x\nv=@Variant(\\0\\0\\0\\x16?\\xf8\\0\\0\\0\\0\\0\\0@"
         "\\0\\0\\0\\0\\0\\0\\0)\n"
         "i=@Invalid()\nr=@Rect(1 2 3 4)\nl=a, b ,c\nq=\"x, y\", z\n",
         ""},
        {"raw UTF-8 names and texts", "[B\xC3\xB6rse]\nk\xC3\xA9=\xE2\x82\xAC\n", ""},
        {"a line that is no setting", "[S]\na=1\njust words\nb=2\n",
         "line 3, \"just words\": neither a section, a value nor a comment"},
        {"a '#' comment", "# not a comment here\n[S]\na=1\n", "line 1"},
        {"a section not closed", "[S]\na=1\n[T\nb=2\n", "line 3, \"[T\": a section that is not closed"},
        {"a value without a name", "[S]\n=1\nb=2\n", "line 2, \"=1\": a value without a name"},
        {"a name that is not UTF-8", "[S]\nk\xE9=1\n", "line 2"},
        {"a section name that is not UTF-8", "[S\xE9]\nk=1\n", "line 1"},
        {"the file ending inside quotes", "[S]\na=1\nb=\"open", "line 3, \"b=\"open\": the file ends inside"},
        {"the file ending in a backslash", "[S]\na=1\nb=c:\\", "line 3"},
        {"a system file", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n",
         "line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = freshFile();
        testsupport::writeFile(file, c.text);
        const settingsini::Parsed parsed = settingsini::parse(c.text);
        if (c.damaged.empty()) {
            EXPECT_EQ(parsed.damaged, std::vector<std::string>{});
        } else {
            ASSERT_FALSE(parsed.damaged.empty());
            EXPECT_EQ(parsed.damaged[0].rfind(c.damaged, 0), 0u) << parsed.damaged[0];
        }
        EXPECT_EQ(parsed.damagedLines, parsed.damaged.size());
        EXPECT_FALSE(parsed.binary);
        EXPECT_EQ(readHere(parsed.values), readByQSettings(file));
    }

    // Empty levels are no levels; a name of none is dropped.
    const settingsini::Parsed levels = settingsini::parse("[a\\\\b]\nx=1\n[\\c]\ny\\\\z=2\n\\\\=3\n");
    EXPECT_EQ(readHere(levels.values), (std::map<std::string, std::string>{{"a/b/x", "text:1"}, {"c/y/z", "text:2"}}));
    EXPECT_EQ(levels.damagedLines, 4u);
    EXPECT_EQ(levels.soundLines, 1u); // x=1

    const settingsini::Parsed binary = settingsini::parse(std::string("[S]\na=\0\n", 8));
    EXPECT_TRUE(binary.binary);
}

// What the store does not know -- a list, another type, a text whose bytes are not UTF-8 -- is
// written back as it stood: QSettings reads the rewritten file as it read the first.
TEST_F(SettingsIniTest, ValuesOfOtherKindsAreWrittenBackAsTheyStood) {
    const std::string text =
        "[S]\nlist=a, \"b\" , c\nvariant=@Variant(\\0\\0\\0\\x16?\\xf8\\0\\0\\0\\0\\0\\0@\\0\\0\\0\\0\\0\\0\\0)\n"
        "latin1=caf\xE9 cr\xE8me\nrect=@Rect(1 2 3 4)\nlast=x, \"ends inside quotes";
    const auto first = freshFile();
    testsupport::writeFile(first, text);
    settingsini::Parsed parsed = settingsini::parse(text);
    ASSERT_EQ(parsed.damaged, std::vector<std::string>{"line 6, \"last=x, \"ends inside quotes\": the file ends inside "
                                                       "this value"});
    ASSERT_TRUE(parsed.values.find("S/list") && parsed.values.find("S/latin1"));
    EXPECT_EQ(parsed.values.find("S/list")->kind, Value::Kind::Other);
    EXPECT_EQ(parsed.values.find("S/latin1")->data, "caf\xEF\xBF\xBD cr\xEF\xBF\xBDme"); // as QSettings reads it
    parsed.values.set("S/added", Value::text("new"));
    const auto second = freshFile();
    testsupport::writeFile(second, settingsini::write(parsed.values));
    auto expected = readByQSettings(first);
    expected["S/added"] = "text:new";
    EXPECT_EQ(readByQSettings(second), expected);
    const std::string written = testsupport::readFile(second);
    EXPECT_NE(written.find("latin1=caf\xE9 cr\xE8me\n"), std::string::npos) << written;
    EXPECT_NE(written.find("last=x, \"ends inside quotes\"\n"), std::string::npos) << written;
}

// A value kept as it stood in the file (a text that is not UTF-8, a list) that ends the file --
// in a backslash or inside quotes, with or without a line break after it, in a file of any line
// ends -- is written so that it reads back as itself and the values written after it stay values
// of their own. So does one that ends in a backslash before a blank line of a file with CR line
// ends, with a value of the file after it.
TEST_F(SettingsIniTest, AValueKeptAsItStoodSwallowsNoValueAfterIt) {
    const char* const tails[] = {
        "C:\\B\xF6rse\\",   // Latin-1, an odd backslash at the end
        "C:\\B\xF6rse \\",  // the same after a blank, which the backslash keeps
        "\"C:\\B\xF6rse",   // Latin-1 inside quotes
        "\"C:\\B\xF6rse\\", // both
        "a, b\\",           // a list, an odd backslash
        "a, \"b",           // a list inside quotes
    };
    const char* const ends[] = {"", "\n", "\r", "\r\n", "\r\rNext=in the file\r"};
    for (const char* tail : tails) {
        for (const char* end : ends) {
            const std::string text = std::string("[Broker]\nPath=x\nFolder=") + tail + end;
            SCOPED_TRACE(::testing::PrintToString(text));
            const auto first = freshFile();
            testsupport::writeFile(first, text);
            settingsini::Parsed parsed = settingsini::parse(text);
            ASSERT_TRUE(parsed.values.find("Broker/Folder"));
            const Value folder = parsed.values.find("Broker/Folder")->owned();
            parsed.values.set("Broker/Later", Value::text("after it"));
            const std::string written = settingsini::write(parsed.values);
            const settingsini::Parsed again = settingsini::parse(written);
            ASSERT_TRUE(again.values.find("Broker/Folder"));
            EXPECT_TRUE(settingsini::sameValue(*again.values.find("Broker/Folder"), folder)) << written;
            EXPECT_EQ(readHere(again.values), readHere(parsed.values)) << written;
            const auto second = freshFile();
            testsupport::writeFile(second, written);
            auto expected = readByQSettings(first);
            expected["Broker/Later"] = "text:after it";
            EXPECT_EQ(readByQSettings(second), expected) << written;
        }
    }
}

// The values held packed with changes beside them against a plain map of the same changes: a
// seeded walk of sets, removals, packing, copies and rounds through the file's text, after every
// step the same values in the same order, found alike, and from the same place on. A failing walk
// is shrunk to its shortest failing sequence.
TEST(SettingsValues, HoldWhatAPlainMapHolds) {
    struct Step {
        int kind;
        int key;
        int value;
    };
    const auto keyOf = [](int k) {
        static const char* const keys[] = {"A", "A/x", "A/y", "A/y/z", "A0", "A-b", "B/x", "B/y", "top", "Z/q"};
        return std::string(keys[k % 10]);
    };
    // The index of the first step after which the two differ, or -1.
    const auto run = [&](const std::vector<Step>& steps) -> int {
        Values values;
        std::map<std::string, std::string> plain;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            const std::string key = keyOf(s.key);
            const std::string text = "v" + std::to_string(s.value);
            switch (s.kind) {
            case 0:
            case 1:
                values.set(key, Value::text(text));
                plain[key] = text;
                break;
            case 2:
                if (values.erase(key) != (plain.erase(key) == 1))
                    return static_cast<int>(i);
                break;
            case 3:
                values.pack();
                break;
            case 4: {
                const Values copy = values;
                values = copy;
                break;
            }
            case 5:
                values = settingsini::parse(settingsini::write(values)).values;
                break;
            }
            if (readHere(values).size() != plain.size())
                return static_cast<int>(i);
            std::map<std::string, std::string> expected;
            for (const auto& [k, v] : plain)
                expected[k] = "text:" + v;
            if (readHere(values) != expected)
                return static_cast<int>(i);
            for (int k = 0; k < 10; ++k) {
                const auto found = values.find(keyOf(k));
                const auto it = plain.find(keyOf(k));
                if (found.has_value() != (it != plain.end()) || (found && found->data != it->second))
                    return static_cast<int>(i);
                const Values::Cursor from = values.from(keyOf(k));
                const auto lower = plain.lower_bound(keyOf(k));
                if (from.valid() != (lower != plain.end()) || (from.valid() && from.key() != lower->first))
                    return static_cast<int>(i);
            }
        }
        return -1;
    };
    for (const unsigned seed : {3u, 5u, 8u}) {
        std::mt19937 rng(seed);
        std::vector<Step> steps(300);
        for (Step& s : steps)
            s = {static_cast<int>(rng() % 6), static_cast<int>(rng() % 10), static_cast<int>(rng() % 50)};
        const int failed = run(steps);
        if (failed < 0)
            continue;
        steps = testwalk::shortestFailing(steps, failed, run);
        std::string walk;
        static const char* const kinds[] = {"set", "set", "erase", "pack", "copy", "through the text"};
        for (const Step& s : steps)
            walk += std::string("\n  ") + kinds[s.kind] + " " + keyOf(s.key) + " v" + std::to_string(s.value);
        ADD_FAILURE() << "seed " << seed << ": the values differ from a plain map after:" << walk;
    }
}

} // namespace
