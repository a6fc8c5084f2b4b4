/*
 * Tests the extraction of quotations by regular expression. Place holders in a rule expand into
 * capture groups, and their group numbers are recorded. The expanded pattern and those numbers
 * then read one quotation from a text or a page file, or every quotation of a history file. Nearly
 * every test first runs RegExpExpandPlaceHolders on a copy of the pattern, because it rewrites the
 * pattern in place and fills the indexes the extraction functions take with it. Results are
 * checked as the filled CKurs, the match's start and length in bytes, and a code with its message;
 * the import tests fix the clock so that dates built from the current month do not change.
 */
#include "retrieval/filtering.h"

#include "platform/Clock.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Expands a copy of the pattern and returns the group numbers found, handing the expanded text
// back through expanded when asked. This helper takes thousands before decimal while
// RegExpExpandPlaceHolders takes decimal first, so the swap keeps "." as thousands and "," as
// decimal by default.
RegExpGroupIndexes indexesOf(std::string pattern, std::string* expanded = nullptr, const char* thousands = ".",
                             const char* decimal = ",") {
    RegExpGroupIndexes ix;
    RegExpExpandPlaceHolders(pattern, ix, decimal, thousands);
    if (expanded != nullptr)
        *expanded = pattern;
    return ix;
}

// Indexes with the given close, day, month, year, hour, minute groups and the rest absent.
RegExpGroupIndexes closeAndDate(int close, int day = -1, int month = -1, int year = -1, int hour = -1,
                                int minute = -1) {
    // Starts from a default RegExpGroupIndexes, so open, high, low and volume keep the value it
    // gives an absent group; the comparisons below need that to equal what expansion leaves for
    // place holders a pattern lacks.
    RegExpGroupIndexes ix;
    ix.m_nCloseIndex = close;
    ix.m_nDayIndex = day;
    ix.m_nMonthIndex = month;
    ix.m_nYearIndex = year;
    ix.m_nHourIndex = hour;
    ix.m_nMinuteIndex = minute;
    return ix;
}

// Each place holder's sub-pattern under given separators: the number class is the digits plus the
// thousands and decimal characters, so an empty separator adds nothing, as "" with "." gives
// "[0-9.]".
TEST(RegExpPlaceHolders, SubPatterns) {
    struct Case {
        const char* placeHolder;
        const char* thousands;
        const char* decimal;
        std::string expected;
    } cases[] = {
        {"[&day]", ".", ",", "[ ]*([0-9]{1,2})"},
        {"[&year]", ".", ",", "([0-9]{2,4})"},
        {"[&hour]", ".", ",", "[ ]*([0-9]{1,2})"},
        {"[&minute]", ".", ",", "([0-9]{1,2})"},
        {"[&quotation_close]", ".", ",", "([0-9.,]+)"},
        {"[&quotation_open]", ".", ",", "([0-9.,]+|N/A|n/a)"},
        {"[&quotation_high]", "", ".", "([0-9.]+|N/A|n/a)"},
        {"[&quotation_low]", "'", ".", "([0-9'.]+|N/A|n/a)"},
        {"[&volume]", " ", "", "([0-9 ]+|N/A|n/a)"},
        {"[&dummyvalue]", ".", ",", "([-+0-9.,]+|N/A|n/a)"},
        // Characters that would end or change the class are escaped.
        {"[&quotation_close]", "]", "-", "([0-9\\]\\-]+)"},
        // Unknown words and the name place holders stay.
        {"[&foo] [&name] [&", ".", ",", "[&foo] [&name] [&"},
    };
    for (const auto& c : cases) {
        std::string expanded;
        // Only the expanded text is used here; the returned indexes are dropped.
        indexesOf(c.placeHolder, &expanded, c.thousands, c.decimal);
        EXPECT_EQ(expanded, c.expected) << c.placeHolder;
    }
    // The month alternation is long, so only its start, one entry with two byte spellings, and its
    // end are checked.
    std::string month;
    indexesOf("[&month]", &month);
    EXPECT_TRUE(month.starts_with("([0-9]{1,2}|jan|january|januar|janeiro|feb|")) << month;
    EXPECT_NE(month.find("|m(?:\xC3\xA4|\xE4)rz|"), std::string::npos) << month;
    EXPECT_TRUE(month.ends_with("|dec|dez|december|dezember|dezembro)")) << month;
}

