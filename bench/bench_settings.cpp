// The settings store with many server configurations -- loading the configurations an update
// uses, the item sheet's list and load, saving one, the server-settings export -- each against a
// plain QSettings doing the same (the peer), at 200 and 5,000 configurations (about 3 MB). Warm
// is paired with warm: our store keeps what it read, and so does one QSettings kept for the whole
// run. Cold is paired with cold: another process rewrites the file between the iterations (not
// timed), and both read it anew -- ours on its next read, the peer as a QSettings made then.
// Beside them the program itself, `corvana -u` on 200 items each on a named configuration of its
// own (local pages), with a store of those 200 and with one of 5,000: the same work, so the second
// should cost little more than the first -- once with the settings written at the end (the
// portfolio added to the recent files) and once with nothing to write; 11 runs each, interleaved.
// Every ratio is of the medians of the repetitions, with each side's lowest and highest.

#include "BenchSupport.h"

#include "platform/Settings.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/ServerConfigStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool g_failed = false;

void fail(benchmark::State& state, const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    g_failed = true;
    state.SkipWithError(error.c_str());
}

// Configuration `i` of a store: "Server 00042".
std::string serverName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Server %05d", i);
    return name;
}

// A folder of the benchmark's own under the system's temporary folder, removed at the end.
class Folder {
public:
    explicit Folder(const std::string& name)
        : m_path(fs::temp_directory_path() / ("cvr-bench-settings-" + name + "-" + std::to_string(::getpid()))) {
        fs::create_directories(m_path);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// A configuration as a user keeps one: its own page (`pages`/page<i>.html), anchor text, pattern
// and symbol hints, about 400 bytes in the file.
ServerSettings configuration(int i, const fs::path& pages) {
    ServerSettings s;
    s.m_strName = serverName(i);
    s.m_strURL = "file://" + (pages / ("page" + std::to_string(i) + ".html")).string();
    s.m_strThousands = ".";
    s.m_strDecimal = ",";
    s.m_strTextBeforeValue = "Letzter Kurs (Xetra) " + std::to_string(i);
    s.m_nTimeout = 60 + i % 7;
    s.m_nFormat = 0;
    s.m_nHtmlBeforeValue = i % 4;
    s.m_nNumbersBeforeValue = 0;
    s.m_bNoCaseSensitive = 1;
    s.m_nFiltering = 1;
    s.m_strRegExp = "<td class=\"name\">[&symbol]</td>\\s*<td class=\"close\">[&quotation_close]</td>";
    return s;
}

// A settings file of `count` configurations (and a few import templates and options), written by
// the store in one batch.
void fillStore(SettingsStore& store, int count, const fs::path& pages) {
    const SettingsBatch batch(store);
    for (int i = 0; i < count; ++i) {
        const ServerSettings s = configuration(i, pages);
        SaveServerSettings(s.m_strName, &s, store);
        const SettingsKey key = SettingsKey("Server").child(s.m_strName);
        store.writeString(key, "SymbolInfo", "ISIN or ticker, as the exchange lists it (" + std::to_string(i) + ")");
        store.writeString(key, "SymbolSearchUrl", "https://search.example/lookup?q=[&symbol]&n=" + std::to_string(i));
    }
    for (int i = 0; i < 20; ++i) {
        ImportServerSettings t;
        t.m_strURL = "https://history.example/" + std::to_string(i) + "/[&symbol].csv";
        t.m_strThousands = ".";
        t.m_strDecimal = ",";
        t.m_strRegExp = "[&day].[&month].[&year];[&quotation_close]";
        SaveImportServerSettings("History " + std::to_string(i), &t, store);
    }
    store.writeString("Server Version", "Version name", "2026.1");
    store.writeInt("GeneralOptions", "NumberDownloads", 5);
}

// A store of `count` configurations.
struct StoreOf {
    explicit StoreOf(int count) : folder("store" + std::to_string(count)), store(folder.path() / "Corvana.conf") {
        fillStore(store, count, folder.path());
    }
    Folder folder;
    SettingsStore store;
};

// The T of `count` configurations, made on first use and kept for the whole run.
template <class T> T& madeOnce(int count) {
    static std::map<int, std::unique_ptr<T>> made;
    auto& at = made[count];
    if (!at)
        at = std::make_unique<T>(count);
    return *at;
}

StoreOf& storeOf(int count) {
    return madeOnce<StoreOf>(count);
}

// The 200 configurations an update uses, spread over the store.
std::vector<std::string> usedNames(int count) {
    std::vector<std::string> names;
    for (int k = 0; k < 200; ++k)
        names.push_back(serverName(k * (count / 200)));
    return names;
}

// --- loading the configurations of an update ---

// The file replaced, as another process replaces it, by a copy of itself with one value changed:
// every reader must read it anew.
void rewriteBehindTheStore(const fs::path& file, int round) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string mark = "NumberDownloads=";
    const std::size_t at = text.find(mark);
    if (at != std::string::npos)
        text[at + mark.size()] = static_cast<char>('1' + round % 9);
    benchsupport::writeDurably(file, text);
}

// Cold runs (range(1) 1): the file is rewritten before each iteration, untimed.
bool cold(const benchmark::State& state) {
    return state.range(1) != 0;
}

// The QSettings peer of a run on `at`'s file: warm, one made (and the file read) before the timed
// loop and kept; cold, one made in each iteration after the file was rewritten behind it (untimed).
class PeerSettings {
public:
    PeerSettings(const benchmark::State& state, const StoreOf& at)
        : m_cold(cold(state)), m_file(at.store.file()), m_name(QString::fromStdString(m_file.string())) {
        if (!m_cold)
            m_kept = std::make_unique<QSettings>(m_name, QSettings::IniFormat);
    }
    // The settings of this iteration.
    QSettings& next(benchmark::State& state) {
        if (m_cold) {
            state.PauseTiming();
            rewriteBehindTheStore(m_file, ++m_round);
            state.ResumeTiming();
            m_kept = std::make_unique<QSettings>(m_name, QSettings::IniFormat);
        }
        return *m_kept;
    }

private:
    bool m_cold;
    fs::path m_file;
    QString m_name;
    std::unique_ptr<QSettings> m_kept;
    int m_round = 0;
};

void BM_Load200(benchmark::State& state) {
    StoreOf& at = storeOf(static_cast<int>(state.range(0)));
    const std::vector<std::string> names = usedNames(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        if (cold(state)) {
            state.PauseTiming();
            rewriteBehindTheStore(at.store.file(), ++round);
            state.ResumeTiming();
        }
        int sum = 0;
        for (const std::string& name : names) {
            ServerSettings s;
            LoadServerSettings(name, &s, at.store);
            sum += s.m_nTimeout;
        }
        benchmark::DoNotOptimize(sum);
        if (sum < 200 * 60) {
            fail(state, "a configuration loaded without its values");
            break;
        }
    }
}

// The peer: a QSettings on the file -- kept for the run (warm), or made after each rewrite (cold) --
// each configuration's 13 values read in its group over the same defaults.
void BM_PeerLoad200(benchmark::State& state) {
    StoreOf& at = storeOf(static_cast<int>(state.range(0)));
    const std::vector<std::string> names = usedNames(static_cast<int>(state.range(0)));
    PeerSettings peer(state, at);
    for (auto _ : state) {
        QSettings& settings = peer.next(state);
        int sum = 0;
        for (const std::string& name : names) {
            settings.beginGroup(QStringLiteral("Server/") + QString::fromStdString(name));
            ServerSettings s;
            s.m_strURL = settings.value("URL").toString().toStdString();
            s.m_strThousands = settings.value("TAUSEND", ".").toString().toStdString();
            s.m_strDecimal = settings.value("DECIMAL", ",").toString().toStdString();
            s.m_strTextBeforeValue = settings.value("Text_before_Value").toString().toStdString();
            s.m_nTimeout = settings.value("Timeout", 60).toInt();
            s.m_nFormat = settings.value("Format", 0).toInt();
            s.m_nHtmlBeforeValue = settings.value("Nr_HTML_before_Value", 0).toInt();
            s.m_nNumbersBeforeValue = settings.value("Numbers_before_Value", 0).toInt();
            s.m_bNoCaseSensitive = settings.value("NoCaseSensitiv", 1).toInt();
            s.m_nFiltering = settings.value("Filtering", 0).toInt();
            s.m_strRegExp = settings.value("RegExp").toString().toStdString();
            s.m_strSymbolInfo = settings.value("SymbolInfo").toString().toStdString();
            s.m_strSymbolSearchUrl = settings.value("SymbolSearchUrl").toString().toStdString();
            settings.endGroup();
            sum += s.m_nTimeout;
        }
        benchmark::DoNotOptimize(sum);
    }
}

// --- the item sheet: the list of configurations and the one an item names ---

void BM_ItemSheet(benchmark::State& state) {
    StoreOf& at = storeOf(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        if (cold(state)) {
            state.PauseTiming();
            rewriteBehindTheStore(at.store.file(), ++round);
            state.ResumeTiming();
        }
        std::vector<std::string> names;
        EnumServerNames(names, at.store);
        ServerSettings s;
        LoadServerSettings(names[names.size() / 2], &s, at.store);
        benchmark::DoNotOptimize(s.m_nTimeout);
    }
}

void BM_PeerItemSheet(benchmark::State& state) {
    StoreOf& at = storeOf(static_cast<int>(state.range(0)));
    PeerSettings peer(state, at);
    for (auto _ : state) {
        QSettings& settings = peer.next(state);
        settings.beginGroup(QStringLiteral("Server"));
        const QStringList names = settings.childGroups();
        settings.beginGroup(names[names.size() / 2]);
        int sum = 0;
        for (const QString& value : settings.childKeys())
            sum += static_cast<int>(settings.value(value).toString().size());
        settings.endGroup();
        settings.endGroup();
        benchmark::DoNotOptimize(sum);
    }
}

// --- saving one configuration (the server dialog's OK, "Save Configuration As...") ---

// A store of its own, which the saves change.
struct SavedStoreOf : StoreOf {
    explicit SavedStoreOf(int count) : StoreOf(count) {}
};

// A configuration's values in round `round`: every value differs from the round before, so that
// a save writes all of them (a new configuration saved, or one whose every field was edited).
ServerSettings savedConfiguration(int round, const fs::path& pages) {
    ServerSettings s = configuration(1, pages);
    const std::string mark = std::to_string(round % 2);
    s.m_strURL += "?" + mark;
    s.m_strThousands = round % 2 ? "'" : ".";
    s.m_strDecimal = round % 2 ? "." : ",";
    s.m_strTextBeforeValue += mark;
    s.m_nTimeout += round % 2;
    s.m_nFormat = round % 2;
    s.m_nHtmlBeforeValue += round % 2;
    s.m_nNumbersBeforeValue += round % 2;
    s.m_bNoCaseSensitive = round % 2;
    s.m_nFiltering = round % 2;
    s.m_strRegExp += mark;
    return s;
}

void BM_SaveOne(benchmark::State& state) {
    SavedStoreOf& at = madeOnce<SavedStoreOf>(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        const ServerSettings s = savedConfiguration(++round, at.folder.path());
        if (!SaveServerSettings(s.m_strName, &s, at.store)) {
            fail(state, "the configuration could not be saved");
            break;
        }
    }
}

// The peer: one QSettings kept on the file (as our store keeps what it read), the same values set
// in the configuration's group and written at once.
void BM_PeerSaveOne(benchmark::State& state) {
    SavedStoreOf& at = madeOnce<SavedStoreOf>(static_cast<int>(state.range(0)));
    const QString file = QString::fromStdString(at.store.file().string());
    QSettings settings(file, QSettings::IniFormat);
    int round = 0;
    for (auto _ : state) {
        const ServerSettings s = savedConfiguration(++round, at.folder.path());
        settings.beginGroup(QStringLiteral("Server/") + QString::fromStdString(s.m_strName));
        settings.setValue("URL", QString::fromStdString(s.m_strURL));
        settings.setValue("TAUSEND", QString::fromStdString(s.m_strThousands));
        settings.setValue("DECIMAL", QString::fromStdString(s.m_strDecimal));
        settings.setValue("Text_before_Value", QString::fromStdString(s.m_strTextBeforeValue));
        settings.setValue("Timeout", s.m_nTimeout);
        settings.setValue("Format", s.m_nFormat);
        settings.setValue("Nr_HTML_before_Value", s.m_nHtmlBeforeValue);
        settings.setValue("Numbers_before_Value", s.m_nNumbersBeforeValue);
        settings.setValue("NoCaseSensitiv", s.m_bNoCaseSensitive);
        settings.setValue("Filtering", s.m_nFiltering);
        settings.setValue("RegExp", QString::fromStdString(s.m_strRegExp));
        settings.endGroup();
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            fail(state, "the peer could not write the file");
            break;
        }
    }
}

