// Bringing a server-settings export back: the REGEDIT4 file the export writes, merged into a fresh
// settings file, loads the same configurations and templates; damaged files and keys outside the
// server and import keys are refused with the line and the reason, and change nothing.
#include "retrieval/RegistryMerge.h"
#include "retrieval/ServerConfigStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QLockFile>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

class RegistryMergeTest : public testsupport::TempDirTest {
protected:
    // A store with configurations and templates whose names and texts need every escape.
    void fill(SettingsStore& store) {
        ServerSettings s;
        LoadServerSettings("", &s, store);
        s.m_strURL = "https://quotes.example/q?s=[&symbol]&d=[&day]";
        s.m_strThousands = "'";
        s.m_strDecimal = ".";
        s.m_strTextBeforeValue = "Last \"price\" C:\\x\\";
        s.m_nTimeout = 300;
        s.m_nFormat = 2;
        s.m_nHtmlBeforeValue = 3;
        s.m_nNumbersBeforeValue = 1;
        s.m_bNoCaseSensitive = 0;
        s.m_nFiltering = 1;
        s.m_strRegExp = "Close:\\s*\"([&quotation_close])\"\t(\\d+)";
        for (const char* name : {"US \"Yahoo\"", "Path\\with\\backslashes", "Slash/Name", "B\xC3\xB6rse \xE2\x82\xAC"})
            ASSERT_TRUE(SaveServerSettings(name, &s, store));
        s.m_nTimeout = -1; // a dword of ffffffff
        ASSERT_TRUE(SaveServerSettings("Negative", &s, store));
        store.writeString(SettingsKey("Server").child("US \"Yahoo\""), "SymbolInfo", "symbol as on the page");

        ImportServerSettings i;
        LoadImportServerSettings("", &i, store);
        i.m_strURL = "https://history.example/[&symbol]?from=[&year_begin]";
        i.m_strThousands = ".";
        i.m_strDecimal = ",";
        i.m_nFormat = 1;
        i.m_bNoCaseSensitive = 0;
        i.m_strRegExp = "[&day]-[&month]-[&year],[&quotation_close]";
        for (const char* name : {"History \"daily\"", "Monthly\\Close"})
            ASSERT_TRUE(SaveImportServerSettings(name, &i, store));
        store.writeString("Server Version", "Version name", "2026.11");
    }

    // Everything the program loads of the configurations and templates, as the export shows it
    // (the export loads every record over its defaults), without the version line.
    static std::string loaded(const SettingsStore& store) {
        std::string text = ServerSettingsExportText(store);
        const std::size_t version = text.find("\"Version name\"=");
        if (version != std::string::npos)
            text.erase(version, text.find("\r\n", version) - version);
        return text;
    }

    static std::string fileBytes(const std::filesystem::path& file) {
        return std::filesystem::exists(file) ? testsupport::readFile(file) : std::string("(none)");
    }
};

