// Writes of the settings store that cannot go the plain way: a settings file with lines the store
// cannot read, a full disk, two writers making the settings folder at once, a lock file left
// empty or a folder where it should be, a value kept verbatim at the end of the file, and another
// program saving by rename right after the store's own write.
#include "platform/Settings.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SettingsWritesTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setSettingsNoticeSink([this](SettingsNotice kind, const std::string& text) {
            const std::lock_guard guard(m_noticesLock);
            m_notices.push_back((kind == SettingsNotice::WriteFailed ? "failed: " : "dropped: ") + text);
        });
    }
    void TearDown() override {
        setSettingsNoticeSink(nullptr);
        TempDirTest::TearDown();
    }

    // The notices the stores gave since the last call.
    std::vector<std::string> notices() {
        const std::lock_guard guard(m_noticesLock);
        return std::exchange(m_notices, {});
    }

    fs::path file() const { return path("settings/Corvana.conf"); }

    // What QSettings reads of a file as text (the values it cannot read left out), from a copy:
    // QSettings keeps the files it read in the process.
    std::map<std::string, std::string> readByQSettings(const fs::path& f) {
        const fs::path copy = path("qsettings" + std::to_string(++m_copies) + ".conf");
        fs::copy_file(f, copy);
        QSettings settings(QString::fromStdString(copy.string()), QSettings::IniFormat);
        std::map<std::string, std::string> values;
        for (const QString& key : settings.allKeys()) {
            const QVariant v = settings.value(key);
            if (v.typeId() == QMetaType::QString)
                values[key.toStdString()] = v.toString().toStdString();
        }
        return values;
    }

    // The files of the settings folder, by name.
    std::vector<std::string> folderFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file().parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    int m_copies = 0;
    std::mutex m_noticesLock;
    std::vector<std::string> m_notices;
};

// A settings file a hand added a line to that the store cannot read whole is still the program's
// settings file: the first write keeps the file as it was beside it and writes it as QSettings
// writes it, every value QSettings read kept. The write after it finds a clean file.
TEST_F(SettingsWritesTest, LinesThatAreNoSettingsAreDroppedAfterTheFileIsKeptBesideIt) {
    const std::string head = "[GeneralOptions]\nNumberDownloads=7\nProxyAddress=proxy.example\n";
    const std::string tail = "[Server]\nDE%20Kurse\\URL=https://kurse.example/[&symbol]\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a comment of another kind", head + "# my note\n" + tail},
        {"a line of words", head + "just a note\n" + tail},
        {"a section not closed", head + "[Unclosed\nkey=in it\n" + tail},
        {"a value without a name", head + "=value\n" + tail},
        {"a value name that is not UTF-8", head + "k\xE9y=latin-1\n" + tail},
        {"a section name that is not UTF-8", head + tail + "[B\xF6rse]\nURL=latin-1\n"},
        {"a value name with an empty level", head + "a\\\\b=1\n" + tail},
        {"a section name with an empty level", head + tail + "[a\\\\b]\nx=1\n"},
        {"the file ending inside quotes", head + tail + "[Broker]\nPath=x\nFolder=\"C:\\B\xF6rse"},
        {"the file ending in a backslash", head + tail + "[Broker]\nPath=x\nFolder=C:\\B\xF6rse\\"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path f = path("case" + std::to_string(++n) + "/Corvana.conf");
        testsupport::writeFile(f, c.text);
        const auto before = readByQSettings(f);
        SettingsStore store(f);
        EXPECT_EQ(store.readInt("GeneralOptions", "NumberDownloads", 0), 7);
        ASSERT_TRUE(store.writeString("Recent File List", "File1", "/home/me/depot.cvr"));

        const fs::path kept = f.string() + ".bak";
        ASSERT_TRUE(fs::exists(kept));
        EXPECT_EQ(testsupport::readFile(kept), c.text);
        // The lines dropped are told once, with the copy's name.
        const std::vector<std::string> told = notices();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind("dropped: The settings file \"" + f.string() +
                                    "\" holds a line that is no setting; it "
                                    "is kept as it was in \"" +
                                    kept.string() + "\", and written without it: line ",
                                0),
                  0u)
            << told[0];
        auto expected = before;
        expected["Recent File List/File1"] = "/home/me/depot.cvr";
        const auto after = readByQSettings(f);
        for (const auto& [key, value] : expected) {
            const auto it = after.find(key);
            EXPECT_TRUE(it != after.end() && it->second == value) << key;
        }
        const SettingsStore fresh(f);
        EXPECT_EQ(fresh.readString("Server\\DE Kurse", "URL"), "https://kurse.example/[&symbol]");
        EXPECT_EQ(fresh.readString("GeneralOptions", "ProxyAddress"), "proxy.example");

        // Written as settings, the file is kept and told no second time.
        ASSERT_TRUE(store.writeInt("GeneralOptions", "NumberDownloads", 8));
        EXPECT_FALSE(fs::exists(f.string() + ".bak.2"));
        EXPECT_EQ(notices(), std::vector<std::string>{});
        EXPECT_EQ(testsupport::readFile(kept), c.text);
    }

    // A copy kept before is not written over: the next one takes a name of its own.
    const fs::path f = path("again/Corvana.conf");
    testsupport::writeFile(f, head + "# first note\n");
    ASSERT_TRUE(SettingsStore(f).writeInt("GeneralOptions", "NumberDownloads", 1));
    testsupport::writeFile(f, head + "# second note\n");
    ASSERT_TRUE(SettingsStore(f).writeInt("GeneralOptions", "NumberDownloads", 2));
    EXPECT_EQ(testsupport::readFile(f.string() + ".bak"), head + "# first note\n");
    EXPECT_EQ(testsupport::readFile(f.string() + ".bak.2"), head + "# second note\n");
}

