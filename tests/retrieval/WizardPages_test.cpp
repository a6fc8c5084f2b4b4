// The wizard's rule search on quotation pages in the forms real sites send: a CSV history answer,
// an English history table newest first, a German table with decimal commas; on small pages that
// hold traps; with a quotation copied with text around its value; and on random pages. Every
// proposal must read the quotation when a download runs it on the same page file, and read it
// where the proposal's match found the quotation text; the proposals are those a plain run of the
// patterns over the whole page finds, in the same order, less those that read another value or
// read it elsewhere.

#include "retrieval/wizard.h"

#include "support/QuotationPages.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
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

    // Whether a download with the rule reads the quotation where the rule's match found its text
    // (the match ends with it): it reads the quotation's value, and once every digit of the text
    // there is changed it reads what the changed digits make (with or without a sign before them).
    // A read anywhere else keeps its value or reads a different number.
    bool readsAtItsPlace(const std::string& page, const Found& rule, const std::string& quotation,
                         const std::string& thousands, const std::string& decimal) {
        int code = 0;
        const double value = ParseNumber(quotation + " ", thousands, decimal, code);
        if (download(page, rule, thousands, decimal, code) != value || code != 0)
            return false;
        const std::size_t at = static_cast<std::size_t>(rule.start + rule.length) - quotation.size();
        std::string marked = page;
        for (std::size_t i = at; i < at + quotation.size(); ++i)
            if (marked[i] >= '0' && marked[i] <= '9')
                marked[i] = marked[i] == '9' ? '8' : '9';
        const double there = ParseNumber(std::string_view(marked).substr(at), thousands, decimal, code);
        const double read = download(marked, rule, thousands, decimal, code);
        return code == 0 && std::fabs(read) == std::fabs(there);
    }

    // The candidates of the plain run that read the quotation at their own place.
    std::vector<Found> rightOnes(const WizardSearchJob& job, const Outcome& plain) {
        std::vector<Found> right;
        for (const Found& candidate : plain.rules)
            if (readsAtItsPlace(job.m_strPage, candidate, job.m_strQuotation, job.m_strThousands, job.m_strDecimal))
                right.push_back(candidate);
        return right;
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

        for (const Found& rule : got.rules) {
            const double read = download(c.page, rule, c.thousands, c.decimal, code);
            EXPECT_EQ(code, 0) << rule;
            EXPECT_EQ(read, value) << rule;
        }
        // The same tries as the plain run, the same proposals in the same order, less those that
        // read another value or read it elsewhere.
        EXPECT_EQ(got.rules, rightOnes(job, plain));
        EXPECT_EQ(got.posts, plain.posts);
        EXPECT_EQ(got.lastTries, 1);
        std::printf("[ %s ] proposals before %zu, after %zu\n", c.name, plain.rules.size(), got.rules.size());
    }
}

