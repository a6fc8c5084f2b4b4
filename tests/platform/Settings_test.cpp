#include "ShortestWalk.h"
#include "platform/Settings.h"
#include "platform/SettingsIni.h"
#include "platform/TextCodec.h"
#include "support/TestEnv.h"

#include <QLockFile>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class SettingsTest : public testsupport::TempDirTest {
protected:
    std::filesystem::path file() const { return path("settings/Corvana.conf"); }

    // A store new to what the file holds: on a copy of it, which no store read before.
    SettingsStore readAnew() {
        const auto copy = path("copy" + std::to_string(++m_copies) + ".conf");
        std::filesystem::copy_file(file(), copy);
        return SettingsStore(copy);
    }

private:
    int m_copies = 0;
};

TEST_F(SettingsTest, ValuesRoundTripAndMissingOnesGiveTheDefault) {
    SettingsStore store(file());
    EXPECT_EQ(store.readInt("GeneralOptions", "NumberDownloads", 5), 5);
    EXPECT_EQ(store.readString("Server\\US-Yahoo", "TAUSEND", "."), ".");
    EXPECT_FALSE(store.readBinary("GeneralOptions", "LastUpToDateCheck"));
    EXPECT_FALSE(store.hasValue("GeneralOptions", "NumberDownloads"));
    EXPECT_FALSE(std::filesystem::exists(file()));

    std::vector<std::uint8_t> allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.push_back(static_cast<std::uint8_t>(b));
    const Strings texts = {
        "",
        "http://example.org/q?s=[&symbol]&d=[&d].[&m].[&y]",
        "<td class=\"price\">\\d+,\\d{2}</td>",
        "a, b; c # d = e",
        "  leading and trailing  ",
        "@ByteArray(looks like Qt)",
        "line one\nline two\r\n\ttab",
        "Stra\xC3\x9F"
        "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC",
        "caf\xE9 (not UTF-8)",
        "\xEF\xBB\xBF"
        "begins with a byte-order mark",
        "\t\xEF\xBB\xBF"
        "one after a tab",
        std::string(1023, 'x'),
    };
    ASSERT_TRUE(store.writeInt("GeneralOptions", "NumberDownloads", 12));
    ASSERT_TRUE(store.writeInt("GeneralOptions", "Negative", -2147483647 - 1));
    ASSERT_TRUE(store.writeBinary("GeneralOptions", "LastUpToDateCheck", allBytes));
    ASSERT_TRUE(store.writeBinary("GeneralOptions", "Empty", {}));
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(store.writeString("Texts", "t" + std::to_string(i), texts[i]));

    // A second store on the same file reads what the first wrote, and so does one new to the file.
    const SettingsStore same(file());
    EXPECT_EQ(same.readInt("GeneralOptions", "NumberDownloads", 5), 12);
    const SettingsStore other = readAnew();
    EXPECT_EQ(other.readInt("GeneralOptions", "NumberDownloads", 5), 12);
    EXPECT_EQ(other.readInt("GeneralOptions", "Negative", 0), -2147483647 - 1);
    EXPECT_EQ(other.readBinary("GeneralOptions", "LastUpToDateCheck"), allBytes);
    EXPECT_EQ(other.readBinary("GeneralOptions", "Empty"), std::vector<std::uint8_t>{});
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(other.readString("Texts", "t" + std::to_string(i), "default"), texts[i]) << i;

    // QSettings reads the file as the store does (from a copy: QSettings keeps the files it read).
    std::filesystem::copy_file(file(), path("copy.conf"));
    QSettings qt(QString::fromStdString(path("copy.conf").string()), QSettings::IniFormat);
    EXPECT_EQ(qt.value("GeneralOptions/NumberDownloads").toInt(), 12);
    EXPECT_EQ(qt.value("GeneralOptions/LastUpToDateCheck").toByteArray().toStdString(),
              std::string(allBytes.begin(), allBytes.end()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QVariant v = qt.value(QString::fromStdString("Texts/t" + std::to_string(i)));
        const std::u16string units(reinterpret_cast<const char16_t*>(v.toString().utf16()),
                                   static_cast<std::size_t>(v.toString().size()));
        if (v.typeId() == QMetaType::QByteArray)
            EXPECT_EQ(v.toByteArray().toStdString(), texts[i]) << i;
        else
            EXPECT_EQ(units, textcodec::utf8ToUtf16(texts[i])) << i;
    }

    // Values of another kind give the default.
    EXPECT_EQ(other.readInt("Texts", "t1", 7), 7);
    EXPECT_EQ(other.readInt("GeneralOptions", "LastUpToDateCheck", 7), 7);
    EXPECT_FALSE(other.readBinary("GeneralOptions", "NumberDownloads"));
    EXPECT_FALSE(other.readBinary("Texts", "t1"));
    // The file format keeps no integer type: a text of digits reads as a number.
    ASSERT_TRUE(store.writeString("GraphView", "Digits", "42"));
    EXPECT_EQ(same.readInt("GraphView", "Digits", 0), 42);
    EXPECT_EQ(readAnew().readInt("GraphView", "Digits", 0), 42);
    EXPECT_EQ(other.readString("GeneralOptions", "NumberDownloads"), "12");
}

TEST_F(SettingsTest, KeysAndValuesAreListedAndDeleted) {
    SettingsStore store(file());
    for (const char* name : {"b-template", "A template", "US-Yahoo", "a template", "DE-Tradegate"}) {
        ASSERT_TRUE(store.writeString(SettingsKey("Server").child(name), "URL", std::string("http://") + name));
        ASSERT_TRUE(store.writeInt(SettingsKey("Server").child(name), "Timeout", 60));
    }
    ASSERT_TRUE(store.writeString("Server\\US-Yahoo\\Nested", "Deep", "x"));
    ASSERT_TRUE(store.writeString("Server", "Loose", "value in the key itself"));
    ASSERT_TRUE(store.writeString("ImportServer\\Hist", "URL", "h"));
    ASSERT_TRUE(store.writeString("Server Version", "Version name", "1.0"));

    // Sorted without regard to letter case, as the registry lists them.
    EXPECT_EQ(store.subKeys("Server"), (Strings{"A template", "a template", "b-template", "DE-Tradegate", "US-Yahoo"}));
    EXPECT_EQ(store.subKeys(SettingsKey()), (Strings{"ImportServer", "Server", "Server Version"}));
    EXPECT_EQ(store.valueNames("Server\\US-Yahoo"), (Strings{"Timeout", "URL"}));
    EXPECT_EQ(store.subKeys("Server\\US-Yahoo"), (Strings{"Nested"}));
    EXPECT_EQ(store.valueNames("Server"), (Strings{"Loose"}));
    EXPECT_TRUE(store.subKeys("Missing").empty());
    EXPECT_TRUE(store.valueNames("Missing\\Deeper").empty());
    EXPECT_TRUE(store.keyExists("Server\\US-Yahoo"));
    EXPECT_FALSE(store.keyExists("Server\\Nobody"));

    // Deleting a key takes everything below it and nothing beside it.
    EXPECT_TRUE(store.deleteKey("Server\\US-Yahoo"));
    EXPECT_FALSE(store.keyExists("Server\\US-Yahoo"));
    EXPECT_FALSE(store.hasValue("Server\\US-Yahoo\\Nested", "Deep"));
    EXPECT_EQ(store.subKeys("Server"), (Strings{"A template", "a template", "b-template", "DE-Tradegate"}));
    EXPECT_EQ(store.readString("Server\\DE-Tradegate", "URL"), "http://DE-Tradegate");
    EXPECT_EQ(store.readString("Server", "Loose"), "value in the key itself");
    EXPECT_FALSE(store.deleteKey("Server\\US-Yahoo"));
    EXPECT_FALSE(store.deleteKey(SettingsKey()));

    EXPECT_TRUE(store.deleteValue("Server\\DE-Tradegate", "Timeout"));
    EXPECT_FALSE(store.deleteValue("Server\\DE-Tradegate", "Timeout"));
    EXPECT_EQ(store.valueNames("Server\\DE-Tradegate"), (Strings{"URL"}));

    // A value and a sub-key may share a name; deleting one keeps the other.
    ASSERT_TRUE(store.writeString("ListView", "Dimensions", "value"));
    ASSERT_TRUE(store.writeInt("ListView\\Dimensions", "Width", 640));
    EXPECT_TRUE(store.deleteValue("ListView", "Dimensions"));
    EXPECT_FALSE(store.hasValue("ListView", "Dimensions"));
    EXPECT_EQ(store.readInt("ListView\\Dimensions", "Width", 0), 640);
    ASSERT_TRUE(store.writeString("ListView", "Dimensions", "value"));
    EXPECT_TRUE(store.deleteKey("ListView\\Dimensions"));
    EXPECT_EQ(store.readString("ListView", "Dimensions"), "value");
    EXPECT_FALSE(store.keyExists("ListView\\Dimensions"));

    // All of it is in the file, for the next store.
    const SettingsStore other = readAnew();
    EXPECT_EQ(other.subKeys("Server"), (Strings{"A template", "a template", "b-template", "DE-Tradegate"}));
    EXPECT_EQ(other.valueNames("ListView"), (Strings{"Dimensions"}));
}

TEST_F(SettingsTest, NamesAreTakenLiterally) {
    SettingsStore store(file());
    const Strings names = {
        "Yahoo/Finance",
        "Back\\slash",
        "both/\\and\\/",
        "/leading",
        "trailing\\",
        "a=b",
        "100%",
        "%2F",
        "%",
        "",
        "General",
        "[section]",
        "semi;colon #hash",
        " spaced ",
        "B\xC3\xB6rse M\xC3\xBCnchen \xE2\x82\xAC",
        "B\xF6rse (not UTF-8)",
        "B\xE4rse (not UTF-8)",
        "\xEF\xBB\xBF"
        "byte-order mark",
    };
    const SettingsKey server("Server");
    for (const auto& name : names) {
        ASSERT_TRUE(store.writeString(server.child(name), "URL", "url of " + name)) << name;
        ASSERT_TRUE(store.writeString("Values", name, "value of " + name)) << name;
        ASSERT_TRUE(store.writeString(SettingsKey(), name, "root " + name)) << name;
    }
    const SettingsStore other = readAnew();
    Strings sorted = names;
    std::sort(sorted.begin(), sorted.end());
    Strings listed = other.subKeys(server);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, sorted);
    Strings values = other.valueNames("Values");
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, sorted);
    Strings rootValues = other.valueNames(SettingsKey());
    std::sort(rootValues.begin(), rootValues.end());
    EXPECT_EQ(rootValues, sorted);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(other.readString(server.child(name), "URL"), "url of " + name);
        EXPECT_EQ(other.readString("Values", name), "value of " + name);
        EXPECT_EQ(other.readString(SettingsKey(), name), "root " + name);
        // A slash or backslash in a name never opens a further level.
        EXPECT_TRUE(other.subKeys(server.child(name)).empty());
    }
    EXPECT_TRUE(other.subKeys("Server\\Yahoo").empty());
    EXPECT_FALSE(other.hasValue("Server\\Yahoo\\Finance", "URL"));

    // Deleting the key named "Yahoo/Finance" leaves "Yahoo" alone and vice versa.
    ASSERT_TRUE(store.writeString(server.child("Yahoo"), "URL", "plain"));
    EXPECT_TRUE(store.deleteKey(server.child("Yahoo/Finance")));
    EXPECT_EQ(store.readString(server.child("Yahoo"), "URL"), "plain");
    // The empty name is a key of its own, not the parent.
    EXPECT_TRUE(store.deleteKey(server.child("")));
    EXPECT_TRUE(store.keyExists(server.child("General")));
    EXPECT_EQ(store.subKeys(server).size(), names.size() - 1);
}

