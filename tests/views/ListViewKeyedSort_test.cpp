// The list's sort keys: each row's keys are made with its texts and a header click only sorts
// them, so the keys must order every pair of items as the document's pairwise comparison does
// (ties, the special items, missing values and NaN included), in percent and in amounts; items
// pasted into a sorted list are merged in where a full sort puts them; and a new special row is
// sorted in.

#include "framework/ItemTableModel.h"
#include "portfolio/PortfolioText.h"
#include "support/FakeServices.h"
#include "support/UserLocaleScope.h"
#include "views/ListViewDocFixture.h"
#include "views/wpapierlview.h"
#include "views/wpapierlviewSort.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::ListViewDocTest;
using testsupport::UserLocaleScope;

int sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

class KeyedSortTest : public ListViewDocTest {
protected:
    void SetUp() override {
        ListViewDocTest::SetUp();
        const OleDate day1(2024, 5, 13, 9, 0, 0);
        const OleDate day2(2024, 5, 14, 9, 0, 0);
        const OleDate day3(2024, 5, 15, 9, 0, 0);
        const OleDate yearAgo(2023, 5, 15, 9, 0, 0);
        // Small and large: their changes order one way in amounts and the other in percent (the
        // last change and the year's: +2 = +20 % against +5 = +5 %).
        small = addItem("Small", {{yearAgo, 10.0}, {day2, 10.0}, {day3, 12.0}});
        large = addItem("Large", {{yearAgo, 100.0}, {day2, 100.0}, {day3, 105.0}});
        twin = addItem("small", {{yearAgo, 10.0}, {day2, 10.0}, {day3, 12.0}}); // Small's values
        addItem("Empty", {});
        seller = addItem("Seller", {{day1, 40.0}, {day3, 20.0}});
        nanItem = addItem("NaN", {{day1, 3.0}, {day3, 4.0}});
        nanToo = addItem("Also NaN", {{day1, 5.0}, {day3, 6.0}});
        buy(small, 10.0, 11.0);
        buy(large, 2.0, 90.0);
        buy(twin, 10.0, 11.0);
        item(seller).AddTransaction(CTransaction(CTransaction::kSell, day1, 2.0, 40.0, 0.0, 0, false, day1, ""));
        const std::pair<ItemPos, const char*> formulas[] = {{small, "x*2"},   {large, "x/10"}, {twin, "X*2"},
                                                            {nanItem, "0/0"}, {nanToo, "0/0"}, {seller, "-x"}};
        for (const auto& [pos, formula] : formulas) {
            item(pos).m_strFormula = formula;
            item(pos).m_pFormulaItemX = &item(pos);
        }
    }

    std::vector<ItemPos> documentOrder() const {
        std::vector<ItemPos> order;
        for (ItemPos pos = doc->GetHeadPosition(); pos != kNoItemPos;) {
            const ItemPos at = pos;
            doc->GetNextItem(pos);
            order.push_back(at);
        }
        return order;
    }

    ItemPos small = kNoItemPos, large = kNoItemPos, twin = kNoItemPos, seller = kNoItemPos;
    ItemPos nanItem = kNoItemPos, nanToo = kNoItemPos;
};

const ListViewSettings kSettings[] = {{true, 365}, {false, 365}, {true, 30}, {false, -1}};

std::string describe(const ListViewSettings& s) {
    return std::string(s.m_bProcentualValue ? "percent" : "amounts") + ", time frame " +
           std::to_string(s.m_nTimeFrameDays);
}

