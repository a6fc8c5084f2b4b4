/*
 * Tests CWPapier's quotation and transaction lists by checking each public operation against plain
 * vectors and the literal:: walks, which give the expected index, order and query result. The
 * small tests fix insertion, deletion, thinning, empty-list and log behaviour with hand-traced
 * numbers. The random tests in between run thousands of adds, deletes, replacements, shuffled
 * whole lists, splits and recurring catch-ups, and compare every search and figure after every
 * step. Later tests cover concurrent readers, and list generations together with the
 * ItemChangeJournal. Every test reads time through the fixture's clock, so figures that count only
 * transactions up to now are repeatable.
 */
#include "ItemTestSupport.h"
#include "LiteralWalk.h"
#include "portfolio/WPapierItem.h"
#include "support/Bounded.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <set>
#include <thread>

using itemtest::at;
using itemtest::closes;
using itemtest::plusSeconds;
using itemtest::transaction;

namespace {

// Every test here runs at a fixed "now": 1 June 2024 12:00 local time.
class ItemTest : public ::testing::Test {
protected:
    // Tests that need a later now call this partway through; for example InvestmentFigures moves
    // it one day on so that a buy dated tomorrow starts to count.
    void setNow(const OleDate& local) { m_now.set(local); }

    // Set when the fixture is built, so every CWPapier made in a test already sees this time.
    itemtest::FixedNow m_now{at(2024, 6, 1, 12)};
};

} // namespace

// Ids grow with each construction and never equal kNoItemPos; the scope around c lets the test
// check that a destroyed item's id is not handed out again.
TEST_F(ItemTest, ConstructionGivesEmptyItemWithNewId) {
    const CWPapier a;
    const CWPapier b;
    EXPECT_NE(a.id(), kNoItemPos);
    EXPECT_GT(b.id(), a.id());
    {
        const CWPapier c;
        EXPECT_GT(c.id(), b.id());
    }
    const CWPapier d; // ids are not reused
    // c took an id after b's, so d must lie beyond b + 1 even though c is gone.
    EXPECT_GT(d.id(), b.id() + 1);

    // The remaining checks fix the defaults of a fresh item: empty names, zero flags and units,
    // null links and empty lists; the begin date is valid while the end date's value is zero.
    EXPECT_EQ(a.m_nMagic, 0x42F69715);
    EXPECT_TRUE(a.m_strName.empty() && a.m_Server.m_strName.empty() && a.m_Server.m_strURL.empty());
    EXPECT_EQ(a.m_dtBegin.m_status, OleDate::valid);
    EXPECT_EQ(a.m_dtEnd.m_dt, 0.0);
    EXPECT_EQ(a.m_bDownloadPending, 0);
    EXPECT_EQ(a.m_bDownloadEnabled, 0);
    EXPECT_EQ(a.m_pCurrencyItem, nullptr);
    EXPECT_EQ(a.m_pFormulaItemX, nullptr);
    EXPECT_EQ(a.m_dUnits, 0.0);
    EXPECT_TRUE(a.IsQuotationListEmpty());
    EXPECT_TRUE(a.IsTransactionListEmpty());
    EXPECT_EQ(a.GetQuotationCount(), 0);
}

// The insertion rules, case by case: each adds quotations (close = 1, 2, 3, ...) in order and
// checks the returned indexes and the final order by close.
TEST_F(ItemTest, AddQuotationRules) {
    // Base date for the near-equal cases, where offsets of 0.3 to 0.6 seconds test the half-second
    // tolerance.
    const OleDate d1 = at(2024, 1, 1, 9);
    // One add: the quotation's date, the same-day flag passed to AddQuotation, and the index
    // AddQuotation must return.
    struct Add {
        OleDate date;
        bool sameDay;
        int expectedIndex;
    };
    struct Case {
        const char* name;
        std::vector<Add> adds;
        std::vector<double> order;
    };
    // Worked trace of the first case: 2 Jan goes in at 0, 1 Jan goes before it at 0, 3 Jan is
    // appended at 2, so the closes read 2, 1, 3 by date.
    const Case cases[] = {
        {"dates 2, 1, 3 January",
         {{at(2024, 1, 2), false, 0}, {at(2024, 1, 1), false, 0}, {at(2024, 1, 3), false, 2}},
         {2, 1, 3}},
        {"equal to the newest within half a second replaces it",
         {{d1, false, 0}, {at(2024, 1, 2), false, 1}, {plusSeconds(at(2024, 1, 2), 0.4), false, 1}},
         {1, 3}},
        {"0.6 seconds later is a new quotation", {{d1, false, 0}, {plusSeconds(d1, 0.6), false, 1}}, {1, 2}},
        {"equal to the second newest replaces that one",
         {{d1, false, 0},
          {at(2024, 1, 2), false, 1},
          {at(2024, 1, 3), false, 2},
          {plusSeconds(at(2024, 1, 2), -0.4), false, 1}},
         {1, 4, 3}},
        {"inserted inside the list",
         {{at(2024, 1, 1), false, 0},
          {at(2024, 1, 5), false, 1},
          {at(2024, 1, 9), false, 2},
          {at(2024, 1, 3), false, 1}},
         {1, 4, 2, 3}},
        {"same day: a later quotation replaces the newest of that day",
         {{d1, false, 0}, {at(2024, 1, 1, 17), true, 0}},
         {2}},
        {"without same day both are kept", {{d1, false, 0}, {at(2024, 1, 1, 17), false, 1}}, {1, 2}},
        {"same day: the one before the insertion point is replaced",
         {{d1, false, 0}, {at(2024, 1, 2, 9), false, 1}, {at(2024, 1, 1, 17), true, 0}},
         {3, 2}},
        {"same day reaches from 00:00:00 to 23:59:59",
         {{at(2024, 1, 1, 0, 0, 0), false, 0}, {at(2024, 1, 1, 23, 59, 59), true, 0}},
         {2}},
        {"an earlier quotation of the same day still goes to the head",
         {{at(2024, 1, 1, 23, 59, 59), false, 0}, {at(2024, 1, 1, 0, 0, 0), true, 0}},
         {2, 1}},
        {"0.3 seconds before the oldest goes to the head, also in same-day mode",
         {{d1, false, 0}, {plusSeconds(d1, -0.3), true, 0}},
         {2, 1}},
    };
    // Each case starts from an empty item, and closes count up from 1, so the order vector names
    // the adds by their position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWPapier item;
        double close = 1;
        for (const Add& add : c.adds)
            EXPECT_EQ(item.AddQuotation(CKurs(add.date, close++), add.sameDay), add.expectedIndex);
        EXPECT_EQ(closes(item), c.order);
    }
}