TEST_F(RegistryMergeTest, AnExportMergedIntoAFreshStoreLoadsEqual) {
    SettingsStore source(path("source/Corvana.conf"));
    fill(source);
    const auto file = path("servers.reg");
    ASSERT_TRUE(ExportServerSettings(file.string(), source).ok);

    SettingsStore fresh(path("fresh/Velmora/Corvana.conf"));
    const RegistryMergeResult merged = MergeServerSettingsFile(file, fresh);
    ASSERT_TRUE(merged.ok) << merged.error;
    EXPECT_EQ(merged.keys, 8); // five configurations, two templates, Server Version

    std::vector<std::string> a, b;
    EnumServerNames(a, source);
    EnumServerNames(b, fresh);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.size(), 5u);
    EnumImportServerNames(a, source);
    EnumImportServerNames(b, fresh);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, (std::vector<std::string>{"History \"daily\"", "Monthly\\Close"}));
    EXPECT_EQ(loaded(fresh), loaded(source));
    ServerSettings s;
    LoadServerSettings("US \"Yahoo\"", &s, fresh);
    EXPECT_EQ(s.m_strTextBeforeValue, "Last \"price\" C:\\x\\");
    EXPECT_EQ(s.m_strSymbolInfo, "symbol as on the page");
    LoadServerSettings("Negative", &s, fresh);
    EXPECT_EQ(s.m_nTimeout, -1);
    // The file brings the name of its set of configurations with it, as the export wrote it.
    EXPECT_EQ(fresh.readString("Server Version", "Version name"), "2026.11b");

    // Merging the same file again changes nothing; merging into a store with other values keeps them.
    const std::string once = fileBytes(fresh.file());
    ASSERT_TRUE(MergeServerSettingsFile(file, fresh).ok);
    EXPECT_EQ(fileBytes(fresh.file()), once);
    SettingsStore other(path("other.conf"));
    other.writeInt("GeneralOptions", "Timeout", 42);
    ServerSettings mine;
    LoadServerSettings("", &mine, other);
    mine.m_strURL = "https://mine.example";
    ASSERT_TRUE(SaveServerSettings("Mine", &mine, other));
    ASSERT_TRUE(MergeServerSettingsFile(file, other).ok);
    EXPECT_EQ(other.readInt("GeneralOptions", "Timeout", 0), 42);
    LoadServerSettings("Mine", &mine, other);
    EXPECT_EQ(mine.m_strURL, "https://mine.example");
    EnumServerNames(b, other);
    EXPECT_EQ(b.size(), 6u);
}

