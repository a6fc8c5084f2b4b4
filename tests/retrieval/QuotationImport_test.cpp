// Importing a quotation history from a file into an item: the import rules made from a data format,
// and the way from a file written by the test through the regular-expression import into the
// document, with the interval question answered, declined, or not asked, a conversion by an
// exchange-rate item, and files that give nothing.

#include "retrieval/QuotationImport.h"

#include "platform/Clock.h"
#include "support/FakePortfolioHost.h"
#include "support/QuotationPages.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The data format of a new import page.
constexpr const char* kDefaultDataFormat =
    "[&day]-[&month]-[&year],[&quotation_open],[&quotation_high],[&quotation_low],[&quotation_close],[&volume]";

OleDate at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return OleDate(y, mo, d, h, mi, s);
}

// The test's host; with `takeProposal` it answers the question with the time frame proposed, as a
// user who only presses OK.
class ImportHost : public testsupport::FakePortfolioHost {
public:
    bool takeProposal = false;
    bool askImportInterval(ImportIntervalQuestion& question) override {
        if (takeProposal)
            importAnswers.push_back(std::make_pair(question.begin, question.end));
        return FakePortfolioHost::askImportInterval(question);
    }
};

class QuotationImportTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        clock.set(std::chrono::system_clock::from_time_t(*at(2024, 6, 15, 12).toTimeT()));
        doc.OnNewDocument();
        auto item = std::make_unique<CWPapier>();
        item->m_strName = "DAX";
        item->m_strSymbol = "^GDAXI";
        acme = doc.AddItem(std::move(item));
        host.clearRecord();
        doc.SetModifiedFlag(false);
    }

    // A history as a German page lists it: newest first, one line per day, decimal comma.
    std::filesystem::path writeHistory() {
        const auto file = path("history.csv");
        testsupport::writeFile(file, "Symbol;Date;Close\n"
                                     "^GDAXI;05.03.2024;17.716,25\n"
                                     "XAU;05.03.2024;2.000,00\n"
                                     "^GDAXI;04.03.2024;17.698,50\n"
                                     "^GDAXI;01.03.2024;17.678,00\n"
                                     "^GDAXI;28.02.2024;17.601,75\n");
        return file;
    }

    QuotationImportRules rules() const {
        return MakeQuotationImportRules("[&symbol];[&day].[&month].[&year];[&quotation_close]", "^GDAXI", ".", ",",
                                        true);
    }

    std::vector<std::pair<std::string, double>> values(ItemPos pos) const {
        std::vector<std::pair<std::string, double>> out;
        for (const CKurs& q : doc.GetItem(pos)->GetQuotationListCopy())
            out.emplace_back(q.m_dtDate.Format("%Y-%m-%d %H:%M"), q.m_dClose);
        return out;
    }

    FixedClock clock;
    ScopedClock useClock{clock};
    ImportHost host;
    CWPapierDoc doc{&host};
    ItemPos acme = kNoItemPos;
};

