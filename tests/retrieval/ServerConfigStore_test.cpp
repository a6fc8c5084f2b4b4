// The store of server configurations and import templates, on the settings file of the test.
#include "retrieval/ServerConfigStore.h"
#include "support/FileWrites.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// store() is the test's settings store, the same one that the free Load, Save, Enum and Delete
// functions read and write when no store is passed. The tests below write through one and read
// through the other.
class ServerConfigStoreTest : public testsupport::TempDirTest {
protected:
    SettingsStore& store() { return settingsStore(); }

    // Each field set here differs from the default the first test expects. The texts hold quotes,
    // backslashes, a single-quote separator and a regular expression, so both loading and export
    // escaping are exercised.
    static ServerSettings sample() {
        ServerSettings s;
        s.m_strURL = "https://quotes.example/q?s=[&symbol]&d=[&d]";
        s.m_strThousands = "'";
        s.m_strDecimal = ".";
        s.m_strTextBeforeValue = "Last \"price\" C:\\x";
        s.m_nTimeout = 300;
        s.m_nFormat = 2;
        s.m_nHtmlBeforeValue = 3;
        s.m_nNumbersBeforeValue = 1;
        s.m_bNoCaseSensitive = 0;
        s.m_nFiltering = 1;
        s.m_strRegExp = "Close:\\s*\"([&quotation_close])\"";
        return s;
    }
};

TEST_F(ServerConfigStoreTest, ANameWithoutKeyLoadsTheDefaults) {
    ServerSettings s;
    s.m_strURL = "left over";
    s.m_nTimeout = 7;
    // The leftover URL and timeout must be overwritten: a load without a key resets every field
    // and sets only the name.
    LoadServerSettings("US-Yahoo", &s);
    EXPECT_EQ(s.m_strName, "US-Yahoo");
    EXPECT_EQ(s.m_strURL, "");
    EXPECT_EQ(s.m_strThousands, ".");
    EXPECT_EQ(s.m_strDecimal, ",");
    EXPECT_EQ(s.m_strTextBeforeValue, "");
    EXPECT_EQ(s.m_nTimeout, 60);
    EXPECT_EQ(s.m_nFormat, 0);
    EXPECT_EQ(s.m_nHtmlBeforeValue, 0);
    EXPECT_EQ(s.m_nNumbersBeforeValue, 0);
    EXPECT_EQ(s.m_bNoCaseSensitive, 1);
    EXPECT_EQ(s.m_nFiltering, 0);
    EXPECT_EQ(s.m_strRegExp, "");
    // The capture-group indices default to 1, 2 and 6 even though no regular expression is set.
    EXPECT_EQ(s.m_nRegExpQuotationIndex, 1);
    EXPECT_EQ(s.m_nRegExpDayIndex, 2);
    EXPECT_EQ(s.m_nRegExpMinuteIndex, 6);

    ImportServerSettings i;
    i.m_nFormat = 5;
    // Import templates follow the same rule: the leftover format 5 goes back to 0.
    LoadImportServerSettings("History", &i);
    EXPECT_EQ(i.m_strName, "History");
    EXPECT_EQ(i.m_strThousands, ".");
    EXPECT_EQ(i.m_strDecimal, ",");
    EXPECT_EQ(i.m_nFormat, 0);
    EXPECT_EQ(i.m_bNoCaseSensitive, 1);
}

TEST_F(ServerConfigStoreTest, AKeyWithSomeValuesKeepsTheDefaultsForTheRest) {
    // Server records live under Server/<name>. Only URL and Format are present here, so every
    // other field keeps its default.
    const SettingsKey key = SettingsKey("Server").child("Partial");
    store().writeString(key, "URL", "http://partial.example/");
    store().writeInt(key, "Format", 1);
    ServerSettings s;
    LoadServerSettings("Partial", &s);
    EXPECT_EQ(s.m_strURL, "http://partial.example/");
    EXPECT_EQ(s.m_nFormat, 1);
    EXPECT_EQ(s.m_strThousands, ".");
    EXPECT_EQ(s.m_nTimeout, 60);
    EXPECT_EQ(s.m_bNoCaseSensitive, 1);
}

