// The merge tool beside the program, run as a user runs it: an export of the server settings is
// merged into the program's settings of a fresh home folder and loads equal; a damaged file is
// refused with one line naming the line and leaves the settings as they were.
#include "RunProgram.h"

#include "retrieval/ServerConfigStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every run of the tool is a child process whose environment is isolated under dir()/run, so the
// settings it writes by default land in that folder's home and never in the user's.
class RegMergeToolTest : public testsupport::TempDirTest {
protected:
    // root and env must be set here, before any test calls merge or programSettings, because both
    // read them; the one environment is reused for every run of a test.
    void SetUp() override {
        TempDirTest::SetUp();
        root = dir() / "run";
        env = apptest::isolatedEnvironment(root);
    }

    // The file the tool reports merging into when no --settings is given, as the expected output
    // lines show; it lies under root, so it follows the environment made in SetUp.
    SettingsStore programSettings() const { return SettingsStore(root / "home/.config/Velmora/Corvana.conf"); }

    // Runs the tool from the test folder with a 30-second limit and hands back its exit code,
    // standard output and standard error; it reads only fixture fields, so two threads may call it
    // at once.
    apptest::RunResult merge(const std::vector<std::string>& arguments) const {
        apptest::RunOptions options;
        options.environment = env;
        options.workingDirectory = dir();
        options.timeout = std::chrono::seconds(30);
        return apptest::runProgram(CORVANA_REGMERGE, arguments, options);
    }

    fs::path root;
    std::map<std::string, std::string> env;
};