TEST_F(QuotationImportTest, RulesFromADataFormat) {
    const QuotationImportRules r = rules();
    EXPECT_EQ(r.indexes.m_nDayIndex, 1);
    EXPECT_EQ(r.indexes.m_nMonthIndex, 2);
    EXPECT_EQ(r.indexes.m_nYearIndex, 3);
    EXPECT_EQ(r.indexes.m_nCloseIndex, 4);
    // The symbol is taken literally, not as the start of the line.
    EXPECT_EQ(r.pattern.rfind("\\^GDAXI;", 0), 0u) << r.pattern;
    EXPECT_TRUE(r.caseInsensitive);
    EXPECT_EQ(r.thousands, ".");
    EXPECT_EQ(r.decimal, ",");

    const struct {
        const char* format;
        bool date;
        bool time;
    } cases[] = {
        {"[&day].[&month].[&year];[&quotation_close]", true, false},
        {"[&month]/[&year];[&quotation_close]", true, false},
        {"[&hour]:[&minute];[&quotation_close]", false, true},
        {"[&day].[&month].[&year] [&hour]:[&minute];[&quotation_close]", true, true},
        {"[&dummyvalue];[&quotation_close]", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const QuotationImportRules made = MakeQuotationImportRules(c.format, "", "", ".", false);
        EXPECT_EQ(made.dateWanted, c.date);
        EXPECT_EQ(made.timeWanted, c.time);
    }
}

// The symbol is put in as a literal before the place holders are numbered: parentheses, bars and
// anchors in it, or a place holder's text, change neither the groups nor the pattern's structure.
TEST_F(QuotationImportTest, SymbolsAreLiteralsAndShiftNoGroup) {
    const struct {
        const char* symbol;
        const char* literal;
    } cases[] = {
        {"A(B)", "A\\(B\\)"},     {"X|Y^", "X\\|Y\\^"},   {"A.B*+?", "A\\.B\\*\\+\\?"},
        {"[&day]", "\\[&day\\]"}, {"{2}$", "\\{2\\}\\$"}, {"Q\\d", "Q\\\\d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const QuotationImportRules made =
            MakeQuotationImportRules("[&symbol];[&day].[&month].[&year];[&quotation_close]", c.symbol, ".", ",", true);
        EXPECT_EQ(made.pattern.rfind(std::string(c.literal) + ";", 0), 0u) << made.pattern;
        EXPECT_EQ(made.indexes.m_nDayIndex, 1);
        EXPECT_EQ(made.indexes.m_nMonthIndex, 2);
        EXPECT_EQ(made.indexes.m_nYearIndex, 3);
        EXPECT_EQ(made.indexes.m_nCloseIndex, 4);
    }
}

TEST_F(QuotationImportTest, FileImportWithinAndOutsideTheChosenFrame) {
    const auto file = writeHistory();
    // Confirmed with a narrowed frame: 1 to 4 March.
    host.importAnswers.push_back(std::make_pair(at(2024, 3, 1), at(2024, 3, 4, 23, 59, 59)));
    OleDate from = at(2024, 1, 1), to = at(2024, 12, 31);
    ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, rules(), from, to, true));
    const auto questions = host.importQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].itemName, "DAX");
    EXPECT_EQ(questions[0].countLine, "4 quotations found:");
    EXPECT_EQ(questions[0].summary, "02/28/24  17601.7500\n...\n03/05/24  17716.2500");
    EXPECT_EQ(questions[0].begin.m_dt, at(2024, 2, 28).m_dt);
    EXPECT_EQ(questions[0].end.m_dt, at(2024, 3, 5, 23, 59, 59).m_dt);
    // Without a time in the file, every quotation stands at 20:00.
    EXPECT_EQ(values(acme), (std::vector<std::pair<std::string, double>>{{"2024-03-01 20:00", 17678.0},
                                                                         {"2024-03-04 20:00", 17698.5}}));
    EXPECT_TRUE(doc.IsModified());

    // Declined: nothing more.
    host.importAnswers.push_back(std::nullopt);
    EXPECT_FALSE(ImportQuotationsFromFile(doc, acme, file, rules(), from, to, true));
    EXPECT_EQ(doc.GetItem(acme)->GetQuotationCount(), 2);

    // Not confirmed: the caller's frame, 5 March only, is what is imported.
    from = at(2024, 3, 5, 12);
    to = at(2024, 3, 5, 12);
    ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, rules(), from, to, false));
    EXPECT_EQ(host.importQuestions().size(), 2u);
    EXPECT_EQ(from.m_dt, at(2024, 3, 5).m_dt);
    EXPECT_EQ(to.m_dt, at(2024, 3, 5, 23, 59, 59).m_dt);
    EXPECT_EQ(values(acme),
              (std::vector<std::pair<std::string, double>>{
                  {"2024-03-01 20:00", 17678.0}, {"2024-03-04 20:00", 17698.5}, {"2024-03-05 20:00", 17716.25}}));
    // Each import that ran told how many records its frame left out.
    EXPECT_EQ(host.notices(), (std::vector<PortfolioNotice>{
                                  {PortfolioNotice::Kind::Information,
                                   "2 of the 4 quotations found lie outside the time frame 03/01/24 - 03/04/24 and "
                                   "were not imported into \"DAX\"."},
                                  {PortfolioNotice::Kind::Information,
                                   "3 of the 4 quotations found lie outside the time frame 03/05/24 - 03/05/24 and "
                                   "were not imported into \"DAX\"."}}));
}

