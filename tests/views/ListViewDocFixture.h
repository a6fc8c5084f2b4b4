#pragma once
// A new portfolio (cash account and investment history) with the clock fixed on Wednesday,
// 15 May 2024, 10:00 local time, for the list view's rows, sorting and selection; a list view
// shown on it; the order a full sort by the document's comparison gives.

#include "platform/Clock.h"
#include "portfolio/WPapierDoc.h"
#include "support/FakePortfolioHost.h"
#include "support/FakeServices.h"
#include "support/TestEnv.h"
#include "views/wpapierlview.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

inline std::chrono::system_clock::time_point timePointOf(const OleDate& local) {
    return std::chrono::system_clock::from_time_t(*local.toTimeT());
}

// A list view of `doc` with the fakes of `services`, the display settings `settings` and the sort
// given (read from the settings, as at a start), shown and refreshed.
inline std::unique_ptr<CWPapierLView> showListView(CWPapierDoc& doc, FakeServices& services,
                                                   const ListViewSettings& settings, int sortColumn, bool reverse) {
    services.settings->writeInt(kListViewSection, "ProcentualValue", settings.m_bProcentualValue ? 1 : 0);
    services.settings->writeInt(kListViewSection, "TimeFrameDays", settings.m_nTimeFrameDays);
    services.settings->writeInt(kListViewSection, "SortColumn", sortColumn);
    services.settings->writeInt(kListViewSection, "SortReverse", reverse ? 1 : 0);
    auto view = std::make_unique<CWPapierLView>();
    view->setServices(services.bundle());
    view->attachDocument(&doc);
    view->resize(1250, 300);
    view->show();
    view->OnInitialUpdate();
    view->flush();
    return view;
}

// `order` sorted stably by the document's pairwise comparison by `column`, descending when
// `reverse` (as the list sorts).
inline std::vector<ItemPos> pairwiseOrder(const CWPapierDoc& doc, std::vector<ItemPos> order, int column,
                                          bool reverse) {
    std::stable_sort(order.begin(), order.end(), [&](ItemPos a, ItemPos b) {
        const int result = doc.CompareItems(a, b, column);
        return reverse ? result > 0 : result < 0;
    });
    return order;
}

class ListViewDocTest : public TempDirTest {
protected:
    struct Quote {
        OleDate date;
        double close;
        double low = 0.0;
        double high = 0.0;
    };

    void SetUp() override {
        TempDirTest::SetUp();
        clock.set(timePointOf(now));
        doc = std::make_unique<CWPapierDoc>(&host);
        doc->OnNewDocument();
        cashPos = doc->FindCashAccountItem();
        historyPos = doc->FindInvestmentHistoryItem();
    }
    void TearDown() override {
        doc.reset();
        TempDirTest::TearDown();
    }

    // An item with the quotations given (added to the item itself, so the history does not follow).
    ItemPos addItem(const std::string& name, std::initializer_list<Quote> quotes) {
        auto item = std::make_unique<CWPapier>();
        item->m_strName = name;
        for (const Quote& q : quotes) {
            CKurs k(q.date, q.close);
            k.m_dLow = q.low;
            k.m_dHigh = q.high;
            item->AddQuotation(k, false);
        }
        return doc->AddItem(std::move(item));
    }
    CWPapier& item(ItemPos pos) { return *doc->GetItem(pos); }
    // Buys `units` at `price` on the item itself (its figures follow, the history does not).
    void buy(ItemPos pos, double units, double price, const OleDate& date = OleDate(2024, 5, 1, 12, 0, 0)) {
        item(pos).AddTransaction(CTransaction(CTransaction::kBuy, date, units, price, 0.0, 0, false, date, ""));
    }

    const OleDate now{2024, 5, 15, 10, 0, 0}; // a Wednesday
    FixedClock clock;
    ScopedClock scopedClock{clock};
    FakePortfolioHost host;
    std::unique_ptr<CWPapierDoc> doc;
    ItemPos cashPos = kNoItemPos;
    ItemPos historyPos = kNoItemPos;
};

} // namespace testsupport