// Group numbers must be the ones the regular-expression engine assigns, not a count of every "("
// written. A group before the place holders shifts them all: "(DAX);..." moves close from 1 to 2
// and day, month, year to 3, 4, 5. Non-capturing groups, a parenthesis in a class, a group after
// an escaped backslash, a named group, a branch reset counted once, and text quoted between \Q and
// \E are the cases a plain count would get wrong.
TEST(RegExpPlaceHolders, GroupNumbersArePcreOwn) {
    struct Case {
        const char* pattern;
        RegExpGroupIndexes expected;
    } cases[] = {
        {"DAX;[&quotation_close];[&day].[&month].[&year]", closeAndDate(1, 2, 3, 4)},
        {"(DAX);[&quotation_close];[&day].[&month].[&year]", closeAndDate(2, 3, 4, 5)},
        {"[&dummyvalue];[&quotation_close]", closeAndDate(2)},
        {"[&foo];[&quotation_close]", closeAndDate(1)},
        // Counted right where counting "(" as written is wrong.
        {"(?:a|b)[&quotation_close]", closeAndDate(1)},
        {"[(]x[&quotation_close]", closeAndDate(1)},
        {"\\\\(a)[&quotation_close]", closeAndDate(2)},
        {"(?<x>a)(?|(b)|(c))[&quotation_close]", closeAndDate(3)},
        {"\\Q(\\E[&quotation_close]", closeAndDate(1)},
        {"\\Q[&day]\\E[&quotation_close]", closeAndDate(1)},
        // A repeated place holder counts as a group every time; its first occurrence is taken.
        {"[&quotation_close] [&day] [&quotation_close] [&month]", closeAndDate(1, 2, 4)},
        {"[&quotation_close]", closeAndDate(1)},
        {"no place holders", closeAndDate(-1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexesOf(c.pattern), c.expected) << c.pattern;

    // With all ten place holders in a row, each takes the next number in the order written, day 1
    // through volume 10.
    RegExpGroupIndexes all;
    all.m_nDayIndex = 1;
    all.m_nMonthIndex = 2;
    all.m_nYearIndex = 3;
    all.m_nHourIndex = 4;
    all.m_nMinuteIndex = 5;
    all.m_nOpenIndex = 6;
    all.m_nCloseIndex = 7;
    all.m_nHighIndex = 8;
    all.m_nLowIndex = 9;
    all.m_nVolumeIndex = 10;
    EXPECT_EQ(indexesOf("[&day].[&month].[&year] [&hour]:[&minute] [&quotation_open] [&quotation_close] "
                        "[&quotation_high] [&quotation_low] [&volume]"),
              all);
}

// When the expanded pattern does not compile, groups are counted as written: the stray "(" is
// group 1, so close becomes 2. CountCaptureGroups skips the escaped "\(" and counts the unclosed
// "(c", giving 2; its second argument limits the count, so 1 yields 1.
TEST(RegExpPlaceHolders, PatternThatDoesNotCompileIsCountedAsWritten) {
    std::string expanded;
    const auto ix = indexesOf("([&quotation_close]", &expanded);
    EXPECT_EQ(expanded, "(([0-9.,]+)");
    EXPECT_EQ(ix.m_nCloseIndex, 2);
    EXPECT_EQ(CountCaptureGroups("(a)\\(b(c", 100), 2);
    EXPECT_EQ(CountCaptureGroups("(a)\\(b(c", 1), 1);
}

// One extraction from a text with the pattern expanded first.
struct Extraction {
    // Fields start at false or -1 so that one the call leaves unset shows in the result.
    bool ok = false;
    CKurs quotation;
    int code = -1;
    int start = -1;
    int length = -1;
    std::string message;
};

// Runs one case-insensitive extraction after expanding with "," as decimal and "." as thousands.
// Open and high are preset to 99 so the tests can see that values the match did not give are
// cleared. The date starts as the reference that fills the parts the pattern lacks.
Extraction extract(const std::string& subject, std::string pattern,
                   const OleDate& reference = OleDate(2023, 3, 5, 14, 7, 33), bool closeRequired = true,
                   const char* thousands = ".", const char* decimal = ",") {
    Extraction e;
    RegExpGroupIndexes ix;
    RegExpExpandPlaceHolders(pattern, ix, decimal, thousands);
    e.quotation.m_dtDate = reference;
    e.quotation.m_dOpen = e.quotation.m_dHigh = 99;
    e.ok = RegExpGetQuotation(subject, e.quotation, pattern, ix, true, closeRequired, e.start, e.length, thousands,
                              decimal, e.code, e.message);
    return e;
}

std::string dateText(const OleDate& date) {
    // Gives "invalid" instead of formatting a date that is not valid.
    return date.GetStatus() == OleDate::valid ? date.Format("%Y-%m-%d %H:%M:%S") : "invalid";
}

TEST(RegExpGetQuotation, QuotationWithDateAndTime) {
    const auto e = extract("Index DAX;12.345,67;05.03.2023 17:35;\n",
                           "DAX;[&quotation_close];[&day]\\.[&month]\\.[&year] [&hour]:[&minute];");
    ASSERT_TRUE(e.ok) << e.message;
    EXPECT_EQ(e.code, 0);
    EXPECT_DOUBLE_EQ(e.quotation.m_dClose, 12345.67);
    // Open and high, preset to 99 and absent from the pattern, come back as 0.
    EXPECT_EQ(e.quotation.m_dOpen, 0);
    EXPECT_EQ(e.quotation.m_dHigh, 0);
    // The seconds come out 0 because the matched hour and minute replace the reference's time.
    EXPECT_EQ(dateText(e.quotation.m_dtDate), "2023-03-05 17:35:00");
    // The match starts after "Index " at byte 6, and its 31 bytes run from "DAX;" to the last ";".
    // The close "12.345,67" reads 12345.67 with "." as thousands.
    EXPECT_EQ(e.start, 6);
    EXPECT_EQ(e.length, 31);
}

// Date and time parts that the pattern does not have, or whose (optional) group took no part in
// the match, come from the reference.
TEST(RegExpGetQuotation, DateAndTimePartsNotMatchedComeFromTheReference) {
    // In every case here the reference's 14:07:33 returns without its seconds, and only the parts
    // the match gave replace it. "40.13.2022" keeps the reference's day 5 and month 3 but takes
    // the year, giving 2022-03-05.
    const OleDate reference(2023, 3, 5, 14, 7, 33);
    struct Case {
        const char* subject;
        const char* pattern;
        const char* date;
    } cases[] = {
        {"v 1,5 x", "v [&quotation_close] ", "2023-03-05 14:07:00"},
        {"01.02.2022 v 1,5 x", "[&day]\\.[&month]\\.[&year] v [&quotation_close] ", "2022-02-01 14:07:00"},
        {"01.02. v 1,5 x", "[&day]\\.[&month]\\. v [&quotation_close] ", "2023-02-01 14:07:00"},
        {"09:15 v 1,5 x", "[&hour]:[&minute] v [&quotation_close] ", "2023-03-05 09:15:00"},
        // A year alone is not read: the date needs day and month.
        {"1999 v 1,5 x", "[&year] v [&quotation_close] ", "2023-03-05 14:07:00"},
        // Out-of-range day or month is passed over.
        {"40.13.2022 v 1,5 x", "[&day]\\.[&month]\\.[&year] v [&quotation_close] ", "2022-03-05 14:07:00"},
        // Optional groups before the value, and after it (beyond the last group the match set).
        {"v 1,5 x", "(?:[&day]\\.[&month]\\. )?v [&quotation_close] ", "2023-03-05 14:07:00"},
        {"v 1,5 x", "v [&quotation_close] (?:am [&day]\\.[&month]\\.[&year])?", "2023-03-05 14:07:00"},
        {"v 1,5 am 01.02.2022", "v [&quotation_close] (?:am [&day]\\.[&month]\\.[&year])?", "2022-02-01 14:07:00"},
        {"v 1,5 x", "v [&quotation_close] (?:[&hour]:[&minute])?", "2023-03-05 14:07:00"},
        {"v 1,5 09:15", "v [&quotation_close] (?:[&hour]:[&minute])?", "2023-03-05 09:15:00"},
        // Only the year is optional: day and month are read, the year is the reference's.
        {"v 1,5 01.02.", "v [&quotation_close] [&day]\\.[&month]\\.(?:[&year])?", "2023-02-01 14:07:00"},
    };
    for (const auto& c : cases) {
        const auto e = extract(c.subject, c.pattern, reference);
        ASSERT_TRUE(e.ok) << c.subject << ": " << e.message;
        // Every subject carries the close 1,5, so only the date differs between cases.
        EXPECT_DOUBLE_EQ(e.quotation.m_dClose, 1.5) << c.subject;
        EXPECT_EQ(dateText(e.quotation.m_dtDate), c.date) << c.subject;
    }
}

// Month names in several languages and in both byte spellings, and two-digit years. 49 reads as
// 2049 while 50 reads as 1950, 00 as 2000 and 99 as 1999; a four-digit year stays as written.
TEST(RegExpGetQuotation, MonthNamesAndTwoDigitYears) {
    struct Case {
        std::string dateText;
        const char* expected;
    } cases[] = {
        {"5. Dez 23", "2023-12-05"},          {"5. M\xC3\xA4rz 23", "2023-03-05"}, {"5. M\xE4rz 23", "2023-03-05"},
        {"5. mar\xC3\xA7o 23", "2023-03-05"}, {"5. 10 23", "2023-10-05"},          {"5. January 23", "2023-01-05"},
        {"5. ago 23", "2023-08-05"},          {"5. MAI 23", "2023-05-05"},         {"5. Okt 99", "1999-10-05"},
        {"5. sep 2005", "2005-09-05"},        {"5. feb 49", "2049-02-05"},         {"5. feb 50", "1950-02-05"},
        {"5. feb 00", "2000-02-05"},
    };
    for (const auto& c : cases) {
        // Each date text is followed by ";4,25;", so every case also needs its close to match.
        const auto e = extract(c.dateText + ";4,25;", "[&day]\\. [&month] [&year];[&quotation_close];");
        ASSERT_TRUE(e.ok) << c.dateText << ": " << e.message;
        EXPECT_EQ(e.quotation.m_dtDate.Format("%Y-%m-%d"), c.expected) << c.dateText;
    }
}

// An open group inside an optional part that did not match, and a high of "N/A", both leave 0
// instead of the preset 99.
TEST(RegExpGetQuotation, OptionalGroupsAndValuesNotAvailable) {
    const char* pattern = "(?:open [&quotation_open] )?close [&quotation_close] high [&quotation_high];";
    auto e = extract("close 5,5 high N/A;", pattern);
    ASSERT_TRUE(e.ok) << e.message;
    EXPECT_EQ(e.quotation.m_dOpen, 0);
    EXPECT_DOUBLE_EQ(e.quotation.m_dClose, 5.5);
    EXPECT_EQ(e.quotation.m_dHigh, 0);

    // With every group present, open and high take their values.
    e = extract("open 4,0 close 5,5 high 6,0;", pattern);
    ASSERT_TRUE(e.ok) << e.message;
    EXPECT_DOUBLE_EQ(e.quotation.m_dOpen, 4.0);
    EXPECT_DOUBLE_EQ(e.quotation.m_dHigh, 6.0);
}

// The close group itself must take part.
TEST(RegExpGetQuotation, ACloseGroupThatTookNoPartIsMissing) {
    const auto e = extract("w;", "(?:v [&quotation_close])?w;");
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.code, EXTRACT_GROUP_MISSING);
    // Index 1 in the message is the close group's number.
    EXPECT_EQ(e.message, "RegExp Match index 1 took no part in the match.");
}

TEST(RegExpGetQuotation, FailuresWithTheirCodesAndMessages) {
    // Twenty "(a)" groups plus the close make 21 groups, two more than the 19 captured substrings
    // the output vector holds.
    const std::string twentyGroups = [] {
        std::string p;
        for (int i = 0; i < 20; ++i)
            p += "(a)";
        return p + "[&quotation_close]";
    }();
    // A value that is no number fails with code 3 and its own text as message, cut to 50
    // characters plus " [...]" when longer, as the 60 zeros show. An impossible date names the
    // parts it was built from, with those the match lacks taken from the reference: 25:10 is
    // reported with day 5, month 3, year 2023.
    struct Case {
        std::string subject;
        std::string pattern;
        bool closeRequired;
        int code;
        std::string message;
    } cases[] = {
        {"x", "([&quotation_close]", true, 4, "RegExp compilation failed at pos. 11: missing closing parenthesis"},
        {"nothing", "v [&quotation_close]", true, 1, "No RegExp match found for 'v ([0-9.,]+)'"},
        {std::string(20, 'a') + "1,0 ", twentyGroups, true, 1,
         "RegExp output vector has space for only 19 captured substrings"},
        {"v 1,0 x", "v ([0-9]),", true, 5, "Quotation match place holder missing!"},
        {"v 0,0,0 x", "v [&quotation_close] ", true, 3, "0,0,0"},
        {"v " + std::string(60, '0') + ",0,0 x", "v [&quotation_close] ", true, 3, std::string(50, '0') + " [...]"},
        {"v 12,5", "v [&quotation_close]", true, 1, "12,5"},
        {"31.02.2023 v 1,5 x", "[&day]\\.[&month]\\.[&year] v [&quotation_close] ", true, 3,
         "RegExp date/time does not form a valid date (day 31, month 2, year 2023, 14:07)."},
        {"25:10 v 1,5 x", "[&hour]:[&minute] v [&quotation_close] ", true, 3,
         "RegExp date/time does not form a valid date (day 5, month 3, year 2023, 25:10)."},
    };
    for (const auto& c : cases) {
        // The reference is passed again, so the invalid-date messages name 2023 and 14:07.
        const auto e = extract(c.subject, c.pattern, OleDate(2023, 3, 5, 14, 7, 33), c.closeRequired);
        EXPECT_FALSE(e.ok) << c.pattern;
        EXPECT_EQ(e.code, c.code) << c.pattern;
        EXPECT_EQ(e.message, c.message) << c.pattern;
        // Open is 0 after every failure, a compile failure included, instead of the preset 99, so
        // it is cleared before any of these failures.
        EXPECT_EQ(e.quotation.m_dOpen, 0) << c.pattern;
    }

    // Nineteen groups are fine.
    const auto e = extract(std::string(18, 'a') + "1,0 ", twentyGroups.substr(6));
    EXPECT_TRUE(e.ok) << e.message;

    // Group numbers beyond the match.
    CKurs q;
    int start = 0, length = 0, code = 0;
    std::string message;
    // Called directly with a close index of 3 on a pattern of one group; the message reports the
    // highest index as 1.
    EXPECT_FALSE(RegExpGetQuotation("v 1,0 x", q, "v ([0-9,]+)", closeAndDate(3), false, true, start, length, ".", ",",
                                    code, message));
    EXPECT_EQ(code, EXTRACT_GROUP_MISSING);
    EXPECT_EQ(message, "RegExp Match index doesn't exist (max match index = 1).");
    // Without the close required a pattern without close passes.
    q.m_dtDate = OleDate(2023, 1, 2, 3, 4, 0);
    EXPECT_TRUE(RegExpGetQuotation("v 1,0 x", q, "v ([0-9,]+)", closeAndDate(-1), false, false, start, length, ".", ",",
                                   code, message));
}

// Each test gets its own temporary directory, reached through path().
class RegExpFileTest : public testsupport::TempDirTest {};

TEST_F(RegExpFileTest, QuotationFromAFile) {
    // The "s" literal keeps the embedded zero byte in the file. The pattern's space stands where
    // the file has that zero byte, and the match starts at byte 4, after "<td>".
    testsupport::writeFile(path("page.html"), "<td>DAX</td>\0<td>12.345,67</td><td>99</td>"s);
    std::string pattern = "DAX</td> <td>[&quotation_close]</td><td>[&volume]<";
    RegExpGroupIndexes ix;
    // Expansion takes decimal "," then thousands "."; the extraction takes the same separators in
    // the other order.
    RegExpExpandPlaceHolders(pattern, ix, ",", ".");
    CKurs q;
    q.m_dtDate = OleDate(2023, 3, 5, 14, 7, 0);
    int start = 0, length = 0, code = -1;
    std::string message;
    ASSERT_TRUE(
        RegExpGetQuotationFile(path("page.html"), q, pattern, ix, false, start, length, ".", ",", code, message))
        << message;
    EXPECT_DOUBLE_EQ(q.m_dClose, 12345.67);
    EXPECT_DOUBLE_EQ(q.m_dVolume, 99);
    EXPECT_EQ(start, 4);

    // No close place holder.
    std::string noClose = "DAX</td> <td>[&volume]<";
    RegExpExpandPlaceHolders(noClose, ix, ",", ".");
    EXPECT_FALSE(
        RegExpGetQuotationFile(path("page.html"), q, noClose, ix, false, start, length, ".", ",", code, message));
    // A pattern with a volume group but no close place holder fails before any value is read.
    EXPECT_EQ(code, EXTRACT_GROUP_MISSING);
    EXPECT_EQ(message, "Quotation match place holder missing!");

    EXPECT_FALSE(
        RegExpGetQuotationFile(path("missing.html"), q, pattern, ix, false, start, length, ".", ",", code, message));
    EXPECT_EQ(code, EXTRACT_FILE_UNREADABLE);
    // The message names the path and the system's reason why reading failed.
    EXPECT_EQ(message, "RegExpGetQuotationFile error reading file '" + path("missing.html").string() +
                           "' (No such file or directory)!");
}

TEST_F(RegExpFileTest, TheTerminatingZeroByteIsPartOfTheSubject) {
    // A page that ends right after the value, matched by patterns that need something after it.
    struct Case {
        const char* page;
        const char* pattern;
        double close;
        int length;
    } cases[] = {
        {"x 3,75", "x [&quotation_close][^0-9,]", 3.75, 7}, // the negated class takes the zero byte
        {"x 3,75", "x [&quotation_close][^0-9]*$", 3.75, 7},
        {"x 3,75\n", "x [&quotation_close][^0-9]", 3.75, 7},
        // "$" at every line end, also at the end of a last line without a line break.
        {"x 3,75", "x [&quotation_close]$", 3.75, 6},
        {"x 3,75\ny 4,50", "x [&quotation_close]$", 3.75, 6},
        {"x 3,75\ny 4,50", "y [&quotation_close]$", 4.5, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " / " + c.pattern);
        testsupport::writeFile(path("end.txt"), c.page);
        std::string pattern = c.pattern;
        RegExpGroupIndexes ix;
        RegExpExpandPlaceHolders(pattern, ix, ",", ".");
        CKurs q;
        q.m_dtDate = OleDate(2023, 3, 5, 14, 7, 0);
        int start = -1, length = -1, code = -1;
        std::string message;
        ASSERT_TRUE(
            RegExpGetQuotationFile(path("end.txt"), q, pattern, ix, false, start, length, ".", ",", code, message))
            << message;
        EXPECT_DOUBLE_EQ(q.m_dClose, c.close);
        EXPECT_EQ(length, c.length);
    }

    // A text in memory is its own length: nothing follows it.
    const auto e = extract("x 3,75", "x [&quotation_close][^0-9,]");
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.code, EXTRACT_NOT_FOUND);
}