// Every pair of items, every column: the kept keys compare as CompareItems does. And the keys
// are a strict weak order (NaN has one place), which a sort needs to give one order.
TEST_F(KeyedSortTest, KeysCompareAsTheDocumentComparesEveryPair) {
    const std::vector<ItemPos> items = documentOrder();
    double nan = 0.0;
    std::string text;
    ASSERT_TRUE(item(nanItem).GetUserDefinedValue(nan, text, ""));
    ASSERT_TRUE(std::isnan(nan));
    for (const ListViewSettings& settings : kSettings) {
        host.listView = settings;
        std::vector<CWPapier::SortKey> keys;
        for (const ItemPos pos : items)
            keys.push_back(item(pos).GetSortKeys(settings.m_bProcentualValue, settings.m_nTimeFrameDays, now));
        for (int column = 0; column < kListColumnCount; ++column) {
            SCOPED_TRACE(testing::Message() << describe(settings) << ", column " << column);
            const std::size_t n = items.size();
            const auto less = [&](std::size_t a, std::size_t b) {
                return CWPapier::CompareSortKeys(keys[a], keys[b], column) < 0;
            };
            for (std::size_t a = 0; a < n; ++a) {
                for (std::size_t b = 0; b < n; ++b) {
                    EXPECT_EQ(sign(CWPapier::CompareSortKeys(keys[a], keys[b], column)),
                              sign(doc->CompareItems(items[a], items[b], column)))
                        << item(items[a]).m_strName << " against " << item(items[b]).m_strName;
                    EXPECT_EQ(less(a, b), CWPapier::CompareSortKeys(keys[b], keys[a], column) > 0);
                }
                EXPECT_FALSE(less(a, a));
            }
            for (std::size_t a = 0; a < n; ++a)
                for (std::size_t b = 0; b < n; ++b)
                    for (std::size_t c = 0; c < n; ++c) {
                        if (less(a, b) && less(b, c)) {
                            EXPECT_TRUE(less(a, c)) << item(items[a]).m_strName << " < " << item(items[b]).m_strName
                                                    << " < " << item(items[c]).m_strName;
                        }
                        const bool abTie = !less(a, b) && !less(b, a);
                        const bool bcTie = !less(b, c) && !less(c, b);
                        // Ties of values are transitive (NaN included); the category column
                        // and the dates' half-second equality are not, in the pairwise rule too.
                        if (abTie && bcTie && column > LIST_COLUMN_LAST_UPDATE) {
                            EXPECT_TRUE(!less(a, c) && !less(c, a));
                        }
                    }
        }
    }
    // The fixture does tell percent from amounts in the change columns.
    const auto sortedBy = [&](int column, bool percent) {
        return CWPapier::CompareSortKeys(item(small).GetSortKey(column, percent, 365, now),
                                         item(large).GetSortKey(column, percent, 365, now), column);
    };
    for (const int column : {LIST_COLUMN_LAST, LIST_COLUMN_TIME_FRAME}) {
        SCOPED_TRACE(column);
        EXPECT_LT(sortedBy(column, false), 0);
        EXPECT_GT(sortedBy(column, true), 0);
    }
}

// The keys hold names folded once; folded names compare as compareNoCase compares the names:
// case, characters beyond ASCII, bytes that start no character, prefixes and leading blanks.
TEST(SortKeyNames, FoldedNamesCompareAsTheNamesCompareWithoutCase) {
    const std::string names[] = {"",
                                 "a",
                                 "A",
                                 "ab",
                                 "Ab",
                                 "b",
                                 " Cash Account",
                                 "Zebra",
                                 "\xC3\x89" "clair",
                                 "\xC3\xA9" "clair",
                                 "\xC3\xA9" "clairs",
                                 "e\xCC\x81",
                                 "\xFF\xFE",
                                 "x\xC3",
                                 "\xE2\x82\xAC 10"};
    for (const std::string& a : names)
        for (const std::string& b : names)
            EXPECT_EQ(sign(foldedText(a).compare(foldedText(b))), compareNoCase(a, b)) << a << " against " << b;
}