TEST_F(RegMergeToolTest, TheExportMergedIntoAFreshSettingsFolderLoadsEqual) {
    // The tool is expected in the same folder as the program binary.
    EXPECT_EQ(fs::path(CORVANA_REGMERGE).parent_path(), fs::path(CORVANA_BINARY).parent_path());
    SettingsStore source(path("source.conf"));
    ServerSettings s;
    // s starts from what loading the empty name out of the fresh store gives, so every field not
    // set below keeps that value through export and merge.
    LoadServerSettings("", &s, source);
    s.m_strURL = "https://quotes.example/q?s=[&symbol]";
    s.m_strRegExp = "Last:\\s*\"([&quotation_close])\"";
    s.m_nTimeout = 90;
    // The quote in this name and the backslash in the import name at 261 must survive the export's
    // escaping; 274 and 276 check they come back unchanged.
    ASSERT_TRUE(SaveServerSettings("Quotes \"EU\"", &s, source));
    ImportServerSettings i;
    LoadImportServerSettings("", &i, source);
    i.m_strURL = "file:///home/me/history.csv";
    i.m_strRegExp = "[&day]-[&month]-[&year],[&quotation_close]";
    ASSERT_TRUE(SaveImportServerSettings("CSV\\daily", &i, source));
    const fs::path exported = path("shared servers.reg");
    // The export's file name holds a space and is still passed as one argument.
    ASSERT_TRUE(ExportServerSettings(exported.string(), source).ok);

    const apptest::RunResult run = merge({exported.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The counts come from the tool's own report of what it merged; a field added to the export
    // changes this expected line.
    EXPECT_EQ(run.out, "Merged 22 values of 3 keys into " + programSettings().file().string() + "\n");

    const SettingsStore merged = programSettings();
    ASSERT_TRUE(fs::exists(merged.file()));
    std::vector<std::string> names;
    // The import names at 275 go into the same vector, so the expectation at 276 holds only if
    // that call replaces what the vector held.
    EnumServerNames(names, merged);
    EXPECT_EQ(names, (std::vector<std::string>{"Quotes \"EU\""}));
    EnumImportServerNames(names, merged);
    EXPECT_EQ(names, (std::vector<std::string>{"CSV\\daily"}));
    ServerSettings back;
    LoadServerSettings("Quotes \"EU\"", &back, merged);
    EXPECT_EQ(back.m_strURL, s.m_strURL);
    EXPECT_EQ(back.m_strRegExp, s.m_strRegExp);
    EXPECT_EQ(back.m_nTimeout, 90);
    ImportServerSettings backImport;
    LoadImportServerSettings("CSV\\daily", &backImport, merged);
    EXPECT_EQ(backImport.m_strURL, i.m_strURL);
    EXPECT_EQ(backImport.m_strRegExp, i.m_strRegExp);
    // Exported again from the merged settings, the file is the same but for the set's name.
    std::string again = ServerSettingsExportText(merged);
    const std::string first = testsupport::readFile(exported);
    // The texts may differ only where "unknownbb" stands for "unknownb"; if find returns npos,
    // replace throws std::out_of_range and the test fails there.
    EXPECT_EQ(again.replace(again.find("unknownbb"), 9, "unknownb"), first);
}

TEST_F(RegMergeToolTest, ADamagedFileIsRefusedAndChangesNothing) {
    SettingsStore settings = programSettings();
    // A known value makes a settings file exist whose bytes every refused run must leave as they
    // were.
    settings.writeInt("GeneralOptions", "UnattendedTimeLimit", 300);
    const std::string before = testsupport::readFile(settings.file());
    const fs::path file = path("options.reg");
    testsupport::writeFile(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\ImportServer\\A]\r\n"
                                 "\"URL\"=\"https://a.example\"\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\GeneralOptions]\r\n"
                                 "\"UnattendedTimeLimit\"=dword:00000001\r\n");
    // A good file, and a settings file given in a folder that cannot be made.
    const fs::path good = path("good.reg");
    // good.reg is well formed, so the cases that use it fail only because of their --settings
    // file.
    testsupport::writeFile(good, "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\A]\r\n"
                                 "\"URL\"=\"https://a.example\"\r\n");
    const fs::path blocker = path("blocker");
    // A plain file named blocker means blocker/Corvana.conf has no folder that can be made, giving
    // "Not a directory" and exit 3.
    testsupport::writeFile(blocker, "a file where a folder should be");
    // A settings file given that is another program's file, behind a link, and a pipe.
    const fs::path system = path("etc/passwd");
    // A passwd-shaped file reached through link.conf; the tool must refuse it at its first line
    // rather than rewrite it, and 353 and 354 check the file and the link after every case.
    testsupport::writeFile(system, "root:x:0:0:root:/root:/bin/bash\nuser:x:1000:1000::/home/user:/bin/sh\n");
    const fs::path link = path("link.conf");
    fs::create_symlink(system, link);
    const fs::path pipe = path("pipe.conf");
    // mkfifo returns 0 on success; the pipe is no regular file, and its case expects the line
    // saying it is not a file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string systemBefore = testsupport::readFile(system);
    // Exit codes in this table: 1 for wrong usage, 2 for an export that cannot be read or is
    // refused, 3 for a settings file that cannot be written.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string line;
    } cases[] = {
        {{file.string()},
         2,
         "corvana-regmerge: " + file.string() +
             ": Line 5: the key \"HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\GeneralOptions\" lies outside the "
             "program's server and import keys. Nothing was merged."},
        {{path("missing.reg").string()},
         2,
         "corvana-regmerge: The file \"" + path("missing.reg").string() +
             "\" could not be read (No such file or directory). Nothing was merged."},
        {{}, 1, "usage: corvana-regmerge [--settings FILE] EXPORT.reg"},
        {{"--settings", (blocker / "Corvana.conf").string(), good.string()},
         3,
         "corvana-regmerge: " + good.string() + ": The settings file \"" + (blocker / "Corvana.conf").string() +
             "\" could not be written: its folder cannot be made (Not a directory). Nothing was merged."},
        {{"--settings", link.string(), good.string()},
         3,
         "corvana-regmerge: " + good.string() + ": The settings file \"" + link.string() +
             "\" could not be written: it is no settings file (line 1, "
             "\"root:x:0:0:root:/root:/bin/bash\": neither a section, a value nor a comment). Nothing was merged."},
        {{"--settings", pipe.string(), good.string()},
         3,
         "corvana-regmerge: " + good.string() + ": The settings file \"" + pipe.string() +
             "\" could not be written: it is not a file. Nothing was merged."},
    };
    // Each case checks its exit code and first standard-error line, then that standard output is
    // empty and nothing on disk changed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const apptest::RunResult run = merge(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::vector<std::string> lines = apptest::lines(run.err);
        // Stops the case before lines[0] is read when standard error is empty.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.line);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(testsupport::readFile(settings.file()), before);
        EXPECT_EQ(testsupport::readFile(system), systemBefore);
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// A settings file with a note added by hand is the program's settings still: the merge keeps it as
// it was beside it, writes it without the note and says so on standard error.
TEST_F(RegMergeToolTest, ASettingsFileWithANoteByHandIsKeptBesideAndMergedInto) {
    // A line starting with "#" makes the file not the program's settings alone; the tool keeps the
    // original in a ".bak" beside it.
    const fs::path settings = programSettings().file();
    const std::string original = "[GeneralOptions]\nNumberDownloads=7\n# my note\n";
    testsupport::writeFile(settings, original);
    const fs::path file = path("good.reg");
    testsupport::writeFile(file, "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\A]\r\n"
                                 "\"URL\"=\"https://a.example\"\r\n");
    const apptest::RunResult run = merge({file.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With one value and one key the report uses the singular "value" and "key".
    EXPECT_EQ(run.out, "Merged 1 value of 1 key into " + settings.string() + "\n");
    EXPECT_EQ(run.err, "corvana-regmerge: The settings file \"" + settings.string() +
                           "\" holds a line that is no setting; it is kept as it was in \"" + settings.string() +
                           ".bak\", and written without it: line 3, \"# my note\": neither a section, a value nor a "
                           "comment.\n");
    EXPECT_EQ(testsupport::readFile(settings.string() + ".bak"), original);
    const SettingsStore merged = programSettings();
    // The value already in the file survives the rewrite; only the note line is dropped, as 378
    // checks.
    EXPECT_EQ(merged.readInt("GeneralOptions", "NumberDownloads", 0), 7);
    EXPECT_EQ(merged.readString("Server\\A", "URL"), "https://a.example");
    EXPECT_EQ(testsupport::readFile(settings).find("my note"), std::string::npos);
}

// An export of `count` configurations named `prefix` and a number, each with its own URL.
std::string exportOf(const std::string& prefix, int count) {
    // Each configuration adds six values (URL, TAUSEND, DECIMAL, Timeout, Filtering, RegExp) under
    // one key, so 60 configurations give the "360 values of 60 keys" expected at 424.
    std::string text = "REGEDIT4\r\n\r\n";
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        text += "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\" + name + "]\r\n\"URL\"=\"https://" + name +
                ".example/[&symbol]\"\r\n\"TAUSEND\"=\".\"\r\n\"DECIMAL\"=\",\"\r\n"
                "\"Timeout\"=dword:0000003c\r\n\"Filtering\"=dword:00000001\r\n\"RegExp\"=\"Kurs: "
                "([&quotation_close])\"\r\n\r\n";
    }
    return text;
}

// Every configuration `prefix`0 .. `prefix`count-1 with its own URL; the names missing.
std::vector<std::string> missingConfigurations(const SettingsStore& store, const std::string& prefix, int count) {
    std::vector<std::string> missing;
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        ServerSettings s;
        LoadServerSettings(name, &s, store);
        // A configuration counts as missing when its URL differs from the one exportOf wrote for
        // that name or its Filtering is not 1.
        if (s.m_strURL != "https://" + name + ".example/[&symbol]" || s.m_nFiltering != 1)
            missing.push_back(name);
    }
    return missing;
}

