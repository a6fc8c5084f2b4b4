#include "dialogs/DlgConn.h"

#include "controls/Artwork.h"
#include "controls/ImageList.h"
#include "controls/PictureIds.h"
#include "dialogs/DialogIds.h"
#include "framework/FrameWnd.h"
#include "framework/HelpPages.h"
#include "framework/StringTable.h"
#include "log/Log.h"
#include "platform/Settings.h"
#include "retrieval/download.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <unordered_map>

namespace {

// How long after a quiet show an activation of the window is taken for the platform's, not the user's.
constexpr int kHandBackMs = 1000;
constexpr int kImageRole = Qt::UserRole + 1;

// The row icons: the cells of the Downloads window's strip 137 (masked by green).
QIcon rowIcon(int image) {
    static const CImageList list = [] {
        CImageList images;
        images.Create(16, 16);
        images.Add(artworkBitmap(pictures::IDB_DOWNLOAD_STATES), RGB(0, 255, 0));
        return images;
    }();
    return list.icon(image);
}

const QIcon& cachedIcon(int image) {
    static const std::array<QIcon, 5> icons = {rowIcon(0), rowIcon(1), rowIcon(2), rowIcon(3), rowIcon(4)};
    return icons[static_cast<std::size_t>(std::clamp(image, 0, 4))];
}

} // namespace

// The rows of the window. Reports change a row's values at once; which rows the list has changes
// at apply(): the rows that went are removed, the new ones appended, and the list told that the
// texts changed, once for all the reports since the last apply.
class CDlgConn::Rows final : public QAbstractTableModel {
public:
    struct Row {
        std::uint32_t threadId = 0;
        std::string name;
        std::string status;
        int image = ImageInitialized;
        std::size_t index = 0; // the model's row, while it is one (shown)
        bool shown = false;    // one of the model's rows (else made since the last apply)
        bool gone = false;     // to be removed at the next apply
        bool changed = false;  // its values changed since the last apply
    };

    explicit Rows(QObject* parent) : QAbstractTableModel(parent) {
        m_headers = {QString::fromStdString(LoadString(IDS_DOWNLOAD_ID)), QString::fromStdString(LoadString(IDS_ITEM)),
                     QString::fromStdString(LoadString(IDS_STATUS))};
    }

    // The item's row; null when it has none.
    Row* find(ItemPos pos) {
        const auto it = m_byItem.find(pos);
        return it == m_byItem.end() ? nullptr : it->second;
    }
    // A new row of the item at the end, in place of the one it had.
    Row& add(ItemPos pos, std::uint32_t threadId, std::string name) {
        auto row = std::make_unique<Row>();
        row->threadId = threadId;
        row->name = std::move(name);
        Row& added = *row;
        if (m_added.size() == m_added.capacity())
            m_added.reserve(std::max<std::size_t>(16, 2 * m_added.capacity())); // rows come by the thousand
        Row*& current = m_byItem[pos];
        if (current)
            markGone(*current);
        current = &added;
        m_added.push_back(std::move(row));
        return added;
    }
    void remove(ItemPos pos) {
        const auto it = m_byItem.find(pos);
        if (it == m_byItem.end())
            return;
        markGone(*it->second);
        m_byItem.erase(it);
    }
    // Room for `more` new rows at once.
    void reserve(std::size_t more) {
        m_added.reserve(m_added.size() + more);
        m_byItem.reserve(m_byItem.size() + more);
    }
    // The number of rows once the reports are shown.
    std::size_t live() const { return m_byItem.size(); }
    // The row's values changed: the list shows them at the next apply.
    void changed(Row& row) {
        if (!row.shown || row.changed)
            return;
        row.changed = true;
        m_changed.push_back(&row);
    }
    bool pending() const { return m_goneShown > 0 || !m_added.empty() || !m_changed.empty(); }