TEST_F(SettingsTest, ProgramStoreFollowsXdgConfigHome) {
    const auto expected = dir() / "home/.config/Velmora/Corvana.conf";
    EXPECT_EQ(settingsStore().file(), expected);
    ASSERT_TRUE(settingsStore().writeInt("GeneralOptions", "Autoupdate", 1));
    EXPECT_TRUE(std::filesystem::exists(expected));
    EXPECT_EQ(SettingsStore(expected).readInt("GeneralOptions", "Autoupdate", 0), 1);

    const auto elsewhere = dir() / "elsewhere";
    setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
    EXPECT_EQ(settingsStore().file(), elsewhere / "Velmora/Corvana.conf");
    EXPECT_EQ(settingsStore().readInt("GeneralOptions", "Autoupdate", 0), 0);
}

TEST_F(SettingsTest, AFileThatCannotBeWrittenIsReported) {
    // A folder stands where the file should be.
    std::filesystem::create_directories(path("blocked/Corvana.conf"));
    SettingsStore store(path("blocked/Corvana.conf"));
    EXPECT_FALSE(store.writeInt("GeneralOptions", "Autoupdate", 1));
    EXPECT_EQ(store.readInt("GeneralOptions", "Autoupdate", 0), 0);
}

// Several threads write and read their own values, through one store and
// through stores of their own on the same file.
TEST_F(SettingsTest, ThreadsShareTheStore) {
    SettingsStore shared(file());
    constexpr int kThreads = 6;
    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    std::vector<int> mismatches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            SettingsStore own(file());
            SettingsStore& store = t % 2 ? shared : own;
            const SettingsKey key = SettingsKey("Threads").child("worker " + std::to_string(t));
            for (int i = 0; i < kRounds; ++i) {
                store.writeInt(key, "Round", i);
                store.writeString(key, "Text", "round " + std::to_string(i));
                if (store.readInt(key, "Round", -1) != i ||
                    store.readString(key, "Text") != "round " + std::to_string(i))
                    ++mismatches[t];
                store.readInt("GeneralOptions", "NumberDownloads", 5);
                store.subKeys("Threads");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << t;
        const SettingsKey key = SettingsKey("Threads").child("worker " + std::to_string(t));
        EXPECT_EQ(SettingsStore(file()).readInt(key, "Round", -1), kRounds - 1);
    }
    EXPECT_EQ(shared.subKeys("Threads").size(), static_cast<std::size_t>(kThreads));
}