TEST_F(QuotationImportTest, FileImportConvertedByAnExchangeRateItem) {
    CWPapier* rate = doc.CreateExchangeRateItem("Euro (EUR)", "US Dollar (USD)");
    rate->AddQuotation(CKurs(at(2024, 2, 29, 18), 0.0), false); // a rate of 0
    rate->AddQuotation(CKurs(at(2024, 3, 2, 18), 1.1), false);
    rate->AddQuotation(CKurs(at(2024, 3, 5, 18), 1.2), false);
    doc.GetItem(acme)->m_bConvertCurrency = true;
    doc.GetItem(acme)->m_pCurrencyItem = rate;
    host.clearRecord();

    OleDate from = at(2024, 1, 1), to = at(2024, 12, 31);
    ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, writeHistory(), rules(), from, to, false));
    // 28 February has no rate, 1 March the rate 0: left out. Each other one by the rate in force
    // on its own date.
    const auto got = values(acme);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "2024-03-04 20:00");
    EXPECT_DOUBLE_EQ(got[0].second, 17698.5 * 1.1);
    EXPECT_EQ(got[1].first, "2024-03-05 20:00");
    EXPECT_DOUBLE_EQ(got[1].second, 17716.25 * 1.2);
    EXPECT_EQ(host.notices(),
              (std::vector<PortfolioNotice>{{PortfolioNotice::Kind::Warning,
                                             "2 quotations were not imported into \"DAX\": the exchange-rate item "
                                             "\"Euro (EUR) / US Dollar (USD)\" has no quotation (or one of 0) on or "
                                             "before their dates."}}));
}

TEST_F(QuotationImportTest, RecordsWithoutADateAreSkippedAndReported) {
    // A monthly history: the day defaults to the 30th, which February does not have.
    const auto file = path("monthly.csv");
    testsupport::writeFile(file, "^GDAXI;01/2024;16.903,76\n"
                                 "^GDAXI;02/2024;17.678,19\n"
                                 "^GDAXI;03/2024;18.492,49\n");
    const QuotationImportRules monthly =
        MakeQuotationImportRules("[&symbol];[&month]/[&year];[&quotation_close]", "^GDAXI", ".", ",", true);
    const std::string note = "Quotations read: 2, lines of the file skipped: 1. The first skipped: line "
                             "\"^GDAXI;02/2024;17.678,19\": RegExp date/time does not form a valid date (day 30, "
                             "month 2, year 2024, 20:00).";

    // Confirmed: the question keeps its own texts; one warning follows the import.
    host.importAnswers.push_back(std::make_pair(at(2024, 1, 1), at(2024, 12, 31)));
    OleDate from = at(2024, 1, 1), to = at(2024, 12, 31);
    ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, monthly, from, to, true));
    ASSERT_EQ(host.importQuestions().size(), 1u);
    EXPECT_EQ(host.importQuestions()[0].summary, "01/30/24  16903.7600\n...\n03/30/24  18492.4900");
    EXPECT_EQ(host.importQuestions()[0].countLine, "2 quotations found:");
    EXPECT_EQ(host.notices(), (std::vector<PortfolioNotice>{{PortfolioNotice::Kind::Warning, note}}));
    EXPECT_EQ(values(acme), (std::vector<std::pair<std::string, double>>{{"2024-01-30 20:00", 16903.76},
                                                                         {"2024-03-30 20:00", 18492.49}}));

    // Not confirmed: the same warning after the import.
    host.clearRecord();
    ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, monthly, from, to, false));
    EXPECT_EQ(host.notices(), (std::vector<PortfolioNotice>{{PortfolioNotice::Kind::Warning, note}}));

    // Nothing but skipped records: the reason is the skip, not "no match".
    host.clearRecord();
    testsupport::writeFile(file, "^GDAXI;02/2024;17.678,19\n");
    EXPECT_FALSE(ImportQuotationsFromFile(doc, acme, file, monthly, from, to, true));
    ASSERT_EQ(host.notices().size(), 1u);
    EXPECT_EQ(host.notices()[0].text.rfind("Error importing quotations from file \"" + file.string() +
                                               "\":\nQuotations read: 0, lines of the file skipped: 1. The first "
                                               "skipped: line \"^GDAXI;02/2024;17.678,19\"",
                                           0),
              0u)
        << host.notices()[0].text;
}