    // Shows what the reports changed, of the new rows no more than `maxInserted` (the others at
    // the next apply).
    void apply(std::size_t maxInserted) {
        // The rows whose values changed and that stay (read before the rows that went are gone).
        std::vector<Row*> changed;
        changed.reserve(m_changed.size());
        for (Row* row : m_changed) {
            row->changed = false;
            if (!row->gone)
                changed.push_back(row);
        }
        m_changed.clear();
        // Runs of rows that went, from the end, so that every run's rows are where the list has them.
        const bool removed = m_goneShown > 0;
        for (std::size_t end = m_shown.size(); m_goneShown > 0 && end > 0;) {
            if (!m_shown[end - 1]->gone) {
                --end;
                continue;
            }
            std::size_t first = end - 1;
            while (first > 0 && m_shown[first - 1]->gone)
                --first;
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            m_shown.erase(m_shown.begin() + static_cast<std::ptrdiff_t>(first),
                          m_shown.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
            m_goneShown -= end - first;
            end = first;
        }
        if (removed)
            for (std::size_t i = 0; i < m_shown.size(); ++i)
                m_shown[i]->index = i;
        m_goneShown = 0;
        std::erase_if(m_added, [](const std::unique_ptr<Row>& row) { return row->gone; });
        if (!m_added.empty()) {
            const std::size_t count = std::min(m_added.size(), maxInserted);
            m_shown.reserve(m_shown.size() + count);
            const int first = static_cast<int>(m_shown.size());
            beginInsertRows({}, first, first + static_cast<int>(count) - 1);
            for (std::size_t i = 0; i < count; ++i) {
                std::unique_ptr<Row>& row = m_added[i];
                row->shown = true;
                row->index = m_shown.size();
                m_shown.push_back(std::move(row));
            }
            m_added.erase(m_added.begin(), m_added.begin() + static_cast<std::ptrdiff_t>(count));
            endInsertRows();
        }
        // Their rows in runs of neighbours: a view repaints what it shows of them.
        std::vector<std::size_t> rows;
        rows.reserve(changed.size());
        for (const Row* row : changed)
            rows.push_back(row->index);
        std::sort(rows.begin(), rows.end());
        for (std::size_t i = 0; i < rows.size();) {
            std::size_t j = i + 1;
            while (j < rows.size() && rows[j] == rows[j - 1] + 1)
                ++j;
            emit dataChanged(index(static_cast<int>(rows[i]), 0), index(static_cast<int>(rows[j - 1]), 2));
            i = j;
        }
    }

    void clear() {
        beginResetModel();
        m_byItem.clear();
        m_added.clear();
        m_shown.clear();
        m_changed.clear();
        m_goneShown = 0;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(m_shown.size()))
            return {};
        const Row& row = *m_shown[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0:
                return QString::number(row.threadId);
            case 1:
                return QString::fromStdString(row.name);
            case 2:
                return QString::fromStdString(row.status);
            default:
                return {};
            }
        }
        if (index.column() == 0 && role == Qt::DecorationRole)
            return cachedIcon(row.image);
        if (index.column() == 0 && role == kImageRole)
            return row.image;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
            return m_headers[static_cast<std::size_t>(section)];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    void markGone(Row& row) {
        row.gone = true;
        if (row.shown)
            ++m_goneShown;
    }

    std::vector<std::unique_ptr<Row>> m_shown; // the model's rows, in order
    std::vector<std::unique_ptr<Row>> m_added; // made since the last apply, in order
    std::unordered_map<ItemPos, Row*> m_byItem;
    std::vector<Row*> m_changed; // shown rows whose values changed, each once
    std::size_t m_goneShown = 0;
    std::array<QString, 3> m_headers;
};

CDlgConn::CDlgConn(QWidget* parent, Services services) : QDialog(parent), m_services(std::move(services)) {
    OnInitDialog();
}

CDlgConn::~CDlgConn() = default;

CDlgConn::Options CDlgConn::options() const {
    return m_options ? m_options() : Options{};
}

std::vector<int> CDlgConn::parseColumnWidths(const std::string& text) {
    std::vector<int> widths(std::begin(kDefaultColumnWidths), std::end(kDefaultColumnWidths));
    std::size_t start = 0;
    for (std::size_t column = 0; column < widths.size() && start <= text.size(); ++column) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        const char* first = text.data() + start;
        while (first < text.data() + end && *first == ' ')
            ++first;
        int value = 0;
        const auto [ptr, ec] = std::from_chars(first, text.data() + end, value);
        if (ec == std::errc() && ptr != first && value >= 0)
            widths[column] = value;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return widths;
}

