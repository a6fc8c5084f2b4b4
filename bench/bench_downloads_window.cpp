// The Downloads window through an update of many items that is aborted: every item's row is
// made, then every row takes the abort report, all in one turn, as when the time limit or the
// Abort button ends an update of thousands of queued jobs; the window shows them and paints. The
// peer is a bare QTreeWidget that keeps its rows by item in a hash and sets the same texts and
// icons.

#include "BenchSupport.h"

#include "dialogs/DlgConn.h"
#include "retrieval/download.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QPixmap>
#include <QTableView>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

constexpr int kItems = 10000;

std::unique_ptr<DownloadStatus> report(ItemPos pos, int status, const std::string& name) {
    auto r = std::make_unique<DownloadStatus>();
    r->m_dwThreadId = pos;
    r->m_posItem = pos;
    r->m_nStatus = status;
    r->m_szName = name;
    return r;
}

void BM_DownloadsWindowAbortOfManyItems(benchmark::State& state) {
    for (auto _ : state) {
        CDlgConn window(nullptr, Services());
        window.show();
        for (int i = 1; i <= kItems; ++i)
            window.OnDownloadStatus(report(static_cast<ItemPos>(i), DOWNLOAD_INITIALIZED, "Item " + std::to_string(i)));
        for (int i = 1; i <= kItems; ++i)
            window.OnDownloadStatus(report(static_cast<ItemPos>(i), DOWNLOAD_ABORTED, "Item " + std::to_string(i)));
        window.flush(); // what the window shows at the end of the turn
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.list()->model()->rowCount());
    }
}

void BM_TreeWidgetPeer(benchmark::State& state) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::gray);
    const QIcon initialized(pixmap), failed(pixmap);
    for (auto _ : state) {
        QTreeWidget list;
        list.setColumnCount(3);
        list.setRootIsDecorated(false);
        list.setUniformRowHeights(true);
        list.show();
        std::unordered_map<ItemPos, QTreeWidgetItem*> rows;
        for (int i = 1; i <= kItems; ++i) {
            const auto r = report(static_cast<ItemPos>(i), DOWNLOAD_INITIALIZED, "Item " + std::to_string(i));
            auto* row = new QTreeWidgetItem;
            rows[r->m_posItem] = row;
            row->setText(0, QString::number(r->m_dwThreadId));
            row->setText(1, QString::fromStdString(r->m_szName));
            list.addTopLevelItem(row);
            row->setText(2, QStringLiteral("Initialized"));
            row->setIcon(0, initialized);
        }
        for (int i = 1; i <= kItems; ++i) {
            const auto r = report(static_cast<ItemPos>(i), DOWNLOAD_ABORTED, "Item " + std::to_string(i));
            QTreeWidgetItem* row = rows.at(r->m_posItem);
            row->setText(2, QStringLiteral("Download aborted!"));
            row->setIcon(0, failed);
        }
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list.topLevelItemCount());
    }
}

BENCHMARK(BM_DownloadsWindowAbortOfManyItems)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_TreeWidgetPeer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchsupport::initializeInterleaved(argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThe Downloads window taking %d rows and their abort reports (medians):\n", kItems);
    reporter.printRatio("BM_DownloadsWindowAbortOfManyItems/iterations:1/repeats:7",
                        "BM_TreeWidgetPeer/iterations:1/repeats:7", "against a bare tree widget (goal <= 2x)");
    benchmark::Shutdown();
    return 0;
}