namespace {

// Dates of the random cases: four days, a few times of day, and offsets around half a second,
// with now and then an invalid or null date or one before 30 December 1899.
OleDate randomDate(std::mt19937& rng, bool irregular = true) {
    // 23.999 hours lies just before midnight, to test day boundaries; the second offsets cluster
    // around the 0.5 s tolerance edge on both sides.
    static const double hours[] = {0.0, 9.0, 17.5, 23.999};
    static const double seconds[] = {0.0, 0.0, 0.3, 0.45, 0.49, 0.5, 0.51, 0.55, 0.6, 0.99, 1.0, -0.3, -0.49, -0.6};
    // Offset in days: either a listed second value, or rng() % 2001 / 1000 - 1, which spans -1 to
    // +1 s in 1 ms steps, divided by 86400.
    const auto offset = [&rng] {
        // Half the time one of the offsets around half a second, else anywhere within a second.
        return (rng() % 2 ? seconds[rng() % std::size(seconds)] : static_cast<double>(rng() % 2001) / 1000.0 - 1.0) /
               86400.0;
    };
    // With irregular false, roll is 100, so none of the pre-1899, invalid or null branches below
    // fire.
    const int roll = irregular ? static_cast<int>(rng() % 100) : 100;
    // One of four consecutive days, at one of four times of day, plus the sub-second offset.
    double value = 45300.0 + static_cast<double>(rng() % 4) + hours[rng() % 4] / 24.0 + offset();
    if (roll < 6) // before 30 December 1899, where the time of day counts backwards in the value
        value = -1.0 - hours[rng() % 4] / 24.0 + offset() - static_cast<double>(rng() % 2);
    // Invalid (rolls 6 to 9) and null (10 to 12) change only the status, so the date still carries
    // a numeric value that the ordering rules must handle.
    OleDate date(value);
    if (roll >= 6 && roll < 10)
        date.SetStatus(OleDate::invalid);
    else if (roll >= 10 && roll < 13)
        date.SetStatus(OleDate::null);
    return date;
}

// Compares value, date and status index by index. The ASSERTs only leave this helper, so every
// caller wraps it in ASSERT_NO_FATAL_FAILURE to stop the test.
void expectSameList(const CWPapier& item, const std::vector<CKurs>& model) {
    const auto actual = item.GetQuotationListCopy();
    ASSERT_EQ(actual.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(actual[i].m_dClose, model[i].m_dClose) << "index " << i;
        ASSERT_EQ(actual[i].m_dtDate.m_dt, model[i].m_dtDate.m_dt) << "index " << i;
        ASSERT_EQ(actual[i].m_dtDate.m_status, model[i].m_dtDate.m_status) << "index " << i;
    }
}

// Runs each date query on the item and on the literal walk. closeAt gives 0 when the walk finds
// nothing, so a failed item query must zero the out close, and the preset -1 shows when it does
// not.
void expectSameQueries(const CWPapier& item, const std::vector<CKurs>& model, const OleDate& date) {
    const auto closeAt = [&](const std::optional<std::size_t>& i) { return i ? model[*i].m_dClose : 0.0; };
    CKurs out;
    out.m_dClose = -1;
    const auto k = literal::onOrBefore(model, date);
    ASSERT_EQ(item.GetQuotationOnOrBefore(date, out), k.has_value());
    ASSERT_EQ(out.m_dClose, closeAt(k));

    // The preset date must survive when no quotation is on or before date, because the expected
    // value then falls back to it.
    OleDate dateOut = at(1999, 1, 1);
    ASSERT_EQ(item.GetQuotationDateOnOrBefore(date, dateOut), k.has_value());
    ASSERT_EQ(dateOut.m_dt, k ? model[*k].m_dtDate.m_dt : at(1999, 1, 1).m_dt);

    const auto next = literal::nextAfter(model, date);
    ASSERT_EQ(item.GetNextQuotationAfter(date, out), next.has_value());
    ASSERT_EQ(out.m_dClose, closeAt(next));

    // Checks both reference modes. GetChange succeeds only when both the quotation on or before
    // the date and the reference exist, and then gives their difference in closes; otherwise it
    // gives 0.
    for (const bool previousDay : {false, true}) {
        const auto r = literal::reference(model, date, previousDay);
        ASSERT_EQ(item.GetReferenceQuotation(date, out, previousDay), r.has_value()) << previousDay;
        ASSERT_EQ(out.m_dClose, closeAt(r)) << previousDay;
        double change = -1;
        ASSERT_EQ(item.GetChange(date, change, previousDay), k && r);
        ASSERT_EQ(change, k && r ? closeAt(k) - closeAt(r) : 0.0);
    }

    // The expected min and max come from the walk whether or not it succeeds, so the item's out
    // values must match on failure too.
    double min = -1, max = -1, expectedMin, expectedMax;
    ASSERT_EQ(item.GetMinMaxUntil(date, min, max), literal::minMax(model, date, expectedMin, expectedMax));
    ASSERT_EQ(min, expectedMin);
    ASSERT_EQ(max, expectedMax);

    // Negative, one- and two-day frames; change and age must equal the walk's values even when
    // both report failure.
    for (const long long days : {-1LL, 1LL, 2LL}) {
        double change = -1, expectedChange;
        std::int64_t age = -1;
        long long expectedAge;
        const bool expected = literal::timeFrame(model, date, days, expectedChange, expectedAge);
        ASSERT_EQ(item.GetTimeFrameChange(date, days, change, age), expected) << days;
        ASSERT_EQ(change, expectedChange) << days;
        ASSERT_EQ(age, expectedAge) << days;
    }
}

} // namespace