bool CDlgConn::OnInitDialog() {
    setObjectName(QStringLiteral("dlg_%1").arg(IDD_CONNECTION));
    setWindowTitle(QStringLiteral("Downloads"));
    setModal(false);

    m_rows = new Rows(this);
    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, [this] {
        // Thousands of new rows are shown a few thousand a turn.
        m_sinceFlush.restart();
        m_rows->apply(kRowsPerTurn);
        if (m_rows->pending())
            m_flushTimer->start(0);
    });
    // A report list: a table without grid or row headers, every row one line high (a table lays
    // out no row it does not show, however many thousands there are).
    m_List = new QTableView(this);
    m_List->setObjectName(QStringLiteral("idc_%1").arg(IDC_CONNECTION_LIST));
    m_List->setModel(m_rows);
    m_List->setShowGrid(false);
    m_List->setWordWrap(false);
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows); // full-row selection
    m_List->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_List->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_List->verticalHeader()->hide();
    m_List->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_List->verticalHeader()->setDefaultSectionSize(std::max(m_List->fontMetrics().height(), 16) + 4); // 16: icons
    m_List->horizontalHeader()->setHighlightSections(false);
    m_List->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_List->horizontalHeader()->setSectionsMovable(true); // the user may drag columns; the order is not kept
    m_List->horizontalHeader()->setStretchLastSection(false);
    const std::vector<int> widths =
        parseColumnWidths(m_services.settings->readString(kColumnsSection, kColumnsEntry, "84,134,148"));
    for (int column = 0; column < 3; ++column)
        m_List->setColumnWidth(column, widths[static_cast<std::size_t>(column)]);

    m_btnAbort = new QPushButton(QStringLiteral("&Abort Downloads"), this);
    m_btnAbort->setObjectName(QStringLiteral("idc_%1").arg(IDC_ABORT_DOWNLOADS));
    m_btnAbort->setAutoDefault(false);
    m_btnAbort->setEnabled(false); // nothing runs yet; the frame enables it while downloads run
    auto* hide = new QPushButton(QStringLiteral("&Hide"), this);
    hide->setObjectName(QStringLiteral("idc_%1").arg(IDC_HIDE));
    hide->setAutoDefault(false);
    connect(m_btnAbort, &QPushButton::clicked, this, [this] { OnAbortDownloads(); });
    connect(hide, &QPushButton::clicked, this, [this] { OnHide(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnAbort);
    buttons->addWidget(hide);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_List, 1);
    layout->addLayout(buttons);
    resize(widths[0] + widths[1] + widths[2] + 40, 220);

    // Centred on the work area of the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        move((work.left() + work.right() - width()) / 2, (work.top() + work.bottom() - height()) / 2);
    }
    return true;
}

std::intptr_t CDlgConn::OnDownloadStatus(std::unique_ptr<DownloadStatus> record) {
    if (!record)
        return 0;
    const DownloadStatus& r = *record;
    Rows::Row* row = m_rows->find(r.m_posItem);
    const auto show = [&](int image) {
        if (!row)
            return;
        row->status = DownloadStatusText(r);
        row->image = image;
        m_rows->changed(*row);
    };
    switch (r.m_nStatus) {
    case DOWNLOAD_INITIALIZED: // a failed row of an earlier download goes
        row = &m_rows->add(r.m_posItem, r.m_dwThreadId, r.m_szName);
        show(ImageInitialized);
        break;
    case DOWNLOAD_CONNECTING:
    case DOWNLOAD_CONNECTED:
        show(ImageConnecting);
        break;
    case DOWNLOAD_PROGRESS:
        show(ImageReceiving);
        break;
    case DOWNLOAD_AWAITING:
    case DOWNLOAD_EXTRACTING:
    case DOWNLOAD_CONVERTING:
        show(ImageWorking);
        break;
    case DOWNLOAD_FINISHED:
        if (row)
            m_rows->remove(r.m_posItem);
        if (m_rows->live() == 0 && options().downloadStatus)
            OnHide();
        break;
    case DOWNLOAD_NOT_FOUND:
    case DOWNLOAD_INVALID_VALUE:
    case DOWNLOAD_TEXT_NOT_FOUND:
        show(ImageFailed);
        showSearchedText(r, options());
        break;
    case DOWNLOAD_ERROR:
    case DOWNLOAD_ABORTED:
        show(ImageFailed);
        break;
    default:
        break;
    }
    scheduleFlush();
    return 0; // the record ends here
}

void CDlgConn::scheduleFlush() {
    if (m_rows->pending() && !m_flushTimer->isActive()) {
        const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : kRefreshMs;
        m_flushTimer->start(static_cast<int>(std::clamp<qint64>(kRefreshMs - since, 0, kRefreshMs)));
    }
}