// A file that is damaged or reaches outside the server and import keys is refused as a whole --
// also when good lines come before the bad one -- with its line and reason; the store keeps every
// byte.
TEST_F(RegistryMergeTest, DamagedOrForeignFilesChangeNothing) {
    SettingsStore source(path("source.conf"));
    fill(source);
    const std::string good = ServerSettingsExportText(source);
    const std::string head = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\A]\r\n"
                             "\"URL\"=\"https://a.example\"\r\n";
    // An export cut off inside a value, as a broken copy leaves it.
    const std::string cut = good.substr(0, good.find("\"RegExp\"=") + 20);
    const struct {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty", "", "Line 1: the file is empty"},
        {"another format", "Windows Registry Editor Version 5.00\r\n\r\n" + good.substr(10),
         "Line 1: the file does not begin with \"REGEDIT4\""},
        {"program options",
         head + "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\GeneralOptions]\r\n\"Debug\"=\"1\"\r\n",
         "Line 5: the key \"HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\GeneralOptions\" lies outside the "
         "program's server and import keys"},
        {"another root", head + "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\Corvana\\Server\\B]\r\n",
         "Line 5: the key \"HKEY_LOCAL_MACHINE\\Software\\Velmora\\Corvana\\Server\\B\" lies outside"},
        {"the classes root", head + "[HKEY_CLASSES_ROOT\\Software\\Velmora\\Corvana\\Server\\B]\r\n",
         "Line 5: the key \"HKEY_CLASSES_ROOT\\Software\\Velmora\\Corvana\\Server\\B\" lies outside"},
        {"every user's root", head + "[HKEY_USERS\\.DEFAULT\\Software\\Velmora\\Corvana\\Server\\B]\r\n",
         "Line 5: the key \"HKEY_USERS\\.DEFAULT"},
        {"the root alone", head + "[HKEY_CURRENT_USER]\r\n", "Line 5: the key \"HKEY_CURRENT_USER\" lies outside"},
        {"the mark of UTF-8 with bytes that are not", "\xEF\xBB\xBF" + head + "\"TAUSEND\"=\"\xB4\"\r\n",
         "Line 5: the file begins with the mark of UTF-8 but holds bytes that are not UTF-8"},
        {"another program", head + "[HKEY_CURRENT_USER\\Software\\Other\\Server\\B]\r\n", "Line 5: the key"},
        {"a key below the program", head + "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana]\r\n\"X\"=\"1\"\r\n",
         "Line 5: the key \"HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\" lies outside"},
        {"key not closed", head + "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\B\r\n",
         "Line 5: the key line"},
        {"text not closed", head + "\"RegExp\"=\"abc\r\n", "Line 5: the text of \"RegExp\" is damaged"},
        {"unknown escape", head + "\"RegExp\"=\"a\\d\"\r\n", "Line 5: the text of \"RegExp\" is damaged"},
        {"text after the text", head + "\"RegExp\"=\"a\" \"b\"\r\n", "Line 5: the text of \"RegExp\" is damaged"},
        {"long dword", head + "\"Timeout\"=dword:123456789\r\n", "Line 5: the number of \"Timeout\""},
        {"bad dword", head + "\"Timeout\"=dword:12x4\r\n", "Line 5: the number of \"Timeout\""},
        {"binary value", head + "\"Timeout\"=hex:01,00,00,00\r\n", "Line 5: the value \"Timeout\" is neither"},
        {"deleted value", head + "\"URL\"=-\r\n", "Line 5: deleting the value \"URL\""},
        {"deleted key", head + "[-HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\A]\r\n",
         "Line 5: deleting the key"},
        {"default value", head + "@=\"x\"\r\n", "Line 5: a key's default value"},
        {"value before a key", "REGEDIT4\r\n\"URL\"=\"x\"\r\n", "Line 2: a value stands before the first key"},
        {"value of the bare key",
         "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\]\r\n\"URL\"=\"x\"\r\n",
         "Line 3: the key \"HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\\" holds no values"},
        {"no equals sign", head + "\"URL\" \"x\"\r\n", "Line 5: \"=\" is missing"},
        {"a stray line", head + "URL=x\r\n", "Line 5: \"URL=x\" is neither a key, a value nor a comment"},
        {"cut off", cut, "the text of \"RegExp\" is damaged"},
        {"control character in a text", head + "\"URL\"=\"a\x1b-b\"\r\n",
         "Line 5: the text of \"URL\" holds a control character"},
        {"control character in a key's name",
         head + "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\B\x01]\r\n",
         "Line 5: the key's name holds a control character"},
        {"empty value name", head + "\"\"=\"x\"\r\n", "Line 5: a value name is empty or holds a control character"},
    };
    SettingsStore target(path("target/Corvana.conf"));
    ServerSettings keep;
    LoadServerSettings("", &keep, target);
    keep.m_strURL = "https://keep.example";
    ASSERT_TRUE(SaveServerSettings("Keep", &keep, target));
    const std::string before = fileBytes(target.file());
    const auto file = path("bad.reg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(file, c.text);
        const RegistryMergeResult merged = MergeServerSettingsFile(file, target);
        EXPECT_FALSE(merged.ok);
        EXPECT_FALSE(merged.storeFailed);
        EXPECT_EQ(merged.error.rfind(file.string() + ": ", 0), 0u) << merged.error;
        EXPECT_NE(merged.error.find(c.error), std::string::npos) << merged.error;
        EXPECT_TRUE(merged.error.ends_with(". Nothing was merged.")) << merged.error;
        EXPECT_EQ(fileBytes(target.file()), before);
    }
    // A file that cannot be read says so.
    const RegistryMergeResult missing = MergeServerSettingsFile(path("missing.reg"), target);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error.rfind("The file \"" + path("missing.reg").string() + "\" could not be read", 0), 0u)
        << missing.error;
    EXPECT_EQ(fileBytes(target.file()), before);
}

