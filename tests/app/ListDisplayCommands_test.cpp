// The main frame's percent/nominal and decimals commands: the list shows their effect at once,
// every cell as a row made from scratch with the new settings shows it.

#include "ProgramWindow.h"
#include "app/Resource.h"
#include "platform/Clock.h"
#include "views/wpapierlviewRows.h"

#include <QAction>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

class ListDisplayCommandsTest : public apptest::ProgramWindowTest {
protected:
    void writePortfolio() override {
        file = path("P.cvr");
        std::vector<std::unique_ptr<CWPapier>> items;
        const std::pair<const char*, double> closes[] = {{"Acme", 10.123456}, {"Bolt", 2345.6789}, {"Crane", 0.5}};
        for (const auto& [name, close] : closes) {
            auto item = std::make_unique<CWPapier>();
            item->m_strName = name;
            for (int day = 0; day < 40; ++day)
                item->AddQuotation(CKurs(OleDate(OleDate(2024, 4, 1, 17, 30, 0).m_dt + day),
                                         close * (1.0 + 0.01 * (day % 7) - 0.004 * (day % 3))),
                                   false);
            item->AddTransaction(CTransaction(CTransaction::kBuy, OleDate(2024, 4, 2, 10, 0, 0), 7, close, 1.5, 0,
                                              false, OleDate(), ""));
            items.push_back(std::move(item));
        }
        ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));
    }

    // Every cell of every row as the list shows it, and as rows made now from the list's settings
    // give it.
    std::vector<std::string> shown() const {
        std::vector<std::string> cells;
        const ItemTableModel& model = list->model();
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < kListColumnCount; ++column)
                cells.push_back(model.index(row, column).data().toString().toStdString());
        return cells;
    }
    std::vector<std::string> fromScratch() const {
        std::vector<std::string> cells;
        const ListRowContext context = listRowContext(list->options(), OleDate::GetCurrentTime());
        const ItemTableModel& model = list->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const ListRow made = buildListRow(*doc->GetItem(model.itemAt(row)), context);
            cells.insert(cells.end(), made.texts.begin(), made.texts.end());
        }
        return cells;
    }

    FixedClock clock{std::chrono::system_clock::from_time_t(*OleDate(2024, 5, 17, 12, 0, 0).toTimeT())};
    ScopedClock scopedClock{clock};
};

// Each command, given from the menu or the toolbar, changes what the rows show before the user
// does anything else: after the one turn of the event loop in which the views refresh.
TEST_F(ListDisplayCommandsTest, PercentAndDecimalsCommandsRefreshTheListAtOnce) {
    start();
    ASSERT_EQ(list->model().rowCount(), doc->GetItemCount());
    ASSERT_EQ(shown(), fromScratch());
    const std::vector<std::string> first = shown();
    const CommandId steps[] = {ID_TOGGLE_PERCENTUAL, ID_INCREASE_DECIMALS, ID_INCREASE_DECIMALS, ID_TOGGLE_PERCENTUAL,
                               ID_DECREASE_DECIMALS, ID_DECREASE_DECIMALS, ID_DECREASE_DECIMALS};
    std::vector<std::string> previous = first;
    for (const CommandId id : steps) {
        SCOPED_TRACE(testing::Message() << "command " << id << ", percent " << list->options().m_bProcentualValue
                                        << ", decimals " << list->options().m_nDecimalCases);
        frame->commandAction(id)->trigger();
        QCoreApplication::processEvents();
        const std::vector<std::string> now = shown();
        EXPECT_EQ(now, fromScratch());
        EXPECT_NE(now, previous); // the command shows
        previous = now;
    }
}

} // namespace
