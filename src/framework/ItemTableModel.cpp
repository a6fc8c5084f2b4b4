/*
 * A table model whose rows each hold an item position and that row's column texts, brought in line
 * with a wanted list of items by reconcile, insertInOrder and refresh. Texts come from rowTexts,
 * fitted to the column count, and m_index maps each position to its row; it must follow every row
 * that moves. Changes go out as the smallest signals that describe them (removed and inserted
 * runs, dataChanged runs, one layout change), and a full reset happens only when staying items
 * change their order, with the selection then restored by item. During these updates m_reconciling
 * is set and the selection model's signals are blocked.
 */
#include "framework/ItemTableModel.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QSignalBlocker>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

ItemTableModel::ItemTableModel(int columns, QObject* parent) : QAbstractTableModel(parent), m_columns(columns) {}

int ItemTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ItemTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

// isValid excludes negative rows and columns, the checks here those past the end. Display text and
// the item position come from the row; every other role goes to cellData, which here returns an
// empty value.
QVariant ItemTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns)
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.texts[static_cast<std::size_t>(index.column())];
    case ItemPosRole:
        return static_cast<unsigned>(row.pos);
    default:
        return cellData(index.row(), index.column(), role);
    }
}

QVariant ItemTableModel::cellData(int, int, int) const {
    return {};
}

// Rows out of range, including the -1 of an invalid index, give kNoItemPos; reconcile relies on
// this for a missing current index.
ItemPos ItemTableModel::itemAt(int row) const {
    return row >= 0 && row < rowCount() ? m_rows[static_cast<std::size_t>(row)].pos : kNoItemPos;
}

int ItemTableModel::rowOf(ItemPos pos) const {
    const std::size_t row = m_index.find(pos);
    return row == ItemPlaceIndex::npos ? -1 : static_cast<int>(row);
}

std::vector<ItemPos> ItemTableModel::items() const {
    std::vector<ItemPos> order;
    order.reserve(m_rows.size());
    for (const Row& row : m_rows)
        order.push_back(row.pos);
    return order;
}

// resize pads with empty strings or cuts, so every row holds exactly m_columns texts, which data()
// indexes by column without a check.
std::vector<QString> ItemTableModel::textsOf(ItemPos pos) const {
    std::vector<QString> texts = rowTexts(pos);
    texts.resize(static_cast<std::size_t>(m_columns));
    return texts;
}

void ItemTableModel::reindex() {
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_index.set(m_rows[i].pos, i);
}

// Needs changed in ascending order and joins consecutive rows into one signal: {2,3,4,7} emits
// rows 2 to 4 and then 7 to 7.
void ItemTableModel::reportChanged(const std::vector<int>& changed) {
    for (std::size_t i = 0; i < changed.size();) {
        std::size_t j = i + 1;
        while (j < changed.size() && changed[j] == changed[j - 1] + 1)
            ++j;
        emit dataChanged(index(changed[i], 0), index(changed[j - 1], m_columns - 1));
        i = j;
    }
}

// Duplicates and kNoItemPos are dropped, keeping first places: {A, B, A} becomes {A, B}.
void ItemTableModel::reconcile(const std::vector<ItemPos>& requested, QItemSelectionModel* selection) {
    // Each item once, in its first place.
    std::vector<ItemPos> order;
    std::unordered_set<ItemPos> wanted;
    order.reserve(requested.size());
    for (const ItemPos pos : requested)
        if (pos != kNoItemPos && wanted.insert(pos).second)
            order.push_back(pos);

    // The blocker lives in the optional until the function returns, so the selection model stays
    // silent while rows shift.
    m_reconciling = true;
    std::optional<QSignalBlocker> quiet;
    if (selection)
        quiet.emplace(selection);

    // Do the items that stay keep their order?
    std::vector<ItemPos> oldStaying, newStaying;
    for (const Row& row : m_rows)
        if (wanted.contains(row.pos))
            oldStaying.push_back(row.pos);
    for (const ItemPos pos : order)
        if (rowOf(pos) >= 0)
            newStaying.push_back(pos);

    // Old rows A, B, C with the order C, A give A, C against C, A and take the reset branch; the
    // order A, D, C gives A, C on both sides and is done by removing and inserting.
    if (oldStaying == newStaying) {
        // Rows of items that went, bottom up in runs.
        for (int last = rowCount() - 1; last >= 0;) {
            if (wanted.contains(m_rows[static_cast<std::size_t>(last)].pos)) {
                --last;
                continue;
            }
            int first = last;
            while (first > 0 && !wanted.contains(m_rows[static_cast<std::size_t>(first - 1)].pos))
                --first;
            beginRemoveRows({}, first, last);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
            endRemoveRows();
            last = first - 1;
        }
        // The rows left are the staying items in order: new items go in at their places, in runs;
        // the staying rows get their texts anew.
        std::unordered_set<ItemPos> staying(newStaying.begin(), newStaying.end());
        std::vector<int> changed;
        // The rows are now the staying items in the order's sequence, so m_rows[i] is order[i]
        // whenever that item stays. Rows A, C with order A, D, C: A stays at 0, D is inserted at
        // 1, C is then found at 2.
        for (std::size_t i = 0; i < order.size();) {
            if (staying.contains(order[i])) {
                Row& row = m_rows[i];
                std::vector<QString> texts = textsOf(row.pos);
                if (texts != row.texts) {
                    row.texts = std::move(texts);
                    changed.push_back(static_cast<int>(i));
                }
                ++i;
                continue;
            }
            std::size_t end = i;
            std::vector<Row> added;
            while (end < order.size() && !staying.contains(order[end])) {
                added.push_back({order[end], textsOf(order[end])});
                ++end;
            }
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(end) - 1);
            m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(added.begin()),
                          std::make_move_iterator(added.end()));
            endInsertRows();
            i = end;
        }
        // The index is rebuilt once, after every insertion has shifted the rows; changed was
        // filled in ascending row order, as reportChanged needs.
        reindex();
        reportChanged(changed);
    } else {
        // A new order: the model starts over, the selection follows its items.
        std::vector<ItemPos> selected;
        ItemPos current = kNoItemPos;
        if (selection) {
            for (const QModelIndex& index : selection->selectedRows())
                selected.push_back(itemAt(index.row()));
            current = itemAt(selection->currentIndex().row());
        }
        beginResetModel();
        std::vector<Row> rows;
        rows.reserve(order.size());
        for (const ItemPos pos : order)
            rows.push_back({pos, textsOf(pos)});
        m_rows = std::move(rows);
        reindex();
        endResetModel();
        if (selection) {
            QItemSelection restored;
            for (const ItemPos pos : selected)
                if (const int row = rowOf(pos); row >= 0)
                    restored.select(index(row, 0), index(row, m_columns - 1));
            selection->select(restored, QItemSelectionModel::Select);
            if (const int row = rowOf(current); row >= 0)
                selection->setCurrentIndex(index(row, 0), QItemSelectionModel::NoUpdate);
        }
    }
    m_reconciling = false;
}

