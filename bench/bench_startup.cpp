// Start-up to the first paint with a portfolio of about 100 MB (1,000 items of 2,000 daily
// quotations each, a purchase each, saved plain), the file in the page cache: the program in this
// process as a user starts it with the file named on the command line (settings in a home of its
// own), from the application object's construction until the main window first paints, against a
// peer that reads the same file into memory in chunks and shows a bare window until it first
// paints. Each start ends with the program's own exit (not timed).

#include "BenchSupport.h"
#include "app/MainFrm.h"
#include "app/WPapier.h"
#include "framework/MessageBoxes.h"
#include "log/Log.h"
#include "platform/Settings.h"
#include "portfolio/WPapierDoc.h"

#include <QApplication>
#include <QMainWindow>
#include <QPaintEvent>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 1000;
constexpr int kQuotations = 2000;

// The program's home and the portfolio file, made once.
struct Scene {
    fs::path root = fs::temp_directory_path() / ("cvr-bench-startup-" + std::to_string(::getpid()));
    fs::path file = root / "large.cvr";
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::uintmax_t bytes = 0;

    Scene() {
        for (const std::string& variable : benchsupport::programEnvironment(root)) {
            const std::size_t equals = variable.find('=');
            const std::string name = variable.substr(0, equals);
            if (name == "PATH" || name == "TZ" || name == "LC_ALL")
                continue;
            const char* before = std::getenv(name.c_str());
            environment.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            setenv(name.c_str(), variable.c_str() + equals + 1, 1);
        }
        const SettingsKey options("GeneralOptions");
        settingsStore().writeInt(options, "CheckUpToDate", 0);
        settingsStore().writeInt(options, "AutosaveWindows", 0);
        CWPapierDoc doc(nullptr);
        doc.OnNewDocument();
        std::mt19937 rng(11);
        for (int i = 0; i < kItems; ++i) {
            auto item = benchsupport::itemWithHistory(i, kQuotations, rng);
            item->AddTransaction(
                CTransaction(CTransaction::kBuy, OleDate(32874.0 + 5), 10.0, 20.0, 0.0, 0, false, OleDate(), ""));
            doc.AddItem(std::move(item));
        }
        if (!doc.OnSaveDocument(file))
            std::fprintf(stderr, "the portfolio could not be written\n");
        bytes = fs::file_size(file);
    }
    ~Scene() {
        for (const auto& [name, value] : environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

benchsupport::Lazy<Scene> scene;

// Notes the first paint of a shown widget once `ready` holds (for the program: once its document
// holds the portfolio, so that a window painted while the file is still read does not count).
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<bool()> ready = [] { return true; }) : m_ready(std::move(ready)) {}
    std::optional<Clock::time_point> at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!at && event->type() == QEvent::Paint)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isVisible() && m_ready())
                at = Clock::now();
        return false;
    }

private:
    std::function<bool()> m_ready;
};

// The quotations of the portfolio's ordinary items.
std::int64_t quotationsOf(const CWPapierDoc* doc) {
    std::int64_t count = 0;
    for (ItemPos pos = doc ? doc->GetHeadPosition() : kNoItemPos; pos != kNoItemPos;)
        if (const CWPapier* item = doc->GetNextItem(pos); item && !item->m_bCashAccount && !item->m_bInvestmentHistory)
            count += item->GetQuotationCount();
    return count;
}

// Runs the event loop until `paint` saw a paint (at most 20 s).
bool waitForPaint(const FirstPaint& paint) {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
    while (!paint.at && Clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return paint.at.has_value();
}

void BM_ProgramStartToFirstPaint(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        std::unique_ptr<CWPapierApp> app;
        FirstPaint paint([&app] {
            const CWPapierDoc* doc = app ? app->document() : nullptr;
            return doc && doc->GetItemCount() == kItems + 2;
        });
        qApp->installEventFilter(&paint);
        const Clock::time_point start = Clock::now();
        app = std::make_unique<CWPapierApp>();
        app->setMessageBoxes(std::make_shared<UnattendedMessageBoxes>()); // nothing may wait for an answer
        app->setArguments({s.file.string()});
        const bool started = app->InitInstance() && app->mainFrame() &&
                             quotationsOf(app->document()) == std::int64_t{kItems} * kQuotations;
        const bool painted = started && waitForPaint(paint);
        qApp->removeEventFilter(&paint);
        if (painted)
            state.SetIterationTime(std::chrono::duration<double>(*paint.at - start).count());
        app->ExitInstance();
        app.reset();
        Log::Destroy();
        QCoreApplication::processEvents();
        if (!painted) {
            state.SkipWithError("the program did not start or paint");
            break;
        }
    }
}

void BM_ReadFileAndShowBareWindow(benchmark::State& state) {
    Scene& s = scene();
    std::vector<char> chunk(1 << 20);
    for (auto _ : state) {
        FirstPaint paint;
        qApp->installEventFilter(&paint);
        const Clock::time_point start = Clock::now();
        // The file in chunks of 1 MB into one buffer that is reused, as a streaming reader reads.
        std::uintmax_t got = 0;
        if (const int fd = ::open(s.file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            for (ssize_t n; (n = ::read(fd, chunk.data(), chunk.size())) > 0;)
                got += static_cast<std::uintmax_t>(n);
            ::close(fd);
        }
        benchmark::DoNotOptimize(chunk.data());
        auto window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QTableView);
        window->resize(1280, 800);
        window->show();
        const bool painted = got == s.bytes && waitForPaint(paint);
        qApp->removeEventFilter(&paint);
        if (painted)
            state.SetIterationTime(std::chrono::duration<double>(*paint.at - start).count());
        window.reset();
        QCoreApplication::processEvents();
        if (!painted) {
            state.SkipWithError("the peer did not read the file or paint");
            break;
        }
    }
}

BENCHMARK(BM_ProgramStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_ReadFileAndShowBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchsupport::initializeInterleaved(argc, argv);
    benchsupport::SpreadReporter reporter;
    scene(); // the file is written before anything is timed
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nStart-up to the first paint, %d items of %d quotations (%.1f MB), against reading the file and "
                "showing a bare window:\n",
                kItems, kQuotations, static_cast<double>(scene().bytes) / 1048576.0);
    reporter.printRatioWithSpread("BM_ProgramStartToFirstPaint/iterations:1/repeats:7/manual_time",
                                  "BM_ReadFileAndShowBareWindow/iterations:1/repeats:7/manual_time",
                                  "start-up to the first paint");
    benchmark::Shutdown();
    scene.reset();
    return 0;
}