// Small pages, each with a candidate of the plain run that must be proposed or must not: a date
// the patterns count as three numbers and the extraction as one, so the rule reads an equal value
// further on; an anchor whose earlier occurrence in capitals the extraction finds first; a rate
// table whose neighbouring closes differ by 0.0007; a rate whose number goes on past the
// quotation text; a sign the extraction reads with the quotation's number; a long label with
// blanks and two tags before the price.
TEST_F(WizardPagesTest, ProposalsReadTheQuotationWhereTheirMatchFoundIt) {
    const std::string dated = " Date 2024-06-12 Close 10.50 Open 10.40 High 10.50 Low 10.30 ";
    const std::string twoLasts = "<>LAST<>10,50<><>Bid<>10,45<><>Last<>10,50<>";
    const struct Case {
        const char* name;
        int form;
        std::string page;
        const char* quotation;
        const char* thousands;
        const char* decimal;
        const char* anchor;
        int tags, numbers;
        bool right;
    } cases[] = {
        {"date passed as one number", FORMAT_TEXT_ONLY, dated, "10.50", "", ".", "Date", 0, 3, false},
        {"date and label right before the value", FORMAT_TEXT_ONLY, dated, "10.50", "", ".", "Date 2024-06-12 Close", 0,
         0, true},
        {"anchor found earlier in capitals", FORMAT_SEMI_HTML, twoLasts, "10,50", "", ",", "Last", 1, 0, false},
        {"the capitals' own value", FORMAT_SEMI_HTML, twoLasts, "10,50", "", ",", "LAST", 1, 0, true},
        {"neighbouring close of a rate table", FORMAT_TEXT_ONLY,
         " Date Close 2024-06-12 1.0849 2024-06-11 1.0842 2024-06-10 1.0835 ", "1.0849", "", ".", "Date Close", 0, 3,
         false},
        {"number going on past the quotation", FORMAT_TEXT_ONLY, " Rate 1.084'95 ", "1.084", "'", ".", "Rate", 0, 0,
         false},
        {"sign right before the quotation", FORMAT_TEXT_ONLY, " Change +1,25 % ", "1,25", "", ",", "Change", 0, 0,
         true},
        {"long label, blanks, two tags", FORMAT_SEMI_HTML, "<>Closing price of the ACME fund   <><>12,34<>", "12,34",
         "", ",", "Closing price of the ACME fund", 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WizardSearchJob job = dialogJob(c.form, c.page, c.quotation, c.thousands, c.decimal);
        const Outcome plain = plainSearch(job);
        const auto candidate = std::find_if(plain.rules.begin(), plain.rules.end(), [&](const Found& f) {
            return f.anchor == c.anchor && f.tags == c.tags && f.numbers == c.numbers;
        });
        ASSERT_NE(candidate, plain.rules.end()) << "the page does not hold the candidate";
        EXPECT_EQ(readsAtItsPlace(c.page, *candidate, c.quotation, c.thousands, c.decimal), c.right);

        const Outcome got = search(job);
        EXPECT_EQ(std::count(got.rules.begin(), got.rules.end(), *candidate), c.right ? 1 : 0);
        EXPECT_EQ(got.rules, rightOnes(job, plain));
        EXPECT_EQ(got.posts, plain.posts);
    }
}

// The quotation as the user copies it from the page may hold text around its value: the rules
// proposed are those that find that text, and a download with each reads the value in it.
TEST_F(WizardPagesTest, AQuotationWithTextAroundItsValueGivesRulesReadingTheValue) {
    const struct Case {
        const char* name;
        int form;
        std::string page;
        const char* quotation;
        std::vector<Found> rules;
    } cases[] = {
        {"text-only", FORMAT_TEXT_ONLY, " Price EUR 12,34 today ", "EUR 12,34", {{"Price", 2, 0, 0, 1, 15}}},
        {"semi-html", FORMAT_SEMI_HTML, "<>Price<>EUR 12,34<>", "EUR 12,34", {{"Price", 1, 1, 0, 2, 16}}},
        {"original",
         FORMAT_ORIGINAL,
         "<td>Price</td><td>EUR 12,34</td>",
         "EUR 12,34",
         {{"Price</td><td>", 0, 0, 0, 4, 23}}},
        {"text after the value", FORMAT_TEXT_ONLY, " Price 12,34 EUR today ", "12,34 EUR", {{"Price", 2, 0, 0, 1, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = search(dialogJob(c.form, c.page, c.quotation, "", ","));
        for (const Found& rule : got.rules) {
            int code = -1;
            EXPECT_EQ(download(c.page, rule, "", ",", code), 12.34) << rule;
            EXPECT_EQ(code, 0) << rule;
        }
        EXPECT_EQ(got.rules, c.rules);
    }
}

// A small random page in its original form: labels in mixed case, dates, prices (some of them the
// quotation's text), signed changes, tags, blanks and line breaks, written with one of the
// wizard's separator pairs.
struct RandomPage {
    std::string html, quotation, thousands, decimal;
};

RandomPage randomPage(std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    static const char* const separators[][2] = {{"", "."}, {",", "."}, {".", ","}, {"", ","}};
    const auto& pair = separators[pick(4)];
    RandomPage out{"", "", pair[0], pair[1]};
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += static_cast<char>('0' + pick(10));
        return text;
    };
    const auto price = [&] { return std::to_string(1 + pick(60)) + out.decimal + digits(pick(3) == 0 ? 4 : 2); };
    out.quotation = price();
    static const char* const labels[] = {"Last",
                                         "LAST",
                                         "last",
                                         "Close",
                                         "CLOSE",
                                         "Date",
                                         "High",
                                         "Open:",
                                         "Bid",
                                         "Change",
                                         "Closing price of the ACME fund"};
    static const char* const gaps[] = {"", " ", "   ", "\n", ": ", " / "};
    static const char* const tags[] = {"<td>", "</td>", "<b>", "</b>", "<br>", "<td class=\"v\">", "</tr><tr>"};
    std::vector<std::string> items;
    const std::size_t count = 10 + pick(20);
    while (items.size() < count) {
        std::string item;
        switch (pick(7)) {
        case 0:
        case 1:
            item = labels[pick(std::size(labels))];
            break;
        case 2:
            item = tags[pick(std::size(tags))];
            break;
        case 3:
            item = pick(2) == 0 ? "2024-06-" + digits(2) : digits(2) + ".06.2024";
            break;
        case 4:
            item = pick(3) == 0 ? out.quotation : price();
            break;
        case 5:
            item = std::string(pick(2) == 0 ? "+" : "-") + "0" + out.decimal + digits(2);
            break;
        default:
            break;
        }
        items.push_back(item + gaps[pick(std::size(gaps))]);
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pick(items.size() + 1)),
                 std::string(labels[pick(std::size(labels))]) + " " + out.quotation + " ");
    out.html = "<html><body>\n";
    for (const std::string& item : items)
        out.html += item;
    out.html += "\n</body></html>\n";
    return out;
}

TEST_F(WizardPagesTest, RandomPagesGiveTheProposalsThatReadTheQuotationAtTheirPlace) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const RandomPage random = randomPage(seed);
        for (const int form : {FORMAT_ORIGINAL, FORMAT_SEMI_HTML, FORMAT_TEXT_ONLY}) {
            const std::string page = ConvertPageText(form, random.html);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", form " + std::to_string(form) + ", quotation " +
                         random.quotation + ", page:\n" + page);
            const WizardSearchJob job = dialogJob(form, page, random.quotation, random.thousands, random.decimal);
            const Outcome plain = plainSearch(job);
            const Outcome got = search(job);
            EXPECT_EQ(got.rules, rightOnes(job, plain));
            EXPECT_EQ(got.posts, plain.posts);
        }
    }
}

} // namespace