// Two merges at once, four times over, each of 60 configurations: all 240 are merged, and each
// run said so. Then the program's own writes while merges run: every value it wrote and every
// configuration merged is there.
TEST_F(RegMergeToolTest, MergesAndTheProgramWritingAtOnceLoseNothing) {
    const SettingsStore settings = programSettings();
    // Each round merges A and B files at once; names carry the letter and the round, so no two
    // files share a configuration.
    for (int loop = 0; loop < 4; ++loop) {
        std::vector<fs::path> files;
        for (const char* who : {"A", "B"}) {
            files.push_back(path(std::string(who) + std::to_string(loop) + ".reg"));
            testsupport::writeFile(files.back(), exportOf(who + std::to_string(loop) + "-", 60));
        }
        apptest::RunResult runs[2];
        // The second merge runs on another thread while this thread runs the first, so the two
        // processes overlap; each writes only its own slot of runs.
        std::thread other([&] { runs[1] = merge({files[1].string()}); });
        runs[0] = merge({files[0].string()});
        other.join();
        for (const auto& run : runs) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, "Merged 360 values of 60 keys into " + settings.file().string() + "\n");
        }
    }
    // Every round's configurations must still be there at the end, so a merge that wrote the file
    // from an older read of it would show up here.
    for (int loop = 0; loop < 4; ++loop)
        for (const char* who : {"A", "B"})
            EXPECT_EQ(missingConfigurations(settings, who + std::to_string(loop) + "-", 60), std::vector<std::string>{})
                << who << loop;

    // A separate store stands for the program writing its own values while merges run.
    SettingsStore program = programSettings();
    const fs::path big = path("big.reg");
    testsupport::writeFile(big, exportOf("Big-", 1000));
    // Atomic because the merges thread sets it and the loop below reads it.
    std::atomic<bool> merging{true};
    std::vector<apptest::RunResult> runs;
    // runs is touched only by this thread until the join, so it needs no lock.
    std::thread merges([&] {
        for (int i = 0; i < 3; ++i)
            runs.push_back(merge({big.string()}));
        merging = false;
    });
    int written = 0;
    // At least 20 values are written, and writing goes on until all three merges end, so the
    // writes overlap the merges however fast these run.
    while (merging || written < 20) {
        EXPECT_TRUE(program.writeString("Program", "Value " + std::to_string(written), std::to_string(written)));
        ++written;
    }
    merges.join();
    for (const auto& run : runs)
        EXPECT_EQ(run.exitCode, 0) << run.err;
    // A fresh store reads the file as it stands after everything; "lost" as the default makes a
    // missing value fail visibly.
    const SettingsStore after(settings.file().string());
    for (int i = 0; i < written; ++i)
        ASSERT_EQ(after.readString("Program", "Value " + std::to_string(i), "lost"), std::to_string(i)) << i;
    EXPECT_EQ(missingConfigurations(after, "Big-", 1000), std::vector<std::string>{});
    // A3- was merged in the last round before this phase and must survive the three later merges
    // of 1000 configurations.
    EXPECT_EQ(missingConfigurations(after, "A3-", 60), std::vector<std::string>{});
}

// Asked for, the usage goes to standard output and the run succeeds.
TEST_F(RegMergeToolTest, TheUsageAskedForGoesToStandardOutput) {
    // Asked for with either spelling, usage goes to standard output with exit 0, unlike the bare
    // call in the earlier table, which prints it on standard error with exit 1.
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const apptest::RunResult run = merge({option});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = apptest::lines(run.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "usage: corvana-regmerge [--settings FILE] EXPORT.reg");
    }
}

} // namespace