// New rows are placed among rows in key order where a stable sort of the rows followed by the
// new rows puts them: many ties (equal values, equal names, NaN) in both directions, new rows
// before, between and after all rows, lists of every length.
TEST(MergeRowsByKeys, NewRowsGoWhereAStableSortOfRowsThenNewRowsPutsThem) {
    std::mt19937 random(7);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {-2.0, 0.0, 0.0, 1.5, 3.0, nan};
    const std::u32string names[] = {U"a", U"b", U"b", U"c", U"d"};
    std::map<ItemPos, RowSortKey> keys;
    ItemPos next = 1;
    const auto make = [&](std::size_t count) {
        std::vector<ItemPos> made;
        for (std::size_t i = 0; i < count; ++i) {
            RowSortKey key;
            key.item.present = true;
            key.item.name = names[random() % std::size(names)];
            key.item.values[LIST_COLUMN_CLOSE] = values[random() % std::size(values)];
            keys[next] = key;
            made.push_back(next++);
        }
        return made;
    };
    const auto keyOf = [&](ItemPos pos) -> const RowSortKey* {
        const auto it = keys.find(pos);
        return it == keys.end() ? nullptr : &it->second;
    };
    for (const int column : {LIST_COLUMN_NAME, LIST_COLUMN_CLOSE})
        for (const bool reverse : {false, true})
            for (const std::size_t shown : {0, 1, 2, 9, 300})
                for (const std::size_t pasted : {1, 3, 40}) {
                    SCOPED_TRACE(testing::Message() << "column " << column << (reverse ? " reversed, " : ", ") << shown
                                                    << " rows, " << pasted << " new");
                    ListViewOptions options;
                    options.m_nSortColumn = column;
                    options.m_bSortReverse = reverse;
                    std::vector<ItemPos> rows = make(shown);
                    sortRowsByKeys(rows, options, keyOf);
                    const std::vector<ItemPos> appended = make(pasted);
                    std::vector<ItemPos> expected = rows;
                    expected.insert(expected.end(), appended.begin(), appended.end());
                    sortRowsByKeys(expected, options, keyOf);

                    std::vector<ItemPos> added = appended;
                    std::vector<std::size_t> before;
                    ASSERT_TRUE(mergeRowsByKeys(rows, added, before, options, keyOf));
                    ASSERT_EQ(before.size(), added.size());
                    std::vector<ItemPos> merged;
                    for (std::size_t i = 0, j = 0; i < rows.size() || j < added.size();) {
                        if (j < added.size() && before[j] <= i)
                            merged.push_back(added[j++]);
                        else
                            merged.push_back(rows[i++]);
                    }
                    EXPECT_EQ(merged, expected);
                }

    // A row without a key: no order to merge into, and nothing changes.
    ListViewOptions options;
    std::vector<ItemPos> rows = make(5);
    sortRowsByKeys(rows, options, keyOf);
    keys.erase(rows.front());
    const std::vector<ItemPos> appended = make(2);
    std::vector<ItemPos> added = appended;
    std::vector<std::size_t> before;
    EXPECT_FALSE(mergeRowsByKeys(rows, added, before, options, keyOf));
    EXPECT_EQ(added, appended);
    EXPECT_TRUE(before.empty());
}

class KeyedSortViewTest : public KeyedSortTest {
protected:
    void TearDown() override {
        view.reset();
        services.reset();
        KeyedSortTest::TearDown();
    }
    // The list shown with the settings given; the document's comparison reads the same ones.
    void show(const ListViewSettings& settings, int sortColumn, bool reverse) {
        services = std::make_unique<testsupport::FakeServices>(path("settings.conf"));
        host.listView = settings;
        view = testsupport::showListView(*doc, *services, settings, sortColumn, reverse);
    }
    // `order` (the document's order by default) sorted stably by the pairwise comparison of the
    // view's sort column.
    std::vector<ItemPos> pairwiseOrder(std::vector<ItemPos> order = {}) const {
        if (order.empty())
            order = documentOrder();
        return testsupport::pairwiseOrder(*doc, std::move(order), view->m_nSortColumn, view->m_bSortReverse);
    }
    std::vector<std::string> names(const std::vector<ItemPos>& order) {
        std::vector<std::string> out;
        for (const ItemPos pos : order)
            out.push_back(item(pos).m_strName);
        return out;
    }