// A small settings file whose notes by hand outnumber its settings is the program's settings file
// still: the write keeps it beside, tells the notes and leaves the values QSettings leaves when it
// writes the same value to the same file.
TEST_F(SettingsWritesTest, NotesThatOutnumberTheSettingsOfASmallFileAreDroppedAsQSettingsDropsThem) {
    const std::string original = "[Options]\nAutoupdate=1\n# set by hand\n# after the last update\n# keep it\n";
    testsupport::writeFile(file(), original);
    ASSERT_TRUE(SettingsStore(file()).writeInt("Options", "NumberDownloads", 3));
    EXPECT_EQ(testsupport::readFile(file().string() + ".bak"), original);
    const std::vector<std::string> told = notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("holds 3 lines that are no settings"), std::string::npos) << told[0];

    const fs::path byQSettings = path("qsettings/Corvana.conf");
    testsupport::writeFile(byQSettings, original);
    QSettings(QString::fromStdString(byQSettings.string()), QSettings::IniFormat)
        .setValue("Options/NumberDownloads", 3);
    EXPECT_EQ(readByQSettings(file()), readByQSettings(byQSettings));
    EXPECT_EQ(readByQSettings(file()).count("Options/Autoupdate"), 1u);
}

// Every hand edit that adds a note is kept beside the file before a write drops the note. The
// copies are the newest few, however many edits there were -- also where a hundred copies stand
// already -- and no write fails for want of a name.
TEST_F(SettingsWritesTest, TheCopiesKeptBesideAreTheNewestFew) {
    const std::string prefix = file().filename().string() + ".bak";
    // What the copies beside the file hold, by name.
    const auto copies = [&] {
        std::map<std::string, std::string> held;
        for (const auto& entry : fs::directory_iterator(file().parent_path()))
            if (entry.path().filename().string().starts_with(prefix))
                held[entry.path().filename().string()] = testsupport::readFile(entry.path());
        return held;
    };
    const auto edit = [](int n) { return "[GeneralOptions]\nNumberDownloads=5\n# edit " + std::to_string(n) + "\n"; };
    SettingsStore store(file());
    std::vector<std::size_t> counts;
    for (int n = 0; n < 40; ++n) {
        testsupport::writeFile(file(), edit(n));
        ASSERT_TRUE(store.writeInt("GeneralOptions", "Edit", n)) << n;
        notices();
        std::vector<std::string> held;
        for (const auto& [name, text] : copies())
            held.push_back(text);
        std::vector<std::string> newest;
        for (int k = n + 1 - static_cast<int>(held.size()); k <= n; ++k)
            newest.push_back(edit(k));
        std::sort(held.begin(), held.end());
        std::sort(newest.begin(), newest.end());
        ASSERT_EQ(held, newest) << n;
        counts.push_back(held.size());
    }
    EXPECT_GE(counts.back(), 2u);
    EXPECT_EQ(counts[20], counts.back());

    // A hundred copies an older version left.
    fs::remove_all(file().parent_path());
    fs::create_directories(file().parent_path());
    for (int n = 1; n <= 100; ++n)
        testsupport::writeFile(file().string() + (n == 1 ? ".bak" : ".bak." + std::to_string(n)), edit(n));
    testsupport::writeFile(file(), edit(101));
    ASSERT_TRUE(store.writeInt("GeneralOptions", "Edit", 101));
    const auto held = copies();
    EXPECT_EQ(held.size(), counts.back());
    const auto holds = [&held](const std::string& text) {
        return std::any_of(held.begin(), held.end(), [&](const auto& copy) { return copy.second == text; });
    };
    EXPECT_TRUE(holds(edit(101)));
    EXPECT_TRUE(holds(edit(100)));
    EXPECT_EQ(SettingsStore(file()).readInt("GeneralOptions", "Edit", 0), 101);
}

