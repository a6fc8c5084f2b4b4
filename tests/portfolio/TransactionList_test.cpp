// The transaction list against a plain vector through random inserts, erases, replacements and
// whole lists: after every change the generation has moved, the owner was told from where the
// records changed (nothing before that place changed, and no date changed when it was told so),
// and what the list keeps for searches by date is what the records give.

#include "ItemTestSupport.h"
#include "portfolio/QuotationList.h"
#include "portfolio/TransactionList.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

using itemtest::at;
using itemtest::plusSeconds;

namespace {

// The leading records on or before `date`, counted by the date rules themselves, when the records
// are regular and in order and the date is regular; nothing otherwise.
std::optional<std::size_t> countOnOrBefore(const std::vector<CTransaction>& records, const OleDate& date) {
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!QuotationList::regular(records[i].m_dtDate) ||
            (i > 0 && QuotationList::key(records[i].m_dtDate) < QuotationList::key(records[i - 1].m_dtDate)))
            return std::nullopt;
    if (!QuotationList::regular(date))
        return std::nullopt;
    std::size_t count = 0;
    while (count < records.size() && dateEarlierOrEqual(records[count].m_dtDate, date))
        ++count;
    return count;
}

TEST(TransactionList, EveryChangeMovesTheGenerationAndTellsTheOwnerFromWhere) {
    std::mt19937 rng(58);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto randomDate = [&] {
        OleDate d = at(2024, 1 + pick(3), 1 + pick(28), pick(24));
        switch (pick(12)) {
        case 0:
            return plusSeconds(d, 0.3);
        case 1:
            return itemtest::withStatus(d, OleDate::invalid);
        case 2:
            return at(1850, 3, 1 + pick(28), pick(24)); // before 1899: the values count back
        default:
            return d;
        }
    };
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        TransactionList list;
        std::vector<CTransaction> model;
        struct Told {
            std::size_t first;
            bool datesKept;
        };
        std::vector<Told> told;
        list.setOwner(kNoItemPos, [&told](std::size_t first, bool datesKept) { told.push_back({first, datesKept}); });
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            const std::vector<CTransaction> before = model;
            const std::uint64_t generation = list.generation();
            told.clear();
            CTransaction t(pick(3), randomDate(), 1.0 + pick(9), 10.0 + pick(5), 0.0, pick(2), false, OleDate(), "");
            const int op = model.empty() ? 0 : pick(10);
            if (op < 5) {
                const auto i = static_cast<std::size_t>(pick(static_cast<int>(model.size()) + 1));
                list.insert(i, t);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(i), t);
            } else if (op < 7) {
                const auto i = static_cast<std::size_t>(pick(static_cast<int>(model.size())));
                list.erase(i);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (op < 9) {
                // Half of them keep the date (a recurrence ended, units and price of a split).
                const auto i = static_cast<std::size_t>(pick(static_cast<int>(model.size())));
                if (pick(2))
                    t.m_dtDate = model[i].m_dtDate;
                list.replace(i, t);
                model[i] = t;
            } else {
                std::shuffle(model.begin(), model.end(), rng);
                model.resize(static_cast<std::size_t>(pick(static_cast<int>(model.size()) + 1)));
                list.assign(model);
            }
            ASSERT_GT(list.generation(), generation);
            ASSERT_EQ(told.size(), 1u);
            for (std::size_t i = 0; i < told[0].first && i < before.size(); ++i)
                ASSERT_EQ(model[i].m_dtDate.m_dt, before[i].m_dtDate.m_dt) << "before the place told: " << i;
            if (told[0].datesKept) {
                ASSERT_EQ(model.size(), before.size());
                for (std::size_t i = 0; i < model.size(); ++i)
                    ASSERT_EQ(model[i].m_dtDate.m_dt, before[i].m_dtDate.m_dt) << i;
            }
            ASSERT_EQ(list.size(), model.size());
            for (std::size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(list[i].m_dtDate.m_dt, model[i].m_dtDate.m_dt);
                ASSERT_EQ(list[i].m_dUnits, model[i].m_dUnits);
                ASSERT_EQ(list[i].m_nRecurrence, model[i].m_nRecurrence);
            }
            for (int query = 0; query < 4; ++query) {
                const OleDate date = randomDate();
                ASSERT_EQ(list.countOnOrBefore(date), countOnOrBefore(model, date)) << date.m_dt;
            }
        }
    }
}

} // namespace