// A line whose date is not a date (day 0 or past the month's end, month 0 or 13, a year past 2100
// as written or as a year below 1900 is moved) is skipped wherever it stands: it neither takes
// the day or year of another line nor adds to the count, and the lines after it keep their own
// dates.
TEST_F(QuotationImportTest, ImpossibleDatesAreSkippedNeverRedated) {
    const QuotationImportRules csv = MakeQuotationImportRules(kDefaultDataFormat, "", "", ".", true);
    const struct {
        const char* date;
        const char* reason;
    } dates[] = {
        {"32-11-2026", "day 32, month 11, year 2026"}, {"00-11-2026", "day 0, month 11, year 2026"},
        {"31-11-2026", "day 31, month 11, year 2026"}, {"29-02-2026", "day 29, month 2, year 2026"},
        {"13-00-2026", "day 13, month 0, year 2026"},  {"13-13-2026", "day 13, month 13, year 2026"},
        {"15-03-9999", "day 15, month 3, year 9999"},  {"12-11-2101", "day 12, month 11, year 2101"},
        {"15-03-1850", "day 15, month 3, year 3750"},
    };
    const std::string good[] = {"12-11-2026,40.00,41.00,39.00,40.50,900", "13-11-2026,50.00,51.00,49.00,50.50,1000"};
    const auto file = path("history.csv");
    for (const auto& d : dates) {
        const std::string bad = std::string(d.date) + ",1.00,1.00,1.00,1.00,7";
        const std::vector<std::string> placings[] = {
            {bad, good[0], good[1]}, {good[0], bad, good[1]}, {good[0], good[1], bad}};
        for (const auto& lines : placings) {
            SCOPED_TRACE(std::string(d.date) + " as line " +
                         std::to_string(std::find(lines.begin(), lines.end(), bad) - lines.begin() + 1));
            std::string text = "Date,Open,High,Low,Close,Volume\n";
            for (const std::string& line : lines)
                text += line + "\n";
            testsupport::writeFile(file, text);
            doc.GetItem(acme)->DeleteAllQuotations();
            host.clearRecord();
            host.importAnswers.push_back(std::make_pair(at(2020, 1, 1), at(2030, 12, 31)));
            OleDate from = at(2020, 1, 1), to = at(2030, 12, 31);
            ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, csv, from, to, true));
            ASSERT_EQ(host.importQuestions().size(), 1u);
            EXPECT_EQ(host.importQuestions()[0].countLine, "2 quotations found:");
            EXPECT_EQ(host.importQuestions()[0].summary, "11/12/26  40.5000\n...\n11/13/26  50.5000");
            EXPECT_EQ(values(acme), (std::vector<std::pair<std::string, double>>{{"2026-11-12 20:00", 40.5},
                                                                                 {"2026-11-13 20:00", 50.5}}));
            EXPECT_EQ(host.notices(),
                      (std::vector<PortfolioNotice>{
                          {PortfolioNotice::Kind::Warning,
                           "Quotations read: 2, lines of the file skipped: 1. The first skipped: line \"" + bad +
                               "\": RegExp date/time does not form a valid date (" + d.reason + ", 20:00)."}}));
        }
    }
}