TEST_F(ServerConfigStoreTest, SavedRecordsLoadBackAndSymbolDataStays) {
    // A name holding a slash and a backslash is used as a single child key and loads back under
    // the same name.
    const SettingsKey key = SettingsKey("Server").child("DE/Trade\\gate");
    store().writeString(key, "SymbolInfo", "ISIN");
    store().writeString(key, "SymbolSearchUrl", "https://search.example/?q=");
    ServerSettings saved = sample();
    // A save does not write SymbolInfo, so the loaded record shows the store's "ISIN" and not this
    // value.
    saved.m_strSymbolInfo = "never written";
    ASSERT_TRUE(SaveServerSettings("DE/Trade\\gate", &saved));

    ServerSettings loaded;
    LoadServerSettings("DE/Trade\\gate", &loaded);
    EXPECT_EQ(loaded.m_strURL, saved.m_strURL);
    EXPECT_EQ(loaded.m_strThousands, "'");
    EXPECT_EQ(loaded.m_strDecimal, ".");
    EXPECT_EQ(loaded.m_strTextBeforeValue, saved.m_strTextBeforeValue);
    EXPECT_EQ(loaded.m_nTimeout, 300);
    EXPECT_EQ(loaded.m_nFormat, 2);
    EXPECT_EQ(loaded.m_nHtmlBeforeValue, 3);
    EXPECT_EQ(loaded.m_nNumbersBeforeValue, 1);
    EXPECT_EQ(loaded.m_bNoCaseSensitive, 0);
    EXPECT_EQ(loaded.m_nFiltering, 1);
    EXPECT_EQ(loaded.m_strRegExp, saved.m_strRegExp);
    EXPECT_EQ(loaded.m_strSymbolInfo, "ISIN");
    EXPECT_EQ(loaded.m_strSymbolSearchUrl, "https://search.example/?q=");

    ImportServerSettings history;
    history.m_strURL = "https://history.example/[&symbol].csv";
    // An empty thousands separator is saved and loads back empty, not as the "." default.
    history.m_strThousands = "";
    history.m_strDecimal = ".";
    history.m_nFormat = 2;
    history.m_bNoCaseSensitive = 0;
    history.m_strRegExp = "([&day])\\.([&month])";
    ASSERT_TRUE(SaveImportServerSettings("History", &history));
    ImportServerSettings back;
    LoadImportServerSettings("History", &back);
    EXPECT_EQ(back.m_strURL, history.m_strURL);
    EXPECT_EQ(back.m_strThousands, "");
    EXPECT_EQ(back.m_strDecimal, ".");
    EXPECT_EQ(back.m_nFormat, 2);
    EXPECT_EQ(back.m_bNoCaseSensitive, 0);
    EXPECT_EQ(back.m_strRegExp, history.m_strRegExp);
}

// A record is saved in one write of the settings file: another program reading the file never
// finds it half saved, and a write that fails leaves the record as it was rather than half
// changed. The file's replacements are counted as the folder reports them.
TEST_F(ServerConfigStoreTest, ARecordIsSavedInOneWriteOfTheFile) {
    // This first write makes the settings file and its folder exist, so the watcher below has a
    // file to follow.
    ASSERT_TRUE(store().writeInt("GeneralOptions", "NumberDownloads", 5)); // the folder exists
    testsupport::FileWrites written(store().file());
    ASSERT_TRUE(written.watching());
    ServerSettings s = sample();
    ASSERT_TRUE(SaveServerSettings("Every value", &s));
    // Each save is expected to show as one replacement of the file, however many values it writes.
    EXPECT_EQ(written.count(), 1);
    // Three values change in the second save and it is still one write, as is the import
    // template's save after it.
    s.m_strURL += "&changed";
    s.m_nTimeout = 30;
    s.m_strRegExp += "x";
    ASSERT_TRUE(SaveServerSettings("Every value", &s));
    EXPECT_EQ(written.count(), 1);
    ImportServerSettings history;
    history.m_strURL = "https://history.example/[&symbol].csv";
    history.m_nFormat = 2;
    ASSERT_TRUE(SaveImportServerSettings("History", &history));
    EXPECT_EQ(written.count(), 1);
}