// A full disk fails the write with its reason; the file keeps every byte, the store does not
// pretend it holds the value, no temporary file is left, and a damaged file is not written over
// when its copy cannot be kept. With room again, the write goes through.
TEST_F(SettingsWritesTest, AFullDiskFailsTheWriteWithItsReasonAndLosesNothing) {
    SettingsStore store(file());
    ASSERT_TRUE(store.writeString("GeneralOptions", "ProxyAddress", "proxy.example/" + std::string(600, 'p')));
    const std::string clean = testsupport::readFile(file());
    {
        const testsupport::FileSizeLimit full(clean.size() + 8);
        ASSERT_TRUE(full.active());
        SettingsBatch batch(store);
        store.writeString("Recent File List", "File1", "/home/me/a portfolio with a long name.cvr");
        EXPECT_FALSE(batch.commit());
        EXPECT_NE(batch.error().find("File too large"), std::string::npos) << batch.error();
        EXPECT_FALSE(store.writeString("Recent File List", "File1", "/home/me/another long name.cvr"));
    }
    EXPECT_EQ(testsupport::readFile(file()), clean);
    EXPECT_EQ(store.readString("Recent File List", "File1", "none"), "none");
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{"Corvana.conf"}));
    // Two writes failed for one reason: told once. A write that succeeds after them, and the same
    // reason is told again.
    const std::vector<std::string> tooLarge = {"failed: The settings file \"" + file().string() +
                                               "\" could not be written: File too large."};
    EXPECT_EQ(notices(), tooLarge);
    ASSERT_TRUE(store.writeInt("GeneralOptions", "NumberDownloads", 1));
    {
        const testsupport::FileSizeLimit full(testsupport::readFile(file()).size() + 8);
        EXPECT_FALSE(store.writeString("Recent File List", "File1", "/home/me/a portfolio with a long name.cvr"));
    }
    EXPECT_EQ(notices(), tooLarge);

    const std::string damaged = clean + "# a note by hand\n";
    testsupport::writeFile(file(), damaged);
    {
        const testsupport::FileSizeLimit full(damaged.size() / 2);
        SettingsBatch batch(store);
        store.writeInt("GeneralOptions", "NumberDownloads", 9);
        EXPECT_FALSE(batch.commit());
        EXPECT_NE(batch.error().find("File too large"), std::string::npos) << batch.error();
    }
    EXPECT_EQ(testsupport::readFile(file()), damaged);
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{"Corvana.conf"}));
    EXPECT_EQ(notices(), std::vector<std::string>{"failed: The settings file \"" + file().string() +
                                                  "\" could not be written: it holds lines that are no settings, and "
                                                  "it could not be kept as it was beside it (File too large)."});

    EXPECT_TRUE(store.writeInt("GeneralOptions", "NumberDownloads", 9));
    EXPECT_EQ(SettingsStore(file()).readInt("GeneralOptions", "NumberDownloads", 0), 9);
    EXPECT_EQ(testsupport::readFile(file().string() + ".bak"), damaged);
    EXPECT_EQ(notices().size(), 1u);

    // The lines dropped are told once the file was written without them: a write that fails after
    // the copy was kept tells its failure alone, and the write that goes through then tells them.
    const std::string noted = testsupport::readFile(file()) + "# another note\n";
    testsupport::writeFile(file(), noted);
    {
        const testsupport::FileSizeLimit full(noted.size() + 8);
        EXPECT_FALSE(store.writeString("GeneralOptions", "ProxyAddress", std::string(900, 'q')));
    }
    EXPECT_EQ(testsupport::readFile(file()), noted);
    EXPECT_EQ(notices(), tooLarge);
    ASSERT_TRUE(store.writeInt("GeneralOptions", "NumberDownloads", 10));
    const std::vector<std::string> told = notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("dropped: The settings file \"" + file().string() +
                                "\" holds a line that is no setting; it is kept as it was in \"" + file().string() +
                                ".bak.2\", and written without it: ",
                            0),
              0u)
        << told[0];
    EXPECT_EQ(testsupport::readFile(file().string() + ".bak.2"), noted);
}