// A rule's literal text beyond ASCII is matched in the page's own encoding -- UTF-8, or
// ISO-8859-1 / Windows-1252 as its bytes show -- and, without regard to case, with every letter
// folded under the user's locale, as the anchor search does; on a page file and on a text in
// memory (the regular-expression test's). The match is reported in the page's bytes.
TEST_F(RegExpFileTest, LiteralTextBeyondAsciiInThePagesEncoding) {
    // Case folding follows the process locale, so the test needs de_DE.UTF-8 and stops if that
    // locale cannot be set.
    const testsupport::ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active) << "locale de_DE.UTF-8 missing";
    const std::string utf8 = "<p>B\xC3\xB6rse Kurs: 12,34 EUR</p>";
    // Starts and lengths count the page's own bytes. On this page the match begins at 30, after
    // the 27-byte meta tag and "<p>", and is 17 bytes long where the UTF-8 page gives 18, since
    // the letter after "B" is one byte here and two there. "Kurs:" alone starts at 36.
    const std::string latin1 = "<meta charset=\"iso-8859-1\"><p>B\xF6rse Kurs: 12,34 EUR</p>";
    struct Case {
        std::string page;
        const char* pattern;
        bool caseInsensitive;
        int start; // -1: no match
        int length;
    } cases[] = {
        {utf8, "B\xC3\xB6rse Kurs: [&quotation_close]", false, 3, 18},
        {utf8, "B\xC3\x96RSE KURS: [&quotation_close]", true, 3, 18},
        {utf8, "B\xC3\x96RSE KURS: [&quotation_close]", false, -1, 0},
        {latin1, "Kurs: [&quotation_close]", false, 36, 11},
        {latin1, "B\xC3\xB6rse Kurs: [&quotation_close]", false, 30, 17},
        {latin1, "B\xC3\x96RSE KURS: [&quotation_close]", true, 30, 17},
        {latin1, "B\xC3\x96RSE KURS: [&quotation_close]", false, -1, 0},
        // The month names of either encoding still read on a Windows-1252 page.
        {"5. M\xC4RZ 2024 B\xF6rse 12,34", "[&day]. [&month] [&year] b\xC3\xB6rse [&quotation_close]", true, 0, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page + " / " + c.pattern + (c.caseInsensitive ? " (any case)" : ""));
        std::string pattern = c.pattern;
        RegExpGroupIndexes ix;
        RegExpExpandPlaceHolders(pattern, ix, ",", ".");
        testsupport::writeFile(path("page.html"), c.page);
        // Each case runs on the page file and on the same text in memory, and both must give the
        // same result. The memory call requires a close; the file call has no such argument.
        for (const bool inMemory : {false, true}) {
            SCOPED_TRACE(inMemory ? "in memory" : "page file");
            CKurs q;
            q.m_dtDate = OleDate(2024, 5, 17, 12, 0, 0);
            int start = -1, length = -1, code = -1;
            std::string message;
            const bool found = inMemory ? RegExpGetQuotation(c.page, q, pattern, ix, c.caseInsensitive, true, start,
                                                             length, ".", ",", code, message)
                                        : RegExpGetQuotationFile(path("page.html"), q, pattern, ix, c.caseInsensitive,
                                                                 start, length, ".", ",", code, message);
            // A case without a match expects EXTRACT_NOT_FOUND and checks nothing more.
            if (c.start < 0) {
                EXPECT_FALSE(found);
                EXPECT_EQ(code, EXTRACT_NOT_FOUND);
                continue;
            }
            EXPECT_TRUE(found) << message;
            if (!found)
                continue;
            EXPECT_DOUBLE_EQ(q.m_dClose, 12.34);
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(length, c.length);
            // Only the case with a month group checks the date: 2024-03-05, read from the month
            // name on the Windows-1252 page, with the year from the match.
            if (ix.m_nMonthIndex > 0) {
                EXPECT_EQ(q.m_dtDate.Format("%Y-%m-%d"), "2024-03-05");
            }
        }
    }
}