// A good file whose store cannot be written -- its folder cannot be made, or it is no settings
// file -- says so with the reason, names the settings file, tells the caller the store failed
// rather than the file, and leaves the store as it was.
TEST_F(RegistryMergeTest, AStoreThatCannotBeWrittenIsReported) {
    testsupport::writeFile(path("blocker"), "a file where the settings folder should be");
    testsupport::writeFile(path("passwd"), "root:x:0:0:root:/root:/bin/bash\nuser:x:1000:1000::/home/user:/bin/sh\n");
    const struct {
        std::filesystem::path file;
        std::string reason;
    } cases[] = {
        {path("blocker/Velmora/Corvana.conf"), "its folder cannot be made (Not a directory)"},
        {path("passwd"), "it is no settings file (line 1, \"root:x:0:0:root:/root:/bin/bash\": "
                         "neither a section, a value nor a comment)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SettingsStore blocked(c.file);
        const std::string before = fileBytes(c.file);
        const RegistryMergeResult merged =
            MergeServerSettingsText("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\A]\r\n"
                                    "\"URL\"=\"https://a.example\"\r\n",
                                    blocked);
        EXPECT_FALSE(merged.ok);
        EXPECT_TRUE(merged.storeFailed);
        EXPECT_EQ(merged.error, "The settings file \"" + c.file.string() + "\" could not be written: " + c.reason +
                                    ". Nothing was merged.");
        EXPECT_EQ(merged.values, 0);
        EXPECT_EQ(fileBytes(c.file), before);
    }
}

// Files of other machines merge as the registry editor merges them: a REGEDIT4 file in its code
// page (Windows-1252) with names that differ in one letter gives two configurations; key and value
// names match the stored ones without regard to case and take their spelling; a backslash at
// the end of a key and an empty level are no levels; a text keeps a leading U+FEFF; a UTF-8
// file stays UTF-8.
TEST_F(RegistryMergeTest, FilesOfOtherMachinesMergeAsTheRegistryMergesThem) {
    const std::string head = "REGEDIT4\r\n\r\n";
    const auto key = [](const std::string& name) {
        return "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\" + name + "]\r\n";
    };
    const struct {
        const char* what;
        std::string text;
        std::map<std::string, std::string> urls; // every configuration afterwards, with its URL
        int keys;
        int values;
    } cases[] = {
        {"Windows-1252 names that differ in one letter",
         head + key("B\xF6rse Frankfurt") + "\"URL\"=\"https://boerse.example\"\r\n" + key("B\xE4rse Frankfurt") +
             "\"URL\"=\"https://baerse.example/caf\xE9\"\r\n",
         {{"B\xC3\xA4rse Frankfurt", "https://baerse.example/caf\xC3\xA9"},
          {"B\xC3\xB6rse Frankfurt", "https://boerse.example"},
          {"DE-Tradegate", "https://stored.example"}},
         2,
         2},
        {"key and value names in other letter case",
         head + key("de-tradegate") + "\"url\"=\"https://merged.example\"\r\n\"TIMEOUT\"=dword:0000001e\r\n" +
             key("DE-TRADEGATE") + "\"Url\"=\"https://merged-again.example\"\r\n",
         {{"DE-Tradegate", "https://merged-again.example"}},
         1,
         3},
        {"a backslash at the end, empty levels",
         head + key("Trail\\") + "\"URL\"=\"https://trail.example\"\r\n" + key("\\Dbl") +
             "\"URL\"=\"https://dbl.example\"\r\n" +
             "[HKEY_CURRENT_USER\\\\Software\\Velmora\\\\Corvana\\Server\\In\\\\Levels\\]\r\n"
             "\"URL\"=\"https://levels.example\"\r\n"
             "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\\\]\r\n\r\n",
         {{"Dbl", "https://dbl.example"},
          {"DE-Tradegate", "https://stored.example"},
          {"In\\Levels", "https://levels.example"},
          {"Trail", "https://trail.example"}},
         3,
         3},
        {"a letter beyond ASCII in other letter case, a UTF-8 file",
         head + key("B\xC3\xB6rse Frankfurt") + "\"URL\"=\"https://first.example\"\r\n" +
             key("B\xC3\x96RSE FRANKFURT") + "\"URL\"=\"https://second.example\"\r\n",
         {{"B\xC3\xB6rse Frankfurt", "https://second.example"}, {"DE-Tradegate", "https://stored.example"}},
         1,
         2},
        {"a letter beyond ASCII in other letter case, a Windows-1252 file",
         head + key("B\xF6rse Frankfurt") + "\"URL\"=\"https://first.example\"\r\n" + key("B\xD6RSE FRANKFURT") +
             "\"URL\"=\"https://second.example\"\r\n",
         {{"B\xC3\xB6rse Frankfurt", "https://second.example"}, {"DE-Tradegate", "https://stored.example"}},
         1,
         2},
        {"a text that begins with U+FEFF, a UTF-8 file",
         head + key("\xE2\x82\xAC B\xC3\xB6rse") + "\"URL\"=\"\xEF\xBB\xBFhttps://bom.example\"\r\n",
         {{"\xE2\x82\xAC B\xC3\xB6rse", "\xEF\xBB\xBFhttps://bom.example"}, {"DE-Tradegate", "https://stored.example"}},
         1,
         1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsStore store(path("case" + std::to_string(++n) + "/Corvana.conf"));
        ServerSettings stored;
        LoadServerSettings("", &stored, store);
        stored.m_strURL = "https://stored.example";
        ASSERT_TRUE(SaveServerSettings("DE-Tradegate", &stored, store));
        const std::vector<std::string> storedValueNames = store.valueNames("Server\\DE-Tradegate");

        const RegistryMergeResult merged = MergeServerSettingsText(c.text, store);
        ASSERT_TRUE(merged.ok) << merged.error;
        EXPECT_EQ(merged.keys, c.keys);
        EXPECT_EQ(merged.values, c.values);
        std::map<std::string, std::string> urls;
        std::vector<std::string> names;
        EnumServerNames(names, store);
        for (const std::string& name : names) {
            ServerSettings s;
            LoadServerSettings(name, &s, store);
            urls[name] = s.m_strURL;
        }
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(store.valueNames("Server\\DE-Tradegate"), storedValueNames); // no second spelling
    }
    SettingsStore store(path("case2/Corvana.conf"));
    EXPECT_EQ(store.readInt("Server\\DE-Tradegate", "Timeout", 0), 30);
}

// Names that begin with U+FEFF or hold a C1 control character -- a value's and a key's -- are names
// like any other, in a UTF-8 file with a byte-order mark as without: merged, they are listed and
// read back under themselves, by the store, by a store new to the file and by QSettings.
TEST_F(RegistryMergeTest, NamesThatBeginWithAByteOrderMarkReadBackUnderThemselves) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string c1 = "Ver\xC2\x8Dion";
    const std::string root = "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\";
    for (const std::string& mark : {std::string(), bom}) {
        SCOPED_TRACE(mark.empty() ? "without the mark" : "with the mark");
        const std::filesystem::path folder = path(mark.empty() ? "plain" : "marked");
        SettingsStore store(folder / "Corvana.conf");
        const RegistryMergeResult merged = MergeServerSettingsText(
            mark + "REGEDIT4\r\n" + root + "Server\\" + bom + "Marked]\r\n\"" + bom + "URL\"=\"marked\"\r\n" +
                "\"URL\"=\"plain\"\r\n\"" + bom + "[General]\"=\"like a section\"\r\n\"" + c1 +
                "\"=dword:00000007\r\n" + root + "Server Version]\r\n\"" + bom + "[General]\"=\"version\"\r\n\"" + c1 +
                "\"=dword:00000008\r\n",
            store);
        ASSERT_TRUE(merged.ok) << merged.error;
        EXPECT_EQ(merged.values, 6);
        std::filesystem::copy_file(store.file(), folder / "copy.conf");
        for (const SettingsStore& s : {store, SettingsStore(folder / "copy.conf")}) {
            SCOPED_TRACE(s.file());
            EXPECT_EQ(s.subKeys("Server"), std::vector<std::string>{bom + "Marked"});
            const SettingsKey key = SettingsKey("Server").child(bom + "Marked");
            std::vector<std::string> names = s.valueNames(key);
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"URL", c1, bom + "URL", bom + "[General]"}));
            EXPECT_EQ(s.readString(key, bom + "URL", "missing"), "marked");
            EXPECT_EQ(s.readString(key, "URL", "missing"), "plain");
            EXPECT_EQ(s.readString(key, bom + "[General]", "missing"), "like a section");
            EXPECT_EQ(s.readInt(key, c1, 0), 7);
            EXPECT_EQ(s.readString("Server Version", bom + "[General]", "missing"), "version");
            EXPECT_EQ(s.readInt("Server Version", c1, 0), 8);
        }
        // QSettings keeps the files it read in the process: it reads a copy of its own.
        std::filesystem::copy_file(store.file(), folder / "qsettings.conf");
        const QSettings qsettings(QString::fromStdString((folder / "qsettings.conf").string()), QSettings::IniFormat);
        const auto read = [&qsettings](const std::string& key) {
            return qsettings.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        };
        EXPECT_EQ(read("Server/" + bom + "Marked/" + bom + "[General]").toString().toStdString(), "like a section");
        EXPECT_EQ(read("Server/" + bom + "Marked/" + c1).toInt(), 7);
        EXPECT_EQ(read("Server Version/" + bom + "[General]").toString().toStdString(), "version");
        EXPECT_EQ(read("Server Version/" + c1).toInt(), 8);
    }
}