// Two writers that find the settings folder missing and make it at once both write: a folder
// that exists once it was asked for is made, whoever made it.
TEST_F(SettingsWritesTest, TwoWritersMakingTheFolderAtOnceBothWrite) {
    std::vector<std::string> failures;
    for (int round = 0; round < 60; ++round) {
        const fs::path deep = "a/b/c/d/e/f/g/h/i/j";
        // Two spellings of one file: two stores that do not wait for each other in the process.
        SettingsStore one(path("round" + std::to_string(round)) / deep / "Corvana.conf");
        SettingsStore two(path("round" + std::to_string(round)) / "." / deep / "Corvana.conf");
        std::atomic<int> ready{0};
        std::string errors[2];
        const auto write = [&](SettingsStore& store, int who) {
            ++ready;
            while (ready < 2) {
            }
            SettingsBatch batch(store);
            store.writeInt("Writers", "w" + std::to_string(who), who);
            if (!batch.commit())
                errors[who] = batch.error().empty() ? "(no reason)" : batch.error();
        };
        std::thread other(write, std::ref(two), 1);
        write(one, 0);
        other.join();
        for (const std::string& e : errors)
            if (!e.empty())
                failures.push_back("round " + std::to_string(round) + ": " + e);
        if (errors[0].empty() && errors[1].empty()) {
            EXPECT_EQ(one.readInt("Writers", "w1", -1), 1);
            EXPECT_EQ(two.readInt("Writers", "w0", -1), 0);
        }
    }
    EXPECT_EQ(failures, std::vector<std::string>{});
}