// The item's binary searches against the literal walks on random lists with near-equal,
// invalid, null and pre-1900 dates, through adds, deletions, replacements and unordered lists
// handed over whole.
TEST_F(ItemTest, SearchesGiveTheResultsOfTheLiteralWalks) {
    // Fixed seed: a failure is reproduced by the run and step printed with it.
    std::mt19937 rng(20240601);
    for (int run = 0; run < 1000; ++run) {
        CWPapier item;
        std::vector<CKurs> model;
        double close = 1;
        const int steps = 5 + static_cast<int>(rng() % 30);
        const bool irregular = run % 2 == 0; // every other run with valid dates after 1899 only
        for (int step = 0; step < steps; ++step) {
            // Of the 20 op values, 15 add, 2 delete, 2 replace and 1 hands over a shuffled list,
            // but only on irregular runs; an empty model forces an add.
            const int op = static_cast<int>(rng() % 20);
            if (op < 15 || model.empty()) {
                const CKurs q(randomDate(rng, irregular), close++);
                const bool sameDay = rng() % 3 == 0;
                // The returned index must be where the walk inserted, or replaced, the same
                // quotation in the model.
                ASSERT_EQ(item.AddQuotation(q, sameDay), literal::addQuotation(model, q, sameDay))
                    << "run " << run << " step " << step;
            } else if (op < 17) {
                const int index = static_cast<int>(rng() % (model.size() + 1)); // one past the end, too
                const bool exists = static_cast<std::size_t>(index) < model.size();
                // An index one past the end must return false and leave both lists unchanged.
                ASSERT_EQ(item.DeleteQuotation(index), exists);
                if (exists)
                    model.erase(model.begin() + index);
            } else if (op < 19) {
                // Replacement is modelled as an erase followed by a normal add, and its expected
                // index comes from that add.
                const int index = static_cast<int>(rng() % model.size());
                const CKurs q(randomDate(rng, irregular), close++);
                model.erase(model.begin() + index);
                const int expected = literal::addQuotation(model, q, false);
                ASSERT_EQ(item.ReplaceQuotation(index, q), expected);
            } else if (irregular) {
                // The item must keep the shuffled order as handed over, as expectSameList then
                // checks, and all searches must still match the walks on that unordered list.
                std::shuffle(model.begin(), model.end(), rng);
                item.ReplaceQuotationList(model);
            }
            ASSERT_NO_FATAL_FAILURE(expectSameList(item, model)) << "run " << run << " step " << step;
            // Query 0 may be irregular even on regular runs, so searches for invalid, null and
            // pre-1899 dates are exercised everywhere.
            for (int query = 0; query < 3; ++query)
                ASSERT_NO_FATAL_FAILURE(expectSameQueries(item, model, randomDate(rng, irregular || query == 0)))
                    << "run " << run << " step " << step;
        }
    }
}

// The transaction list's binary searches and kept figures against the literal walks, on random
// lists with near-equal, invalid, null, pre-1900 and future dates, through adds, deletions,
// replacements, unordered lists handed over whole, splits (units and prices changed in place) and
// the catch-up of a recurring plan. A value kept for the total of the holdings before a step that
// still counts as holding after it is the value taken anew.
TEST_F(ItemTest, TransactionSearchesAndFiguresGiveTheResultsOfTheLiteralWalks) {
    std::mt19937 rng(20240602);
    // Taken once, so the figures, the walks and the holding values are all computed for the same
    // date throughout the test.
    const OleDate now = OleDate::GetCurrentTime();
    // Counted so the final checks prove that splits, catch-ups and still-holding values each
    // happened often enough to be tested.
    int splits = 0, catchUps = 0, held = 0;
    for (int run = 0; run < 600; ++run) {
        CWPapier item;
        // Quotations for the splits and the kept values: most valid dates lie between them.
        item.AddQuotation(CKurs(at(2000, 1, 1), 8.0), false);
        item.AddQuotation(CKurs(at(2024, 5, 1), 12.0), false);
        std::vector<CTransaction> model;
        const bool irregular = run % 2 == 0;
        const auto randomTransaction = [&] {
            OleDate date = randomDate(rng, irregular);
            // One transaction in eight lies 200 days after its drawn date, often after now, where
            // the figures must not count it yet.
            if (rng() % 8 == 0)
                date = date + OleDateSpan(200.0); // after now
            return CTransaction(static_cast<int>(rng() % 4), date, 1.0 + rng() % 9, 5.0 + rng() % 20,
                                static_cast<double>(rng() % 3), 0, false, OleDate(), "");
        };
        // A split adjusts the figures, it does not recompute them: they are compared again once a
        // change recomputed them.
        bool figuresRecomputed = true;
        for (int step = 0, steps = 5 + static_cast<int>(rng() % 40); step < steps; ++step) {
            // Taken before the step, so HoldingValueHolds can later judge whether the step left it
            // valid.
            const CWPapier::HoldingValue kept = item.GetHoldingValue(now);
            // Of the 22 op values: 15 adds, 2 deletes, 2 replacements, then one each of split,
            // catch-up and whole list.
            const int op = static_cast<int>(rng() % 22);
            if (op < 15 || model.empty()) {
                const CTransaction t = randomTransaction();
                ASSERT_EQ(item.AddTransaction(t), literal::addTransaction(model, t)) << run << " " << step;
                figuresRecomputed = true;
            } else if (op < 17) {
                const int index = static_cast<int>(rng() % model.size());
                ASSERT_TRUE(item.DeleteTransaction(index));
                model.erase(model.begin() + index);
                figuresRecomputed = true;
            } else if (op < 19) {
                const int index = static_cast<int>(rng() % model.size());
                const CTransaction t = randomTransaction();
                model.erase(model.begin() + index);
                ASSERT_EQ(item.ReplaceTransaction(index, t), literal::addTransaction(model, t));
                figuresRecomputed = true;
            } else if (op == 19) {
                // A two-for-one split: prices halved, units doubled in the quotations' range.
                ASSERT_TRUE(item.ApplyFunction(0, 1, "x/2"));
                // Both ends count; units /= 0.5 doubles them, so 3 units at 10 become 6 units at
                // 5.
                for (CTransaction& t : model)
                    if (dateLaterOrEqual(t.m_dtDate, at(2000, 1, 1)) &&
                        dateEarlierOrEqual(t.m_dtDate, at(2024, 5, 1))) {
                        t.m_dQuotation /= 2;
                        t.m_dUnits /= 0.5;
                    }
                // Only lists are compared until an add, delete, replace, catch-up or handover
                // recomputes the figures again.
                figuresRecomputed = false;
                ++splits;
            } else if (op == 20) {
                // A monthly plan from some months back, brought up to date instance by instance.
                const CTransaction plan(CTransaction::kBuy, at(2024, 1 + static_cast<int>(rng() % 4), 10, 9), 2.0, 7.0,
                                        0.0, CTransaction::kRecurrenceMonthly, false, OleDate(), "plan");
                // The plan is put in the model too, but the model is then replaced by the item's
                // list after the catch-up, so instance placement is not compared here; the figures
                // below still come from the walk.
                literal::addTransaction(model, plan);
                item.AddTransaction(plan);
                CTransaction instance;
                // With now on 1 June, a plan dated 10 January gives four instances (February to
                // May) and one dated 10 April gives one.
                while (item.AddRecurringTransaction(instance))
                    ++catchUps;
                model = item.GetTransactionListCopy();
                figuresRecomputed = true;
            } else if (irregular) {
                std::shuffle(model.begin(), model.end(), rng);
                item.ReplaceTransactionList(model);
                figuresRecomputed = true;
            }
            const auto list = item.GetTransactionListCopy();
            ASSERT_EQ(list.size(), model.size());
            for (std::size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(list[i].m_dtDate.m_dt, model[i].m_dtDate.m_dt) << run << " " << step << " " << i;
                ASSERT_EQ(list[i].m_dUnits, model[i].m_dUnits) << run << " " << step << " " << i;
            }
            if (figuresRecomputed) {
                double units, breakEven, average;
                literal::figures(model, now, units, breakEven, average);
                ASSERT_EQ(item.m_dUnits, units) << run << " " << step;
                ASSERT_EQ(item.m_dBreakEven, breakEven) << run << " " << step;
                ASSERT_EQ(item.m_dAveragePrice, average) << run << " " << step;
            }
            for (int query = 0; query < 3; ++query) {
                const OleDate date = randomDate(rng, irregular || query == 0);
                ASSERT_EQ(item.GetUnitsOnDate(date), literal::units(model, date)) << run << " " << step;
                OleDate last;
                item.GetLastTransactionDate(date, last);
                // When no transaction is on or before the date, the expected value is the
                // fallback; otherwise it is the last match in list order, which on unordered lists
                // need not be the latest date.
                OleDate expected = CWPapier::fallbackDate();
                for (const auto& t : model)
                    if (literal::onOrBefore(t.m_dtDate, date))
                        expected = t.m_dtDate;
                ASSERT_EQ(last.m_dt, expected.m_dt) << run << " " << step;
            }
            // Whenever the item says the kept value still holds at now, a fresh computation must
            // equal it exactly in counts, value and date.
            if (item.HoldingValueHolds(kept, QuotationList::key(now))) {
                ++held;
                const CWPapier::HoldingValue fresh = item.GetHoldingValue(now);
                ASSERT_EQ(fresh.counts, kept.counts) << run << " " << step;
                ASSERT_EQ(fresh.value, kept.value) << run << " " << step;
                ASSERT_EQ(fresh.date.m_dt, kept.date.m_dt) << run << " " << step;
            }
        }
    }
    EXPECT_GT(splits, 100);
    EXPECT_GT(catchUps, 100);
    EXPECT_GT(held, 100);
}