TEST_F(ServerConfigStoreTest, NamesAreListedAndDeletedOneByOne) {
    const ServerSettings s = sample();
    // The names are saved out of order so that the listing's sorting is seen.
    for (const char* name : {"b-Server", "A-Server", "c-Server"})
        ASSERT_TRUE(SaveServerSettings(name, &s));
    ImportServerSettings i;
    ASSERT_TRUE(SaveImportServerSettings("Only import", &i));

    // The enumeration replaces the vector's contents, so "stale" is gone. The names come back
    // sorted whatever the saving order.
    std::vector<std::string> names{"stale"};
    EnumServerNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A-Server", "b-Server", "c-Server"}));
    // Server names and import-template names are separate lists: the template appears only here.
    EnumImportServerNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Only import"}));

    EXPECT_TRUE(DeleteServerSettings("b-Server"));
    // Deleting a name that no longer exists reports false.
    EXPECT_FALSE(DeleteServerSettings("b-Server"));
    // An empty name is refused on save and on delete: it never removes every configuration.
    EXPECT_FALSE(SaveServerSettings("", &s));
    EXPECT_FALSE(DeleteServerSettings(""));
    EXPECT_FALSE(SaveImportServerSettings("", &i));
    EXPECT_FALSE(DeleteImportServerSettings(""));
    EnumServerNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A-Server", "c-Server"}));
    EnumImportServerNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Only import"}));
    EXPECT_TRUE(DeleteImportServerSettings("Only import"));
    EnumImportServerNames(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(ServerConfigStoreTest, TheExportIsARegistryFileByteForByte) {
    // The Server and ImportServer keys always appear, even when empty, followed by the version
    // key. Each key block ends with a blank line and every line ends in CRLF.
    const std::string header = "REGEDIT4\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\]\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\ImportServer\\]\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server Version]\r\n";
    // With no version name stored, "unknown" is written, and the export appends "b" to the version
    // name either way; "2.1" below becomes "2.1b".
    EXPECT_EQ(ServerSettingsExportText(), header + "\"Version name\"=\"unknownb\"\r\n\r\n");

    store().writeString("Server Version", "Version name", "2.1");
    ServerSettings s = sample();
    ASSERT_TRUE(SaveServerSettings("DE-Tradegate", &s));
    // SymbolInfo is written directly to the store. It still appears in the export, with its quotes
    // escaped.
    store().writeString(SettingsKey("Server").child("DE-Tradegate"), "SymbolInfo", "WKN \"or\" ISIN");
    ImportServerSettings i;
    i.m_strURL = "file://C:\\quotes\\[&symbol].csv";
    i.m_strThousands = ".";
    i.m_strDecimal = ",";
    i.m_nFormat = 1;
    i.m_bNoCaseSensitive = 1;
    i.m_strRegExp = "(\\d+)";
    ASSERT_TRUE(SaveImportServerSettings("Local CSV", &i));

    // Strings are written with each backslash and quote escaped. Integers are written as dword
    // values of eight lower-case hex digits, so a timeout of 300 is 0000012c. Values follow a
    // fixed order, and SymbolInfo and SymbolSearchUrl appear even when empty.
    const std::string expected = header + "\"Version name\"=\"2.1b\"\r\n\r\n" +
                                 "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\DE-Tradegate]\r\n"
                                 "\"URL\"=\"https://quotes.example/q?s=[&symbol]&d=[&d]\"\r\n"
                                 "\"TAUSEND\"=\"'\"\r\n"
                                 "\"DECIMAL\"=\".\"\r\n"
                                 "\"Text_before_Value\"=\"Last \\\"price\\\" C:\\\\x\"\r\n"
                                 "\"Timeout\"=dword:0000012c\r\n"
                                 "\"Format\"=dword:00000002\r\n"
                                 "\"Nr_HTML_before_Value\"=dword:00000003\r\n"
                                 "\"Numbers_before_Value\"=dword:00000001\r\n"
                                 "\"NoCaseSensitiv\"=dword:00000000\r\n"
                                 "\"Filtering\"=dword:00000001\r\n"
                                 "\"RegExp\"=\"Close:\\\\s*\\\"([&quotation_close])\\\"\"\r\n"
                                 "\"SymbolInfo\"=\"WKN \\\"or\\\" ISIN\"\r\n"
                                 "\"SymbolSearchUrl\"=\"\"\r\n"
                                 "\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\ImportServer\\Local CSV]\r\n"
                                 "\"URL\"=\"file://C:\\\\quotes\\\\[&symbol].csv\"\r\n"
                                 "\"TAUSEND\"=\".\"\r\n"
                                 "\"DECIMAL\"=\",\"\r\n"
                                 "\"Format\"=dword:00000001\r\n"
                                 "\"NoCaseSensitiv\"=dword:00000001\r\n"
                                 "\"RegExp\"=\"(\\\\d+)\"\r\n"
                                 "\"SymbolInfo\"=\"\"\r\n"
                                 "\"SymbolSearchUrl\"=\"\"\r\n"
                                 "\r\n";
    EXPECT_EQ(ServerSettingsExportText(), expected);

    const auto file = path("export.reg");
    // The export to a file writes exactly the text of ServerSettingsExportText.
    const ExportResult written = ExportServerSettings(file.string());
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(testsupport::readFile(file), expected);

    // A folder that does not exist makes the export fail, and the message embeds the cause number.
    const ExportResult failed = ExportServerSettings(path("no such folder/export.reg").string());
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, "File could not be saved (" + std::to_string(failed.cause) + ")");
    EXPECT_NE(failed.cause, 0);
    EXPECT_EQ(failed.cause, 3); // bad path
    // A folder standing where the file should go gives a different cause than a missing folder.
    std::filesystem::create_directory(path("folder.reg"));
    EXPECT_EQ(ExportServerSettings(path("folder.reg").string()).cause, 6); // invalid file
}

// A record the settings file cannot take fails with the text for the user -- which record, which
// file, why -- and changes nothing; the store's own notice of the failure reaches the log, once for
// two failures of one reason, and so do the lines of a damaged settings file it writes without.
TEST_F(ServerConfigStoreTest, ASaveTheSettingsFileCannotTakeIsToldAndLogged) {
    testsupport::LogCapture log;
    const std::filesystem::path blocked = path("blocked/Corvana.conf");
    // The settings path is made a folder, so the store can never write its file there.
    std::filesystem::create_directories(blocked); // a folder where the file should be
    SettingsStore store(blocked);
    const ServerSettings s = sample();
    std::string error;
    // This overload takes an explicit store and an error string. The error holds the record's line
    // first and then the store's reason.
    EXPECT_FALSE(SaveServerSettings("DE-Kurse", &s, store, &error));
    EXPECT_EQ(error, "The server configuration \"DE-Kurse\" could not be saved.\nThe settings file \"" +
                         blocked.string() + "\" could not be written: it is not a file.");
    error.clear();
    const ImportServerSettings i;
    EXPECT_FALSE(SaveImportServerSettings("History", &i, store, &error));
    // Only the first line is checked here: rfind with position 0 tests for the prefix.
    EXPECT_EQ(error.rfind("The import template \"History\" could not be saved.\n", 0), 0u) << error;
    // Two failed saves with the same reason leave a single log message, logged at error level.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"The settings file \"" + blocked.string() +
                                                       "\" could not be written: it is not a file."});
    EXPECT_EQ(log.lines().at(0).level, LOG_LEVEL_ERROR);

    log.clear();
    const std::filesystem::path damaged = path("damaged/Corvana.conf");
    // The third line is neither a section nor key=value. The store still saves and logs one
    // warning that names the line number and its text.
    testsupport::writeFile(damaged, "[GeneralOptions]\nNumberDownloads=5\njust a note\n");
    SettingsStore repaired(damaged);
    EXPECT_TRUE(SaveServerSettings("DE-Kurse", &s, repaired));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LOG_LEVEL_WARNING);
    EXPECT_NE(log.lines()[0].message.find("line 3, \"just a note\""), std::string::npos) << log.lines()[0].message;
}