    std::unique_ptr<testsupport::FakeServices> services;
    std::unique_ptr<CWPapierLView> view;
};

// A click sorts the kept keys: with percent values on or off, every column in both directions
// gives the rows in the order of the pairwise comparison.
TEST_F(KeyedSortViewTest, HeaderClicksGiveThePairwiseOrderInPercentAndInAmounts) {
    for (const ListViewSettings& settings : kSettings) {
        show(settings, LIST_COLUMN_NAME, false);
        for (int column = 0; column < kListColumnCount; ++column) {
            for (int click = 0; click < 2; ++click) {
                // A click sorts the rows as they stand (ties keep their places).
                const std::vector<ItemPos> before = view->model().items();
                view->OnColumnClick(column);
                SCOPED_TRACE(testing::Message() << describe(settings) << ", column " << column
                                                << (view->m_bSortReverse ? " reversed" : ""));
                EXPECT_EQ(names(view->model().items()), names(pairwiseOrder(before)));
            }
        }
    }
}

// Items pasted into the shown list are merged into its order: the rows are those of a full
// sort of the document (ties after the rows already there, in the order pasted), only the new
// rows are added (no reset of the list), and the selection and the current row stay.
TEST_F(KeyedSortViewTest, PastedItemsAreMergedIntoTheShownOrder) {
    for (const bool reverse : {false, true}) {
        for (const int column : {LIST_COLUMN_NAME, LIST_COLUMN_CLOSE, LIST_COLUMN_LAST, LIST_COLUMN_USER_VALUE}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (reverse ? " reversed" : ""));
            show({true, 365}, column, reverse);
            ItemTableModel& model = view->model();
            const ItemPos selected = large;
            view->SelectItem(selected);
            QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
            QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);

            // Ties with rows there (same name and values as Small), NaN, the lowest and the
            // highest close, and a name between the others.
            std::vector<std::unique_ptr<CWPapier>> pasted;
            const auto add = [&](const char* name, double close, const char* formula) {
                auto p = std::make_unique<CWPapier>();
                p->m_strName = name;
                p->AddQuotation(CKurs(OleDate(2024, 5, 14, 9, 0, 0), close * 0.9), false);
                p->AddQuotation(CKurs(OleDate(2024, 5, 15, 9, 0, 0), close), false);
                p->m_strFormula = formula;
                p->m_pFormulaItemX = p.get();
                pasted.push_back(std::move(p));
            };
            add("Small", 12.0, "x*2");
            add("Mid", 50.0, "0/0");
            add("Zed", 0.5, "x");
            add("alpha", 1000.0, "x*3");
            add("Small", 12.0, "x*2");
            const std::vector<ItemPos> added = doc->AddItems(std::move(pasted));
            view->flush();

            EXPECT_EQ(names(model.items()), names(pairwiseOrder()));
            EXPECT_EQ(resets.count(), 0);
            EXPECT_EQ(inserts.count(), 1);
            EXPECT_EQ(model.data(model.index(view->rowOf(added[1]), 0)).toString(), QString("Mid"));
            EXPECT_EQ(view->selection().m_posCurrentItem, selected);
            EXPECT_EQ(model.itemAt(view->GetListCtrl().currentIndex().row()), selected);
            for (const ItemPos pos : added)
                doc->DeleteItem(pos);
            view->flush();
        }
    }
}