// Lines on which a record of the format could have started (its first field stands there) but
// none was read are counted and told once after the import, the first one named; headings, blank
// lines, what stands apart from the data, a line without the first field and another symbol's
// lines are not skipped records.
TEST_F(QuotationImportTest, SkippedLinesAreToldOnceAfterTheImport) {
    const QuotationImportRules csv = MakeQuotationImportRules(kDefaultDataFormat, "", "", ".", true);
    const auto file = path("history.csv");
    testsupport::writeFile(file, "Date,Open,High,Low,Close,Volume\n"
                                 "\n"
                                 "10-11-2026,30.00,31.00,29.00,30.50,abc\n"
                                 "11-11-2026,40.00,41.00,39.00,40.50,900\n"
                                 ",50.00,51.00,49.00,50.50,1000\n"
                                 "32-11-2026,1.00,1.00,1.00,1.00,7\n"
                                 "13-11-2026,60.00,61.00,59.00,60.50,1100\n"
                                 "14-11-2026,70.00,71.00,69.00,70.50,\n"
                                 "\n"
                                 "Source: an exchange, 2026\n");
    const std::string note = "Quotations read: 2, lines of the file skipped: 3. The first skipped: line "
                             "\"10-11-2026,30.00,31.00,29.00,30.50,abc\": it does not match the data format.";
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "not confirmed");
        doc.GetItem(acme)->DeleteAllQuotations();
        host.clearRecord();
        if (confirm)
            host.importAnswers.push_back(std::make_pair(at(2020, 1, 1), at(2030, 12, 31)));
        OleDate from = at(2020, 1, 1), to = at(2030, 12, 31);
        ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, csv, from, to, confirm));
        if (confirm) {
            ASSERT_EQ(host.importQuestions().size(), 1u);
            EXPECT_EQ(host.importQuestions()[0].countLine, "2 quotations found:");
            EXPECT_EQ(host.importQuestions()[0].summary, "11/11/26  40.5000\n...\n11/13/26  60.5000");
        }
        EXPECT_EQ(host.notices(), (std::vector<PortfolioNotice>{{PortfolioNotice::Kind::Warning, note}}));
        EXPECT_EQ(doc.GetItem(acme)->GetQuotationCount(), 2);
    }

    // Declined: nothing is imported and nothing more is said.
    host.clearRecord();
    host.importAnswers.push_back(std::nullopt);
    OleDate from = at(2020, 1, 1), to = at(2030, 12, 31);
    EXPECT_FALSE(ImportQuotationsFromFile(doc, acme, file, csv, from, to, true));
    EXPECT_TRUE(host.notices().empty());

    // A file of several symbols: the other symbol's lines are not the item's skipped lines, a line
    // of the item's own that does not match is.
    testsupport::writeFile(file, "Symbol;Date;Close\n"
                                 "^GDAXI;05.03.2024;17.716,25\n"
                                 "XAU;05.03.2024;2.000,00\n"
                                 "^GDAXI;04.03.2024;n/a\n"
                                 "^GDAXI;01.03.2024;17.678,00\n");
    host.clearRecord();
    from = at(2024, 1, 1);
    to = at(2024, 12, 31);
    ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, rules(), from, to, false));
    EXPECT_EQ(host.notices(),
              (std::vector<PortfolioNotice>{{PortfolioNotice::Kind::Warning,
                                             "Quotations read: 2, lines of the file skipped: 1. The first skipped: "
                                             "line \"^GDAXI;04.03.2024;n/a\": it does not match the data format."}}));
}

// History pages as sites write them import row for row, and only a line on which a record could
// have started and none was read is told as skipped: the change and volume cells of a table one
// cell per line are not, a damaged line of a CSV is.
TEST_F(QuotationImportTest, SkippedLinesOfRealHistoryPages) {
    using namespace quotationpages;
    std::vector<Day> days = history(12, 2022, 8, 1);
    const std::string csvText = csvHistory(days);
    // The fifth day's low cannot be read.
    const std::string fifth = csvText.substr(csvText.find(std::to_string(days[4].year) + "-08-05"));
    const std::string damagedLine = fifth.substr(0, fifth.find('\n'));
    std::string damaged = csvText;
    damaged.replace(damaged.find(damagedLine), damagedLine.size(),
                    "2022-08-05," + price(days[4].open) + "," + price(days[4].high) + ",-," + price(days[4].close) +
                        "," + price(days[4].close) + ",9100");

    const std::string cells = R"(<td>[&month]/[&day]/[&year]</td>\s*<td>[&quotation_open]</td>\s*)"
                              R"(<td>[&quotation_high]</td>\s*<td>[&quotation_low]</td>\s*<td>[&quotation_close]</td>)";
    const std::string dateAndClose =
        R"(<td>[&month]/[&day]/[&year]</td>\s*<td>[^<]*</td>\s*<td>[^<]*</td>\s*<td>[^<]*</td>\s*)"
        R"(<td>[&quotation_close]</td>)";
    const std::string csvFormat =
        "[&year]-[&month]-[&day],[&quotation_open],[&quotation_high],[&quotation_low],[&quotation_close],"
        "[&dummyvalue],[&volume]";
    const struct Case {
        const char* name;
        std::string page;
        std::string format;
        int read;
        std::string note;
    } cases[] = {
        {"one cell per line", englishTable(days, true), cells, 12, ""},
        {"one cell per line, date and close", englishTable(days, true), dateAndClose, 12, ""},
        {"rows on one line", englishTable(days, false), cells, 12, ""},
        {"CSV with a damaged line", damaged, csvFormat, 11,
         "Quotations read: 11, lines of the file skipped: 1. The first skipped: line \"2022-08-05," +
             price(days[4].open) + "," + price(days[4].high) + ",-," + price(days[4].close) + "," +
             price(days[4].close) + ",9100\": it does not match the data format."},
    };
    const auto file = path("history.html");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(file, c.page);
        doc.GetItem(acme)->DeleteAllQuotations();
        host.clearRecord();
        host.importAnswers.push_back(std::make_pair(at(2022, 1, 1), at(2022, 12, 31)));
        OleDate from = at(2022, 1, 1), to = at(2022, 12, 31);
        ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, MakeQuotationImportRules(c.format, "", "", ".", true),
                                             from, to, true));
        ASSERT_EQ(host.importQuestions().size(), 1u);
        EXPECT_EQ(host.importQuestions()[0].countLine, std::to_string(c.read) + " quotations found:");
        EXPECT_EQ(doc.GetItem(acme)->GetQuotationCount(), c.read);
        const std::vector<PortfolioNotice> expected =
            c.note.empty() ? std::vector<PortfolioNotice>{}
                           : std::vector<PortfolioNotice>{{PortfolioNotice::Kind::Warning, c.note}};
        EXPECT_EQ(host.notices(), expected);
    }
}

