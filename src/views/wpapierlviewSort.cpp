#include "views/wpapierlviewSort.h"

#include "portfolio/WPapierDoc.h"
#include "views/wpapierlviewLog.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>

NameCollation::NameCollation() : m_collator(QLocale()) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The C locale collates by the characters' codes, which the names' folded texts compare by
    // (QCollator's keys in that locale would tell case apart).
    m_byCodes = m_collator.locale().language() == QLocale::C;
}

QCollatorSortKey NameCollation::key(std::string_view name) const {
    return m_collator.sortKey(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

RowSortKey makeRowSortKey(CWPapier::SortKey item, std::string_view name, const NameCollation& collation) {
    RowSortKey key{std::move(item), std::nullopt};
    if (!collation.byCodes() && key.item.present) {
        key.name = collation.key(name);
        key.item.name.clear(); // the collation key compares the names
    }
    return key;
}

int compareRowKeys(const RowSortKey& a, const RowSortKey& b, int column) {
    const int order = CWPapier::CompareSortKeys(a.item, b.item, column);
    // Where the item keys tie, CompareSortKeys has compared the (emptied) names last: the
    // collation keys decide. The category column has no name ties.
    if (order != 0 || column == LIST_COLUMN_CATEGORY || !a.name || !b.name)
        return order;
    const int byName = a.name->compare(*b.name);
    return byName < 0 ? -1 : byName > 0 ? 1 : 0;
}

int CompareFunc(ItemPos a, ItemPos b, int column, const ListSortSource& source) {
    if (!source.mainWindow)
        return 0;
    if (!source.listView) {
        LV_LOG(LOG_LEVEL_ERROR, "CompareFunc pMainWnd.hWnd=%p, pMainWnd->m_pWPapierLView=%p !", source.mainWindow,
               source.listView);
        return 0;
    }
    return source.document ? source.document->CompareItems(a, b, column) : 0;
}

int CompareFuncReverse(ItemPos a, ItemPos b, int column, const ListSortSource& source) {
    // By the sign alone: negating the lowest int would overflow.
    const int order = CompareFunc(a, b, column, source);
    return order < 0 ? 1 : order > 0 ? -1 : 0;
}

int compareRows(ItemPos a, ItemPos b, const ListViewOptions& options, const ListSortSource& source) {
    return options.m_bSortReverse ? CompareFuncReverse(a, b, options.m_nSortColumn, source)
                                  : CompareFunc(a, b, options.m_nSortColumn, source);
}

namespace {

// Whether the row of key `a` sorts before the row of key `b`; a missing key ties with every row.
bool sortsBefore(const RowSortKey* a, const RowSortKey* b, int column, bool reverse) {
    if (!a || !b || !a->item.present || !b->item.present)
        return false;
    const int result = compareRowKeys(*a, *b, column);
    return reverse ? result > 0 : result < 0;
}

// A stable sort of `order` by `keys` (one per entry, null: no item) in the sort column's order.
void sortByKeys(std::vector<ItemPos>& order, const std::vector<const RowSortKey*>& keys,
                const ListViewOptions& options) {
    const int column = options.m_nSortColumn;
    const bool reverse = options.m_bSortReverse;
    std::vector<std::uint32_t> index(order.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(index.begin(), index.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return sortsBefore(keys[x], keys[y], column, reverse); });
    std::vector<ItemPos> sorted(order.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        sorted[i] = order[index[i]];
    order = std::move(sorted);
}

} // namespace

void sortRows(std::vector<ItemPos>& order, const ListViewOptions& options, const ListSortSource& source,
              const NameCollation& collation) {
    if (!source.mainWindow || !source.listView || !source.document) {
        // Every comparison gives 0 (each one logged without the list view): the order stays.
        std::stable_sort(order.begin(), order.end(),
                         [&](ItemPos a, ItemPos b) { return compareRows(a, b, options, source) < 0; });
        return;
    }
    const CWPapierDoc& doc = *source.document;
    const int column = options.m_nSortColumn;
    std::vector<RowSortKey> keys(order.size());
    std::vector<const RowSortKey*> keyOf(order.size(), nullptr);
    {
        const auto lock = doc.LockList();
        // The settings CWPapierDoc::CompareItems reads, and one moment for all values.
        const PortfolioHost* host = doc.portfolioHost();
        const ListViewSettings view = host ? host->listViewSettings() : ListViewSettings{};
        const OleDate now = OleDate::GetCurrentTime();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (const CWPapier* item = doc.GetItem(order[i])) {
                keys[i] = makeRowSortKey(item->GetSortKey(column, view.m_bProcentualValue, view.m_nTimeFrameDays, now),
                                         item->m_strName, collation);
                keyOf[i] = &keys[i];
            }
        }
    }
    sortByKeys(order, keyOf, options);
}

void sortRowsByKeys(std::vector<ItemPos>& order, const ListViewOptions& options,
                    const std::function<const RowSortKey*(ItemPos)>& keyOf) {
    std::vector<const RowSortKey*> keys(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        keys[i] = keyOf(order[i]);
    sortByKeys(order, keys, options);
}

bool mergeRowsByKeys(const std::vector<ItemPos>& rows, std::vector<ItemPos>& added, std::vector<std::size_t>& before,
                     const ListViewOptions& options, const std::function<const RowSortKey*(ItemPos)>& keyOf) {
    const int column = options.m_nSortColumn;
    const bool reverse = options.m_bSortReverse;
    std::vector<ItemPos> sorted = added;
    sortRowsByKeys(sorted, options, keyOf);
    std::vector<std::size_t> places(sorted.size());
    const std::size_t n = rows.size();
    bool missing = false;
    // Whether the new row of `key` sorts before the row at `i`; a row without a key ends the merge.
    const auto goesBefore = [&](const RowSortKey* key, std::size_t i) {
        const RowSortKey* rowKey = keyOf(rows[i]);
        if (!rowKey || !rowKey->item.present) {
            missing = true;
            return true;
        }
        return sortsBefore(key, rowKey, column, reverse);
    };
    // Each new row goes before the first row it sorts before, after the rows it ties with; the
    // new rows are in order, so each search starts where the one before stopped. It gallops (1,
    // 2, 4, ... rows on) and then halves the last step, so a new row compares with a few rows
    // near its place and most rows are never read.
    std::size_t from = 0;
    for (std::size_t j = 0; j < sorted.size(); ++j) {
        const RowSortKey* key = keyOf(sorted[j]);
        std::size_t low = from;
        std::size_t high = n;
        for (std::size_t step = 1;; step *= 2) {
            const std::size_t probe = low + step - 1;
            if (probe >= n)
                break;
            if (goesBefore(key, probe)) {
                high = probe;
                break;
            }
            low = probe + 1;
        }
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (goesBefore(key, middle))
                high = middle;
            else
                low = middle + 1;
        }
        if (missing)
            return false;
        places[j] = low;
        from = low;
    }
    added = std::move(sorted);
    before = std::move(places);
    return true;
}

void OnColumnClick(ListViewOptions& options, int column) {
    options.m_bSortReverse = options.m_nSortColumn == column && !options.m_bSortReverse;
    options.m_nSortColumn = column;
}