// before[j] is the number of current rows that come before added[j]; the list must not decrease or
// exceed the row count. Every check runs before any change, so false leaves the model as it was,
// and an empty list returns true without signals.
bool ItemTableModel::insertInOrder(const std::vector<ItemPos>& added, const std::vector<std::size_t>& before,
                                   QItemSelectionModel* selection) {
    const std::size_t current = m_rows.size();
    if (added.size() != before.size())
        return false;
    std::unordered_set<ItemPos> addedSet;
    addedSet.reserve(added.size());
    for (std::size_t j = 0; j < added.size(); ++j) {
        if (added[j] == kNoItemPos || rowOf(added[j]) >= 0 || !addedSet.insert(added[j]).second)
            return false; // no item, a row already there, or named twice
        if (before[j] > current || (j > 0 && before[j] < before[j - 1]))
            return false;
    }
    if (added.empty())
        return true;

    m_reconciling = true;
    std::optional<QSignalBlocker> quiet;
    if (selection)
        quiet.emplace(selection);
    // The new rows at the end, in one step.
    const int first = static_cast<int>(current);
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    m_rows.reserve(current + added.size());
    for (const ItemPos pos : added)
        m_rows.push_back({pos, textsOf(pos)});
    endInsertRows();
    // Then every row to its place, in one layout change that the persistent indexes (selection,
    // current row) follow. The rows before the first new one stay where they are.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::size_t firstMoved = before.front();
    std::vector<Row> moved;
    moved.reserve(m_rows.size() - firstMoved);
    // Merges current rows from firstMoved on with the new rows: new row j goes in once before[j]
    // current rows are behind it. Rows A, B, C with X, Y and before {1, 3}: firstMoved 1 and the
    // merge X, B, C, Y give A, X, B, C, Y.
    for (std::size_t i = firstMoved, j = 0; i < current || j < added.size();) {
        if (j < added.size() && (i == current || before[j] <= i))
            moved.push_back(std::move(m_rows[current + j++]));
        else
            moved.push_back(std::move(m_rows[i++]));
    }
    std::move(moved.begin(), moved.end(), m_rows.begin() + static_cast<std::ptrdiff_t>(firstMoved));
    // Where a row went: a current row moves down by the new rows before it, new row j lands
    // after its before[j] current rows and the j new rows before it.
    const auto newRow = [&](int row) {
        const auto r = static_cast<std::size_t>(row);
        if (r >= current)
            return static_cast<int>(before[r - current] + (r - current));
        return static_cast<int>(
            r + static_cast<std::size_t>(std::upper_bound(before.begin(), before.end(), r) - before.begin()));
    };
    const QModelIndexList previous = persistentIndexList();
    QModelIndexList after;
    after.reserve(previous.size());
    for (const QModelIndex& index : previous)
        after << (index.isValid() ? this->index(newRow(index.row()), index.column()) : QModelIndex());
    changePersistentIndexList(previous, after);
    // Only rows from firstMoved on changed place, so only their index entries are set; the ones
    // before stay right.
    m_index.reserve(m_rows.size());
    for (std::size_t i = firstMoved; i < m_rows.size(); ++i)
        m_index.set(m_rows[i].pos, i);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    m_reconciling = false;
    return true;
}

// False when the item has no row; a row whose texts did not change sends no signal.
bool ItemTableModel::refresh(ItemPos pos) {
    const int row = rowOf(pos);
    if (row < 0)
        return false;
    std::vector<QString> texts = textsOf(pos);
    Row& kept = m_rows[static_cast<std::size_t>(row)];
    if (texts != kept.texts) {
        kept.texts = std::move(texts);
        emit dataChanged(index(row, 0), index(row, m_columns - 1));
    }
    return true;
}