// A record left out for its date leaves no trace: the next record that does not capture its day
// takes the day of the record before, not the left-out one's; and a line of two left-out records
// is one skipped line.
TEST_F(QuotationImportTest, LeftOutRecordsPassNothingOnAndCountOncePerLine) {
    const auto file = path("history.csv");
    const struct Case {
        const char* name;
        const char* format;
        const char* text;
        std::vector<std::pair<std::string, double>> imported;
        const char* note;
    } cases[] = {
        {"a day not captured",
         R"((?:[&day]\.)?[&month]\.[&year];[&quotation_close])",
         "15.03.2024;10\n31.02.2024;11\n04.2024;12\n",
         {{"2024-03-15 20:00", 10.0}, {"2024-04-15 20:00", 12.0}},
         "Quotations read: 2, lines of the file skipped: 1. The first skipped: line \"31.02.2024;11\": RegExp "
         "date/time does not form a valid date (day 31, month 2, year 2024, 20:00)."},
        {"two left out on one line",
         R"([&day]\.[&month]\.[&year];[&quotation_close])",
         "01.03.2024;10\n30.02.2024;11 31.02.2024;12\n04.03.2024;13\n",
         {{"2024-03-01 20:00", 10.0}, {"2024-03-04 20:00", 13.0}},
         "Quotations read: 2, lines of the file skipped: 1. The first skipped: line \"30.02.2024;11 31.02.2024;12\": "
         "RegExp date/time does not form a valid date (day 30, month 2, year 2024, 20:00)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(file, c.text);
        doc.GetItem(acme)->DeleteAllQuotations();
        host.clearRecord();
        OleDate from = at(2024, 1, 1), to = at(2024, 12, 31);
        ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, MakeQuotationImportRules(c.format, "", "", ".", true),
                                             from, to, false));
        EXPECT_EQ(values(acme), c.imported);
        EXPECT_EQ(host.notices(), (std::vector<PortfolioNotice>{{PortfolioNotice::Kind::Warning, c.note}}));
    }
}

