// Opening a portfolio whose monthly savings plan has no end and started long ago: every due
// instance is added on opening, each with its cash-account mirror. Plans from 1000 (about 12,300
// instances), 1850 and 1990, against opening the same portfolio once the instances are stored
// (the same transactions and balances, read instead of added). The plan from 1000 also in a list
// out of date order (one more transaction, dated in the last half second of a day in 2000), where
// the item's searches cannot use the order; goal: well under a second, 0.2 s.
// And a portfolio of many items (100 and 1,000), each with a monthly plan started 20 years ago,
// days of the month shared by several items: all their instances and mirrors are made at the open.
// Against opening the same portfolio with the instances stored; goal: at most 3x. Also with one
// cash-account credit less than half a second off a plan's day, where the mirrors are walked in.

#include "BenchSupport.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "portfolio/WPapierDoc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The notices of the catch-up ("Successfully updated recurring ...") are expected here.
class QuietHost : public benchsupport::BenchHost {
public:
    void showNotice(const PortfolioNotice&) override {}
};

QuietHost& host() {
    static QuietHost h;
    return h;
}

// "Now": 15 January 2025, noon.
FixedClock& clock() {
    static FixedClock c(std::chrono::system_clock::from_time_t(*OleDate(2025, 1, 15, 12, 0, 0).toTimeT()));
    return c;
}

const std::filesystem::path& folder() {
    static const std::filesystem::path f = *paths::createTempFolder("corvana-bench-recurring");
    return f;
}

// A portfolio with one item whose monthly plan starts on 1 March of `year`, as saved before any
// instance was added; `outOfOrder`: with a transaction in the last half second of 1 June 2000.
const std::filesystem::path& planFile(int year, bool outOfOrder = false) {
    static std::map<std::pair<int, bool>, std::filesystem::path> files;
    auto& path = files[{year, outOfOrder}];
    if (path.empty()) {
        path = folder() / ("plan-" + std::to_string(year) + (outOfOrder ? "-odd" : "") + ".cvr");
        CWPapierDoc doc(&host());
        doc.OnNewDocument();
        auto item = std::make_unique<CWPapier>();
        item->m_strName = "Saver Fund";
        item->m_pFormulaItemX = item->m_pFormulaItemY = item.get();
        item->AddQuotation(CKurs(OleDate(2024, 12, 31, 17, 30, 0), 10.0), false);
        std::vector<CTransaction> transactions;
        if (outOfOrder) {
            OleDate odd(2000, 6, 1, 23, 59, 59);
            odd.m_dt += 0.8 / 86400.0;
            transactions.emplace_back(CTransaction::kBuy, odd, 1.0, 10.0, 0.5, 0, false, OleDate(), "odd");
        }
        transactions.emplace_back(CTransaction::kBuy, OleDate(year, 3, 1, 10, 0, 0), 2.0, 10.0, 0.5,
                                  CTransaction::kRecurrenceMonthly, false, OleDate(), "plan");
        item->ReplaceTransactionList(std::move(transactions));
        doc.AddItem(std::move(item));
        if (!doc.OnSaveDocument(path))
            std::abort();
    }
    return path;
}

// The same portfolio once opened and saved: its instances and mirrors are stored.
const std::filesystem::path& caughtUpFile(int year) {
    static std::map<int, std::filesystem::path> files;
    auto& path = files[year];
    if (path.empty()) {
        const ScopedClock fixed(clock());
        path = folder() / ("caught-up-" + std::to_string(year) + ".cvr");
        CWPapierDoc doc(&host());
        if (!doc.OnOpenDocument(planFile(year)) || !doc.OnSaveDocument(path))
            std::abort();
    }
    return path;
}

// A portfolio of `items` items ("Saver <i>"), each with quotations at the end of every quarter
// since 2004 and a monthly plan of 2 units started in January 2005 at 10:00 on day 1 + i % 28: 20
// years of instances (about 240 per item, mirrors as many), items on the same day of the month
// at the same time. As saved before any instance was added. `nearTie`: the cash account holds a
// credit 0.3 s after the plans of day 3 in May 2010, so the mirrors cannot be merged by date.
const std::filesystem::path& manyPlansFile(int items, bool nearTie = false) {
    static std::map<std::pair<int, bool>, std::filesystem::path> files;
    auto& path = files[{items, nearTie}];
    if (path.empty()) {
        path = folder() / ("many-" + std::to_string(items) + (nearTie ? "-near-tie" : "") + ".cvr");
        CWPapierDoc doc(&host());
        doc.OnNewDocument();
        std::vector<std::unique_ptr<CWPapier>> list;
        for (int i = 0; i < items; ++i) {
            auto item = std::make_unique<CWPapier>();
            item->m_strName = "Saver " + std::to_string(i);
            item->m_pFormulaItemX = item->m_pFormulaItemY = item.get();
            std::vector<CKurs> quotations;
            for (int year = 2004; year <= 2024; ++year)
                for (const int month : {3, 6, 9, 12})
                    quotations.emplace_back(OleDate(year, month, 28, 17, 30, 0), 10.0 + i % 7 + (year - 2004) * 0.25);
            item->ReplaceQuotationList(std::move(quotations));
            item->ReplaceTransactionList(
                {CTransaction(CTransaction::kBuy, OleDate(2005, 1, 1 + i % 28, 10, 0, 0), 2.0, 10.0, 0.5,
                              CTransaction::kRecurrenceMonthly, false, OleDate(), "plan")});
            list.push_back(std::move(item));
        }
        doc.AddItems(std::move(list));
        if (nearTie) {
            OleDate odd(2010, 5, 3, 10, 0, 0);
            odd.m_dt += 0.3 / 86400.0;
            doc.GetItem(doc.FindCashAccountItem())
                ->AddTransaction(CTransaction(CTransaction::kBuy, odd, 5.0, 0.0, 0.0, 0, false, OleDate(), "odd"));
        }
        if (!doc.OnSaveDocument(path))
            std::abort();
    }
    return path;
}