// A lock file a writer left when it died -- empty (it died before it wrote its name in it) or
// holding what names no process -- is taken over at once; one that a live writer holds (it locks
// the file from the moment it made it) is waited for, whatever it holds; a folder where the lock
// file should be is refused at once with its reason.
TEST_F(SettingsWritesTest, ALockThatNamesNoLiveWriterIsTakenAndAFolderIsRefused) {
    SettingsStore store(file());
    ASSERT_TRUE(store.writeInt("GeneralOptions", "NumberDownloads", 5));
    const fs::path lock = file().string() + ".lock";
    const std::string leftovers[] = {"", std::string("\xff\xfe\0\x01 no text", 12), "no process\nCorvana\nhost\n"};
    int value = 5;
    for (const std::string& left : leftovers) {
        SCOPED_TRACE(::testing::PrintToString(left));
        testsupport::writeFile(lock, left);
        {
            SettingsBatch batch(store);
            store.writeInt("GeneralOptions", "NumberDownloads", ++value);
            EXPECT_TRUE(batch.commit()) << batch.error();
        }
        EXPECT_FALSE(fs::exists(lock));

        // A live writer, caught between making its lock file and writing its name in it.
        const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(::write(held, left.data(), left.size()), static_cast<ssize_t>(left.size()));
        std::atomic<bool> done{false};
        bool written = false;
        std::thread writer([&] {
            written = SettingsStore(file()).writeInt("GeneralOptions", "NumberDownloads", ++value);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(done);
        ::unlink(lock.c_str());
        ::close(held);
        writer.join();
        EXPECT_TRUE(written);
        EXPECT_EQ(store.readInt("GeneralOptions", "NumberDownloads", 0), value);
    }

    fs::create_directories(lock);
    {
        SettingsBatch batch(store);
        store.writeInt("GeneralOptions", "NumberDownloads", value + 1);
        EXPECT_FALSE(batch.commit());
        EXPECT_NE(batch.error().find("its lock file"), std::string::npos) << batch.error();
        EXPECT_NE(batch.error().find("is a folder"), std::string::npos) << batch.error();
    }
    EXPECT_EQ(SettingsStore(file()).readInt("GeneralOptions", "NumberDownloads", 0), value);
}

// Another program that saves the file by rename (no lock) right after the store's own write lands
// is seen: the store reads what that program saved, and its next write keeps it.
TEST_F(SettingsWritesTest, ASaveByAnotherProgramRightAfterTheStoresOwnIsSeen) {
    SettingsStore store(file());
    ASSERT_TRUE(store.writeInt("GeneralOptions", "Round", 0));
    std::vector<int> lost;
    for (int round = 1; round <= 20; ++round) {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, file().parent_path().c_str(), IN_MOVED_TO), 0);
        std::thread other([&] {
            // Waits for the store's file to be put in place, then puts its own in place.
            for (;;) {
                pollfd p{watch, POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0)
                    return;
                alignas(inotify_event) char buffer[4096];
                const ssize_t got = ::read(watch, buffer, sizeof buffer);
                bool landed = false;
                for (char* at = buffer; at < buffer + got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    landed = landed || (event->len > 0 && std::strcmp(event->name, "Corvana.conf") == 0);
                    at += sizeof(inotify_event) + event->len;
                }
                if (landed)
                    break;
            }
            const fs::path mine = file().parent_path() / "editor.tmp";
            testsupport::writeFile(mine,
                                   testsupport::readFile(file()) + "[Other]\nRound=" + std::to_string(round) + "\n");
            fs::rename(mine, file());
        });
        EXPECT_TRUE(store.writeInt("GeneralOptions", "Round", round));
        other.join();
        ::close(watch);
        if (store.readInt("Other", "Round", -1) != round)
            lost.push_back(round);
        // The store's next write lands on what the other program saved.
        ASSERT_TRUE(store.writeInt("GeneralOptions", "After", round));
        EXPECT_EQ(readByQSettings(file())["Other/Round"], std::to_string(round));
    }
    EXPECT_EQ(lost, std::vector<int>{});
}

} // namespace
