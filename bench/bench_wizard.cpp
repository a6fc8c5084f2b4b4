// The wizard's rule search on a 2 MB history page (an English table newest first) in each page
// form, for the day's newest close: ours (RunWizardSearch, as the wizard dialog starts it: 15 tags
// on the semi-html form, 5 numbers) beside a plain PCRE2 run of the same patterns over the whole
// page (each compiled once with JIT, matched from the start and on from each anchor's last
// character, a candidate where the anchor's first occurrence stands). Before the timings the
// proposals are checked to be those of the plain run that read the quotation where their match
// found it, in the same order.
// After them: each form's medians with their spread and the ratio. Run with
// --benchmark_repetitions=N for medians and their spread.

#include "../tests/support/QuotationPages.h"
#include "BenchSupport.h"
#include "retrieval/wizard.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPageBytes = 2 * 1024 * 1024;
const char* const kFormNames[] = {"original", "semi-html", "text-only"};

struct Form {
    std::string page;
    std::string quotation;
};

// The table in the form `form`, grown until that form holds 2 MB.
Form makeForm(int form) {
    int rows = 12000;
    for (;;) {
        const std::vector<quotationpages::Day> days = quotationpages::history(rows, 1970, 1, 5);
        Form f{ConvertPageText(form, quotationpages::englishTable(days)), quotationpages::price(days.back().close)};
        if (f.page.size() >= kPageBytes)
            return f;
        rows += rows / 4;
    }
}

const Form& formOf(int form) {
    static const Form forms[] = {makeForm(0), makeForm(1), makeForm(2)};
    return forms[form];
}

WizardSearchJob jobFor(int form) {
    WizardSearchJob job;
    job.m_nFormat = form;
    job.m_nTagsLimit = form == FORMAT_SEMI_HTML ? 15 : 0;
    job.m_nNumbersLimit = 5;
    job.m_strQuotation = formOf(form).quotation;
    job.m_strPage = formOf(form).page;
    job.m_bPoint = true;
    job.m_bComma = false;
    job.m_strThousands = "";
    job.m_strDecimal = ".";
    return job;
}

struct Candidate {
    std::string anchor;
    int tags, numbers, start, length;
    bool operator==(const Candidate&) const = default;
};

std::vector<Candidate> ours(int form) {
    WizardSearchJob job = jobFor(form);
    std::vector<Candidate> rules;
    RunWizardSearch(job, [&](std::unique_ptr<CExtractionRule> rule, bool) {
        if (rule)
            rules.push_back(
                {rule->m_strText, rule->m_nTags, rule->m_nNumbers, rule->m_nMatchStart, rule->m_nMatchLength});
        return true;
    });
    return rules;
}

// The plain run: every pattern over the whole page.
std::vector<Candidate> peer(int form) {
    const WizardSearchJob job = jobFor(form);
    const std::string& page = job.m_strPage;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(page.data());
    std::vector<Candidate> candidates;
    for (int f = form;;) {
        bool found = false;
        const std::size_t delimiter = f == FORMAT_ORIGINAL || f == FORMAT_TEXT_ONLY ? 1 : 0;
        for (int numbers = 0; numbers <= job.m_nNumbersLimit; ++numbers)
            for (int tags = 0; tags <= job.m_nTagsLimit; ++tags) {
                const std::string pattern =
                    BuildRulePattern(f, tags, numbers, job.m_bComma, job.m_bPoint, job.m_strQuotation);
                int error = 0;
                PCRE2_SIZE offset = 0;
                pcre2_code* code =
                    pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  PCRE2_MULTILINE | PCRE2_DOTALL | PCRE2_CASELESS, &error, &offset, nullptr);
                pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
                pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
                for (std::size_t p = 0;;) {
                    if (pcre2_match(code, subject, page.size(), p, 0, data, nullptr) < 2)
                        break;
                    found = true;
                    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
                    const std::string_view anchor(page.data() + ov[2], ov[3] - ov[2]);
                    const std::size_t start = ov[0] + delimiter;
                    if (page.find(anchor) == start)
                        candidates.push_back({std::string(anchor), tags, numbers, static_cast<int>(start),
                                              static_cast<int>(ov[1] - start) - 1});
                    p = start + anchor.size() - 1;
                    if (p + 4 >= page.size())
                        break;
                }
                pcre2_match_data_free(data);
                pcre2_code_free(code);
            }
        if (found || f != FORMAT_ORIGINAL)
            return candidates;
        f = FORMAT_ORIGINAL_ON_BEGIN;
    }
}

// Whether a candidate reads the quotation on its page, as a download would (case-insensitive), at
// the place where its match found the quotation text (or at a sign right before it).
bool reads(int form, const Candidate& c) {
    std::string page = formOf(form).page;
    std::string anchor = c.anchor;
    const PageEncoding encoding = PageEncodingOf(page);
    FoldCase(page, encoding);
    FoldCase(anchor, encoding);
    const std::size_t at = page.find(anchor);
    if (at == std::string::npos)
        return false;
    int code = 0;
    std::string preview;
    std::size_t valueAt = 0;
    const double value = ExtractQuotationAfter(page, at + anchor.size(), form == FORMAT_SEMI_HTML, "", ".", c.tags,
                                               c.numbers, code, preview, &valueAt);
    const std::size_t place = static_cast<std::size_t>(c.start + c.length) - formOf(form).quotation.size();
    return code == 0 && value == std::strtod(formOf(form).quotation.c_str(), nullptr) &&
           (valueAt == place || (valueAt + 1 == place && (page[valueAt] == '+' || page[valueAt] == '-')));
}

std::string runName(const char* who, int form) {
    return std::string(who) + "/" + kFormNames[form];
}

} // namespace

int main(int argc, char** argv) {
    for (int form = 0; form < 3; ++form) {
        const std::vector<Candidate> got = ours(form);
        std::vector<Candidate> expected;
        const std::vector<Candidate> candidates = peer(form);
        for (const Candidate& c : candidates)
            if (reads(form, c))
                expected.push_back(c);
        std::printf("%-9s page %zu bytes, quotation %s: %zu proposals (plain run: %zu candidates, %zu read the "
                    "quotation)%s\n",
                    kFormNames[form], formOf(form).page.size(), formOf(form).quotation.c_str(), got.size(),
                    candidates.size(), expected.size(), got == expected ? "" : "  -- PROPOSALS DIFFER");
        if (got != expected)
            return 1;
        benchmark::RegisterBenchmark(runName("wizard search", form).c_str(),
                                     [form](benchmark::State& s) {
                                         for (auto _ : s)
                                             benchmark::DoNotOptimize(ours(form));
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(runName("plain PCRE2 over the page", form).c_str(),
                                     [form](benchmark::State& s) {
                                         for (auto _ : s)
                                             benchmark::DoNotOptimize(peer(form));
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchsupport::initializeInterleaved(argc, argv);
    benchsupport::SpreadReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nWizard search of a 2 MB page against a plain PCRE2 run of its patterns (goal: at most 100 ms)\n");
    for (int form = 0; form < 3; ++form)
        reporter.printRatioWithSpread(runName("wizard search", form) + "/real_time",
                                      runName("plain PCRE2 over the page", form) + "/real_time", kFormNames[form]);
    benchmark::Shutdown();
    return 0;
}
