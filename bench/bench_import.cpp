// The history import of a CSV file of 100,000 lines (two quotations a day, 1950 onwards) into an
// empty item, as the import dialogs drive it: the rules of the import page (ImportRulesOfPage),
// the read by the regular expression, the question of the time frame answered with what it
// proposes, the adding into the item. Beside it the bare work on the same file: one read, the same
// data format matched with PCRE2, the values converted into quotation records, a sort by date.
// After the timings: the medians with their spread and the ratio (goal: at most 2x). Run with
// --benchmark_repetitions=N for medians and their spread.

#include "BenchSupport.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/filtering.h"
#include "views/wpapierlviewImport.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr const char* kFormat = "[&year]-[&month]-[&day] [&hour]:[&minute],[&quotation_open],[&quotation_high],"
                                "[&quotation_low],[&quotation_close],[&volume]";

std::filesystem::path folder() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / ("cvr-bench-import-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

// The file: a header, then 100,000 lines "1950-01-01 10:00,41.20,41.95,40.80,41.57,12000",
// oldest first.
const std::filesystem::path& historyFile() {
    static const std::filesystem::path file = [] {
        const auto path = folder() / "history.csv";
        std::string text = "Date,Open,High,Low,Close,Volume\n";
        std::mt19937 rng(5);
        double price = 40.0;
        int y = 1950, m = 1, d = 1;
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        char line[128];
        for (int i = 0; i < kLines; ++i) {
            const int hour = i % 2 == 0 ? 10 : 16;
            const double open = price;
            price = std::max(1.0, price * (1.0 + (static_cast<double>(rng() % 2001) - 1000.0) / 50000.0));
            std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:00,%.2f,%.2f,%.2f,%.2f,%u\n", y, m, d, hour, open,
                          std::max(open, price) * 1.01, std::min(open, price) * 0.99, price,
                          static_cast<unsigned>(rng() % 1000000));
            text += line;
            if (hour == 16) {
                const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
                if (++d > days[m - 1] + (m == 2 && leap ? 1 : 0)) {
                    d = 1;
                    if (++m > 12) {
                        m = 1;
                        ++y;
                    }
                }
            }
        }
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        return path;
    }();
    return file;
}

// The program's answer to the time-frame question: OK with the frame proposed.
class ConfirmingHost : public benchsupport::BenchHost {
public:
    bool askImportInterval(ImportIntervalQuestion&) override { return true; }
};

ImportPageValues importPage() {
    ImportPageValues page;
    page.m_strDataFormat = kFormat;
    page.m_strDecimalSep = ".";
    page.m_strThousandsSep = "";
    page.m_bCaseInsensitive = 1;
    page.m_strImportFile = historyFile().string();
    page.m_dtBegin = OleDate(1900, 1, 1, 0, 0, 0);
    page.m_dtEnd = OleDate(2100, 1, 1, 0, 0, 0);
    return page;
}

void BM_Import(benchmark::State& state) {
    ConfirmingHost host;
    const ImportPageValues page = importPage();
    // A new portfolio for every run, made and dropped outside the timing.
    std::unique_ptr<CWPapierDoc> doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.reset();
        doc = std::make_unique<CWPapierDoc>(&host);
        doc->OnNewDocument();
        auto item = std::make_unique<CWPapier>();
        item->m_strName = "Acme";
        item->m_strSymbol = "ACM";
        const ItemPos pos = doc->AddItem(std::move(item));
        state.ResumeTiming();

        OleDate from = page.m_dtBegin, to = page.m_dtEnd;
        const bool imported =
            ImportQuotationsFromFile(*doc, pos, page.m_strImportFile, ImportRulesOfPage(page), from, to, true);
        state.PauseTiming();
        if (!imported || doc->GetItem(pos)->GetQuotationCount() != kLines)
            state.SkipWithError("the import did not add every line");
        state.ResumeTiming();
    }
}

// The bare work on the same file by the same data format: one read, the expanded pattern matched
// with PCRE2 (JIT) from one record to the next, the groups converted with from_chars into
// quotation records, a sort by date.
void BM_BareReadParseSort(benchmark::State& state) {
    RegExpGroupIndexes ix;
    std::string pattern = kFormat;
    RegExpExpandPlaceHolders(pattern, ix, ".", "");
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_MULTILINE | PCRE2_DOTALL | PCRE2_CASELESS, &error, &offset, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    for (auto _ : state) {
        std::string text(std::filesystem::file_size(historyFile()), '\0');
        std::ifstream(historyFile(), std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        std::vector<CKurs> quotations;
        quotations.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
        std::size_t at = 0;
        while (pcre2_match(code, subject, text.size(), at, 0, data, nullptr) > 0) {
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
            const auto number = [&](int g, auto& value) {
                std::from_chars(text.data() + ov[2 * g], text.data() + ov[2 * g + 1], value);
            };
            int y = 0, m = 0, d = 0, h = 0, mi = 0;
            number(ix.m_nYearIndex, y);
            number(ix.m_nMonthIndex, m);
            number(ix.m_nDayIndex, d);
            number(ix.m_nHourIndex, h);
            number(ix.m_nMinuteIndex, mi);
            CKurs k(OleDate(y, m, d, h, mi, 0), 0.0);
            number(ix.m_nCloseIndex, k.m_dClose);
            number(ix.m_nOpenIndex, k.m_dOpen);
            number(ix.m_nHighIndex, k.m_dHigh);
            number(ix.m_nLowIndex, k.m_dLow);
            number(ix.m_nVolumeIndex, k.m_dVolume);
            quotations.push_back(k);
            at = ov[1];
        }
        std::sort(quotations.begin(), quotations.end(),
                  [](const CKurs& a, const CKurs& b) { return a.m_dtDate.m_dt < b.m_dtDate.m_dt; });
        if (quotations.size() != kLines)
            state.SkipWithError("the bare parse missed lines");
        benchmark::DoNotOptimize(quotations.data());
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
}

} // namespace

BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareReadParseSort)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    historyFile();
    benchsupport::initializeInterleaved(argc, argv);
    benchsupport::SpreadReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nHistory import of %d lines as the dialogs drive it against a bare read, parse and sort "
                "(goal: at most 2x)\n",
                kLines);
    reporter.printRatioWithSpread("BM_Import/real_time", "BM_BareReadParseSort/real_time", "import / bare");
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
    benchmark::Shutdown();
    return 0;
}