// A merge that waits for the settings file's lock matches its names against the file as the
// holder left it: a configuration the holder saved meanwhile in other letter case is the one
// merged into, not a second spelling beside it.
TEST_F(RegistryMergeTest, AMergeThatWaitsForTheLockMatchesTheNamesTheHolderWrote) {
    const std::filesystem::path file = path("settings/Corvana.conf");
    SettingsStore store(file);
    ASSERT_TRUE(store.writeInt("GeneralOptions", "NumberDownloads", 5));
    QLockFile lock(QString::fromStdString(file.string() + ".lock"));
    ASSERT_TRUE(lock.tryLock(0));
    RegistryMergeResult merged;
    std::thread merge([&] {
        merged = MergeServerSettingsText("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\"
                                         "DE-TRADEGATE]\r\n\"URL\"=\"https://merged.example\"\r\n",
                                         store);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The holder (the program saving a configuration) writes while the merge waits.
    std::ofstream(file, std::ios::app) << "[Server]\nDE-Tradegate\\URL=https://held.example\n";
    lock.unlock();
    merge.join();
    ASSERT_TRUE(merged.ok) << merged.error;
    std::vector<std::string> names;
    EnumServerNames(names, store);
    EXPECT_EQ(names, std::vector<std::string>{"DE-Tradegate"});
    EXPECT_EQ(store.readString("Server\\DE-Tradegate", "URL"), "https://merged.example");
}

// What the registry editor also takes is merged the same: LF line ends, comments, blank lines,
// a byte-order mark, the root in other letter case, no trailing line end.
TEST_F(RegistryMergeTest, LooserSpellingsOfTheLayoutAreMerged) {
    const std::string text = "\xEF\xBB\xBF"
                             "REGEDIT4\n"
                             "; shared by a friend\n"
                             "\n"
                             "[hkey_current_user\\software\\velmora\\corvana\\ImportServer\\Weekly]\n"
                             "\"URL\"=\"file:///home/me/weekly.csv\"\n"
                             "  \"Format\" = dword:1\n"
                             "\"RegExp\"=\"[&day].[&month].[&year];[&quotation_close]\"";
    SettingsStore store(path("store.conf"));
    const RegistryMergeResult merged = MergeServerSettingsText(text, store);
    ASSERT_TRUE(merged.ok) << merged.error;
    EXPECT_EQ(merged.values, 3);
    std::vector<std::string> names;
    EnumImportServerNames(names, store);
    EXPECT_EQ(names, (std::vector<std::string>{"Weekly"}));
    ImportServerSettings i;
    LoadImportServerSettings("Weekly", &i, store);
    EXPECT_EQ(i.m_strURL, "file:///home/me/weekly.csv");
    EXPECT_EQ(i.m_nFormat, 1);
    EXPECT_EQ(i.m_strRegExp, "[&day].[&month].[&year];[&quotation_close]");
}

} // namespace