// What the matching of a text in memory keeps from call to call (the page's encoding, its copy
// with the letters folded) gives what a fresh matching gives: a random walk of patterns on one page
// -- literal text within and beyond ASCII in either case, cut anywhere as the regular-expression
// test cuts them (mid-character included) -- compared after every step with the same matching
// without the cache, on UTF-8 and Windows-1252 pages, with and without regard to case.
TEST(RegExpSubjectCacheWalk, KeptStateMatchesAFreshMatchingAtEveryStep) {
    // The seed picks the page as pages[seed % 3] and makes even seeds case-insensitive. Seeds 1
    // and 4 walk the Windows-1252 page without and with regard to case, 2 and 5 the ASCII page, 3
    // and 6 the UTF-8 page.
    const testsupport::ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active) << "locale de_DE.UTF-8 missing";
    const std::string pages[] = {
        "<p>B\xC3\xB6rse Kurs: 12,34 EUR</p> B\xC3\x96RSE \xC3\x9Cber 5. M\xC3\xA4rz 2024 Schluss 7,50",
        "<p>B\xF6rse Kurs: 12,34 EUR</p> B\xD6RSE \xDCber 5. M\xE4rz 2024 Schluss 7,50",
        "plain ASCII Kurs: 3,25 schluss 4,00",
    };
    const std::vector<std::string> pieces = {
        "B\xC3\xB6rse", "B\xC3\x96RSE", "b\xC3\xB6rse", "Kurs:", "KURS:", " ", "\xC3\xBCber", "\xC3\x9C",
        "schluss", "Schluss", "[&quotation_close]", "[&day]. [&month] [&year]", ".*", "EUR"};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        const std::string& page = pages[seed % std::size(pages)];
        const bool caseInsensitive = seed % 2 == 0;
        // One cache serves all 120 steps of a seed, so whatever an earlier pattern left in it must
        // still give the fresh result for the next.
        RegExpSubjectCache kept;
        for (int step = 0; step < 120; ++step) {
            std::string expression;
            // One to four pieces are joined, then up to half the bytes are cut from the end: a
            // 12-byte expression loses 0 to 6. The cut may split a place holder or a two-byte
            // character.
            const int count = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < count; ++i)
                expression += pieces[random() % pieces.size()];
            expression.resize(expression.size() - random() % (expression.size() / 2 + 1));
            std::string pattern = expression;
            RegExpGroupIndexes groups;
            RegExpExpandPlaceHolders(pattern, groups, ",", ".");
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step << ": " << expression);

            CKurs withCache, fresh;
            withCache.m_dtDate = fresh.m_dtDate = OleDate(2024, 5, 17, 12, 0, 0);
            int startA = -1, lengthA = -1, codeA = -1, startB = -1, lengthB = -1, codeB = -1;
            std::string messageA, messageB;
            // The same call is made with and without &kept. Close is not required, so matches that
            // read no value are compared too.
            const bool foundA = RegExpGetQuotation(page, withCache, pattern, groups, caseInsensitive, false, startA,
                                                   lengthA, ".", ",", codeA, messageA, &kept);
            const bool foundB = RegExpGetQuotation(page, fresh, pattern, groups, caseInsensitive, false, startB,
                                                   lengthB, ".", ",", codeB, messageB);
            // Found, code and message must agree; on a match, so must the position, the close and
            // the raw date value.
            ASSERT_EQ(foundA, foundB);
            ASSERT_EQ(codeA, codeB);
            ASSERT_EQ(messageA, messageB);
            if (foundA) {
                ASSERT_EQ(startA, startB);
                ASSERT_EQ(lengthA, lengthB);
                ASSERT_DOUBLE_EQ(withCache.m_dClose, fresh.m_dClose);
                ASSERT_DOUBLE_EQ(withCache.m_dtDate.m_dt, fresh.m_dtDate.m_dt);
            }
        }
    }
}