// Rows sorted without the keys (no main window to compare through) are not known to be in key
// order: new rows are not merged into them, the whole list is sorted.
TEST_F(KeyedSortViewTest, NewRowsAreNotMergedIntoRowsSortedWithoutTheKeys) {
    show({true, 365}, LIST_COLUMN_NAME, false);
    view->sortSource = [] { return ListSortSource{}; };
    doc->UpdateAllViews(nullptr, 0);
    view->flush();
    const std::vector<ItemPos> shown = view->model().items();
    ASSERT_NE(names(shown), names(pairwiseOrder(shown))); // not in name order

    view->sortSource = nullptr;
    std::vector<std::unique_ptr<CWPapier>> pasted;
    pasted.push_back(std::make_unique<CWPapier>());
    pasted.back()->m_strName = "Middle";
    const std::vector<ItemPos> added = doc->AddItems(std::move(pasted));
    view->flush();
    std::vector<ItemPos> all = shown;
    all.insert(all.end(), added.begin(), added.end());
    EXPECT_EQ(names(view->model().items()), names(pairwiseOrder(all)));
}

// With the cash account and the investment history shown, the rule that puts the history first
// and the names disagree: a pasted row named between the two closes a cycle, so no merge can put
// the new rows where a full sort does; the rows are those of a stable sort of the rows shown
// followed by the new rows, by the pairwise comparison.
TEST_F(KeyedSortViewTest, RowsClosingACycleWithTheSpecialItemsAreSortedWhole) {
    ASSERT_NE(cashPos, kNoItemPos);
    ASSERT_NE(historyPos, kNoItemPos);
    const std::string cashName = item(cashPos).m_strName;
    const std::string historyName = item(historyPos).m_strName;
    ASSERT_LT(compareNoCase(cashName, historyName), 0);
    // A row before both by name, so that the pair does not stand first.
    addItem(cashName.substr(0, 1) + "A", {});
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reversed" : "ascending");
        show({true, 365}, LIST_COLUMN_NAME, reverse);
        const std::vector<ItemPos> shown = view->model().items();
        std::vector<std::unique_ptr<CWPapier>> pasted;
        for (const std::string& name : {cashName + " B", std::string("Middle"), historyName + " B"}) {
            pasted.push_back(std::make_unique<CWPapier>());
            pasted.back()->m_strName = name;
        }
        const std::vector<ItemPos> added = doc->AddItems(std::move(pasted));
        view->flush();

        std::vector<ItemPos> all = shown;
        all.insert(all.end(), added.begin(), added.end());
        EXPECT_EQ(names(view->model().items()), names(pairwiseOrder(all)));
        for (const ItemPos pos : added)
            doc->DeleteItem(pos);
        view->flush();
    }
}

// A row named between the cash account and the investment history closes a cycle with the rule
// that puts the history first, and a stable sort of the rows as a sort left them may put them
// otherwise. Every later refresh (a quotation of another row, a pasted row that closes no cycle)
// sorts them whole, so that they stand as a full sort of the rows shown (and the new one) puts them.
TEST_F(KeyedSortViewTest, RowsInACycleStandAsAFullSortAfterEveryRefresh) {
    addItem(item(cashPos).m_strName + " B", {});
    for (const bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "a pasted row" : "a quotation of another row");
        show({true, 365}, LIST_COLUMN_NAME, false);
        std::vector<ItemPos> expected = view->model().items();
        ASSERT_NE(names(expected), names(pairwiseOrder(expected))) << "the rows shown are a full sort of themselves";
        if (paste) {
            std::vector<std::unique_ptr<CWPapier>> pasted;
            pasted.push_back(std::make_unique<CWPapier>());
            pasted.back()->m_strName = "Zed";
            expected.push_back(doc->AddItems(std::move(pasted)).at(0));
        } else {
            doc->AddQuotationToItem(large, CKurs(OleDate(2024, 5, 15, 9, 30, 0), 106.0), false, true);
        }
        view->flush();
        EXPECT_EQ(names(view->model().items()), names(pairwiseOrder(expected)));
        if (paste) {
            ASSERT_TRUE(doc->DeleteItem(expected.back()));
        }
    }
}