// The same portfolio once opened and saved: its instances and mirrors are stored.
const std::filesystem::path& manyCaughtUpFile(int items, bool nearTie = false) {
    static std::map<std::pair<int, bool>, std::filesystem::path> files;
    auto& path = files[{items, nearTie}];
    if (path.empty()) {
        const ScopedClock fixed(clock());
        path = folder() / ("many-caught-up-" + std::to_string(items) + (nearTie ? "-near-tie" : "") + ".cvr");
        CWPapierDoc doc(&host());
        if (!doc.OnOpenDocument(manyPlansFile(items, nearTie)) || !doc.OnSaveDocument(path))
            std::abort();
    }
    return path;
}

void open(benchmark::State& state, const std::filesystem::path& file) {
    const ScopedClock fixed(clock());
    for (auto _ : state) {
        CWPapierDoc doc(&host());
        if (!doc.OnOpenDocument(file))
            state.SkipWithError("open failed");
    }
    CWPapierDoc doc(&host());
    if (doc.OnOpenDocument(file)) {
        double transactions = 0;
        for (const CWPapier* item : doc.GetItemPointers())
            transactions += item->GetTransactionCount();
        state.counters["transactions"] = transactions;
    }
}

void BM_OpenPlan(benchmark::State& state) {
    open(state, planFile(static_cast<int>(state.range(0))));
}

void BM_OpenPlanOutOfOrder(benchmark::State& state) {
    open(state, planFile(static_cast<int>(state.range(0)), true));
}

void BM_OpenCaughtUp(benchmark::State& state) {
    open(state, caughtUpFile(static_cast<int>(state.range(0))));
}

void BM_OpenManyPlans(benchmark::State& state) {
    open(state, manyPlansFile(static_cast<int>(state.range(0))));
}

void BM_OpenManyCaughtUp(benchmark::State& state) {
    open(state, manyCaughtUpFile(static_cast<int>(state.range(0))));
}

void BM_OpenManyPlansNearTie(benchmark::State& state) {
    open(state, manyPlansFile(static_cast<int>(state.range(0)), true));
}

void BM_OpenManyCaughtUpNearTie(benchmark::State& state) {
    open(state, manyCaughtUpFile(static_cast<int>(state.range(0)), true));
}

using benchsupport::SpreadReporter;

BENCHMARK(BM_OpenPlan)
    ->Arg(1990)
    ->Arg(1850)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenPlanOutOfOrder)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenCaughtUp)
    ->Arg(1990)
    ->Arg(1850)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Repetitions of 10 opens at 100 items, of one at 1,000; ours and the peer's interleaved.
BENCHMARK(BM_OpenManyPlans)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(9);
BENCHMARK(BM_OpenManyCaughtUp)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(9);
BENCHMARK(BM_OpenManyPlans)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);
BENCHMARK(BM_OpenManyCaughtUp)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);
BENCHMARK(BM_OpenManyPlansNearTie)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(9);
BENCHMARK(BM_OpenManyCaughtUpNearTie)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(9);
BENCHMARK(BM_OpenManyPlansNearTie)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);
BENCHMARK(BM_OpenManyCaughtUpNearTie)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

} // namespace

int main(int argc, char** argv) {
    benchsupport::initializeInterleaved(argc, argv);
    SpreadReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nOpening with the catch-up against opening the caught-up portfolio (medians of 5):\n");
    for (const char* year : {"1990", "1850", "1000"})
        reporter.printRatio(std::string("BM_OpenPlan/") + year + "/repeats:5",
                            std::string("BM_OpenCaughtUp/") + year + "/repeats:5",
                            (std::string("plan from ") + year).c_str());
    std::printf("  plan from 1000: %.1f ms to open (goal: well under a second)\n",
                reporter.realTime("BM_OpenPlan/1000/repeats:5") * 1e3);
    std::printf("  plan from 1000 in a list out of date order: %.1f ms to open (goal: 0.2 s)\n",
                reporter.realTime("BM_OpenPlanOutOfOrder/1000/repeats:5") * 1e3);
    std::printf("\nMany items with 20-year monthly plans: the catch-up at the open against opening them caught up "
                "(medians [lowest .. highest]; goal <= 3x):\n");
    const std::pair<const char*, const char*> many[] = {{"100 items", "100/iterations:10/repeats:9"},
                                                        {"1,000 items", "1000/iterations:1/repeats:9"}};
    for (const auto& [what, run] : many)
        reporter.printRatioWithSpread(std::string("BM_OpenManyPlans/") + run, std::string("BM_OpenManyCaughtUp/") + run,
                                      what, 1);
    std::printf("The same with a cash-account credit less than half a second after a plan's day (the mirrors are "
                "inserted one by one):\n");
    for (const auto& [what, run] : many)
        reporter.printRatioWithSpread(std::string("BM_OpenManyPlansNearTie/") + run,
                                      std::string("BM_OpenManyCaughtUpNearTie/") + run, what, 1);
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
    benchmark::Shutdown();
    return 0;
}