TEST(RegExpTestRule, GroupOfTheFirstMatch) {
    std::string value;
    int start = 0, length = 0, code = -1;
    std::string message;
    // RegExpTestRule returns the chosen group's text from the first match only. Group 1 of "a:
    // Price 12" is "a", with the match starting at 0 and 11 bytes long; group 0 is the whole
    // match.
    ASSERT_TRUE(RegExpTestRule("a: Price 12 b: Price 13", "([a-z]+): Price ([0-9]+)", true, 1, value, start, length,
                               code, message));
    EXPECT_EQ(value, "a");
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 11);
    ASSERT_TRUE(RegExpTestRule("xx PRICE 12", "price ([0-9]+)", true, 0, value, start, length, code, message));
    EXPECT_EQ(value, "PRICE 12");
    EXPECT_EQ(start, 3);

    // Matching with regard to case, "price" misses "PRICE", and start is set to -1.
    EXPECT_FALSE(RegExpTestRule("xx PRICE 12", "price ([0-9]+)", false, 1, value, start, length, code, message));
    EXPECT_EQ(code, EXTRACT_NOT_FOUND);
    EXPECT_EQ(start, -1);
    // Group 2 does not exist in a pattern of one group.
    EXPECT_FALSE(RegExpTestRule("price 12", "price ([0-9]+)", true, 2, value, start, length, code, message));
    EXPECT_EQ(code, EXTRACT_GROUP_MISSING);
    EXPECT_EQ(message, "RegExp Match index doesn't exist (max match index = 1).");
    // Group 1 is the optional (x), which took no part, so the call fails although the match
    // succeeded.
    EXPECT_FALSE(RegExpTestRule("price 12", "price (x)?([0-9]+)", true, 1, value, start, length, code, message));
    EXPECT_EQ(code, EXTRACT_GROUP_MISSING);
    // An unclosed group does not compile.
    EXPECT_FALSE(RegExpTestRule("price 12", "price ([0-9]+", true, 1, value, start, length, code, message));
    EXPECT_EQ(code, EXTRACT_PATTERN_ERROR);
}

class RegExpImportTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The clock is fixed at 10:00 on 15 March 2023, so defaults built from the current month
        // fall in March 2023.
        const auto when = OleDate(2023, 3, 15, 10, 0, 0).toTimeT();
        ASSERT_TRUE(when.has_value());
        m_clock.set(std::chrono::system_clock::from_time_t(*when));
    }

    bool import(const std::string& data, std::string pattern, bool dateWanted, bool timeWanted,
                const RegExpGroupIndexes* given = nullptr, RegExpImportSkips* skips = nullptr) {
        // Writes the data to history.csv, expands the pattern and runs the import into quotations,
        // cleared first so each call's results stand alone. When given is passed, it replaces the
        // indexes expansion found; the expanded pattern is still used.
        testsupport::writeFile(path("history.csv"), data);
        RegExpGroupIndexes ix;
        RegExpExpandPlaceHolders(pattern, ix, ",", ".");
        if (given != nullptr)
            ix = *given;
        quotations.clear();
        return RegExpImportQuotations(path("history.csv"), quotations, pattern, ix, dateWanted, timeWanted, false, ".",
                                      ",", code, message, skips);
    }

    std::vector<std::string> summary() const {
        std::vector<std::string> lines;
        for (const auto& q : quotations)
            lines.push_back(dateText(q->m_dtDate) + " " + std::to_string(q->m_dOpen) + " " +
                            std::to_string(q->m_dClose));
        return lines;
    }

    // m_clock is declared before m_scoped, which takes it at construction, so it exists by then.
    FixedClock m_clock;
    ScopedClock m_scoped{m_clock};
    std::vector<std::unique_ptr<CKurs>> quotations;
    int code = -1;
    std::string message;
};