// The same on lists long enough to span many storage blocks, mostly in date order as real lists
// are, with clusters of near-equal dates.
TEST_F(ItemTest, LongListsMatchTheLiteralWalks) {
    std::mt19937 rng(7);
    for (const int order : {0, 1, 2}) { // ascending, descending, random
        CWPapier item;
        std::vector<CKurs> model;
        // 1500 adds spread over many storage blocks; deletions every 97th add keep removals
        // happening throughout the build.
        const int n = 1500;
        for (int i = 0; i < n; ++i) {
            // Positions ascend, descend from n, or are random, so inserts land at the tail, at the
            // head, or anywhere.
            const int position = order == 0 ? i : order == 1 ? n - i : static_cast<int>(rng() % n);
            // Four positions per day, 6 hours apart, so same-day adds often meet an existing
            // quotation of that day.
            double value = 45000.0 + position * 0.25;
            if (rng() % 5 == 0)
                value += (static_cast<double>(rng() % 7) - 3.0) * 0.2 / 86400.0; // within a second
            const CKurs q(OleDate(value), i + 1.0);
            const bool sameDay = rng() % 4 == 0;
            ASSERT_EQ(item.AddQuotation(q, sameDay), literal::addQuotation(model, q, sameDay)) << order << " " << i;
            // i = 0 deletes at once, so the list's first block also sees a delete.
            if (i % 97 == 0) {
                const int index = static_cast<int>(rng() % model.size());
                ASSERT_TRUE(item.DeleteQuotation(index));
                model.erase(model.begin() + index);
            }
        }
        ASSERT_NO_FATAL_FAILURE(expectSameList(item, model));
        for (int query = 0; query < 300; ++query) {
            // The list covers values 45000 to 45375; queries run from 10 below to about 15 above
            // that, so dates before the first and after the last quotation are searched too.
            const OleDate date(44990.0 + static_cast<double>(rng() % 400000) / 1000.0);
            ASSERT_NO_FATAL_FAILURE(expectSameQueries(item, model, date)) << order << " " << query;
        }
    }
}

