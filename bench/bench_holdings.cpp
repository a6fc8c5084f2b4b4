// One quotation arriving for one item of a portfolio whose items all hold units, as each result of
// an update of every item arrives: the document adds it to the item, brings the investment history
// up to date, and the status bar asks for the total (CurrentSumInvestValue), at 1,000 and 10,000
// items of 60 quotations and 2 transactions each. The total comes from the values kept item by
// item, each checked against its item where it is read. In the same run, two yardsticks: the walk
// that takes every item's value anew (ComputeSumInvestValue, what each arrival would cost without
// kept values, once), and the floor of any total kept item by item: a plain sum over as many values
// in one array. Prints the ratios (medians of 5).

#include "BenchSupport.h"
#include "platform/Clock.h"
#include "portfolio/WPapierDoc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int kQuotations = 60;
constexpr double kFirstDay = 45300.0; // 8 January 2024

const OleDate& now() {
    static const OleDate date(kFirstDay + kQuotations + 0.5);
    return date;
}

FixedClock& clock() {
    static FixedClock c(std::chrono::system_clock::from_time_t(*now().toTimeT()));
    return c;
}

struct Portfolio {
    std::unique_ptr<CWPapierDoc> doc;
    std::vector<ItemPos> items;
};

// Daily closes at 17:30; a purchase on the first day and another a month later.
Portfolio makePortfolio(int count) {
    Portfolio p;
    p.doc = std::make_unique<CWPapierDoc>();
    p.doc->OnNewDocument();
    std::vector<std::unique_ptr<CWPapier>> items;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<CWPapier>();
        item->m_strName = "Item " + std::to_string(i);
        item->m_pFormulaItemX = item->m_pFormulaItemY = item.get();
        std::vector<CKurs> quotations;
        for (int k = 0; k < kQuotations; ++k)
            quotations.emplace_back(OleDate(kFirstDay + k + 17.5 / 24.0), 20.0 + (i * 7 + k) % 50 * 0.25);
        item->ReplaceQuotationList(std::move(quotations));
        item->ReplaceTransactionList(
            {CTransaction(0, OleDate(kFirstDay + 0.4), 10.0 + i % 7, 20.0, 1.0, 0, false, OleDate(), ""),
             CTransaction(0, OleDate(kFirstDay + 30.4), 5.0, 22.0, 1.0, 0, false, OleDate(), "")});
        items.push_back(std::move(item));
    }
    for (auto& item : items)
        p.items.push_back(p.doc->AddItem(std::move(item)));
    p.doc->UpdateSumInvestValue();
    return p;
}

Portfolio& portfolio(int count) {
    static std::map<int, Portfolio> portfolios;
    Portfolio& p = portfolios[count];
    if (!p.doc)
        p = makePortfolio(count);
    return p;
}

// The arrival: a new newest quotation of the next item (dated now: the item's newest is replaced
// from the second round on, so the lists keep their size), the history following, and the total
// the status bar shows.
void BM_QuotationArrival(benchmark::State& state) {
    const ScopedClock fixed(clock());
    Portfolio& p = portfolio(static_cast<int>(state.range(0)));
    std::size_t next = 0;
    double price = 20.0;
    for (auto _ : state) {
        const ItemPos pos = p.items[next++ % p.items.size()];
        price = price < 40.0 ? price + 0.25 : 20.0;
        p.doc->AddQuotationToItem(pos, CKurs(now(), price), false, true);
        CKurs total;
        p.doc->CurrentSumInvestValue(total);
        benchmark::DoNotOptimize(total.m_dClose);
    }
}

// Yardstick: the total with every item's value taken anew.
void BM_TotalWalkedAnew(benchmark::State& state) {
    const ScopedClock fixed(clock());
    Portfolio& p = portfolio(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CKurs total;
        p.doc->ComputeSumInvestValue(total);
        benchmark::DoNotOptimize(total.m_dClose);
    }
}

// Floor: a plain sum over as many values in one array.
void BM_PlainSum(benchmark::State& state) {
    std::vector<double> values(static_cast<std::size_t>(state.range(0)));
    std::iota(values.begin(), values.end(), 1.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(values.data());
        const double sum = std::accumulate(values.begin(), values.end(), 0.0);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_QuotationArrival)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TotalWalkedAnew)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainSum)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* count : {"1000", "10000"}) {
        const std::string arrival = std::string("BM_QuotationArrival/") + count + "/repeats:5";
        std::printf("\nA quotation arriving, %s items holding units (medians of 5):\n", count);
        reporter.printRatio(arrival, std::string("BM_TotalWalkedAnew/") + count + "/repeats:5",
                            "arrival / one total walked over every item anew");
        reporter.printRatio(arrival, std::string("BM_PlainSum/") + count + "/repeats:5",
                            "arrival / a plain sum over as many values");
    }
    benchmark::Shutdown();
    return 0;
}