TEST_F(RegExpImportTest, EveryMatchBecomesAQuotationInFileOrder) {
    const std::string data = "Date;Open;Close\n"
                             "01.02.2023;1,00;1,50;\n"
                             "02.02.2023;N/A;2,50;\n"
                             "03.02.23;3,00;3.003,50;\n";
    // The header line does not match, and each data line adds one quotation in file order. Open
    // "N/A" reads 0, "03.02.23" gets the year 2023, "3.003,50" reads 3003.5, and with no time
    // wanted each gets 20:00. The call still returns false with EXTRACT_NOT_FOUND, because the
    // search after the last match finds nothing.
    EXPECT_FALSE(import(data, "[&day]\\.[&month]\\.[&year];[&quotation_open];[&quotation_close];", true, false));
    EXPECT_EQ(code, EXTRACT_NOT_FOUND);
    EXPECT_EQ(message, "No match found for specified data format!");
    EXPECT_EQ(summary(), (std::vector<std::string>{"2023-02-01 20:00:00 1.000000 1.500000",
                                                   "2023-02-02 20:00:00 0.000000 2.500000",
                                                   "2023-02-03 20:00:00 3.000000 3003.500000"}));

    // Ending exactly at the last group's end, the import ends with success.
    EXPECT_TRUE(import("01.02.2023 10:30;1,25\n02.02.2023 11:45;1,75",
                       "[&day]\\.[&month]\\.[&year] [&hour]:[&minute];[&quotation_close]", true, true))
        << message;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(summary(), (std::vector<std::string>{"2023-02-01 10:30:00 0.000000 1.250000",
                                                   "2023-02-02 11:45:00 0.000000 1.750000"}));
}

TEST_F(RegExpImportTest, WhatAMatchDoesNotCaptureCarriesOverOrDefaults) {
    // Without the date wanted: day 30 of the current month at 20:00.
    EXPECT_FALSE(import("v 1,50;\nv 2,50;\n", "v [&quotation_close];", false, false));
    // The fixed clock supplies March 2023, and the day is 30.
    EXPECT_EQ(summary(), (std::vector<std::string>{"2023-03-30 20:00:00 0.000000 1.500000",
                                                   "2023-03-30 20:00:00 0.000000 2.500000"}));
    // A year above 2100 forms no date: the line is left out, never dated in the year of the match
    // before. 2100 is the last year taken.
    EXPECT_FALSE(import("04.05.2022;1,50;\n06.07.2150;2,50;\n31.12.2100;3,50;\n",
                        "[&day]\\.[&month]\\.[&year];[&quotation_close];", true, false));
    // 31.12.2100 still imports, while the 2150 line is left out instead of taking the date of the
    // line before it.
    EXPECT_EQ(summary(), (std::vector<std::string>{"2022-05-04 20:00:00 0.000000 1.500000",
                                                   "2100-12-31 20:00:00 0.000000 3.500000"}));
}