// --- one load after another process rewrote the file (cold) ---

void BM_LoadOneAfterChange(benchmark::State& state) {
    StoreOf& at = storeOf(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rewriteBehindTheStore(at.store.file(), ++round);
        state.ResumeTiming();
        ServerSettings s;
        LoadServerSettings(serverName(1), &s, at.store);
        benchmark::DoNotOptimize(s.m_nTimeout);
    }
}

void BM_PeerLoadOneAfterChange(benchmark::State& state) {
    StoreOf& at = storeOf(static_cast<int>(state.range(0)));
    const QString file = QString::fromStdString(at.store.file().string());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rewriteBehindTheStore(at.store.file(), ++round);
        state.ResumeTiming();
        QSettings settings(file, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Server/") + QString::fromStdString(serverName(1)));
        int sum = 0;
        for (const char* name :
             {"URL", "TAUSEND", "DECIMAL", "Text_before_Value", "RegExp", "SymbolInfo", "SymbolSearchUrl"})
            sum += static_cast<int>(settings.value(name).toString().size());
        for (const char* name :
             {"Timeout", "Format", "Nr_HTML_before_Value", "Numbers_before_Value", "NoCaseSensitiv", "Filtering"})
            sum += settings.value(name, 0).toInt();
        benchmark::DoNotOptimize(sum);
    }
}