// A special row (the cash account, the investment history) that comes into the shown list is
// sorted in with the rows, not merged by the keys: the rule that puts the history before the cash
// account then orders the pair anew, and a row pasted afterwards between the two by name (it
// closes a cycle with them) leaves the rows as a full sort of the shown rows and the new one gives.
TEST_F(KeyedSortViewTest, ANewSpecialRowIsSortedNotMerged) {
    const std::string cashName = item(cashPos).m_strName;
    const std::string historyName = item(historyPos).m_strName;
    ASSERT_LT(cashName, " Dollar");
    ASSERT_LT(" Dollar", historyName);
    // Rows named before both (so that the pair does not stand first) and one between them: once
    // both are shown it closes a cycle with the pair, and a new special row merged by its keys
    // stands elsewhere than a full sort puts it.
    for (const char* name : {"A", "B", "D"})
        addItem(cashName.substr(0, 1) + name, {});
    ASSERT_LT(cashName, cashName.substr(0, 1) + "D");
    ASSERT_LT(cashName.substr(0, 1) + "D", historyName);
    // Appended as a paste appends: the views are told of the new item alone.
    const auto append = [&](const std::string& name, bool cashAccount, bool history) {
        std::vector<std::unique_ptr<CWPapier>> made;
        made.push_back(std::make_unique<CWPapier>());
        made.back()->m_strName = name;
        made.back()->m_bCashAccount = cashAccount;
        made.back()->m_bInvestmentHistory = history;
        return doc->AddItems(std::move(made)).at(0);
    };
    for (const bool newCash : {false, true}) {
        for (const bool reverse : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (newCash ? "new cash account" : "new history") << (reverse ? ", reversed" : ""));
            ItemPos& special = newCash ? cashPos : historyPos;
            ASSERT_TRUE(doc->DeleteItem(special));
            show({true, 365}, LIST_COLUMN_NAME, reverse);
            const std::vector<ItemPos> shown = view->model().items();

            special = append(newCash ? cashName : historyName, newCash, !newCash);
            ASSERT_TRUE(newCash ? item(special).m_bCashAccount : item(special).m_bInvestmentHistory);
            view->flush();
            std::vector<ItemPos> all = shown;
            all.push_back(special);
            const std::vector<ItemPos> sorted = view->model().items();
            ASSERT_EQ(names(sorted), names(pairwiseOrder(all)));

            const ItemPos pasted = append(" Dollar", false, false);
            view->flush();
            std::vector<ItemPos> expected = sorted;
            expected.push_back(pasted);
            EXPECT_EQ(names(view->model().items()), names(pairwiseOrder(expected)));
            ASSERT_TRUE(doc->DeleteItem(pasted));
        }
    }
}

// A list over the fixture's empty portfolio (the cash account and the investment history) and the
// items a test adds.
class PlainListTest : public ListViewDocTest {
protected:
    void TearDown() override {
        view.reset();
        services.reset();
        ListViewDocTest::TearDown();
    }
    void show(int sortColumn, bool reverse) {
        view.reset();
        services = std::make_unique<testsupport::FakeServices>(path("settings.conf"));
        host.listView = {true, 365};
        view = testsupport::showListView(*doc, *services, host.listView, sortColumn, reverse);
    }
    // The names of the rows shown, the special items left out.
    std::vector<std::string> shownNames() {
        std::vector<std::string> out;
        for (const ItemPos pos : view->model().items())
            if (pos != cashPos && pos != historyPos)
                out.push_back(item(pos).m_strName);
        return out;
    }
    std::vector<std::string> names(const std::vector<ItemPos>& order) {
        std::vector<std::string> out;
        for (const ItemPos pos : order)
            out.push_back(item(pos).m_strName);
        return out;
    }
    ItemPos paste(const std::string& name, std::initializer_list<Quote> quotes = {}) {
        std::vector<std::unique_ptr<CWPapier>> pasted;
        pasted.push_back(std::make_unique<CWPapier>());
        pasted.back()->m_strName = name;
        for (const Quote& q : quotes)
            pasted.back()->AddQuotation(CKurs(q.date, q.close), false);
        const ItemPos added = doc->AddItems(std::move(pasted)).at(0);
        view->flush();
        return added;
    }