TEST_F(ServerConfigStoreTest, TextsWithLineBreaksAreNotSaved) {
    const ServerSettings good = sample();
    ASSERT_TRUE(SaveServerSettings("Quotes", &good));
    // Each case gives a record name, a member pointer to one string field, the bad text for it,
    // and the expected error.
    struct Case {
        const char* name;
        std::string ServerSettings::*field;
        const char* text;
        const char* error;
    } cases[] = {
        {"Quotes", &ServerSettings::m_strRegExp, "a\r\n[HKEY_CURRENT_USER\\Software\\Evil]",
         "\"Quotes\" cannot be saved: its value RegExp holds a line break or another control character."},
        {"Quotes", &ServerSettings::m_strURL, "https://x/\n",
         "\"Quotes\" cannot be saved: its value URL holds a line break or another control character."},
        {"Quotes", &ServerSettings::m_strTextBeforeValue, "Last\rprice",
         "\"Quotes\" cannot be saved: its value Text_before_Value holds a line break or another control "
         "character."},
        {"Quotes", &ServerSettings::m_strThousands, "\x1f",
         "\"Quotes\" cannot be saved: its value TAUSEND holds a line break or another control character."},
        {"Quo\ntes", &ServerSettings::m_strURL, "https://x/",
         "The name \"Quo tes\" holds a line break or another control character and cannot be saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ServerSettings s = sample();
        // Only the field under test differs from the record already saved.
        s.*c.field = c.text;
        std::string error;
        EXPECT_FALSE(SaveServerSettings(c.name, &s, store(), &error));
        EXPECT_EQ(error, c.error);
        ServerSettings loaded;
        // After each refused save, the earlier record under "Quotes" is unchanged.
        LoadServerSettings("Quotes", &loaded);
        EXPECT_EQ(loaded.*c.field, good.*c.field); // nothing was written
    }
    std::vector<std::string> names;
    EnumServerNames(names);
    // The refused name left no record of its own.
    EXPECT_EQ(names, std::vector<std::string>{"Quotes"});

    ImportServerSettings i;
    i.m_strRegExp = "[&day]\n[&quotation_close]";
    std::string error;
    // The import template is checked in the same way, and because it was refused it never appears
    // in the list.
    EXPECT_FALSE(SaveImportServerSettings("History", &i, store(), &error));
    EXPECT_EQ(error, "\"History\" cannot be saved: its value RegExp holds a line break or another control character.");
    EnumImportServerNames(names);
    EXPECT_TRUE(names.empty());

    // A tab is a character of a single line.
    ServerSettings tabbed = sample();
    // A tab is accepted where CR, LF and other control characters are refused.
    tabbed.m_strTextBeforeValue = "Last\tprice";
    EXPECT_TRUE(SaveServerSettings("Quotes", &tabbed));
}

TEST_F(ServerConfigStoreTest, TheExportWritesOnlyKeyAndValueLines) {
    // An older store holds line breaks, as a hostile text would to add keys of its own.
    const SettingsKey key = SettingsKey("Server").child("Old");
    // These values are written straight through the store, past the checks that a save makes.
    store().writeString(key, "URL", "https://x/\r\n[HKEY_CURRENT_USER\\Software\\Evil]\r\n\"Run\"=\"rm\"");
    store().writeString(key, "RegExp", "a\nb\tc");
    store().writeString(SettingsKey("ImportServer").child("Hist"), "SymbolInfo", "x\x01y");
    store().writeString(SettingsKey("ImportServer").child("Two\r\nlines"), "URL", "u");
    store().writeString("Server Version", "Version name", "2\r\n[HKEY_CURRENT_USER\\Evil]");
    testsupport::LogCapture log;

    const std::string text = ServerSettingsExportText();
    // In the export, each CR and each LF becomes a blank, so CRLF turns into two blanks.
    // Backslashes and quotes are then escaped, so the inserted key text stays inside one quoted
    // value.
    EXPECT_NE(text.find("\"URL\"=\"https://x/  [HKEY_CURRENT_USER\\\\Software\\\\Evil]  \\\"Run\\\"=\\\"rm\\\"\"\r\n"),
              std::string::npos)
        << text;
    // The tab is kept as it is, while the \x01 in SymbolInfo becomes a blank.
    EXPECT_NE(text.find("\"RegExp\"=\"a b\tc\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"SymbolInfo\"=\"x y\"\r\n"), std::string::npos) << text;
    // A key name's line break is also written as two blanks, keeping the key on one line.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\ImportServer\\Two  lines]\r\n"),
              std::string::npos)
        << text;
    // The version name is blanked in the same way, and "b" is still appended after it.
    EXPECT_NE(text.find("\"Version name\"=\"2  [HKEY_CURRENT_USER\\\\Evil]b\"\r\n"), std::string::npos) << text;
    // Every line is a key line, a value line or empty, and ends in CRLF.
    ASSERT_TRUE(text.ends_with("\r\n"));
    // The loop splits the text on CRLF and checks that each piece is free of CR, LF and \x01. Each
    // piece must also be empty, the header, a key line or a value line starting with a quote.
    std::size_t begin = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", begin)) {
        const std::string line = text.substr(begin, end - begin);
        begin = end + 2;
        EXPECT_EQ(line.find_first_of("\r\n\x01"), std::string::npos) << line;
        EXPECT_TRUE(line.empty() || line == "REGEDIT4" || line.starts_with("[HKEY_CURRENT_USER\\Software\\Velmora\\") ||
                    line.starts_with("\""))
            << line;
    }
    // Each record with a blanked value is logged as a warning that names the record and the value.
    EXPECT_TRUE(
        log.contains(LOG_LEVEL_WARNING, "Export of \"Old\": URL holds control characters; they are written as blanks"));
    EXPECT_TRUE(log.contains(LOG_LEVEL_WARNING,
                             "Export of \"Hist\": SymbolInfo holds control characters; they are written as blanks"));
}

} // namespace