// Out-of-range indexes return false, -1 or nullptr and leave the closes unchanged.
TEST_F(ItemTest, DeleteAndReplaceByIndex) {
    CWPapier item;
    for (int d = 1; d <= 3; ++d)
        item.AddQuotation(CKurs(at(2024, 1, d), d), false);
    EXPECT_FALSE(item.DeleteQuotation(3));
    EXPECT_FALSE(item.DeleteQuotation(-1));
    EXPECT_EQ(item.ReplaceQuotation(3, CKurs(at(2024, 2, 1), 9)), -1);
    EXPECT_EQ(closes(item), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(item.GetQuotationAt(3), nullptr);
    EXPECT_EQ(item.GetQuotationAt(-1), nullptr);

    // Replacing the oldest by a later date moves it; replacing by its own record works too.
    EXPECT_EQ(item.ReplaceQuotation(0, CKurs(at(2024, 1, 5), 9)), 2);
    EXPECT_EQ(closes(item), (std::vector<double>{2, 3, 9}));
    // Replacing a record by a copy of itself keeps it at index 1.
    EXPECT_EQ(item.ReplaceQuotation(1, *item.GetQuotationAt(1)), 1);
    EXPECT_EQ(closes(item), (std::vector<double>{2, 3, 9}));
    EXPECT_TRUE(item.DeleteQuotation(1));
    EXPECT_EQ(closes(item), (std::vector<double>{2, 9}));
    EXPECT_EQ(item.GetLastQuotationPtr()->m_dClose, 9);
    EXPECT_TRUE(item.DeleteAllQuotations());
    EXPECT_EQ(item.GetLastQuotationPtr(), nullptr);
}

// On an empty list the deletion reports false; the case at 930 shows that a range without
// quotations on a filled list still reports true.
TEST_F(ItemTest, DeleteQuotationInterval) {
    CWPapier item;
    EXPECT_FALSE(item.DeleteQuotationInterval(at(2024, 1, 1), at(2024, 12, 31)));
    for (int d = 1; d <= 5; ++d)
        item.AddQuotation(CKurs(at(2024, 1, d, 12), d), false);
    // Both ends count, with half a second of tolerance.
    EXPECT_TRUE(
        item.DeleteQuotationInterval(plusSeconds(at(2024, 1, 2, 12), 0.4), plusSeconds(at(2024, 1, 4, 12), -0.4)));
    // The range runs from 2 Jan 12:00 plus 0.4 s to 4 Jan 12:00 minus 0.4 s, and within the
    // tolerance it still takes in closes 2, 3 and 4.
    EXPECT_EQ(closes(item), (std::vector<double>{1, 5}));
    EXPECT_TRUE(item.DeleteQuotationInterval(at(2025, 1, 1), at(2025, 2, 1)));
    EXPECT_EQ(closes(item), (std::vector<double>{1, 5}));
}

// Mode 0 keeps the last quotation of each day and mode 1 the last of each month; an empty list
// reports false.
TEST_F(ItemTest, DeleteMultipleQuotations) {
    CWPapier empty;
    EXPECT_FALSE(empty.DeleteMultipleQuotations(0));

    // One per day keeps the 17:00 quotation of each of three days.
    CWPapier intraday;
    double close = 1;
    for (int d = 1; d <= 3; ++d) {
        intraday.AddQuotation(CKurs(at(2024, 3, d, 9), close++), false);
        intraday.AddQuotation(CKurs(at(2024, 3, d, 17), close++), false);
    }
    EXPECT_TRUE(intraday.DeleteMultipleQuotations(2)); // no such mode: nothing deleted
    EXPECT_EQ(intraday.GetQuotationCount(), 6);
    EXPECT_TRUE(intraday.DeleteMultipleQuotations(0));
    EXPECT_EQ(closes(intraday), (std::vector<double>{2, 4, 6}));

    // One per month keeps the last quotation of each month.
    CWPapier daily;
    for (int d = 0; d < 60; ++d)
        daily.AddQuotation(CKurs(at(2024, 1, 1) + OleDateSpan(d, 12, 0, 0), d), false);
    EXPECT_TRUE(daily.DeleteMultipleQuotations(1));
    // d runs 0 to 59 from 1 January at 12:00; d = 30 is the last day of January and d = 59 the
    // last of February in 2024.
    EXPECT_EQ(closes(daily), (std::vector<double>{30, 59})); // 31 January, 29 February

    // The same month of two years is two months, even less than 365 days apart.
    CWPapier years;
    years.AddQuotation(CKurs(at(2020, 1, 30), 1), false);
    years.AddQuotation(CKurs(at(2021, 1, 2), 2), false);
    years.AddQuotation(CKurs(at(2021, 1, 20), 3), false);
    // 30 January 2020 and 2 January 2021 fall in different months, so both months keep their last
    // quotation.
    EXPECT_TRUE(years.DeleteMultipleQuotations(1));
    EXPECT_EQ(closes(years), (std::vector<double>{1, 3}));
}

// On failure, GetLastQuotation zeros close and open but keeps the date, while GetFirstQuotation
// and GetPreviousQuotation leave the record untouched.
TEST_F(ItemTest, QuotationReadsOnEmptyAndInvalidLists) {
    CWPapier item;
    CKurs out(at(2000, 1, 1), 5);
    out.m_dOpen = 4;
    EXPECT_FALSE(item.GetLastQuotation(out));
    EXPECT_EQ(out.m_dClose + out.m_dOpen, 0.0);
    EXPECT_EQ(out.m_dtDate.m_dt, at(2000, 1, 1).m_dt); // date kept
    out.m_dClose = 5;
    EXPECT_FALSE(item.GetFirstQuotation(out));
    EXPECT_FALSE(item.GetPreviousQuotation(out));
    EXPECT_EQ(out.m_dClose, 5.0);
    OleDate date;
    EXPECT_FALSE(item.GetFirstQuotationDate(date));
    // The date getters fill in this fallback date when the list is empty.
    EXPECT_EQ(date.m_dt, at(1975, 1, 23).m_dt);
    date = OleDate();
    EXPECT_FALSE(item.GetLastQuotationDate(date));
    EXPECT_EQ(date.m_dt, at(1975, 1, 23).m_dt);
    EXPECT_FALSE(item.GetQuotationOnOrBefore(at(2024, 1, 1), out));
    EXPECT_FALSE(item.GetNextQuotationAfter(at(2024, 1, 1), out));
    double value = 1, min = 1, max = 1;
    std::int64_t age = 1;
    EXPECT_FALSE(item.GetChange(at(2024, 1, 1), value, true));
    EXPECT_FALSE(item.GetMinMaxUntil(at(2024, 1, 1), min, max));
    EXPECT_FALSE(item.GetTimeFrameChangePercent(at(2024, 1, 1), 30, value, age));
    // Every numeric out value is zeroed on failure, so their sum is 0.
    EXPECT_EQ(value + min + max + static_cast<double>(age), 0.0);

    // Only invalid and null dates: nothing is on or before anything valid.
    item.AddQuotation(CKurs(itemtest::withStatus(at(2024, 1, 1), OleDate::invalid), 1), false);
    item.AddQuotation(CKurs(itemtest::withStatus(at(2024, 1, 2), OleDate::null), 2), false);
    EXPECT_EQ(item.GetQuotationCount(), 2);
    EXPECT_FALSE(item.GetQuotationOnOrBefore(at(2030, 1, 1), out));
    EXPECT_FALSE(item.GetReferenceQuotation(at(2030, 1, 1), out, true));
    EXPECT_FALSE(item.GetTimeFrameChange(at(2030, 1, 1), -1, value, age));
    // The null date is not later than the invalid one, so it went before it.
    EXPECT_TRUE(item.GetPreviousQuotation(out));
    EXPECT_EQ(out.m_dClose, 2.0);
    EXPECT_TRUE(item.GetNextQuotationAfter(at(2030, 1, 1), out)); // the oldest: none is on or before
    EXPECT_EQ(out.m_dClose, 2.0);
}

// Transactions of an equal date go after the equal ones, but before the newest when equal to it.
TEST_F(ItemTest, AddTransactionOrder) {
    // Traces of the equal-date rule: after 5, 10, 20 Jan, a second 20 Jan goes in at 2, before the
    // newest; a second 10 Jan goes in at 2, after the first 10 Jan.
    CWPapier item;
    EXPECT_EQ(item.AddTransaction(transaction(0, at(2024, 1, 10), 1, 1)), 0);
    EXPECT_EQ(item.AddTransaction(transaction(0, at(2024, 1, 20), 2, 1)), 1);
    EXPECT_EQ(item.AddTransaction(transaction(0, at(2024, 1, 5), 3, 1)), 0);
    EXPECT_EQ(item.AddTransaction(transaction(0, at(2024, 1, 20), 4, 1)), 2); // equal to the newest: before it
    EXPECT_EQ(item.AddTransaction(transaction(0, at(2024, 1, 10), 5, 1)), 2); // equal to an older: after it
    EXPECT_EQ(item.AddTransaction(transaction(0, at(2024, 1, 25), 6, 1)), 5);
    EXPECT_EQ(item.AddTransaction(transaction(0, at(2024, 1, 15), 7, 1)), 3);
    std::vector<double> units;
    for (const auto& t : item.GetTransactionListCopy()) {
        units.push_back(t.m_dUnits);
        // AddTransaction gives every added record the origin index -1.
        EXPECT_EQ(t.m_nOriginIndex, -1);
    }
    EXPECT_EQ(units, (std::vector<double>{3, 1, 5, 7, 4, 2, 6}));

    EXPECT_FALSE(item.DeleteTransaction(7));
    EXPECT_EQ(item.ReplaceTransaction(9, transaction(0, at(2024, 1, 1), 1, 1)), -1);
    // The 5 Jan record (units 3) moves to the end, index 6, once its date becomes 1 Feb; deleting
    // index 0 then drops units 1 and leaves units 5 in front.
    EXPECT_EQ(item.ReplaceTransaction(0, transaction(0, at(2024, 2, 1), 8, 1)), 6);
    EXPECT_TRUE(item.DeleteTransaction(0));
    EXPECT_EQ(item.GetTransactionListCopy().front().m_dUnits, 5.0);
}

// Units, break-even and average price from buys, dividends and sells up to now.
TEST_F(ItemTest, InvestmentFigures) {
    CWPapier item;
    item.m_strName = "Share";
    struct Step {
        CTransaction t;
        bool changed;
        double units, breakEven, average;
    };
    // Worked figures: (10*100 + 10)/10 = 101; then (1010 + 1100)/20 = 105.5; the dividend 20*2 - 5
    // = 35 lowers break-even to (2110 - 35)/20 = 103.75 but not the average; the sell only reduces
    // units.
    const Step steps[] = {
        {transaction(CTransaction::kBuy, at(2024, 1, 10), 10, 100, 10), true, 10, 101, 101},
        {transaction(CTransaction::kBuy, at(2024, 2, 10), 10, 110, 0), true, 20, 105.5, 105.5},
        {transaction(CTransaction::kDividend, at(2024, 3, 10), 20, 2, 5), true, 20, 103.75, 105.5},
        {transaction(CTransaction::kSell, at(2024, 4, 10), 5, 120, 3), true, 15, 103.75, 105.5},
        // Dated tomorrow: does not count yet.
        {transaction(CTransaction::kBuy, at(2024, 6, 2, 12), 100, 1, 0), false, 15, 103.75, 105.5},
        // Another kind changes nothing.
        {transaction(7, at(2024, 5, 1), 100, 1, 0), false, 15, 103.75, 105.5},
    };
    for (const Step& s : steps) {
        item.AddTransaction(s.t);
        // Each add has already recomputed the figures, so a second call finds nothing to change
        // and returns false.
        EXPECT_FALSE(item.RecalculateAverageInvestPrice()); // computed already
        EXPECT_EQ(item.m_dUnits, s.units);
        EXPECT_DOUBLE_EQ(item.m_dBreakEven, s.breakEven);
        EXPECT_DOUBLE_EQ(item.m_dAveragePrice, s.average);
    }
    // The buy counts from its date on.
    setNow(at(2024, 6, 2, 12));
    // With now moved to the buy's date, the 100 units count, and the call reports the change.
    EXPECT_TRUE(item.RecalculateAverageInvestPrice());
    EXPECT_EQ(item.m_dUnits, 115.0);

    // Buying -10 units on 10 held: units 0, prices as they were.
    CWPapier other;
    // The second buy has negative units.
    other.AddTransaction(transaction(CTransaction::kBuy, at(2024, 1, 1), 10, 50));
    other.AddTransaction(transaction(CTransaction::kBuy, at(2024, 1, 2), -10, 70));
    EXPECT_EQ(other.m_dUnits, 0.0);
    EXPECT_EQ(other.m_dBreakEven, 50.0);
    EXPECT_EQ(other.m_dAveragePrice, 50.0);
}

// A cash account has 1 unit, and its break-even and average equal the close on or before now: 800,
// not 900, which lies after now.
TEST_F(ItemTest, CashAccountFiguresAreItsBalance) {
    CWPapier cash;
    cash.m_bCashAccount = 1;
    cash.AddQuotation(CKurs(at(2024, 5, 1), 800), false);
    cash.AddQuotation(CKurs(at(2024, 7, 1), 900), false); // after now
    EXPECT_TRUE(cash.RecalculateAverageInvestPrice());
    EXPECT_EQ(cash.m_dUnits, 1.0);
    EXPECT_EQ(cash.m_dBreakEven, 800.0);
    EXPECT_EQ(cash.m_dAveragePrice, 800.0);
    EXPECT_TRUE(cash.ReplaceQuotationList({CKurs(at(2024, 1, 1), 10)}));
    // Replacing the quotation list recomputes the figures from the new close.
    EXPECT_EQ(cash.m_dBreakEven, 10.0);
}

TEST_F(ItemTest, ListCopiesAreIndependent) {
    CWPapier item;
    item.AddQuotation(CKurs(at(2024, 1, 1), 1), false);
    item.AddTransaction(transaction(0, at(2024, 1, 1), 1, 1));
    auto quotations = item.GetQuotationListCopy();
    auto transactions = item.GetTransactionListCopy();
    quotations[0].m_dClose = 99;
    transactions[0].m_dUnits = 99;
    EXPECT_EQ(item.GetQuotationAt(0)->m_dClose, 1.0);
    EXPECT_EQ(item.GetTransactionListCopy()[0].m_dUnits, 1.0);

    // A handed-over transaction list takes over its records; their origins are dropped.
    transactions[0].m_nOriginIndex = 3;
    EXPECT_TRUE(item.ReplaceTransactionList(transactions));
    EXPECT_EQ(item.m_dUnits, 99.0);
    EXPECT_EQ(item.GetTransactionListCopy()[0].m_nOriginIndex, -1);
}

// The list goes 10 at d1, then 11, then 9 at the head, giving [9, 10, 11]; 10.5 goes to index 2,
// 12 updates the newest at index 3, 13 updates d1 at index 1, and deleting index 0 removes 9.
TEST_F(ItemTest, LogLines) {
    testsupport::LogCapture log;
    CWPapier item;
    item.m_strName = "ACME";
    const OleDate d1 = at(2024, 1, 2, 9, 30, 0);
    item.AddQuotation(CKurs(d1, 10), false); // first: no line
    item.AddQuotation(CKurs(at(2024, 1, 3, 9, 30, 0), 11), false);
    item.AddQuotation(CKurs(at(2024, 1, 1, 9, 30, 0), 9), false); // head: no line
    item.AddQuotation(CKurs(at(2024, 1, 2, 12, 0, 0), 10.5), false);
    item.AddQuotation(CKurs(at(2024, 1, 3, 9, 30, 0), 12), false);
    item.AddQuotation(CKurs(d1, 13), false);
    item.DeleteQuotation(0);
    item.AddTransaction(transaction(0, d1, 1, 100));
    item.AddTransaction(transaction(1, at(2024, 1, 3), 1, 100));
    item.AddTransaction(transaction(2, at(2024, 1, 2, 12), 1, 2));
    item.DeleteTransaction(2);
    // The quotation lines carry two spaces after the colon. Each transaction change is followed by
    // a recalculation line: buy, then sell (units 0), then dividend (break-even 100 - 2 = 98),
    // then the sell deleted (units 1).
    const std::vector<std::string> expected = {
        "Added new latest quotation to 'ACME':  01/03/24 09:30:00 11.0000 at index 1",
        "Added new quotation to 'ACME':  01/02/24 12:00:00 10.5000 at index 2",
        "Updated latest quotation for 'ACME': 01/03/24 09:30:00 12.0000 at index 3",
        "Updated quotation for 'ACME': 01/02/24 09:30:00 13.0000 at index 1",
        "Deleted quotation for 'ACME': 01/01/24 09:30:00 9.0000 at index 0",
        "Added new 1st transaction to 'ACME': 01/02/24 09:30:00 [type 0] at index 0",
        "RecalculateAverageInvestPrice modified 'ACME' units= 1 avg-quotation=100.00 breakeven=100.00",
        "Added new latest transaction to 'ACME': 01/03/24 00:00:00 [type 1] at index 1",
        "RecalculateAverageInvestPrice modified 'ACME' units= 0 avg-quotation=100.00 breakeven=100.00",
        "Added transaction to 'ACME': 01/02/24 12:00:00 [type 2] at index 1",
        "RecalculateAverageInvestPrice modified 'ACME' units= 0 avg-quotation=100.00 breakeven=98.00",
        "Deleted transaction for 'ACME': 01/03/24 00:00:00 [type 1] at index 2",
        "RecalculateAverageInvestPrice modified 'ACME' units= 1 avg-quotation=100.00 breakeven=98.00",
    };
    EXPECT_EQ(log.messages(), expected);
    // Every captured line must be at debug level and come from WPapierItem.cpp.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.level, LOG_LEVEL_DEBUG);
        EXPECT_EQ(line.file, "WPapierItem.cpp");
    }
}