// --- the export ---

void BM_Export(benchmark::State& state) {
    StoreOf& at = storeOf(static_cast<int>(state.range(0)));
    const fs::path file = at.folder.path() / "Server.reg";
    for (auto _ : state) {
        if (!ExportServerSettings(file.string(), at.store).ok) {
            fail(state, "the export failed");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

// The peer: every value read once from one QSettings, the same REGEDIT4 lines made of them and
// written durably.
void BM_PeerExport(benchmark::State& state) {
    StoreOf& at = storeOf(static_cast<int>(state.range(0)));
    const fs::path file = at.folder.path() / "Peer.reg";
    const QString settingsFile = QString::fromStdString(at.store.file().string());
    const auto escaped = [](const QString& text) {
        std::string out;
        for (const char c : text.toStdString()) {
            if (c == '\\' || c == '"')
                out += '\\';
            out += c;
        }
        return out;
    };
    QSettings settings(settingsFile, QSettings::IniFormat); // kept, as our store keeps what it read
    for (auto _ : state) {
        std::string text = "REGEDIT4\r\n\r\n";
        text += "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server\\]\r\n\r\n";
        text += "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\ImportServer\\]\r\n\r\n";
        text += "[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\Server Version]\r\n\"Version name\"=\"" +
                escaped(settings.value("Server Version/Version name", "unknown").toString()) + "b\"\r\n\r\n";
        for (const char* section : {"Server", "ImportServer"}) {
            settings.beginGroup(section);
            for (const QString& name : settings.childGroups()) {
                settings.beginGroup(name);
                text += std::string("[HKEY_CURRENT_USER\\Software\\Velmora\\Corvana\\") + section + "\\" +
                        name.toStdString() + "]\r\n";
                for (const QString& value : settings.childKeys()) {
                    const QVariant v = settings.value(value);
                    bool number = false;
                    const int n = v.toInt(&number);
                    char line[64];
                    if (number) {
                        std::snprintf(line, sizeof line, "dword:%08x", static_cast<unsigned>(n));
                        text += "\"" + value.toStdString() + "\"=" + line + "\r\n";
                    } else {
                        text += "\"" + value.toStdString() + "\"=\"" + escaped(v.toString()) + "\"\r\n";
                    }
                }
                text += "\r\n";
                settings.endGroup();
            }
            settings.endGroup();
        }
        if (!benchsupport::writeDurably(file, text)) {
            fail(state, "the peer's export could not be written");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

// --- the program's unattended update ---

#ifdef CORVANA_PROGRAM

// A home of the program's own with a store of `count` configurations, and a portfolio of 200
// items each on configuration k * count / 200, whose local page holds its quotation.
class ProgramRun {
public:
    explicit ProgramRun(int count)
        : m_folder("update" + std::to_string(count)), m_environment(benchsupport::programEnvironment(m_folder.path())) {
        const fs::path home = m_folder.path() / "home";
        const fs::path pages = m_folder.path() / "pages";
        fs::create_directories(pages);
        SettingsStore store(home / ".config/Velmora/Corvana.conf");
        fillStore(store, count, pages);
        store.writeInt("GeneralOptions", "NumberDownloads", 20);
        CWPapierDoc doc(nullptr);
        doc.OnNewDocument();
        for (int k = 0; k < 200; ++k) {
            const int i = k * (count / 200);
            auto item = std::make_unique<CWPapier>();
            item->m_strName = "Item " + std::to_string(k);
            item->m_strSymbol = "S" + std::to_string(i);
            item->m_bDownloadEnabled = 1;
            item->m_Server.m_strName = serverName(i);
            doc.AddItem(std::move(item));
            writePage(pages / ("page" + std::to_string(i) + ".html"), "S" + std::to_string(i), k);
        }
        m_portfolio = m_folder.path() / "update.cvr";
        m_valid = doc.OnSaveDocument(m_portfolio);
    }

    bool valid() const { return m_valid; }
    fs::path settingsFile() const { return m_folder.path() / "home/.config/Velmora/Corvana.conf"; }

    // `corvana -u`: its exit code (-1 when it did not start or ended by a signal); its processor
    // time (user and system) and its page faults through `cpuMs` and `faults`, which tell the cost
    // of the run apart from the load of the machine.
    int update(double& cpuMs, long& faults) const {
        std::vector<char*> envp;
        for (const std::string& e : m_environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string portfolio = m_portfolio.string();
        const char* argv[] = {"corvana", "-u", portfolio.c_str(), nullptr};
        pid_t child = -1;
        const int started =
            posix_spawn(&child, CORVANA_PROGRAM, &actions, nullptr, const_cast<char* const*>(argv), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0)
            return -1;
        int status = 0;
        struct rusage usage {};
        ::wait4(child, &status, 0, &usage);
        cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        faults = usage.ru_minflt;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // How many items of the saved portfolio hold the quotation of their page.
    int updatedItems() const {
        CWPapierDoc doc(nullptr);
        if (!doc.OnOpenDocument(m_portfolio))
            return -1;
        int right = 0;
        ItemPos pos = doc.GetHeadPosition();
        while (const CWPapier* item = doc.GetNextItem(pos)) {
            CKurs last;
            if (item->m_strName.starts_with("Item ") && item->GetLastQuotation(last) &&
                std::abs(last.m_dClose - closeOf(std::atoi(item->m_strName.c_str() + 5))) < 1e-9)
                ++right;
        }
        return right;
    }

    static double closeOf(int k) { return 100.0 + k + 0.25; }

private:
    // The page of item k: its symbol and its close, as the configuration's pattern reads them.
    static void writePage(const fs::path& file, const std::string& symbol, int k) {
        char close[32];
        std::snprintf(close, sizeof close, "%d,25", 100 + k);
        const std::string page = "<html><body><table><tr><td class=\"name\">" + symbol + "</td> <td class=\"close\">" +
                                 close + "</td></tr></table></body></html>\n";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out) {
            std::fwrite(page.data(), 1, page.size(), out);
            std::fclose(out);
        }
    }

    Folder m_folder;
    std::vector<std::string> m_environment;
    fs::path m_portfolio;
    bool m_valid = false;
};

// The program's home of `count` configurations and its settings file as made, before any run.
struct ProgramOf {
    explicit ProgramOf(int count) : run(count), settings(run.settingsFile()), made(readBytes(settings)) {}
    static std::string readBytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    ProgramRun run;
    fs::path settings;
    std::string made;
};

// range(1) 1: the settings file is put back as made before each run, so the run adds the
// portfolio to the recent files and writes the settings at its end; 0: the runs after the first
// find it there and write nothing.
void BM_UpdateUnattended(benchmark::State& state) {
    ProgramOf& program = madeOnce<ProgramOf>(static_cast<int>(state.range(0)));
    if (!program.run.valid()) {
        fail(state, "the portfolio could not be written");
        return;
    }
    const bool writes = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Put back durably, as a settings file stands on disk: the run does not wait for it.
        if (writes && !benchsupport::writeDurably(program.settings, program.made)) {
            fail(state, "the settings file could not be put back");
            break;
        }
        state.ResumeTiming();
        double cpuMs = 0;
        long faults = 0;
        const int exitCode = program.run.update(cpuMs, faults);
        state.counters["cpu_ms"] = cpuMs;
        state.counters["page_faults"] = static_cast<double>(faults);
        state.PauseTiming();
        const int right = program.run.updatedItems();
        state.ResumeTiming();
        if (exitCode != 0 || right != 200) {
            fail(state, "corvana -u ended with " + std::to_string(exitCode) + ", " + std::to_string(right) +
                            " of 200 items updated");
            break;
        }
    }
}

#endif

// The ratios of the medians, with the spread of the repetitions: of the real times, and of the
// processor time of the program's runs (the counter cpu_ms), which the load of a shared machine
// sways less.
class SettingsReporter : public benchsupport::SpreadReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto cpu = run.counters.find("cpu_ms");
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && cpu != run.counters.end())
                m_cpu[run.run_name.str()].push_back(cpu->second.value);
        }
        SpreadReporter::ReportRuns(runs);
    }

    void printCpuRatio(const std::string& ours, const std::string& peer, const char* what) const {
        const auto a = m_cpu.find(ours);
        const auto b = m_cpu.find(peer);
        if (a == m_cpu.end() || b == m_cpu.end() || a->second.empty() || b->second.empty()) {
            std::printf("  %s: not measured\n", what);
            return;
        }
        std::vector<double> x = a->second, y = b->second;
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        const auto median = [](const std::vector<double>& v) {
            return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        };
        std::printf("  %s\n    ours %.1f ms [%.1f .. %.1f], peer %.1f ms [%.1f .. %.1f] (n = %zu / %zu)  ->  %.2fx "
                    "(extremes %.2fx .. %.2fx)\n",
                    what, median(x), x.front(), x.back(), median(y), y.front(), y.back(), x.size(), y.size(),
                    median(x) / median(y), x.front() / y.back(), x.back() / y.front());
    }

private:
    std::map<std::string, std::vector<double>> m_cpu;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kRepetitions = 5;
    const auto both = [](const std::string& what, void (*ours)(benchmark::State&), void (*peer)(benchmark::State&),
                         int count, int coldRuns, bool realTime) {
        for (auto [name, function] : {std::pair{"", ours}, std::pair{"QSettings: ", peer}}) {
            auto* b = benchmark::RegisterBenchmark((std::string(name) + what).c_str(), function)
                          ->Args({count, coldRuns})
                          ->Unit(benchmark::kMillisecond)
                          ->Repetitions(kRepetitions);
            if (realTime)
                b->UseRealTime();
        }
    };
    for (const int count : {200, 5000}) {
        const std::string n = std::to_string(count);
        for (const int coldRuns : {0, 1}) {
            const std::string kind = coldRuns ? "cold" : "warm";
            both("item sheet: list and load one, " + kind + ", store of " + n, BM_ItemSheet, BM_PeerItemSheet, count,
                 coldRuns, false);
            both("load 200 configurations, " + kind + ", store of " + n, BM_Load200, BM_PeerLoad200, count, coldRuns,
                 false);
        }
        both("load 1 configuration, cold, store of " + n, BM_LoadOneAfterChange, BM_PeerLoadOneAfterChange, count, 1,
             false);
        both("save 1 configuration, warm, store of " + n, BM_SaveOne, BM_PeerSaveOne, count, 0, true);
    }
    for (const int count : {1000, 5000})
        both("export " + std::to_string(count) + " configurations, warm", BM_Export, BM_PeerExport, count, 0, true);
#ifdef CORVANA_PROGRAM
    for (const int count : {200, 5000})
        for (const int writes : {1, 0})
            benchmark::RegisterBenchmark(("corvana -u, 200 items, store of " + std::to_string(count) +
                                          (writes ? ", settings written" : ", settings unchanged"))
                                             .c_str(),
                                         BM_UpdateUnattended)
                ->Args({count, writes})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(11);
#endif
    benchsupport::initializeInterleaved(argc, argv);
    SettingsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names of a pair's runs, ours and the peer's.
    const auto runName = [](const std::string& what, int count, int coldRuns, bool realTime) {
        return what + "/" + std::to_string(count) + "/" + std::to_string(coldRuns) +
               "/repeats:" + std::to_string(kRepetitions) + (realTime ? "/real_time" : "");
    };
    const auto pair = [&](const std::string& what, int count, int coldRuns, bool realTime) {
        reporter.printRatioWithSpread(runName(what, count, coldRuns, realTime),
                                      runName("QSettings: " + what, count, coldRuns, realTime),
                                      (what + ": ours / QSettings").c_str(), 3);
    };
    std::printf("\nRatios of the medians (real time), with each side's lowest and highest repetition:\n");
    for (const int count : {200, 5000}) {
        const std::string n = std::to_string(count);
        for (const int coldRuns : {0, 1}) {
            const std::string kind = coldRuns ? "cold" : "warm";
            pair("item sheet: list and load one, " + kind + ", store of " + n, count, coldRuns, false);
            pair("load 200 configurations, " + kind + ", store of " + n, count, coldRuns, false);
        }
        pair("load 1 configuration, cold, store of " + n, count, 1, false);
        pair("save 1 configuration, warm, store of " + n, count, 0, true);
    }
    for (const int count : {1000, 5000})
        pair("export " + std::to_string(count) + " configurations, warm", count, 0, true);
    reporter.printRatioWithSpread(runName("load 200 configurations, warm, store of 5000", 5000, 0, false),
                                  runName("load 200 configurations, warm, store of 200", 200, 0, false),
                                  "load 200, warm: store of 5,000 / store of 200", 3);
    for (const char* what : {"settings written", "settings unchanged"}) {
        const std::string w = what;
        const std::string args = w == "settings written" ? "1" : "0";
        const std::string big =
            "corvana -u, 200 items, store of 5000, " + w + "/5000/" + args + "/iterations:1/repeats:11/real_time";
        const std::string small =
            "corvana -u, 200 items, store of 200, " + w + "/200/" + args + "/iterations:1/repeats:11/real_time";
        reporter.printRatioWithSpread(
            big, small, ("corvana -u, 200 items, " + w + ": store of 5,000 / of 200 (goal <= 1.3)").c_str(), 0);
        reporter.printCpuRatio(big, small, ("the same in processor time of the program (goal <= 1.3)"));
    }
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