TEST_F(RegExpImportTest, RecordsWithoutADateAreSkippedAndTheImportGoesOn) {
    // In the monthly history the day stays 30, so 02/2023 and 02/2024 both fail as dates and are
    // skipped, two in all. The first reason quotes its line without the CR of the CRLF ending.
    struct Case {
        const char* data;
        const char* pattern;
        std::vector<std::string> imported;
        int skipped;
        const char* firstReason;
    } cases[] = {
        {"01.02.2023;1,50;\n31.02.2023;2,50;\n03.02.2023;3,50;\n",
         "[&day]\\.[&month]\\.[&year];[&quotation_close];",
         {"2023-02-01 20:00:00 0.000000 1.500000", "2023-02-03 20:00:00 0.000000 3.500000"},
         1,
         "line \"31.02.2023;2,50;\": RegExp date/time does not form a valid date (day 31, month 2, year 2023, "
         "20:00)."},
        // A monthly history: the day stays 30, so February has no date.
        {"Month;Close\r\n01/2023;1,50;\r\n02/2023;2,50;\r\n03/2023;3,50;\r\n02/2024;4,50;\r\n",
         "[&month]/[&year];[&quotation_close];",
         {"2023-01-30 20:00:00 0.000000 1.500000", "2023-03-30 20:00:00 0.000000 3.500000"},
         2,
         "line \"02/2023;2,50;\": RegExp date/time does not form a valid date (day 30, month 2, year 2023, "
         "20:00)."},
        // An optional date group that took no part: the date of the match before stays.
        {"1,50 01.02.2023;\n2,50;\n3,50 03.02.2023;\n",
         "[&quotation_close](?: [&day]\\.[&month]\\.[&year])?;",
         {"2023-02-01 20:00:00 0.000000 1.500000", "2023-02-01 20:00:00 0.000000 2.500000",
          "2023-02-03 20:00:00 0.000000 3.500000"},
         0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        testsupport::LogCapture log;
        RegExpImportSkips skips;
        // Every case ends with EXTRACT_NOT_FOUND after the last match, whether or not records were
        // skipped.
        EXPECT_FALSE(import(c.data, c.pattern, true, false, nullptr, &skips));
        EXPECT_EQ(code, EXTRACT_NOT_FOUND);
        EXPECT_EQ(summary(), c.imported);
        EXPECT_EQ(skips.count, c.skipped);
        EXPECT_EQ(skips.firstReason, c.firstReason);
        int warnings = 0;
        // Each skipped record must also log exactly one warning that starts with "Skipping import
        // record '".
        for (const auto& line : log.lines())
            warnings += line.level == LOG_LEVEL_WARNING && line.message.starts_with("Skipping import record '");
        EXPECT_EQ(warnings, c.skipped);
    }
}

TEST_F(RegExpImportTest, FailuresEndTheImport) {
    // The first line imports, then "0,0,0" ends the import with EXTRACT_INVALID_VALUE and its
    // text. The one quotation made before it stays.
    EXPECT_FALSE(import("v 1,50;\nv 0,0,0;\n", "v [&quotation_close];", false, false));
    EXPECT_EQ(code, EXTRACT_INVALID_VALUE);
    EXPECT_EQ(message, "0,0,0");
    EXPECT_EQ(quotations.size(), 1u);

    EXPECT_FALSE(import("v 1,50;\n", "v [&volume];", false, false));
    EXPECT_EQ(code, EXTRACT_GROUP_MISSING);
    EXPECT_EQ(message, "Quotation match place holder missing!");

    EXPECT_FALSE(import("v 1,50;\n", "v ([&quotation_close];", false, false));
    EXPECT_EQ(code, EXTRACT_PATTERN_ERROR);

    RegExpGroupIndexes ix;
    // A file that cannot be opened gives EXTRACT_FILE_UNREADABLE, here with default indexes and
    // the pattern "x".
    EXPECT_FALSE(
        RegExpImportQuotations(path("missing.csv"), quotations, "x", ix, false, false, false, ".", ",", code, message));
    EXPECT_EQ(code, EXTRACT_FILE_UNREADABLE);
    EXPECT_EQ(message, "Could not open file!");
}

TEST_F(RegExpImportTest, SearchAlwaysMovesOn) {
    // The last group is empty at the start of every match: the search still moves on by one byte
    // each time (and so finds the rest of a number again, as text after the last group is).
    RegExpGroupIndexes ix;
    // The pattern has no place holders, so close is set to group 1 by hand; group 2 is the empty
    // group that ends the match's groups. The searches begin at bytes 0 through 4 in turn: from 0
    // "12", from 1 "2", from 2 the match at 3 gives "34", from 3 "34" again, from 4 "4".
    ix.m_nCloseIndex = 1;
    EXPECT_FALSE(import("12;34;", "(()[0-9]+);", false, false, &ix));
    EXPECT_EQ(summary(), (std::vector<std::string>{
                             "2023-03-30 20:00:00 0.000000 12.000000", "2023-03-30 20:00:00 0.000000 2.000000",
                             "2023-03-30 20:00:00 0.000000 34.000000", "2023-03-30 20:00:00 0.000000 34.000000",
                             "2023-03-30 20:00:00 0.000000 4.000000"}));
}

} // namespace