void CDlgConn::OnDownloadsStarted(const DownloadStarts& starts) {
    m_rows->reserve(starts.m_Items.size());
    const std::string initialized = "Initialized";
    for (const DownloadStarts::Item& item : starts.m_Items) {
        Rows::Row& row = m_rows->add(item.item, item.job, item.name);
        row.status = initialized;
        row.image = ImageInitialized;
    }
    scheduleFlush();
}

void CDlgConn::flush() {
    m_flushTimer->stop();
    m_sinceFlush.restart();
    m_rows->apply(SIZE_MAX);
}

void CDlgConn::showSearchedText(const DownloadStatus& record, const Options& options) {
    if (!options.showFileOnError || options.updateMode || record.m_szTextFile.empty())
        return;
    // The file gets the extension ".TXT", so that the system's viewer for text files shows it.
    const std::filesystem::path from = record.m_szTextFile;
    std::filesystem::path to = from;
    to += ".TXT";
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec)
        CVR_LOG(LOG_LEVEL_DEBUG, "Cannot rename '%s': %s", from.c_str(), ec.message().c_str());
    // A file the desktop cannot open is told, as a web page that cannot be opened is.
    openLocalFile(m_services, to);
}

void CDlgConn::showQuietly(QWidget* modal) {
    if (modal == this)
        modal = nullptr;
    if (modal) {
        const QRect avoid = modal->frameGeometry();
        // The window's frame (title bar, borders) is known once it was shown; before, the dialog's
        // frame stands for it, as the same window manager draws both.
        QSize margins = frameGeometry().size() - geometry().size();
        if (margins.isNull())
            margins = avoid.size() - modal->geometry().size();
        const QRect frame(frameGeometry().topLeft(), geometry().size() + margins);
        const QScreen* screen = modal->screen() ? modal->screen() : QGuiApplication::primaryScreen();
        if (screen && frame.intersects(avoid)) {
            // move() places a window by its frame.
            if (const auto place = placeBeside(frame.size(), avoid, screen->availableGeometry()))
                move(*place);
        }
    }
    QWidget* active = QApplication::activeWindow();
    const bool wasVisible = isVisible();
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false); // the View command's show activates it
    if (modal)
        modal->raise();
    if (!wasVisible && active && active != this) {
        m_handBackActivation = active;
        // Long enough for the window system's answer to the show; a later activation is the user's.
        QTimer::singleShot(kHandBackMs, this, [this] { m_handBackActivation = nullptr; });
    }
}

bool CDlgConn::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && m_handBackActivation) {
        const QPointer<QWidget> back = m_handBackActivation;
        m_handBackActivation = nullptr;
        back->activateWindow();
    }
    return QDialog::event(event);
}

std::optional<QPoint> CDlgConn::placeBeside(const QSize& size, const QRect& avoid, const QRect& area) {
    constexpr int kGap = 8;
    const auto clampY = [&](int y) {
        return std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    };
    const auto clampX = [&](int x) {
        return std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    };
    const QPoint candidates[] = {
        {avoid.right() + 1 + kGap, clampY(avoid.top())},
        {avoid.left() - kGap - size.width(), clampY(avoid.top())},
        {clampX(avoid.left()), avoid.bottom() + 1 + kGap},
        {clampX(avoid.left()), avoid.top() - kGap - size.height()},
    };
    for (const QPoint& at : candidates) {
        const QRect placed(at, size);
        if (area.contains(placed) && !placed.intersects(avoid))
            return at;
    }
    return std::nullopt;
}

void CDlgConn::ClearList() {
    m_rows->clear();
}

bool CDlgConn::SaveColumnWidths() {
    char text[64];
    std::snprintf(text, sizeof text, "%i,%i,%i", m_List->columnWidth(0), m_List->columnWidth(1),
                  m_List->columnWidth(2));
    m_services.settings->writeString(kColumnsSection, kColumnsEntry, text);
    return true;
}

void CDlgConn::OnHide() {
    hide();
}

void CDlgConn::OnAbortDownloads() {
    if (m_abort) {
        m_abort();
        return;
    }
    if (auto* frame = dynamic_cast<FrameWnd*>(parentWidget()))
        frame->SendCommand(ID_ABORT_DOWNLOADS);
}
