// The wizard's rule search on quotation pages in the forms real sites send: a CSV history answer,
// an English history table newest first, a German table with decimal commas. Every proposal must
// read the quotation when a download runs it on the same page file; the proposals are those a
// plain run of the patterns over the whole page finds, in the same order, less those that read
// another value.

#include "retrieval/wizard.h"

#include "support/QuotationPages.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quotationpages;

struct Found {
    std::string anchor;
    int format = 0, tags = 0, numbers = 0, start = 0, length = 0;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << '"' << f.anchor << "\" f" << f.format << " t" << f.tags << " n" << f.numbers << " @" << f.start << "+"
               << f.length;
}

// A search as the wizard dialog starts it: 15 tags on a semi-html page, 5 numbers, "." and ","
// in the patterns as the separators use them.
WizardSearchJob dialogJob(int form, const std::string& page, const std::string& quotation, const std::string& thousands,
                          const std::string& decimal) {
    WizardSearchJob job;
    job.m_nFormat = form;
    job.m_nTagsLimit = form == FORMAT_SEMI_HTML ? 15 : 0;
    job.m_nNumbersLimit = 5;
    job.m_strQuotation = quotation;
    job.m_strPage = page;
    job.m_bPoint = thousands == "." || decimal == ".";
    job.m_bComma = thousands == "," || decimal == ",";
    job.m_strThousands = thousands;
    job.m_strDecimal = decimal;
    return job;
}

struct Outcome {
    std::vector<Found> rules;
    int posts = 0;
    int lastTries = 0;
};

Outcome search(WizardSearchJob job) {
    Outcome out;
    RunWizardSearch(job, [&](std::unique_ptr<CExtractionRule> rule, bool lastTry) {
        ++out.posts;
        out.lastTries += lastTry ? 1 : 0;
        if (rule)
            out.rules.push_back({rule->m_strText, rule->m_nFormat, rule->m_nTags, rule->m_nNumbers, rule->m_nMatchStart,
                                 rule->m_nMatchLength});
        return true;
    });
    return out;
}

// The search as the patterns describe it, run plainly over the whole page: every match from the
// start, then on from each anchor's last character; a first-occurrence anchor is a candidate.
Outcome plainSearch(const WizardSearchJob& job) {
    Outcome out;
    const std::string& page = job.m_strPage;
    for (int format = job.m_nFormat;;) {
        bool found = false;
        const std::size_t delimiter = format == FORMAT_ORIGINAL || format == FORMAT_TEXT_ONLY ? 1 : 0;
        for (int numbers = 0; numbers <= job.m_nNumbersLimit; ++numbers)
            for (int tags = 0; tags <= job.m_nTagsLimit; ++tags) {
                const std::string pattern =
                    BuildRulePattern(format, tags, numbers, job.m_bComma, job.m_bPoint, job.m_strQuotation);
                for (std::size_t p = 0;;) {
                    ++out.posts;
                    std::string anchor, message;
                    int start = 0, length = 0, code = 0;
                    if (!RegExpTestRule(page, pattern, true, 1, anchor, start, length, code, message, p))
                        break;
                    found = true;
                    const std::size_t at = static_cast<std::size_t>(start) + delimiter;
                    if (page.find(anchor) == at)
                        out.rules.push_back({anchor, format == FORMAT_ORIGINAL_ON_BEGIN ? 0 : format, tags, numbers,
                                             static_cast<int>(at), length - 1 - static_cast<int>(delimiter)});
                    p = at + anchor.size() - 1;
                    if (p + 4 >= page.size())
                        break;
                }
            }
        if (found || format != FORMAT_ORIGINAL)
            return out;
        format = FORMAT_ORIGINAL_ON_BEGIN;
    }
}

class WizardPagesTest : public testsupport::TempDirTest {
protected:
    // What a download reads with the rule from the page file of its form (case-insensitive, as
    // the wizard stores its rules).
    double download(const std::string& page, const Found& rule, const std::string& thousands,
                    const std::string& decimal, int& code) {
        const auto file = path("page.tmp");
        testsupport::writeFile(file, page);
        std::string preview;
        return rule.format == FORMAT_SEMI_HTML
                   ? GetQuotationSemiHtml(file, rule.anchor, thousands, decimal, rule.tags, rule.numbers, true, code,
                                          preview)
                   : GetQuotationText(file, rule.anchor, thousands, decimal, rule.numbers, true, code, preview);
    }
};

TEST_F(WizardPagesTest, EveryProposalReadsTheQuotationOnThePageItCameFrom) {
    const std::vector<Day> days = history(60, 2022, 6, 1);
    const Day& newest = days.back();
    const Day& middle = days[30];
    const std::string english = englishTable(days);
    const std::string german = germanTable(days);
    const struct Case {
        const char* name;
        int form;
        std::string page;
        std::string quotation;
        const char* thousands;
        const char* decimal;
    } cases[] = {
        {"CSV history", FORMAT_ORIGINAL, csvHistory(days), price(middle.close), "", "."},
        {"English table, original", FORMAT_ORIGINAL, english, price(newest.close), "", "."},
        {"English table, semi-html", FORMAT_SEMI_HTML, ConvertPageText(FORMAT_SEMI_HTML, english), price(newest.close),
         "", "."},
        {"English table, text-only", FORMAT_TEXT_ONLY, ConvertPageText(FORMAT_TEXT_ONLY, english), price(newest.close),
         "", "."},
        {"German table, semi-html", FORMAT_SEMI_HTML, ConvertPageText(FORMAT_SEMI_HTML, german),
         price(newest.close, ','), "", ","},
        {"German table, text-only", FORMAT_TEXT_ONLY, ConvertPageText(FORMAT_TEXT_ONLY, german),
         price(newest.close, ','), "", ","},
        {"German table with turnover, text-only", FORMAT_TEXT_ONLY,
         ConvertPageText(FORMAT_TEXT_ONLY, germanTable(days, true)), price(newest.close, ','), "", ","},
        {"German table, thousands points", FORMAT_TEXT_ONLY, ConvertPageText(FORMAT_TEXT_ONLY, german),
         price(newest.close, ','), ".", ","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WizardSearchJob job = dialogJob(c.form, c.page, c.quotation, c.thousands, c.decimal);
        const Outcome got = search(job);
        const Outcome plain = plainSearch(job);
        int code = 0;
        const double value = ParseNumber(c.quotation + " ", c.thousands, c.decimal, code);
        ASSERT_EQ(code, 0);

        std::vector<Found> reading;
        for (const Found& candidate : plain.rules) {
            const double read = download(c.page, candidate, c.thousands, c.decimal, code);
            if (code == 0 && read == value)
                reading.push_back(candidate);
        }
        for (const Found& rule : got.rules) {
            const double read = download(c.page, rule, c.thousands, c.decimal, code);
            EXPECT_EQ(code, 0) << rule;
            EXPECT_EQ(read, value) << rule;
        }
        // The same tries as the plain run, the same proposals in the same order, less those that
        // read another value.
        EXPECT_EQ(got.rules, reading);
        EXPECT_EQ(got.posts, plain.posts);
        EXPECT_EQ(got.lastTries, 1);
        std::printf("[ %s ] proposals before %zu, after %zu\n", c.name, plain.rules.size(), got.rules.size());
    }
}

} // namespace