// A CSV history with ISO dates read by the data format of a new import page: "2003-01-01" is read
// as day 03, month 01, year 01, and the 2,257 records stand far from date order. The question
// shows the oldest and the newest date found and, the caller's frame being wider, proposes them:
// taken as it stands, it imports every record. A frame that leaves records out, the wizard's last
// 30 days asked or not, says how many.
TEST_F(QuotationImportTest, AHistoryOutOfDateOrderIsProposedWholeAndWhatAFrameLeavesOutIsTold) {
    using namespace quotationpages;
    const std::vector<Day> days = history(2257, 2003, 1, 1);
    const auto file = path("history.csv");
    testsupport::writeFile(file, csvHistory(days));
    const QuotationImportRules csv = MakeQuotationImportRules(kDefaultDataFormat, "", "", ".", true);
    // The date each line is read as: "YYYY-MM-DD" gives day YY, month MM, year 20DD; at 20:00.
    const auto readAs = [](const Day& d) { return at(2000 + d.day, d.month, d.year % 100, 20); };
    const auto earlier = [&](const Day& a, const Day& b) { return readAs(a).m_dt < readAs(b).m_dt; };
    const Day& oldest = *std::min_element(days.begin(), days.end(), earlier);
    const Day& newest = *std::max_element(days.begin(), days.end(), earlier);
    const auto line = [&](const Day& d) { return readAs(d).Format("%x") + "  " + format("%3.4f", d.close); };

    host.takeProposal = true;
    OleDate from = at(2000, 1, 1), to = at(2040, 12, 31);
    ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, csv, from, to, true));
    ASSERT_EQ(host.importQuestions().size(), 1u);
    const ImportIntervalQuestion asked = host.importQuestions()[0];
    EXPECT_EQ(asked.countLine, "2257 quotations found:");
    EXPECT_EQ(asked.summary, line(oldest) + "\n...\n" + line(newest));
    EXPECT_EQ(asked.begin.m_dt, dayStart(readAs(oldest)).m_dt);
    EXPECT_EQ(asked.end.m_dt, dayEnd(readAs(newest)).m_dt);
    EXPECT_EQ(doc.GetItem(acme)->GetQuotationCount(), 2257);
    EXPECT_TRUE(host.notices().empty());

    // The wizard's frame, 30 days up to now: it holds the lines of 24 June, read as June 2024.
    const OleDate monthStart = at(2024, 5, 16, 12);
    const OleDate now = at(2024, 6, 15, 12);
    const auto inMonth = std::count_if(days.begin(), days.end(), [&](const Day& d) {
        return readAs(d).m_dt >= monthStart.m_dt && readAs(d).m_dt <= now.m_dt;
    });
    ASSERT_GT(inMonth, 0);
    const std::string leftOut = std::to_string(2257 - inMonth) +
                                " of the 2257 quotations found lie outside the time frame 05/16/24 - 06/15/24 and "
                                "were not imported into \"DAX\".";
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "not confirmed");
        doc.GetItem(acme)->DeleteAllQuotations();
        host.clearRecord();
        from = monthStart;
        to = now;
        ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, csv, from, to, confirm));
        EXPECT_EQ(doc.GetItem(acme)->GetQuotationCount(), inMonth);
        EXPECT_EQ(host.notices(), (std::vector<PortfolioNotice>{{PortfolioNotice::Kind::Information, leftOut}}));
    }
}

// Lines of one import that fall on a date another line already gave replace each other; the
// summary says how many and names the first, so a format that reads the wrong date shows itself.
// A German times-and-sales table of one day read by the minute: trades within a minute meet.
TEST_F(QuotationImportTest, RepeatedDatesAreToldInTheSummary) {
    const auto file = path("trades.txt");
    testsupport::writeFile(file, "Zeit Kurs Volumen\n"
                                 "17:35:12 41,57 1.200\n"
                                 "17:35:40 41,55 300\n"
                                 "17:34:05 41,60 2.000\n"
                                 "17:33:59 41,58 150\n"
                                 "17:33:10 41,52 800\n"
                                 "17:32:44 41,50 1.000\n");
    const QuotationImportRules rules =
        MakeQuotationImportRules("[&hour]:[&minute]:[0-9]{2} [&quotation_close] [&volume]", "", ".", ",", true);
    const std::string note = "2 of these quotations fall on a date that an earlier line of the file already gave "
                             "(the first: 06/30/24); each date keeps one quotation. Please check the date in the "
                             "data format.";

    host.importAnswers.push_back(std::make_pair(at(2024, 6, 1), at(2024, 6, 30, 23, 59, 59)));
    OleDate from = at(2024, 6, 1), to = at(2024, 6, 30);
    ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, rules, from, to, true));
    ASSERT_EQ(host.importQuestions().size(), 1u);
    EXPECT_EQ(host.importQuestions()[0].countLine, "6 quotations found:");
    EXPECT_EQ(host.importQuestions()[0].summary, "06/30/24  41.5000\n...\n06/30/24  41.5700\n\n" + note);
    EXPECT_EQ(values(acme), (std::vector<std::pair<std::string, double>>{{"2024-06-30 17:32", 41.5},
                                                                         {"2024-06-30 17:33", 41.58},
                                                                         {"2024-06-30 17:34", 41.6},
                                                                         {"2024-06-30 17:35", 41.57}}));
    EXPECT_TRUE(host.notices().empty());

    // Without the question the same words follow the import.
    host.clearRecord();
    ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, rules, from, to, false));
    EXPECT_EQ(host.notices(), (std::vector<PortfolioNotice>{{PortfolioNotice::Kind::Warning, note}}));
}

