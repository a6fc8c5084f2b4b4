#pragma once
// Sorting of the list view's rows: the two comparison callbacks over item positions, the rule of
// a click on a column header, and the comparison the list sorts by.
//
// Names (the "Item" column, and the ties of the other columns) compare as the user's locale
// collates them, without regard to case: "Kölner" before "Kurzläufer" and "Öko-Fonds" before
// "Westfalen" in de_DE. Each row keeps its name's collation key beside its other keys, so a sort
// of many rows compares keys and collates nothing. In the C locale names compare by their
// characters' codes without regard to case, as that locale collates.

#include "portfolio/ItemPos.h"
#include "portfolio/WPapierItem.h"
#include "views/wpapierlviewColumns.h"

#include <QCollator>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class CWPapierDoc;

// The collation of names in the user's locale (Qt's default locale when made), case-insensitive.
class NameCollation {
public:
    NameCollation();
    // Whether names compare by their characters' codes (the C locale), without collation keys.
    bool byCodes() const { return m_byCodes; }
    // The key of a name (UTF-8); keys compare as the collation compares the names.
    QCollatorSortKey key(std::string_view name) const;

private:
    QCollator m_collator;
    bool m_byCodes = true;
};

// What the list sorts a row by: the item's keys (CWPapier::GetSortKeys, made with the row's
// texts) and, where the locale collates, the name's collation key (the item's keys then hold no
// name: the collation key decides where CWPapier::CompareSortKeys would compare names).
struct RowSortKey {
    CWPapier::SortKey item;
    std::optional<QCollatorSortKey> name;
};
RowSortKey makeRowSortKey(CWPapier::SortKey item, std::string_view name, const NameCollation& collation);
// The order of two rows by `column`, as CWPapier::CompareSortKeys orders them with the names
// compared by the collation: -1, 0 or 1.
int compareRowKeys(const RowSortKey& a, const RowSortKey& b, int column);

// Where the callbacks find the items: the program's main window, its list view and that view's
// document, as they stand at the moment of the comparison.
struct ListSortSource {
    const void* mainWindow = nullptr;      // null: no main window yet
    const void* listView = nullptr;        // the main frame's list view; null: not yet set
    const CWPapierDoc* document = nullptr; // the list view's document; null: none
};

// The document's comparison of the two items by `column` (CWPapierDoc::CompareItems). 0 without a
// main window or a document; without the list view it also logs an error line.
int CompareFunc(ItemPos a, ItemPos b, int column, const ListSortSource& source);
// The reverse order.
int CompareFuncReverse(ItemPos a, ItemPos b, int column, const ListSortSource& source);
// The order the list is sorted in: by the sort column, reversed when m_bSortReverse is set.
int compareRows(ItemPos a, ItemPos b, const ListViewOptions& options, const ListSortSource& source);
// Puts `order` into the order of a stable sort by the sort column, reading each item's value of
// the sort column once (under the document's list lock, at one moment) instead of at every
// comparison; names compare by `collation`. Without a main window, list view or document every
// comparison gives 0 (compareRows): the order stays.
void sortRows(std::vector<ItemPos>& order, const ListViewOptions& options, const ListSortSource& source,
              const NameCollation& collation);
// Puts `order` into the order of the rows' kept keys by the sort column, stable: a click sorts and
// computes nothing. `keyOf` gives a row's key, null for a row without one (it compares equal to
// every row, as CompareItems without an item).
void sortRowsByKeys(std::vector<ItemPos>& order, const ListViewOptions& options,
                    const std::function<const RowSortKey*(ItemPos)>& keyOf);
// Where the new rows `added` (in the order they were appended) go among `rows`, which the caller
// knows to be in the order of their kept keys, the comparison being a strict weak order on all of
// them: `added` is put into key order (stable) and before[j] is the number of rows of `rows` that
// go before added[j], each new row after the rows it ties with, which is where a stable sort of
// `rows` followed by `added` puts it. Only rows near the new rows' places are compared, so the
// cost grows with the new rows, not with `rows`. False, and both unchanged, when a row compared
// has no key (no order to merge into).
bool mergeRowsByKeys(const std::vector<ItemPos>& rows, std::vector<ItemPos>& added, std::vector<std::size_t>& before,
                     const ListViewOptions& options, const std::function<const RowSortKey*(ItemPos)>& keyOf);

// A click on a column's header: a new column sorts ascending, each further click on the same
// column flips the order.
void OnColumnClick(ListViewOptions& options, int column);