// Readers copy and query while a writer adds and deletes; each list's lock keeps every read whole.
TEST_F(ItemTest, ConcurrentReadersSeeWholeLists) {
    CWPapier item;
    std::atomic<bool> done{false};
    // The writer starts only once all three readers have counted themselves in, so reads overlap
    // the writes.
    std::atomic<int> ready{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            ++ready;
            do {
                const auto copy = item.GetQuotationListCopy();
                // Dates are whole hours on distinct day and hour pairs, so a copy taken whole is
                // strictly increasing; a torn copy would break that.
                for (std::size_t i = 1; i < copy.size(); ++i)
                    ASSERT_LT(copy[i - 1].m_dtDate.m_dt, copy[i].m_dtDate.m_dt);
                CKurs out;
                item.GetQuotationOnOrBefore(at(2024, 3, 1), out);
                double change;
                item.GetChange(at(2024, 3, 1), change, true);
                item.GetUnitsOnDate(at(2024, 3, 1));
                item.GetTransactionListCopy();
            } while (!done.load());
        });
    }
    EXPECT_TRUE(testsupport::becomesTrue([&] { return ready.load() == 3; })) << "the readers did not start";
    for (int i = 0; i < 2000; ++i) {
        // Dates cycle over 300 days and 24 hours; even i use same-day mode, which replaces within
        // a day, and every seventh step deletes the head.
        item.AddQuotation(CKurs(at(2024, 1, 1) + OleDateSpan(i % 300, i % 24, 0, 0), i), i % 2 == 0);
        if (i % 7 == 0)
            item.DeleteQuotation(0);
        if (i % 50 == 0)
            item.AddTransaction(transaction(0, at(2024, 1, 1) + OleDateSpan(i % 100, 0, 0, 0), 1, 1));
    }
    done = true;
    for (auto& t : readers)
        t.join();
}