// With two dates repeated, the note names the date of the first line in the file that repeats an
// earlier one -- not the oldest repeated date, nor the first line of the file whose date repeats --
// whichever way the file runs.
TEST_F(QuotationImportTest, TheRepeatedDatesNoteNamesTheFirstRepeatInTheFile) {
    const auto file = path("history.csv");
    const QuotationImportRules format =
        MakeQuotationImportRules("[&day].[&month].[&year];[&quotation_close]", "", ".", ",", true);
    const struct {
        const char* name;
        const char* text;
        const char* named;
    } cases[] = {
        {"newest first", "05.03.2024;5\n05.03.2024;6\n04.03.2024;4\n01.03.2024;1\n01.03.2024;2\n", "03/05/24"},
        {"oldest first", "01.03.2024;1\n04.03.2024;4\n04.03.2024;5\n05.03.2024;6\n05.03.2024;7\n", "03/04/24"},
        {"out of order", "01.03.2024;1\n05.03.2024;5\n04.03.2024;4\n05.03.2024;6\n01.03.2024;2\n", "03/05/24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(file, c.text);
        doc.GetItem(acme)->DeleteAllQuotations();
        host.clearRecord();
        OleDate from = at(2024, 1, 1), to = at(2024, 12, 31);
        ASSERT_TRUE(ImportQuotationsFromFile(doc, acme, file, format, from, to, false));
        EXPECT_EQ(host.notices(),
                  (std::vector<PortfolioNotice>{
                      {PortfolioNotice::Kind::Warning,
                       std::string("2 of these quotations fall on a date that an earlier line of the file already "
                                   "gave (the first: ") +
                           c.named + "); each date keeps one quotation. Please check the date in the data format."}}));
    }
}

// Records are taken from the file's end to its start, so the first line of a date stands and a
// quotation the item had on that date is replaced. An item whose newest value moves the
// investment history takes them one by one in that order; another one gets the same list.
TEST_F(QuotationImportTest, TheFirstLineOfADateStandsWhateverTheItem) {
    const auto file = path("history.csv");
    testsupport::writeFile(file, "05.03.2024;17.716,25\n"
                                 "01.03.2024;17.678,00\n"
                                 "05.03.2024;1,00\n"
                                 "04.03.2024;17.698,50\n"
                                 "28.02.2024;17.601,75\n");
    auto held = std::make_unique<CWPapier>();
    held->m_strName = "Held";
    held->m_dUnits = 10.0;
    const ItemPos heldPos = doc.AddItem(std::move(held));
    const QuotationImportRules format =
        MakeQuotationImportRules("[&day].[&month].[&year];[&quotation_close]", "", ".", ",", true);
    const std::vector<std::pair<std::string, double>> expected = {{"2024-01-01 20:00", 3.0},
                                                                  {"2024-02-28 20:00", 17601.75},
                                                                  {"2024-03-01 20:00", 17678.0},
                                                                  {"2024-03-04 20:00", 17698.5},
                                                                  {"2024-03-05 20:00", 17716.25}};
    for (const ItemPos pos : {acme, heldPos}) {
        SCOPED_TRACE(doc.GetItemName(pos));
        doc.GetItem(pos)->AddQuotation(CKurs(at(2024, 1, 1, 20), 3.0), false);
        doc.GetItem(pos)->AddQuotation(CKurs(at(2024, 3, 4, 20), 5.0), false);
        OleDate from = at(2024, 1, 1), to = at(2024, 12, 31);
        ASSERT_TRUE(ImportQuotationsFromFile(doc, pos, file, format, from, to, false));
        EXPECT_EQ(values(pos), expected);
    }
}

TEST_F(QuotationImportTest, FilesThatGiveNothingAreReported) {
    testsupport::writeFile(path("empty.csv"), "");
    testsupport::writeFile(path("other.csv"), "Symbol;Date;Close\nXAU;05.03.2024;2.000,00\n");
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.csv", "Could not open file!"},
        {"empty.csv", "No match found for specified data format!"},
        {"other.csv", "No match found for specified data format!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        host.clearRecord();
        OleDate from = at(2024, 1, 1), to = at(2024, 12, 31);
        EXPECT_FALSE(ImportQuotationsFromFile(doc, acme, path(c.file), rules(), from, to, true));
        const auto notices = host.notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, PortfolioNotice::Kind::Error);
        EXPECT_EQ(notices[0].text.rfind("Error importing quotations from file \"" + path(c.file).string() + "\":\n" +
                                            c.reason + "\n\nPlease check",
                                        0),
                  0u)
            << notices[0].text;
        EXPECT_TRUE(host.importQuestions().empty());
    }
    EXPECT_EQ(doc.GetItem(acme)->GetQuotationCount(), 0);
    EXPECT_FALSE(doc.IsModified());
}

} // namespace
