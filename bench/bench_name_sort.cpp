// Sorting the list by its "Item" column in the user's locale (de_DE.UTF-8), 10,000 rows whose
// names hold umlauts and differ in case:
//  - a header click: ours sorts the rows by the keys each row keeps (the item's keys and its name's
//    collation key, found by the row's position as the list finds them); the peer sorts the same
//    rows, in the same starting order, by a plain QCollator compare of the names (kept as QString,
//    the collator made once). Goal: ours no slower than the peer;
//  - a full refresh: ours makes every row's name collation key anew (with the item's keys, which a
//    refresh computes anyway) and then sorts the rows; the peer makes its rows' names anew (QString)
//    and sorts them by the plain compare. No goal: it shows what the kept keys cost where every row
//    is made anew (a portfolio opened, a display option changed), once for the clicks that follow.
// The ratios are printed with each side's median and its lowest and highest repetition.

#include "BenchSupport.h"
#include "views/wpapierlviewSort.h"

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kRows = 10'000;
constexpr int kRepetitions = 15;

// Names of funds and shares as a German portfolio holds them: umlauts, ß, case and blanks.
std::vector<std::string> makeNames() {
    const char* const parts[] = {"Öko",     "Kölner",  "Kurzläufer", "Westfalen", "Ärzte",   "Übersee",
                                 "Straße",  "Gold",    "Renten",     "Aktien",    "Fonds",   "Immobilien",
                                 "Energie", "Zukunft", "Müller",     "Bäcker",    "Süd",     "nord",
                                 "ost",     "West",    "Global",     "Dividende", "Anleihe", "Zins"};
    std::mt19937 rng(59);
    std::vector<std::string> names;
    names.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        std::string name = parts[rng() % std::size(parts)];
        name += rng() % 2 ? "-" : " ";
        name += parts[rng() % std::size(parts)];
        name += " " + std::to_string(rng() % 100);
        names.push_back(std::move(name));
    }
    return names;
}

struct SortScene {
    std::vector<std::string> names = makeNames();
    std::vector<ItemPos> order;                      // the rows as they stood before the click
    std::unordered_map<ItemPos, RowSortKey> rowKeys; // ours: kept with the rows
    std::vector<QString> texts;                      // the peer's names, by row
    std::vector<std::uint32_t> peerOrder;            // the same starting order, as rows of `texts`
    std::vector<CWPapier::SortKey> itemKeys;         // what CWPapier::GetSortKeys gives, by row
    NameCollation collation;
    QCollator collator;

    SortScene() {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::mt19937 rng(61);
        for (int i = 0; i < kRows; ++i)
            order.push_back(static_cast<ItemPos>(i + 1));
        std::shuffle(order.begin(), order.end(), rng);
        for (int i = 0; i < kRows; ++i) {
            const auto pos = static_cast<ItemPos>(i + 1);
            const std::string& name = names[static_cast<std::size_t>(i)];
            CWPapier item;
            item.m_strName = name;
            itemKeys.push_back(item.GetSortKeys(true, 365, OleDate(2024, 5, 17, 12, 0, 0)));
            rowKeys.emplace(pos, makeRowSortKey(itemKeys.back(), name, collation));
            texts.push_back(QString::fromStdString(name));
        }
        for (const ItemPos pos : order)
            peerOrder.push_back(static_cast<std::uint32_t>(pos - 1));
    }
};

benchsupport::Lazy<SortScene> scene;

ListViewOptions byName() {
    ListViewOptions options;
    options.m_nSortColumn = LIST_COLUMN_NAME;
    options.m_bSortReverse = false;
    return options;
}

void BM_HeaderClickByKeptKeys(benchmark::State& state) {
    SortScene& s = scene();
    const ListViewOptions options = byName();
    for (auto _ : state) {
        std::vector<ItemPos> rows = s.order;
        sortRowsByKeys(rows, options, [&s](ItemPos pos) -> const RowSortKey* {
            const auto it = s.rowKeys.find(pos);
            return it == s.rowKeys.end() ? nullptr : &it->second;
        });
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_RefreshKeysThenSort(benchmark::State& state) {
    SortScene& s = scene();
    const ListViewOptions options = byName();
    for (auto _ : state) {
        std::unordered_map<ItemPos, RowSortKey> made;
        made.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            made.emplace(static_cast<ItemPos>(i + 1),
                         makeRowSortKey(s.itemKeys[static_cast<std::size_t>(i)], s.names[static_cast<std::size_t>(i)],
                                        s.collation));
        std::vector<ItemPos> rows = s.order;
        sortRowsByKeys(rows, options, [&made](ItemPos pos) -> const RowSortKey* {
            const auto it = made.find(pos);
            return it == made.end() ? nullptr : &it->second;
        });
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_PeerQCollatorCompare(benchmark::State& state) {
    SortScene& s = scene();
    for (auto _ : state) {
        std::vector<std::uint32_t> rows = s.peerOrder;
        std::stable_sort(rows.begin(), rows.end(), [&s](std::uint32_t a, std::uint32_t b) {
            return s.collator.compare(s.texts[a], s.texts[b]) < 0;
        });
        benchmark::DoNotOptimize(rows.data());
    }
}

// The peer of a full refresh: its rows' names made anew (as QString), then the same sort.
void BM_PeerRefreshThenCompare(benchmark::State& state) {
    SortScene& s = scene();
    for (auto _ : state) {
        std::vector<QString> texts;
        texts.reserve(kRows);
        for (const std::string& name : s.names)
            texts.push_back(QString::fromStdString(name));
        std::vector<std::uint32_t> rows = s.peerOrder;
        std::stable_sort(rows.begin(), rows.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return s.collator.compare(texts[a], texts[b]) < 0; });
        benchmark::DoNotOptimize(rows.data());
    }
}

#define SORT_BENCHMARK(name) BENCHMARK(name)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)
SORT_BENCHMARK(BM_HeaderClickByKeptKeys);
SORT_BENCHMARK(BM_RefreshKeysThenSort);
SORT_BENCHMARK(BM_PeerQCollatorCompare);
SORT_BENCHMARK(BM_PeerRefreshThenCompare);

std::string name(const char* benchmark) {
    return std::string(benchmark) + "/repeats:" + std::to_string(kRepetitions);
}

} // namespace

int main(int argc, char** argv) {
    // The user's locale, as the program takes it at start-up.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    benchsupport::initializeInterleaved(argc, argv);
    benchsupport::SpreadReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    scene.reset();
    std::printf("\nRatios (median real time of one sort of %d rows by name in de_DE):\n", kRows);
    reporter.printRatioWithSpread(name("BM_HeaderClickByKeptKeys"), name("BM_PeerQCollatorCompare"),
                                  "header click, kept keys / plain QCollator compare (goal <= 1)");
    reporter.printRatioWithSpread(name("BM_RefreshKeysThenSort"), name("BM_PeerRefreshThenCompare"),
                                  "rows' keys made anew and sorted / names made anew and compared");
    benchmark::Shutdown();
    return 0;
}
