// The total of the holdings kept item by item while quotations come in one after the other (as
// during an update): after every quotation the history's newest value is the total a fresh walk
// over all items gives, to the last bit and with its date, also when the clock passes a
// transaction or quotation dated later and when an item was changed in between. Every change of an
// item that changes its value is seen by the kept total, one case each; and a date counts from
// half a second before it on, for the kept total as for a walk.

#include "DocBehaviourSupport.h"
#include "FreshTotal.h"

#include <functional>

using doctest::transaction;
using itemtest::at;

namespace {

class DocHoldingTotalTest : public doctest::PortfolioTest {};

TEST_F(DocHoldingTotalTest, EveryQuotationLeavesTheTotalAFreshWalkGives) {
    // Prices with many binary digits, so that any other order or grouping of the sum shows.
    const ItemPos a = addItem("A"), b = addItem("B"), c = addItem("C"), d = addItem("D");
    item(a).AddTransaction(transaction(0, at(2024, 2, 1), 3, 10.1, 0));
    item(b).AddTransaction(transaction(0, at(2024, 2, 1), 7, 3.3, 0));
    // C is bought only later today; D has a quotation dated later today.
    item(c).AddTransaction(transaction(0, at(2024, 6, 14, 15, 0, 0), 11, 0.7, 0));
    item(d).AddTransaction(transaction(0, at(2024, 2, 1), 13, 1.9, 0));
    for (const ItemPos pos : {a, b, c, d})
        item(pos).AddQuotation(CKurs(at(2024, 6, 13, 17, 0, 0), 1.1), false);
    item(d).AddQuotation(CKurs(at(2024, 6, 14, 16, 0, 0), 2.3), false);

    struct Step {
        OleDate now;
        ItemPos pos;
        double close;
        const char* what;
    };
    const Step steps[] = {
        {at(2024, 6, 14, 9, 0, 0), a, 10.3, "first quotation"},
        {at(2024, 6, 14, 9, 1, 0), b, 3.7, "another item"},
        {at(2024, 6, 14, 9, 2, 0), a, 10.7, "the same item again"},
        {at(2024, 6, 14, 15, 30, 0), b, 3.9, "C's purchase is now in force"},
        {at(2024, 6, 14, 16, 30, 0), a, 10.9, "D's later quotation is now in force"},
        {at(2024, 6, 14, 16, 32, 0), b, 4.1, "after A was sold in part"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        setNow(s.now);
        if (s.pos == b && s.close == 4.1) {
            // A change made on the item itself, past the document and unannounced.
            item(a).AddTransaction(transaction(1, at(2024, 6, 14, 16, 31, 30), 2, 11.0, 0));
        }
        doc.AddQuotationToItem(s.pos, CKurs(s.now, s.close), false, true);
        CKurs fresh;
        ASSERT_TRUE(doc.ComputeSumInvestValue(fresh));
        CKurs newest;
        ASSERT_TRUE(item(history).GetLastQuotation(newest));
        EXPECT_EQ(newest.m_dClose, fresh.m_dClose);
        EXPECT_EQ(newest.m_dtDate.m_dt, fresh.m_dtDate.m_dt) << newest.m_dtDate.Format("%c");
    }
    // Spot checks of the walk itself: C counts from 15:00, D's 16:00 quotation from 16:00.
    CKurs total;
    ASSERT_TRUE(doc.ComputeSumInvestValue(total));
    EXPECT_DOUBLE_EQ(total.m_dClose, 1 * 10.9 + 7 * 4.1 + 11 * 1.1 + 13 * 2.3);
}

// A monthly credit of the cash account comes due while the values are kept: the instance that the
// next look at the account's transactions adds changes the account's balance, so the total kept
// for the status bar and the next history value follow it.
TEST_F(DocHoldingTotalTest, ARecurringCreditThatComesDueChangesTheKeptTotal) {
    const ItemPos a = addItem("A");
    item(a).AddTransaction(transaction(0, at(2024, 2, 1), 3, 10.1, 0));
    item(a).AddQuotation(CKurs(at(2024, 6, 14, 17, 0, 0), 10.5), false);
    ASSERT_GE(doc.AddTransaction(cash, transaction(0, at(2024, 5, 20), 100.0, 0, 0, CTransaction::kRecurrenceMonthly)),
              0);
    CKurs before;
    ASSERT_TRUE(doc.CurrentSumInvestValue(before));

    setNow(at(2024, 6, 21, 12, 0, 0)); // the June credit is due
    ASSERT_TRUE(doc.GetTransactionListCopy(cash));
    ASSERT_EQ(item(cash).GetTransactionCount(), 2);
    CKurs kept;
    ASSERT_TRUE(doc.CurrentSumInvestValue(kept));
    CKurs fresh;
    ASSERT_TRUE(doc.ComputeSumInvestValue(fresh));
    EXPECT_EQ(kept.m_dClose, fresh.m_dClose);
    EXPECT_EQ(kept.m_dtDate.m_dt, fresh.m_dtDate.m_dt);
    EXPECT_DOUBLE_EQ(fresh.m_dClose - before.m_dClose, 100.0);
}

// A quotation or transaction dated less than half a second after the clock counts as on or before
// it, for the values kept for the total as for a walk over the lists: kept while it did not count,
// the values are taken anew once the clock comes that close to it. The next history value (a
// quotation of another item arriving) and the status bar's total are then what a walk gives.
// Smallest case: one unit of A, quoted 30, then 60 dated 1.3 s after the clock; one second later
// the walk counts 60.
TEST_F(DocHoldingTotalTest, ADateCountsFromHalfASecondBeforeItForTheKeptTotalAsForAWalk) {
    const OleDate kept = at(2024, 6, 15, 12, 0, 0);
    struct Case {
        const char* what;
        bool transaction; // A buys a second unit, else A is quoted 60
        double after;     // seconds after the moment the values are kept
        int clockMoves;   // whole seconds, as the clock goes
    };
    const Case cases[] = {
        {"quotation 0.3 s after the clock once it moved", false, 1.3, 1},
        {"quotation 0.2 s after the clock once it moved twice as far", false, 2.2, 2},
        {"quotation 0.49 s after the clock", false, 1.49, 1},
        {"quotation half a second after the clock", false, 1.5, 1},
        {"quotation 0.7 s after the clock", false, 1.7, 1},
        {"quotation already 0.3 s after the clock when kept", false, 0.3, 1},
        {"transaction 0.3 s after the clock once it moved", true, 1.3, 1},
        {"transaction 0.49 s after the clock", true, 1.49, 1},
        {"transaction 0.7 s after the clock", true, 1.7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setNow(kept);
        doc.OnNewDocument();
        history = doc.FindInvestmentHistoryItem();
        const ItemPos a = addItem("A"), b = addItem("B");
        for (const ItemPos pos : {a, b}) {
            item(pos).AddTransaction(transaction(0, at(2024, 6, 1), 1, 20.0, 0));
            item(pos).AddQuotation(CKurs(at(2024, 6, 14, 17, 0, 0), 30.0), false);
        }
        const OleDate dated = itemtest::plusSeconds(kept, c.after);
        if (c.transaction)
            ASSERT_GE(doc.AddTransaction(a, transaction(0, dated, 1, 30.0, 0)), 0);
        else
            ASSERT_GE(doc.AddQuotationToItem(a, CKurs(dated, 60.0), false, true), 0);
        CKurs total;
        ASSERT_TRUE(doc.CurrentSumInvestValue(total));

        const OleDate now = itemtest::plusSeconds(kept, c.clockMoves);
        setNow(now);
        doc.AddQuotationToItem(b, CKurs(now, 31.0), false, true);
        const testtotal::Total fresh = testtotal::freshTotal(doc, now);
        CKurs newest;
        ASSERT_TRUE(item(history).GetLastQuotation(newest));
        EXPECT_EQ(testtotal::difference(true, newest, fresh), "") << "the history's newest value";
        const bool contributed = doc.CurrentSumInvestValue(total);
        EXPECT_EQ(testtotal::difference(contributed, total, fresh), "") << "the kept total";
    }
}

// Every change of an item that changes its value for the total, whichever way it is made, is seen
// by the values kept for the total: each case keeps them, makes its change, and compares the kept
// total (and, where the change brings the history up to date, its newest value) with a walk.
struct KeptTotalPortfolio : doctest::PortfolioTest {
    // For the changes of the cases.
    using PortfolioTest::doc;
    using PortfolioTest::history;
    using PortfolioTest::item;
    using PortfolioTest::setNow;

    // A and B hold units; E and F are made alike (one quotation, one purchase each) and stand side
    // by side; G holds units; D holds nothing.
    ItemPos a = kNoItemPos, b = kNoItemPos, d = kNoItemPos, e = kNoItemPos, f = kNoItemPos, g = kNoItemPos;

    void build() {
        a = addItem("A");
        b = addItem("B");
        d = addItem("D");
        e = addItem("E");
        f = addItem("F");
        g = addItem("G");
        item(a).AddTransaction(transaction(0, at(2024, 2, 1), 3, 10.1, 0));
        item(a).AddQuotation(CKurs(at(2024, 6, 13, 17, 0, 0), 10.1), false);
        item(a).AddQuotation(CKurs(at(2024, 6, 14, 17, 0, 0), 10.7), false);
        item(b).AddTransaction(transaction(0, at(2024, 2, 1), 7, 3.3, 0));
        item(b).AddQuotation(CKurs(at(2024, 6, 13, 17, 0, 0), 3.3), false);
        item(b).AddQuotation(CKurs(at(2024, 6, 14, 17, 0, 0), 3.9), false);
        item(d).AddQuotation(CKurs(at(2024, 6, 14, 17, 0, 0), 1.9), false);
        item(e).AddQuotation(CKurs(at(2024, 6, 14, 17, 0, 0), 2.0), false);
        item(e).AddTransaction(transaction(0, at(2024, 3, 1), 1, 2.0, 0));
        item(f).AddQuotation(CKurs(at(2024, 6, 14, 17, 0, 0), 3.0), false);
        item(f).AddTransaction(transaction(0, at(2024, 3, 1), 1, 3.0, 0));
        item(g).AddTransaction(transaction(0, at(2024, 3, 1), 5, 2.0, 0));
        item(g).AddQuotation(CKurs(at(2024, 6, 14, 17, 0, 0), 2.0), false);
        ASSERT_GE(doc.AddTransaction(cash, transaction(0, at(2024, 5, 20), 100.0, 0, 0)), 0);
    }
};

struct KeptTotalChange {
    const char* name;
    bool historyFollows; // the operation brings the history up to date
    std::function<void(KeptTotalPortfolio&)> change;
};

class KeptTotalTest : public KeptTotalPortfolio, public ::testing::WithParamInterface<KeptTotalChange> {};

TEST_P(KeptTotalTest, TheKeptTotalIsWhatAWalkGivesAfterTheChange) {
    KeptTotalPortfolio& p = *this;
    p.build();
    ASSERT_FALSE(HasFatalFailure());
    CKurs total;
    ASSERT_TRUE(p.doc.CurrentSumInvestValue(total)); // the values are kept now
    const OleDate now = OleDate::GetCurrentTime();
    const testtotal::Total before = testtotal::freshTotal(p.doc, now);
    ASSERT_EQ(testtotal::difference(true, total, before), "");

    GetParam().change(p);
    const OleDate later = OleDate::GetCurrentTime();
    const testtotal::Total fresh = testtotal::freshTotal(p.doc, later);
    ASSERT_TRUE(fresh.close != before.close || fresh.date.m_dt != before.date.m_dt) << "the change changes nothing";
    if (GetParam().historyFollows) {
        CKurs newest;
        ASSERT_TRUE(p.item(p.history).GetLastQuotation(newest));
        EXPECT_EQ(testtotal::difference(true, newest, fresh), "") << "the history's newest value";
    }
    const bool contributed = p.doc.CurrentSumInvestValue(total);
    EXPECT_EQ(testtotal::difference(contributed, total, fresh), "") << "the kept total";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptTotalTest,
    ::testing::Values(
        KeptTotalChange{"QuotationDeleted", true,
                        [](KeptTotalPortfolio& p) { ASSERT_TRUE(p.doc.DeleteQuotation(p.a, 1)); }},
        KeptTotalChange{"QuotationEdited", true,
                        [](KeptTotalPortfolio& p) {
                            ASSERT_GE(p.doc.ReplaceQuotation(p.a, 1, CKurs(at(2024, 6, 14, 17, 0, 0), 12.5)), 0);
                        }},
        KeptTotalChange{"TransactionDeleted", true,
                        [](KeptTotalPortfolio& p) { ASSERT_TRUE(p.doc.DeleteTransaction(p.a, 0)); }},
        KeptTotalChange{"AllTransactionsDeleted", false, [](KeptTotalPortfolio& p) { p.doc.DeleteAllTransactions(); }},
        KeptTotalChange{"FormulaAppliedToQuotations", false,
                        [](KeptTotalPortfolio& p) { ASSERT_TRUE(p.doc.ApplyFunction(p.a, 0, 1, "x*2+1")); }},
        KeptTotalChange{"SplitOfTheNewestQuotation", false,
                        [](KeptTotalPortfolio& p) { ASSERT_TRUE(p.doc.ApplyFunction(p.b, 1, 1, "x/2")); }},
        KeptTotalChange{"ItemMultipliedByAnother", false,
                        [](KeptTotalPortfolio& p) { ASSERT_TRUE(p.doc.MultiplyItems(p.a, p.b)); }},
        KeptTotalChange{"AllQuotationsDeleted", false,
                        [](KeptTotalPortfolio& p) { ASSERT_TRUE(p.doc.DeleteAllQuotations(p.b)); }},
        KeptTotalChange{"QuotationsOfADayDeleted", false,
                        [](KeptTotalPortfolio& p) {
                            ASSERT_TRUE(
                                p.doc.DeleteQuotationInterval(p.a, at(2024, 6, 14), at(2024, 6, 14, 23, 59, 59)));
                        }},
        KeptTotalChange{
            "TransactionAddedOnTheItemItself", false,
            [](KeptTotalPortfolio& p) { p.item(p.a).AddTransaction(transaction(0, at(2024, 6, 1), 2, 10.0, 0)); }},
        KeptTotalChange{
            "QuotationAddedOnTheItemItself", false,
            [](KeptTotalPortfolio& p) { p.item(p.b).AddQuotation(CKurs(at(2024, 6, 15, 9, 0, 0), 4.4), false); }},
        KeptTotalChange{"ItemDeletedBeforeOneMadeAlike", false,
                        [](KeptTotalPortfolio& p) { ASSERT_TRUE(p.doc.DeleteItem(p.e)); }},
        KeptTotalChange{"ItemDeletedAndAnotherAdded", false,
                        [](KeptTotalPortfolio& p) {
                            ASSERT_TRUE(p.doc.DeleteItem(p.e));
                            auto h = doctest::makeItem("H");
                            h->AddQuotation(CKurs(at(2024, 6, 14, 17, 0, 0), 4.0), false);
                            p.doc.AddItem(std::move(h));
                        }},
        KeptTotalChange{"LegacyItemTurnedIntoTheCashAccount", false,
                        [](KeptTotalPortfolio& p) {
                            // A "Liquidity" item of an old file, where the cash account holds no
                            // transaction: it becomes the cash account, its balance its quotations.
                            ASSERT_EQ(p.doc.DeleteItemTransactions(p.doc.FindCashAccountItem()), 1);
                            CKurs kept;
                            p.doc.CurrentSumInvestValue(kept);
                            p.item(p.g).m_strName = "Liquidity";
                            p.doc.CheckCashAccount();
                            ASSERT_EQ(p.doc.FindCashAccountItem(), p.g);
                        }},
        KeptTotalChange{"ChangeFollowedByMoreChangesOfOtherItemsThanTheJournalHolds", false,
                        [](KeptTotalPortfolio& p) {
                            p.item(p.a).AddQuotation(CKurs(at(2024, 6, 15, 9, 0, 0), 12.9), false);
                            for (std::uint64_t i = 0; i <= ItemChangeJournal::kCapacity; ++i)
                                p.item(p.d).AddQuotation(CKurs(at(2024, 6, 14, 17, 0, 0), 1.9), false);
                        }},
        KeptTotalChange{"ClockGoesBackBeforeTheValuesWereKept", false,
                        [](KeptTotalPortfolio& p) { p.setNow(at(2024, 6, 14, 12, 0, 0)); }},
        KeptTotalChange{"ClockPassesALaterQuotationOfAListOutOfDateOrder", false,
                        [](KeptTotalPortfolio& p) {
                            // As a file may hold them: the quotation dated later stands last,
                            // after an older one; the one in force now is found from the last on.
                            p.item(p.a).ReplaceQuotationList({CKurs(at(2024, 6, 14, 17, 0, 0), 10.7),
                                                              CKurs(at(2024, 6, 13, 17, 0, 0), 10.1),
                                                              CKurs(at(2024, 6, 15, 15, 0, 0), 11.3)});
                            CKurs kept;
                            p.doc.CurrentSumInvestValue(kept);
                            p.setNow(at(2024, 6, 15, 15, 0, 0));
                        }},
        KeptTotalChange{"ClockPassesALaterPurchaseOfAListOutOfDateOrder", false,
                        [](KeptTotalPortfolio& p) {
                            p.item(p.a).ReplaceTransactionList({transaction(0, at(2024, 2, 1), 3, 10.1, 0),
                                                                transaction(0, at(2024, 6, 15, 15, 0, 0), 2, 10.5, 0),
                                                                transaction(0, at(2024, 1, 1), 1, 9.0, 0)});
                            CKurs kept;
                            p.doc.CurrentSumInvestValue(kept);
                            p.setNow(at(2024, 6, 15, 15, 0, 0));
                        }},
        KeptTotalChange{"ClockPassesALaterQuotation", false,
                        [](KeptTotalPortfolio& p) {
                            p.item(p.a).AddQuotation(CKurs(at(2024, 6, 15, 15, 0, 0), 11.3), false);
                            CKurs kept;
                            p.doc.CurrentSumInvestValue(kept);
                            p.setNow(at(2024, 6, 15, 15, 0, 0));
                        }}),
    [](const ::testing::TestParamInfo<KeptTotalChange>& info) { return std::string(info.param.name); });

} // namespace