    std::unique_ptr<testsupport::FakeServices> services;
    std::unique_ptr<CWPapierLView> view;
};

// The "Last Update" column ties dates within half a second, which is no strict weak order: rows
// at 1.0 s (m) and 1.6 s (a) stand apart by date, and a row pasted at 1.2 s (b) ties with both,
// before m by name and after a. A merge of the pasted row by a few comparisons from the front
// would put it between the rows at -5 s and 1.0 s; the list stands as a full sort of the rows
// shown followed by the new row puts them, in both directions.
TEST_F(PlainListTest, APastedRowIsSortedWholeIntoTheLastUpdateColumn) {
    const OleDate base(2024, 5, 14, 9, 0, 0);
    const auto at = [&](double seconds) { return OleDate(base.m_dt + seconds / 86400.0); };
    addItem("a", {{at(1.6), 1.0}});
    addItem("y", {{at(-5.0), 1.0}});
    addItem("m", {{at(1.0), 1.0}});
    addItem("x", {{at(-10.0), 1.0}});
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reversed" : "ascending");
        show(LIST_COLUMN_LAST_UPDATE, reverse);
        const std::vector<ItemPos> shown = view->model().items();
        ASSERT_EQ(names(shown), names(testsupport::pairwiseOrder(*doc, shown, LIST_COLUMN_LAST_UPDATE, reverse)));

        const ItemPos added = paste("b", {{at(1.2), 1.0}});
        std::vector<ItemPos> all = shown;
        all.push_back(added);
        EXPECT_EQ(names(view->model().items()),
                  names(testsupport::pairwiseOrder(*doc, all, LIST_COLUMN_LAST_UPDATE, reverse)));
        ASSERT_TRUE(doc->DeleteItem(added));
    }
}

// Names sort as the user's locale collates them, without regard to case: in de_DE "Kölner" before
// "Kurzläufer" and "Öko-Fonds" before "Westfalen"; in C by the characters' codes (case folded).
// The same order holds in the ties of another column (every close 0), turned round in reverse, and
// for a row pasted into the sorted list.
TEST_F(PlainListTest, NamesSortAsTheUsersLocaleCollatesThem) {
    const std::string kolner = "K\xC3\xB6lner", kurz = "Kurzl\xC3\xA4ufer", oeko = "\xC3\x96ko-Fonds",
                      arger = "\xC3\x84rger";
    for (const std::string& name :
         {std::string("Westfalen"), oeko, kurz, kolner, std::string("Birne"), std::string("apfel")})
        addItem(name, {});
    struct Case {
        const char* locale;
        std::vector<std::string> order;     // ascending
        std::vector<std::string> withPaste; // after "Ärger" was pasted
    };
    const Case cases[] = {
        {"C",
         {"apfel", "Birne", kurz, kolner, "Westfalen", oeko},
         {"apfel", "Birne", kurz, kolner, "Westfalen", arger, oeko}},
        {"de_DE.UTF-8",
         {"apfel", "Birne", kolner, kurz, oeko, "Westfalen"},
         {"apfel", arger, "Birne", kolner, kurz, oeko, "Westfalen"}},
    };
    const auto turned = [](std::vector<std::string> names, bool reverse) {
        if (reverse)
            std::reverse(names.begin(), names.end());
        return names;
    };
    for (const Case& c : cases) {
        const UserLocaleScope scope(c.locale);
        ASSERT_TRUE(scope.active);
        for (const int column : {LIST_COLUMN_NAME, LIST_COLUMN_CLOSE}) {
            for (const bool reverse : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.locale << ", column " << column << (reverse ? " reversed" : ""));
                show(column, reverse);
                EXPECT_EQ(shownNames(), turned(c.order, reverse));
                const ItemPos added = paste(arger);
                EXPECT_EQ(shownNames(), turned(c.withPaste, reverse));
                ASSERT_TRUE(doc->DeleteItem(added));
                view->flush();
            }
        }
    }
}

} // namespace