// Every change of a list changes that list's generation, whatever made it, and the journal of
// changes names the item (values kept from the lists, as the document's total keeps them, are
// checked by these); reading changes neither. A new item is named too.
TEST_F(ItemTest, EveryChangeOfAListChangesItsGenerationAndIsNoted) {
    // True when the journal, from `from` to its end, names id; the read itself must also succeed.
    const auto named = [](std::uint64_t from, ItemPos id) {
        bool found = false;
        EXPECT_TRUE(
            ItemChangeJournal::read(from, ItemChangeJournal::end(), [&](ItemPos item) { found |= item == id; }));
        return found;
    };
    {
        // A fresh item must be named in the journal.
        const std::uint64_t before = ItemChangeJournal::end();
        const CWPapier made;
        EXPECT_TRUE(named(before, made.id())) << "a new item";
    }
    // For each change, whether it must move the quotation generation, the transaction generation,
    // or both.
    struct Case {
        const char* what;
        bool quotations;
        bool transactions;
        std::function<void(CWPapier& item, CWPapier& other)> change;
    };
    const Case cases[] = {
        {"quotation added", true, false,
         [](CWPapier& i, CWPapier&) { i.AddQuotation(CKurs(at(2024, 5, 31), 2), false); }},
        {"quotation deleted", true, false, [](CWPapier& i, CWPapier&) { i.DeleteQuotation(0); }},
        {"quotation replaced", true, false,
         [](CWPapier& i, CWPapier&) { i.ReplaceQuotation(1, CKurs(at(2024, 5, 30, 10), 9)); }},
        {"quotations of a day deleted", true, false,
         [](CWPapier& i, CWPapier&) { i.DeleteQuotationInterval(at(2024, 5, 30), at(2024, 5, 30, 23, 59, 59)); }},
        {"one quotation a day kept", true, false, [](CWPapier& i, CWPapier&) { i.DeleteMultipleQuotations(0); }},
        {"all quotations deleted", true, false, [](CWPapier& i, CWPapier&) { i.DeleteAllQuotations(); }},
        {"quotation list replaced", true, false,
         [](CWPapier& i, CWPapier&) { i.ReplaceQuotationList({CKurs(at(2024, 5, 1), 1)}); }},
        {"formula applied", true, false, [](CWPapier& i, CWPapier&) { ASSERT_TRUE(i.ApplyFunction(0, 3, "x+1")); }},
        {"multiplied by another item", true, false,
         [](CWPapier& i, CWPapier& other) { ASSERT_TRUE(i.MultiplyByItem(&other)); }},
        {"transaction added", false, true,
         [](CWPapier& i, CWPapier&) { i.AddTransaction(transaction(0, at(2024, 5, 31), 1, 3)); }},
        {"transaction deleted", false, true, [](CWPapier& i, CWPapier&) { i.DeleteTransaction(0); }},
        {"transaction replaced", false, true,
         [](CWPapier& i, CWPapier&) { i.ReplaceTransaction(0, transaction(0, at(2024, 5, 29, 12), 20, 3)); }},
        {"transaction list replaced", false, true, [](CWPapier& i, CWPapier&) { i.ReplaceTransactionList({}); }},
        {"split over a purchase", true, true,
         [](CWPapier& i, CWPapier&) { ASSERT_TRUE(i.ApplyFunction(0, 3, "x/2")); }},
        {"recurring instance added", false, true,
         [](CWPapier& i, CWPapier&) {
             CTransaction instance;
             ASSERT_TRUE(i.AddRecurringTransaction(instance));
         }},
        {"read", false, false,
         [](CWPapier& i, CWPapier&) {
             CKurs q;
             OleDate d;
             i.GetQuotationOnOrBefore(at(2024, 5, 30, 12), q);
             i.GetLastTransactionDate(at(2024, 5, 30, 12), d);
             (void)i.GetUnitsOnDate(at(2024, 5, 30, 12));
             (void)i.GetQuotationListCopy();
             (void)i.GetTransactionListCopy();
             (void)i.GetHoldingValue(at(2024, 6, 1, 12));
             i.RecalculateAverageInvestPrice();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWPapier item;
        CWPapier other;
        // Two quotations share 30 May, for the one-a-day case; `other` has close 2 at every date
        // for MultiplyByItem.
        for (const auto& [date, close] : {std::pair{at(2024, 5, 29, 10), 10.0}, std::pair{at(2024, 5, 30, 10), 11.0},
                                          std::pair{at(2024, 5, 30, 15), 12.0}, std::pair{at(2024, 5, 31, 10), 13.0}}) {
            item.AddQuotation(CKurs(date, close), false);
            other.AddQuotation(CKurs(date, 2.0), false);
        }
        item.AddTransaction(transaction(0, at(2024, 5, 29, 12), 10, 10));
        // A monthly plan from 15 April makes an instance due on 15 May, before now, so the
        // recurring case has one to add.
        item.AddTransaction(transaction(0, at(2024, 4, 15), 1, 10, 0, CTransaction::kRecurrenceMonthly));
        // Taken after the setup, so only the case's own change can move them.
        const std::uint64_t quotations = item.quotationListGeneration();
        const std::uint64_t transactions = item.transactionListGeneration();
        const std::uint64_t journal = ItemChangeJournal::end();
        c.change(item, other);
        EXPECT_EQ(item.quotationListGeneration() != quotations, c.quotations) << "quotation list";
        EXPECT_EQ(item.transactionListGeneration() != transactions, c.transactions) << "transaction list";
        // The item must be named exactly when one of its lists changed, so the read case,
        // including RecalculateAverageInvestPrice, must leave no entry.
        EXPECT_EQ(named(journal, item.id()), c.quotations || c.transactions) << "the journal";
    }
}