// The identity of the settings file: every write replaces it by a new file.
ino_t fileIdentity(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A write that leaves the stored value as it is does not touch the file: not after a round trip
// through the file, whatever the type, nor for a value written as text and read as a number.
TEST_F(SettingsTest, AWriteThatChangesNothingLeavesTheFileAlone) {
    SettingsStore store(file());
    const std::vector<std::uint8_t> bytes = {0, 1, 0xFF};
    ASSERT_TRUE(store.writeInt("GeneralOptions", "NumberDownloads", 5));
    ASSERT_TRUE(store.writeString("GeneralOptions", "ProxyAddress", "proxy, with comma"));
    ASSERT_TRUE(store.writeString("GeneralOptions", "Latin1", "caf\xE9"));
    ASSERT_TRUE(store.writeBinary("GeneralOptions", "LastUpToDateCheck", bytes));
    ASSERT_TRUE(store.writeString("GeneralOptions", "Port", "80"));
    const ino_t written = fileIdentity(file());
    ASSERT_NE(written, 0u);

    EXPECT_TRUE(store.writeInt("GeneralOptions", "NumberDownloads", 5));
    EXPECT_TRUE(store.writeString("GeneralOptions", "ProxyAddress", "proxy, with comma"));
    EXPECT_TRUE(store.writeString("GeneralOptions", "Latin1", "caf\xE9"));
    EXPECT_TRUE(store.writeBinary("GeneralOptions", "LastUpToDateCheck", bytes));
    EXPECT_TRUE(store.writeInt("GeneralOptions", "Port", 80));
    EXPECT_EQ(fileIdentity(file()), written);

    // A different value or type is written.
    struct Change {
        const char* what;
        std::function<bool(SettingsStore&)> write;
    };
    const std::vector<Change> changes = {
        {"number", [](SettingsStore& s) { return s.writeInt("GeneralOptions", "NumberDownloads", 6); }},
        {"text for a number", [](SettingsStore& s) { return s.writeString("GeneralOptions", "Port", "080"); }},
        {"bytes for a text", [&](SettingsStore& s) { return s.writeBinary("GeneralOptions", "ProxyAddress", bytes); }},
        {"a new value", [](SettingsStore& s) { return s.writeInt("GeneralOptions", "ZipFile", 0); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const ino_t before = fileIdentity(file());
        EXPECT_TRUE(c.write(store));
        EXPECT_NE(fileIdentity(file()), before);
    }
    EXPECT_EQ(store.readInt("GeneralOptions", "Port", 0), 80);
    EXPECT_EQ(store.readBinary("GeneralOptions", "ProxyAddress"), bytes);
}

// The same changes made one by one and within a batch leave the same values, the results and the
// reads along the way included; the batch writes the file once, at its end, and not at all when
// its changes undo each other.
TEST_F(SettingsTest, ABatchWritesTheFileOnceAndOnlyWhenSomethingChanged) {
    const auto steps = [](SettingsStore& store, std::vector<std::string>& seen) {
        const auto note = [&seen](bool result) { seen.push_back(result ? "true" : "false"); };
        note(store.writeInt("GeneralOptions", "NumberDownloads", 9));
        note(store.writeString("Recent File List", "File1", "/b.cvr"));
        note(store.writeString("Recent File List", "File2", "/a.cvr"));
        note(store.deleteValue("Server", "Gone"));
        note(store.deleteValue("Server", "Kept"));
        note(store.deleteKey("Server\\Old"));
        note(store.writeString("Server\\New", "URL", "http://new"));
        seen.push_back(std::to_string(store.readInt("GeneralOptions", "NumberDownloads", 0)));
        seen.push_back(store.readString("Recent File List", "File1"));
        seen.push_back(std::to_string(store.hasValue("Server", "Kept")));
        for (const auto& name : store.subKeys("Server"))
            seen.push_back("key " + name);
        for (const auto& name : store.valueNames("Recent File List"))
            seen.push_back("value " + name);
        seen.push_back(std::to_string(store.keyExists("Server\\Old")));
    };
    const auto prepare = [](const std::filesystem::path& f) {
        SettingsStore store(f);
        store.writeInt("GeneralOptions", "NumberDownloads", 5);
        store.writeString("Recent File List", "File1", "/a.cvr");
        store.writeString("Server", "Kept", "value beside its key");
        store.writeString("Server\\Kept", "URL", "http://kept");
        store.writeString("Server\\Old", "URL", "http://old");
        store.writeString("Server", "Old", "value beside the deleted key");
    };
    const auto contents = [](const std::filesystem::path& f) {
        SettingsStore store(f);
        std::vector<std::string> all;
        const std::function<void(const SettingsKey&, const std::string&)> walk = [&](const SettingsKey& key,
                                                                                     const std::string& at) {
            for (const auto& name : store.valueNames(key))
                all.push_back(at + name + "=" + store.readString(key, name));
            for (const auto& name : store.subKeys(key))
                walk(key.child(name), at + name + "\\");
        };
        walk(SettingsKey(), "");
        return all;
    };

    const auto single = path("single/Corvana.conf");
    prepare(single);
    SettingsStore direct(single);
    std::vector<std::string> seenDirect;
    steps(direct, seenDirect);

    prepare(file());
    SettingsStore store(file());
    std::vector<std::string> seenBatched;
    const ino_t before = fileIdentity(file());
    const std::string bytesBefore = testsupport::readFile(file());
    {
        const SettingsBatch batch(store);
        steps(store, seenBatched);
        SettingsStore other(file());
        const SettingsBatch joined(other); // another store of the same file joins
        EXPECT_TRUE(other.writeInt("GeneralOptions", "Joined", 1));
        EXPECT_EQ(testsupport::readFile(file()), bytesBefore); // nothing written yet
        EXPECT_EQ(fileIdentity(file()), before);
    }
    EXPECT_NE(fileIdentity(file()), before);
    EXPECT_EQ(seenBatched, seenDirect);
    std::vector<std::string> expected = contents(single);
    expected.insert(std::find(expected.begin(), expected.end(), "GeneralOptions\\NumberDownloads=9"),
                    "GeneralOptions\\Joined=1");
    EXPECT_EQ(contents(file()), expected);

    // A list rewritten with its own entries, an option saved with its own value: no write.
    const ino_t written = fileIdentity(file());
    {
        const SettingsBatch batch(store);
        store.deleteKey("Recent File List");
        store.writeString("Recent File List", "File1", "/b.cvr");
        store.writeString("Recent File List", "File2", "/a.cvr");
        store.writeInt("GeneralOptions", "NumberDownloads", 9);
        store.writeInt("GeneralOptions", "Joined", 2);
        store.writeInt("GeneralOptions", "Joined", 1);
    }
    EXPECT_EQ(fileIdentity(file()), written);
    EXPECT_EQ(contents(file()), expected);
}

// The bytes this process has read from files so far.
long long bytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// One parse serves every read until the file changes: a thousand reads read no file, and a file
// replaced behind the store (with the same size and time), grown in place or removed is read
// anew at the next read.
TEST_F(SettingsTest, ReadsComeFromOneParseUntilTheFileChanges) {
    SettingsStore store(file());
    {
        const SettingsBatch batch(store);
        for (int i = 0; i < 2000; ++i)
            store.writeString(SettingsKey("Server").child("Server " + std::to_string(i)), "URL",
                              "https://quotes.example/" + std::to_string(i % 10));
    }
    const auto size = static_cast<long long>(std::filesystem::file_size(file()));
    ASSERT_EQ(store.readString("Server\\Server 7", "URL"), "https://quotes.example/7");
    const long long before = bytesReadByProcess();
    ASSERT_GE(before, 0);
    int found = 0;
    for (int i = 0; i < 1000; ++i) {
        const SettingsKey key = SettingsKey("Server").child("Server " + std::to_string(i));
        found += store.readString(key, "URL") == "https://quotes.example/" + std::to_string(i % 10);
        found += store.hasValue(key, "URL");
        found += store.readInt(key, "Timeout", 60) == 60;
    }
    EXPECT_EQ(found, 3000);
    EXPECT_EQ(store.subKeys("Server").size(), 2000u);
    EXPECT_LT(bytesReadByProcess() - before, size / 4);

    std::string text = testsupport::readFile(file());
    const std::string from = "Server%207\\URL=https://quotes.example/7\n";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "Server%207\\URL=https://quotes.example/X\n");
    testsupport::writeFile(path("other/new.conf"), text);
    std::filesystem::last_write_time(path("other/new.conf"), std::filesystem::last_write_time(file()));
    std::filesystem::rename(path("other/new.conf"), file());
    EXPECT_EQ(store.readString("Server\\Server 7", "URL"), "https://quotes.example/X");

    std::ofstream(file(), std::ios::app) << "[Added]\nby=hand\n";
    EXPECT_EQ(store.readString("Added", "by"), "hand");
    std::filesystem::remove(file());
    EXPECT_EQ(store.readString("Added", "by", "gone"), "gone");
    EXPECT_TRUE(store.subKeys("Server").empty());
}

// A file that is no settings file -- another program's file, binary data, such a file behind a
// link, a folder, a pipe -- is never written over: writes fail, the batch says why, and the file
// keeps every byte.
TEST_F(SettingsTest, AFileThatIsNoSettingsFileIsNeverWrittenOver) {
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n";
    const struct {
        const char* what;
        std::function<std::filesystem::path(const std::filesystem::path&)> make; // the target's path
        const char* reason;
    } cases[] = {
        {"another program's file",
         [&](const std::filesystem::path& at) {
             testsupport::writeFile(at, passwd);
             return at;
         },
         "it is no settings file (line 1, \"root:x:0:0:root:/root:/bin/bash\": neither a section, a value nor a "
         "comment)"},
        {"a shell script, one assignment among comments",
         [](const std::filesystem::path& at) {
             testsupport::writeFile(at,
                                    "#!/bin/sh\n# the mirror to use\nMIRROR=https://mirror.example\nexport MIRROR\n");
             return at;
         },
         "it is no settings file (line 1, \"#!/bin/sh\": neither a section, a value nor a comment)"},
        {"a binary file",
         [](const std::filesystem::path& at) {
             testsupport::writeFile(at, std::string("\x7f"
                                                    "ELF\x02\x01\x01\0\0\0=\0\n\x03\0>\0",
                                                    17));
             return at;
         },
         "it is no settings file (it holds binary data)"},
        {"a settings file with binary data",
         [](const std::filesystem::path& at) {
             testsupport::writeFile(at, std::string("[GeneralOptions]\nNumberDownloads=5\nProxyAddress=a\0b\n", 52));
             return at;
         },
         "it is no settings file (it holds binary data)"},
        {"a link to another program's file",
         [&](const std::filesystem::path& at) {
             testsupport::writeFile(at.parent_path() / "passwd", passwd);
             std::filesystem::create_symlink(at.parent_path() / "passwd", at);
             return at.parent_path() / "passwd";
         },
         "it is no settings file (line 1"},
        {"a folder",
         [](const std::filesystem::path& at) {
             std::filesystem::create_directories(at);
             return at;
         },
         "it is not a file"},
        {"a pipe",
         [](const std::filesystem::path& at) {
             std::filesystem::create_directories(at.parent_path());
             EXPECT_EQ(::mkfifo(at.c_str(), 0600), 0);
             return at;
         },
         "it is not a file"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = path("case" + std::to_string(++n) + "/Corvana.conf");
        const auto kept = c.make(target);
        const auto bytes = [&kept] {
            return std::filesystem::is_regular_file(kept) ? testsupport::readFile(kept) : std::string("(no file)");
        };
        const std::string before = bytes();
        SettingsStore store(target);
        EXPECT_FALSE(store.writeInt("GeneralOptions", "NumberDownloads", 9));
        EXPECT_FALSE(store.deleteKey("GeneralOptions"));
        {
            SettingsBatch batch(store, true);
            EXPECT_FALSE(batch.ok());
            store.writeString("Server\\A", "URL", "https://a.example");
            EXPECT_FALSE(batch.commit());
            EXPECT_NE(batch.error().find(c.reason), std::string::npos) << batch.error();
        }
        {
            SettingsBatch batch(store);
            store.writeString("Server\\A", "URL", "https://a.example");
            EXPECT_FALSE(batch.commit());
            EXPECT_NE(batch.error().find(c.reason), std::string::npos) << batch.error();
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(std::filesystem::is_symlink(target), kept != target);
        EXPECT_EQ(store.readString("Server\\A", "URL", "none"), "none");
    }
}

// Writers of the file take its lock in turn -- the lock QSettings takes too -- and an exclusive
// batch holds it from its start: a write meanwhile waits and then lands on what the holder wrote.
TEST_F(SettingsTest, WritersTakeTheFilesLockInTurn) {
    SettingsStore store(file());
    ASSERT_TRUE(store.writeString("GeneralOptions", "Owner", "nobody"));
    int writes = 0;
    const auto waitsUntil = [&](const std::function<void()>& release) {
        const std::string value = "write " + std::to_string(++writes);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            SettingsStore(file()).writeString("GeneralOptions", "Waiting", value);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(done); // still waiting for the lock
        release();
        writer.join();
        EXPECT_EQ(store.readString("GeneralOptions", "Waiting"), value);
    };

    QLockFile qtLock(QString::fromStdString(file().string() + ".lock"));
    ASSERT_TRUE(qtLock.tryLock(0));
    waitsUntil([&] { qtLock.unlock(); });

    {
        SettingsBatch batch(store, true);
        ASSERT_TRUE(batch.ok());
        store.writeString("GeneralOptions", "Owner", "exclusive batch");
        waitsUntil([&] { EXPECT_TRUE(batch.commit()); });
    }
    EXPECT_EQ(store.readString("GeneralOptions", "Owner"), "exclusive batch");

    // A batch that does not hold the lock ends on the file as it stands then: what another
    // writer wrote meanwhile stays.
    {
        const SettingsBatch batch(store);
        store.writeString("GeneralOptions", "Owner", "batch");
        std::thread([&] { SettingsStore(file()).writeString("GeneralOptions", "Meanwhile", "kept"); }).join();
    }
    EXPECT_EQ(store.readString("GeneralOptions", "Owner"), "batch");
    EXPECT_EQ(store.readString("GeneralOptions", "Meanwhile"), "kept");

    // The program that held the lock changed the file meanwhile: the write that waited lands on
    // the file as that program left it.
    ASSERT_TRUE(qtLock.tryLock(0));
    waitsUntil([&] {
        std::ofstream(file(), std::ios::app) << "[Other]\nby=hand\n";
        qtLock.unlock();
    });
    EXPECT_EQ(readAnew().readString("Other", "by"), "hand");
}

// The kept view of the file against the file itself: a seeded walk of writes, deletions and
// batches through two stores (two spellings of the path, so two views) and of changes made
// behind them (the file replaced at once with the same size, grown in place, removed, also while
// a batch is open) and of snapshots; after every step each store reads what a store new to the
// file reads. A failing walk is shrunk to
// its shortest failing sequence of steps.
TEST_F(SettingsTest, TheKeptViewIsTheFilesContentAfterEveryStep) {
    struct Step {
        int kind;
        int group;
        int name;
        int value;
        std::string describe() const {
            static const char* const kinds[] = {"write text",
                                                "write number",
                                                "delete value",
                                                "delete key",
                                                "batch of two",
                                                "exclusive batch",
                                                "other store writes",
                                                "replaced behind",
                                                "grown behind",
                                                "removed behind",
                                                "batch while others write",
                                                "snapshot"};
            return std::string(kinds[kind]) + " g" + std::to_string(group) + " n" + std::to_string(name) + " v" +
                   std::to_string(value);
        }
    };
    const auto key = [](int group) { return SettingsKey("G" + std::to_string(group)); };
    const auto name = [](int n) { return "n" + std::to_string(n); };
    int runs = 0;
    // Runs the steps on a fresh file; the index of the first step after which a store read
    // otherwise than a new one, or -1.
    const auto run = [&](const std::vector<Step>& steps) -> int {
        const auto folder = path("walk" + std::to_string(++runs));
        std::filesystem::create_directories(folder);
        const auto f = folder / "Corvana.conf";
        SettingsStore a(f);
        SettingsStore b(folder / "." / "Corvana.conf");
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            const std::string text = "value " + std::to_string(s.value);
            switch (s.kind) {
            case 0:
                a.writeString(key(s.group), name(s.name), text);
                break;
            case 1:
                a.writeInt(key(s.group), name(s.name), s.value);
                break;
            case 2:
                a.deleteValue(key(s.group), name(s.name));
                break;
            case 3:
                a.deleteKey(key(s.group));
                break;
            case 4:
            case 5: {
                SettingsBatch batch(a, s.kind == 5);
                a.writeString(key(s.group), name(s.name), text);
                a.deleteValue(key((s.group + 1) % 3), name(s.name));
                break;
            }
            case 6:
                b.writeString(key(s.group), name(s.name), text);
                break;
            case 7: {
                // Another program replaces the file: same size and time, so only the file itself differs.
                std::string bytes = std::filesystem::exists(f) ? testsupport::readFile(f) : std::string();
                const std::size_t digit = bytes.find_last_of("0123456789");
                if (digit != std::string::npos)
                    bytes[digit] = static_cast<char>('0' + (bytes[digit] - '0' + 1 + s.value % 9) % 10);
                testsupport::writeFile(folder / "replacement", bytes);
                if (std::filesystem::exists(f))
                    std::filesystem::last_write_time(folder / "replacement", std::filesystem::last_write_time(f));
                std::filesystem::rename(folder / "replacement", f);
                break;
            }
            case 8:
                std::ofstream(f, std::ios::app) << "[G" << s.group << "]\n"
                                                << name(s.name) << "=grown " << s.value << "\n";
                break;
            case 9:
                std::filesystem::remove(f);
                break;
            case 10: {
                // The batch ends on the file as the others left it.
                SettingsBatch batch(a);
                a.writeString(key(s.group), name(s.name), text);
                b.writeString(key((s.group + 1) % 3), name(s.name), text);
                std::ofstream(f, std::ios::app) << "[G" << (s.group + 2) % 3 << "]\n" << name(s.name) << "=grown\n";
                break;
            }
            case 11: {
                // Reads within a snapshot see one state of the file and what this thread wrote.
                const SettingsSnapshot snapshot(a);
                const std::string before = a.readString(key(s.group), name(s.name), "-");
                std::ofstream(f, std::ios::app) << "[G" << s.group << "]\n" << name(s.name) << "=behind\n";
                if (a.readString(key(s.group), name(s.name), "-") != before)
                    return static_cast<int>(i);
                a.writeString(key((s.group + 1) % 3), name(s.name), text);
                if (a.readString(key((s.group + 1) % 3), name(s.name), "-") != text)
                    return static_cast<int>(i);
                break;
            }
            }
            // A store new to the file: a copy read at a path no store used.
            const auto fresh = folder / ("fresh" + std::to_string(i) + ".conf");
            if (std::filesystem::exists(f))
                std::filesystem::copy_file(f, fresh);
            const SettingsStore scratch(fresh);
            for (const SettingsStore* store : {&a, &b}) {
                if (store->subKeys(SettingsKey()) != scratch.subKeys(SettingsKey()))
                    return static_cast<int>(i);
                for (int g = 0; g < 3; ++g) {
                    if (store->valueNames(key(g)) != scratch.valueNames(key(g)))
                        return static_cast<int>(i);
                    for (int n = 0; n < 3; ++n)
                        if (store->readString(key(g), name(n), "-") != scratch.readString(key(g), name(n), "-"))
                            return static_cast<int>(i);
                }
            }
        }
        return -1;
    };
    for (const unsigned seed : {7u, 11u}) {
        std::mt19937 rng(seed);
        std::vector<Step> steps(90);
        for (Step& s : steps)
            s = {static_cast<int>(rng() % 12), static_cast<int>(rng() % 3), static_cast<int>(rng() % 3),
                 static_cast<int>(rng() % 100)};
        const int failed = run(steps);
        if (failed < 0)
            continue;
        steps = testwalk::shortestFailing(steps, failed, run);
        std::ostringstream walk;
        for (const Step& s : steps)
            walk << "\n  " << s.describe();
        ADD_FAILURE() << "seed " << seed << ": a store read otherwise than the file after:" << walk.str();
    }
}

} // namespace
