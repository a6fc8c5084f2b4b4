/*
 * Runs the chart pane. It keeps a cached QImage of the chart, rebuilt from snapshots of the shown
 * items after invalidation or a resize, and paints that image with the marked interval inverted
 * and a dotted cross-hair over it. m_state holds the chart items, the laid-out points and the
 * cursor and interval indexes. m_MutexItems guards the item list and m_MutexChartMark guards the
 * points and marks; each method here that takes both takes the items lock first. Mouse handlers
 * move the cursor and interval and repaint only the changed rectangles. Commands write the zoom
 * interval into the document's item and ask the document to update its views.
 */
#include "views/GraphView.h"

#include "controls/BCMenu.h"
#include "controls/MenuTemplate.h"
#include "controls/WinGdi.h"
#include "dialogs/DlgCompGraphProp.h"
#include "framework/FrameWnd.h"
#include "log/Log.h"
#include "platform/Settings.h"
#include "portfolio/WPapierDoc.h"
#include "portfolio/WPapierItem.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <array>
#include <unordered_map>

namespace {

using E = MenuEntry;

// The drawn cursor: white, dotted.
QPen cursorPen() {
    // Width 0 gives a one-pixel cosmetic pen. The 1,1 dash pattern with flat caps lights every
    // other pixel, which gives the dotted look.
    QPen pen(Qt::white);
    pen.setWidth(0);
    pen.setDashPattern({1.0, 1.0});
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

void registerGraphViewMenus() {
    // The function-local static runs this lambda once per process, however many views call it. C++
    // runs it once even when the first calls happen at the same time.
    static const bool registered = [] {
        registerMenuResource(
            IDR_GRAPH_MENU,
            buildMenuTemplate({E::submenu(
                QStringLiteral("Chart"),
                {E::command(QStringLiteral("Zoom &Into Interval"), ID_ZOOM_IN),
                 E::command(QStringLiteral("Zoom &Out"), ID_ZOOM_OUT), E::separator(),
                 E::command(QStringLiteral("Upda&te quotation\tCtrl+Y"), ID_UPDATE_QUOTATION),
                 E::command(QStringLiteral("&Import historical quotations...\tCtrl+R"), ID_IMPORT_QUOTATIONS),
                 E::command(QStringLiteral("Display &quotations\tCtrl+Q"), ID_DISPLAY_QUOTATIONS), E::separator(),
                 E::command(QStringLiteral("&Recalculate investment history"), ID_RECALCULATE_HISTORY), E::separator(),
                 E::command(QStringLiteral("&Open web page\tCtrl+G"), ID_OPEN_WEB_PAGE), E::separator(),
                 E::command(QStringLiteral("&Properties\tEnter"), ID_CHART_PROPERTIES)})}));
        // The comparison chart's menu holds only the command that edits its limits.
        registerMenuResource(
            IDR_COMPARISON_MENU,
            buildMenuTemplate({E::submenu(QStringLiteral("Comparison"),
                                          {E::command(QStringLiteral("&Properties"), ID_COMPARISON_LIMITS)})}));
        return true;
    }();
    (void)registered;
}

bool editComparisonLimits(GraphViewSettings& settings, const Services& services, QWidget* parent) {
    // Copies the settings into the dialog and writes them back only when the dialog ends with
    // IDOK. On any other result the settings are left untouched and the function returns false, so
    // callers redraw only on true.
    CDlgCompGraphProp dlg(services, parent);
    dlg.m_bBegin = settings.m_bBegin;
    // The stored year, month and day become a date at 00:00:00. setBeginDate and setEndDate take
    // the dialog's dates back into the settings.
    dlg.m_dtBegin = OleDate(settings.m_nBeginYear, settings.m_nBeginMonth, settings.m_nBeginDay, 0, 0, 0);
    dlg.m_bEnd = settings.m_bEnd;
    dlg.m_dtEnd = OleDate(settings.m_nEndYear, settings.m_nEndMonth, settings.m_nEndDay, 0, 0, 0);
    dlg.m_bGrid = settings.m_bGrid;
    if (dlg.DoModal() != IDOK)
        return false;
    settings.m_bBegin = dlg.m_bBegin;
    settings.setBeginDate(dlg.m_dtBegin);
    settings.m_bEnd = dlg.m_bEnd;
    settings.setEndDate(dlg.m_dtEnd);
    settings.m_bGrid = dlg.m_bGrid;
    return true;
}

// The screen fonts are sized from this widget's vertical resolution at construction.
CGraphView::CGraphView(QWidget* parent) : View(parent), m_fonts(ChartMedium::Screen, logPixelsY(this)) {
    setObjectName(QStringLiteral("graphview"));
    setMouseTracking(true); // moves without a button mark the nearest point
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent covers the whole pane with the cached image, so Qt need not erase the background
    // before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    registerGraphViewMenus();
    // The settings are loaded before the commands are registered, so the state holds its limits
    // before any command runs.
    LoadSettings();

    addCommand(ID_ZOOM_IN, [this] { OnZoomIn(); });
    addUpdateHandler(ID_ZOOM_IN, [this](CmdUI& ui) { ui.Enable(zoomInEnabled(m_state)); });
    addCommand(ID_ZOOM_OUT, [this] { OnZoomOut(); });
    addUpdateHandler(ID_ZOOM_OUT, [this](CmdUI& ui) {
        // currentInterval reads the chart items, so the items lock is held around it.
        const std::lock_guard lock(m_MutexItems);
        ui.Enable(zoomOutEnabled(m_state, currentInterval()));
    });
    addCommand(ID_DISPLAY_QUOTATIONS, [this] { OnDisplayQuotations(); });
    addCommand(ID_CHART_PROPERTIES, [this] {
        if (m_links.showItemProperties)
            m_links.showItemProperties(kItemPageChart, -1);
    });
    // The item commands are the list view's; without it they are disabled.
    const auto listUpdate = [this](CmdUI& ui) {
        if (!m_links.listViewUpdate || !m_links.listViewUpdate(ui))
            ui.Enable(false);
    };
    for (const CommandId id : {ID_UPDATE_QUOTATION, ID_IMPORT_QUOTATIONS, ID_OPEN_WEB_PAGE, ID_RECALCULATE_HISTORY}) {
        // Each of the four item commands is passed on to the list view's command handler, if one
        // is linked. Otherwise it does nothing.
        addCommand(id, [this, id] {
            if (m_links.listViewCommand)
                m_links.listViewCommand(id);
        });
        addUpdateHandler(id, listUpdate);
    }
    // The sheet's two commands follow the list view's states; without its property sheet there is
    // nothing to show the item in.
    for (const CommandId id : {ID_DISPLAY_QUOTATIONS, ID_CHART_PROPERTIES}) {
        // listUpdate is captured by copy, so this handler keeps working after the constructor's
        // local has gone.
        addUpdateHandler(id, [this, listUpdate](CmdUI& ui) {
            if (m_links.showItemProperties)
                listUpdate(ui);
            else
                ui.Enable(false);
        });
    }
}

CGraphView::~CGraphView() = default;

CWPapierDoc* CGraphView::GetDocument() const {
    // The result is null when the view has no document or its document is of another type. Callers
    // check for null.
    return dynamic_cast<CWPapierDoc*>(View::GetDocument());
}

// ---------------------------------------------------------------- settings and updates

void CGraphView::LoadSettings() {
    // Reads the chart settings into m_state. SaveSettings writes the same structure back.
    m_state.m_Settings = loadGraphViewSettings(*services().settings);
}

void CGraphView::SaveSettings() const {
    saveGraphViewSettings(*services().settings, m_state.m_Settings);
}

void CGraphView::OnInitialUpdate() {
    CVR_LOG(LOG_LEVEL_DEBUG, "Initially updating graph view, already initialized = %i", m_state.m_bInitialized);
    // From here on, OnUpdate stops dropping updates. The refresh is requested right away.
    m_state.m_bInitialized = 1;
    updateAllButList();
}

void CGraphView::OnUpdate(DocumentObserver* sender, std::int64_t hint) {
    // Updates that arrive before OnInitialUpdate are dropped, not queued.
    if (!m_state.m_bInitialized) {
        CVR_LOG(LOG_LEVEL_DEBUG, "GraphView::OnUpdate discarding update request, since view not yet initialized...");
        return;
    }
    View::OnUpdate(sender, hint);
}

void CGraphView::OnRefresh(const ViewChanges&) {
    // The current item and the chart items are read through the links before any lock is taken.
    // Without the links there is no item and the list is empty.
    const ItemPos current = m_links.currentItem ? m_links.currentItem() : kNoItemPos;
    std::vector<ItemPos> items = m_links.chartItems ? m_links.chartItems() : std::vector<ItemPos>{};
    {
        const std::lock_guard items_(m_MutexItems);
        const std::lock_guard mark(m_MutexChartMark);
        // When followListView reports no change, the cached image stays valid and no repaint is
        // asked for.
        if (!followListView(m_state, current, std::move(items)))
            return;
    }
    // Invalidating and then calling update makes the next paintEvent rebuild the image.
    m_chartValid = false;
    update();
}

bool CGraphView::IsItemShown(ItemPos pos) const {
    const std::lock_guard lock(m_MutexItems);
    return m_state.IsItemShown(pos);
}

void CGraphView::updateAllButList() {
    if (CWPapierDoc* doc = GetDocument())
        doc->UpdateAllViews(m_links.listView, 0);
}

void CGraphView::setStatusText(const std::string& text) {
    if (m_links.setStatusText)
        m_links.setStatusText(text);
}

bool CGraphView::singleItem() const {
    return m_state.isSingleItem();
}

ItemChartInterval CGraphView::currentInterval() const {
    ItemChartInterval interval;
    const CWPapierDoc* doc = GetDocument();
    // A comparison of several items, or a missing document, yields a default interval. So does an
    // item that has disappeared, because nothing below is copied then.
    if (!doc || !singleItem())
        return interval;
    const auto lock = doc->LockList();
    if (const CWPapier* item = doc->GetItem(m_state.m_ChartItems.front())) {
        interval.m_bBegin = item->m_bBegin;
        interval.m_dtBegin = item->m_dtBegin;
        interval.m_bEnd = item->m_bEnd;
        interval.m_dtEnd = item->m_dtEnd;
    }
    return interval;
}

// ---------------------------------------------------------------- drawing

const QImage& CGraphView::chartImage() {
    // This applies the same test as paintEvent: the image is rebuilt when it is invalid or no
    // longer matches the pane's size.
    if (!m_chartValid || m_chart.size() != size())
        rebuildChart();
    return m_chart;
}

void CGraphView::newChartImage(QSize area) {
    // The pixels stay in one buffer that only grows, so that each step of a resize paints into
    // memory the process already has. A buffer that a copy of the last image still shows is left to
    // that copy.
    m_chart = QImage();
    using Pixels = std::vector<std::uint32_t>;
    // One 32-bit word per pixel. An 800 × 600 pane needs 480,000 words.
    const auto count = static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height());
    // Resetting m_chart just above drops this view's own hold on the buffer, so a use_count above
    // 1 means some other QImage copy still shows these pixels. A pane that shrinks keeps the
    // larger buffer and uses only its start.
    if (!m_chartPixels || m_chartPixels.use_count() > 1 || m_chartPixels->size() < count)
        m_chartPixels = std::make_shared<Pixels>(count);
    // The image borrows the buffer. Its cleanup function deletes an extra shared_ptr passed as its
    // info argument, so the pixels live as long as the last image sharing them. The row stride is
    // width × 4 bytes.
    m_chart = QImage(
        reinterpret_cast<uchar*>(m_chartPixels->data()), area.width(), area.height(),
        static_cast<qsizetype>(area.width()) * 4, QImage::Format_RGB32,
        [](void* holder) { delete static_cast<std::shared_ptr<Pixels>*>(holder); },
        new std::shared_ptr<Pixels>(m_chartPixels));
}

void CGraphView::rebuildChart() {
    const std::lock_guard items_(m_MutexItems);
    const std::lock_guard mark(m_MutexChartMark);
    // The image is marked valid before it is built, so an early return below still counts as a
    // finished rebuild.
    m_chartValid = true;
    ++m_chartPaints;
    // Expanding to at least 1 × 1 keeps a zero-size pane from producing a null image to paint on.
    newChartImage(size().expandedTo(QSize(1, 1)));
    m_chart.fill(toQColor(GetSysColor(COLOR_WINDOW)));

    // The items' snapshots of the last drawing are brought up to date: their quotations are copied
    // again only when they changed. Snapshots of items no longer drawn go.
    std::vector<ChartItemSnapshot> kept = std::move(m_snapshots);
    // Maps each item to its position in the previous snapshots, so an item drawn again reuses its
    // snapshot.
    std::unordered_map<ItemPos, std::size_t> keptAt;
    for (std::size_t i = 0; i < kept.size(); ++i)
        keptAt.emplace(kept[i].m_id, i);
    m_snapshots.clear();
    const CWPapierDoc* doc = GetDocument();
    if (doc) {
        const auto lock = doc->LockList();
        const bool single = m_state.m_ChartItems.size() == 1;
        for (const ItemPos pos : m_state.m_ChartItems) {
            const CWPapier* item = doc->GetItem(pos);
            if (!item)
                continue; // an item that is gone is left out
            ChartItemSnapshot snapshot;
            if (const auto it = keptAt.find(pos); it != keptAt.end()) {
                snapshot = std::move(kept[it->second]);
                keptAt.erase(it); // an item drawn twice takes it once
            }
            const auto generation = snapshot.m_quotationsGeneration;
            // updateChartSnapshot copies the quotations again only when they changed. A changed
            // generation shows a copy happened, and that copy is counted in m_snapshotCopies.
            updateChartSnapshot(snapshot, *item, single);
            if (snapshot.m_quotationsGeneration != generation)
                ++m_snapshotCopies;
            m_snapshots.push_back(std::move(snapshot));
        }
    }
    kept.clear();
    // The marks' text goes with the chart it described, also when no chart follows.
    setStatusText({});
    const std::vector<ChartItemSnapshot>& items = m_snapshots;
    // With no items, the layout and the points are emptied, and the image keeps only its
    // background fill.
    if (items.empty()) {
        m_layout = ChartLayout{};
        m_state.m_pPoints.clear();
        return;
    }
    CVR_LOG(LOG_LEVEL_DEBUG, "-- OnDraw m_MutexChartMark granted --");
    if (items.size() == 1) {
        CVR_LOG(LOG_LEVEL_DEBUG, "Only one item selected");
        CVR_LOG(LOG_LEVEL_DEBUG, "Drawing chart for '%s'", items.front().m_strName.c_str());
    } else {
        CVR_LOG(LOG_LEVEL_DEBUG, "Multiple items selected");
    }

    ChartRequest request;
    request.medium = ChartMedium::Screen;
    request.area = size();
    request.items = items;
    request.limits = m_state.m_Settings.limits();
    request.documentTitle = doc ? doc->GetTitle() : std::string();
    // Extents are measured on the image itself, so the cache in m_fonts stays valid across
    // rebuilds at the image's resolution.
    request.extent = m_fonts.extentOn(&m_chart);
    request.history = &m_historyCache;
    layoutChart(request, m_layout, m_state.m_pPoints);
    // The data and axes rectangles and the first quotation index are copied into the state. The
    // mouse handlers and the cursor and interval drawing use them.
    m_state.m_rcData = m_layout.data;
    m_state.m_rcAxes = m_layout.axes;
    m_state.m_nFirstQuotationIndex = m_layout.firstQuotationIndex;
    logLayout(items);
    // A pane too small for a chart keeps only the background, and the cursor is dropped.
    if (m_layout.content == ChartContent::TooSmall) {
        CVR_LOG(LOG_LEVEL_DEBUG, "Window is too small for drawing graphic");
        m_state.ResetCursor();
        return;
    }
    {
        QPainter painter(&m_chart);
        paintChart(painter, m_layout, m_state.m_pPoints, m_fonts, ChartMedium::Screen);
    }
    CVR_LOG(LOG_LEVEL_DEBUG, "-- OnDraw finished --");
    // Only a history chart has points to hover and mark. Other contents drop the cursor and the
    // interval.
    if (m_layout.content != ChartContent::History) {
        m_state.ResetCursor();
        m_state.m_nMarkedStart = m_state.m_nMarkedEnd = -1;
        return;
    }
    // A mark asks for one more complete paint (and drops the cursor); that paint does not ask again.
    if (requestCompletePaint(m_state)) {
        CVR_LOG(LOG_LEVEL_DEBUG, "Quotation/Interval marked, updating view completly...");
        // The zero-delay timer runs the update after this rebuild and its paint have returned, not
        // from inside them.
        QTimer::singleShot(0, this, [this] { updateAllButList(); });
    }
    // The new image holds no inverted interval: mark it again.
    m_state.m_nMarkedStart = m_state.m_nMarkedEnd = -1;
    if (m_state.IsIntervalMarked()) {
        // m_rebuilding keeps DrawMarkInterval from queueing partial repaints, since the whole pane
        // is about to be painted anyway.
        m_rebuilding = true;
        DrawMarkInterval();
        m_rebuilding = false;
        ShowIntervalStatus();
    }
    // A cursor point that still indexes a point is redrawn, with its status text. Otherwise no
    // cursor is drawn.
    if (m_state.indexesPoint(m_state.m_nCursorPoint)) {
        const std::string text = pointStatusText(m_state.m_pPoints[static_cast<std::size_t>(m_state.m_nCursorPoint)]);
        CVR_LOG(LOG_LEVEL_DEBUG, "Marking quotation '%s'", text.c_str());
        setStatusText(text);
        m_state.m_nCursorDrawn = m_state.m_nCursorPoint;
    } else {
        m_state.m_nCursorDrawn = -1;
    }
}

void CGraphView::logLayout(const std::vector<ChartItemSnapshot>& items) const {
    const ChartLayout& l = m_layout;
    const bool single = items.size() == 1;
    if (!single)
        CVR_LOG(LOG_LEVEL_DEBUG, "Time interval: %s - %s", l.begin.Format("%x %H:%M").c_str(),
                l.end.Format("%x %H:%M").c_str());
    CVR_LOG(LOG_LEVEL_DEBUG, "Percent Interval: %.2lf%%-%.2lf%%", l.pmin * 100.0, l.pmax * 100.0);
    CVR_LOG(LOG_LEVEL_DEBUG, "Quotation span: [%.2lf;%.2lf], first = %.2lf", l.min, l.max, l.ref);
    CVR_LOG(LOG_LEVEL_DEBUG, "Setting margins...");
    // The remaining messages describe a chart that was actually laid out, so a pane too small for
    // a chart stops here.
    if (l.content == ChartContent::TooSmall)
        return;
    if (l.content == ChartContent::NameOnly) {
        CVR_LOG(LOG_LEVEL_DEBUG, "pQuotationList->IsEmpty() only one item selected, no graphic to display");
        return;
    }
    if (l.grid)
        CVR_LOG(LOG_LEVEL_DEBUG, "Drawing year shades for: %s - %s...", l.begin.Format("%x %H:%M").c_str(),
                l.end.Format("%x %H:%M").c_str());
    if (l.axis.kind == AxisKind::Percent && l.ref > 0.0) {
        CVR_LOG(LOG_LEVEL_DEBUG, "Axes legend percentual");
        CVR_LOG(LOG_LEVEL_DEBUG, "Percent signif: %.4lf", l.axis.signif);
        CVR_LOG(LOG_LEVEL_DEBUG, "Percent min: %.4lf%%, increment: %.4lf%%", l.axis.first * 100.0, l.axis.step * 100.0);
    } else if (l.axis.kind == AxisKind::Nominal) {
        CVR_LOG(LOG_LEVEL_DEBUG, "Axes legend Nominal");
    }
    if (!single)
        return;
    CVR_LOG(LOG_LEVEL_DEBUG, "Only one item selected, inserting %i quotations of selected item into cache array",
            m_state.pointCount());
    if (!items.front().m_bTransactionMarks)
        CVR_LOG(LOG_LEVEL_DEBUG, "Omitting transaction marks...");
    for (const TransactionMark& mark : l.marks)
        if (mark.outOfRange)
            CVR_LOG(LOG_LEVEL_DEBUG, "Drawing transaction mark (<min or >max) at (%s,%.4f)",
                    mark.date.Format("%x").c_str(), mark.price);
}

void CGraphView::paintEvent(QPaintEvent*) {
    // Rebuilding happens outside the mark lock, because rebuildChart takes both locks itself in
    // the items-first order.
    if (!m_chartValid || m_chart.size() != size())
        rebuildChart();
    QPainter painter(this);
    painter.drawImage(0, 0, m_chart);
    const std::lock_guard mark(m_MutexChartMark);
    const auto& points = m_state.m_pPoints;
    const int lo = std::min(m_state.m_nMarkedStart, m_state.m_nMarkedEnd);
    const int hi = std::max(m_state.m_nMarkedStart, m_state.m_nMarkedEnd);
    // The two indexes must both be valid and must differ, so a one-point interval from a plain
    // click inverts nothing.
    if (m_state.indexesPoint(lo) && m_state.indexesPoint(hi) && lo != hi) {
        // The interval inverted: white in difference mode over the segments under the curve.
        QPainterPath area;
        // Winding fill merges overlapping segment polygons into one area, so each pixel is
        // inverted once and not inverted twice back to its colour.
        area.setFillRule(Qt::WindingFill);
        for (const QPolygon& region : segmentRegions(points, lo, hi, m_state.m_rcAxes.bottom))
            area.addPolygon(QPolygonF(region));
        // Difference with white inverts each colour, so the marked interval shows in the negative
        // of the chart under it.
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillPath(area, Qt::white);
    }
    if (m_state.indexesPoint(m_state.m_nCursorDrawn)) {
        const ChartPoint& p = points[static_cast<std::size_t>(m_state.m_nCursorDrawn)];
        // XOR keeps the dotted cursor visible over any colour in the image beneath it.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(cursorPen());
        // The cross-hair runs from the value axis across to the point, then down to the time axis.
        const QPoint cursor[] = {{m_state.m_rcAxes.left, p.y}, {p.x, p.y}, {p.x, m_state.m_rcAxes.bottom}};
        painter.drawPolyline(cursor, 3);
    }
}

void CGraphView::resizeEvent(QResizeEvent* event) {
    // The image is rebuilt at the new size on the next paint.
    m_chartValid = false;
    View::resizeEvent(event);
}

void CGraphView::changeEvent(QEvent* event) {
    // The image is rebuilt after a palette change so it picks up the colours at its next fill.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        m_chartValid = false;
        update();
    }
    View::changeEvent(event);
}

QRect CGraphView::cursorRect(int point) const {
    // An invalid index gives an empty rectangle, so passing it to update repaints nothing.
    if (!m_state.indexesPoint(point))
        return {};
    const ChartPoint& p = m_state.m_pPoints[static_cast<std::size_t>(point)];
    // This is the bounding box of the cross-hair's two lines, put in order and widened by one
    // pixel for the pen.
    return QRect(QPoint(m_state.m_rcAxes.left, p.y), QPoint(p.x, m_state.m_rcAxes.bottom))
        .normalized()
        .adjusted(-1, -1, 1, 1);
}

QRect CGraphView::segmentsRect(int a, int b) const {
    QRect dirty;
    // The union of the bounding boxes of the segments between the two indexes, taken in either
    // order, plus a one-pixel margin.
    for (const QPolygon& region :
         segmentRegions(m_state.m_pPoints, std::min(a, b), std::max(a, b), m_state.m_rcAxes.bottom))
        dirty |= region.boundingRect();
    return dirty.adjusted(-1, -1, 1, 1);
}

// ---------------------------------------------------------------- marks

void CGraphView::DrawMarkInterval() {
    // The shown cursor and the old interval are read before planMarkInterval, which may change
    // them in m_state.
    const int cursorShown = m_state.m_nCursorDrawn;
    const int oldLo = std::min(m_state.m_nMarkedStart, m_state.m_nMarkedEnd);
    const int oldHi = std::max(m_state.m_nMarkedStart, m_state.m_nMarkedEnd);
    // planMarkInterval decides what changes. This method only queues repaints of the affected
    // rectangles and sets the status text.
    const IntervalMarkPlan plan = planMarkInterval(m_state);
    // While the chart is being rebuilt the whole pane is painted anyway.
    const auto invalidate = [this](const QRect& r) {
        if (!m_rebuilding)
            update(r);
    };
    if (plan.removeCursor)
        invalidate(cursorRect(cursorShown));
    if (!plan.inverted.empty()) {
        if (plan.intervalRemoved) {
            CVR_LOG(LOG_LEVEL_DEBUG, "Removing interval mark %i - %i...", oldLo, oldHi);
            setStatusText({});
        } else {
            const int lo = std::min(m_state.m_nIntervalStart, m_state.m_nIntervalEnd);
            const int hi = std::max(m_state.m_nIntervalStart, m_state.m_nIntervalEnd);
            CVR_LOG(LOG_LEVEL_DEBUG, "Last interval selection %i - %i", oldLo, oldHi);
            CVR_LOG(LOG_LEVEL_DEBUG, "New interval selection %i - %i, x=[%i;%i]...", lo, hi,
                    m_state.m_pPoints[static_cast<std::size_t>(lo)].x,
                    m_state.m_pPoints[static_cast<std::size_t>(hi)].x);
        }
        // Only the segments that changed are painted again.
        for (const auto& [a, b] : plan.inverted)
            invalidate(segmentsRect(a, b));
    }
    CVR_LOG(LOG_LEVEL_DEBUG, "DrawMarkInterval finished");
}

void CGraphView::ShowIntervalStatus() {
    // An empty text leaves the status bar as it was.
    const std::string text = intervalStatusText(m_state.m_pPoints, m_state.m_nIntervalStart, m_state.m_nIntervalEnd);
    if (!text.empty())
        setStatusText(text);
}

void CGraphView::HideCursor() {
    const std::lock_guard items_(m_MutexItems);
    // The cursor exists only on a single-item chart with at least two points. Hiding it repaints
    // its old rectangle and clears the status text.
    if (!singleItem())
        return;
    const std::lock_guard mark(m_MutexChartMark);
    if (m_state.m_nCursorDrawn >= 0 && m_state.pointCount() >= 2) {
        setStatusText({});
        update(cursorRect(m_state.m_nCursorDrawn));
        m_state.ResetCursor();
    }
}

void CGraphView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        View::mousePressEvent(event);
        return;
    }
    // The pane takes focus so that Shift+F10 and the Menu key reach keyPressEvent.
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    const std::lock_guard mark(m_MutexChartMark);
    // A press starts and ends the interval at the same point, so it begins with zero width.
    m_state.m_nIntervalStart = m_state.m_nIntervalEnd = FindNearestPoint(m_state.m_pPoints, at.x(), at.y(), true);
    DrawMarkInterval();
    ShowIntervalStatus();
}

void CGraphView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        View::mouseReleaseEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const std::lock_guard mark(m_MutexChartMark);
    // Releasing the button fixes the end of the interval at the point nearest the pointer.
    m_state.m_nIntervalEnd = FindNearestPoint(m_state.m_pPoints, at.x(), at.y(), false);
    DrawMarkInterval();
    ShowIntervalStatus();
}

void CGraphView::mouseMoveEvent(QMouseEvent* event) {
    const std::lock_guard items_(m_MutexItems);
    if (!singleItem())
        return;
    const std::lock_guard mark(m_MutexChartMark);
    const QPoint at = event->position().toPoint();
    const auto& points = m_state.m_pPoints;
    // Moves outside the pane arrive only while a button is held. There the cursor is erased and
    // reset.
    if (!rect().contains(at)) {
        if (m_state.m_nCursorDrawn >= 0 && m_state.pointCount() >= 2) {
            setStatusText({});
            update(cursorRect(m_state.m_nCursorDrawn));
        }
        m_state.ResetCursor();
        return;
    }
    // With no current item, or fewer than two points, there is nothing to hover.
    if (m_state.m_posCurrentItem == kNoItemPos || m_state.pointCount() < 2)
        return;
    const int idx = FindNearestPoint(points, at.x(), at.y(), false);
    // Dragging extends the interval to the nearest point and leaves the cursor where it was.
    if (event->buttons() & Qt::LeftButton) {
        m_state.m_nIntervalEnd = idx;
        DrawMarkInterval();
        ShowIntervalStatus();
        return;
    }
    m_state.m_nCursorPoint = idx;
    if (idx != m_state.m_nCursorDrawn) {
        const int s = m_state.m_nIntervalStart;
        const int e = m_state.m_nIntervalEnd;
        // An interval of two distinct points at different x positions keeps its own status text.
        // Otherwise the hovered point's text is shown.
        if (s != -1 && s != e && m_state.indexesPoint(s) && m_state.indexesPoint(e) &&
            points[static_cast<std::size_t>(s)].x != points[static_cast<std::size_t>(e)].x)
            ShowIntervalStatus();
        else if (m_state.indexesPoint(idx))
            setStatusText(pointStatusText(points[static_cast<std::size_t>(idx)]));
        // The old cursor's rectangle is repainted before m_nCursorDrawn moves on, and the new
        // rectangle is repainted as well. paintEvent then draws the cross-hair at the new index.
        update(cursorRect(m_state.m_nCursorDrawn));
        update(cursorRect(idx));
    }
    m_state.m_nCursorDrawn = m_state.m_nCursorPoint;
}

void CGraphView::leaveEvent(QEvent* event) {
    // Without a button held no move outside arrives: the cursor goes when the mouse leaves.
    HideCursor();
    View::leaveEvent(event);
}

void CGraphView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click on a single-item chart opens the item's quotations page.
    if (event->button() == Qt::LeftButton && singleItem())
        OnDisplayQuotations();
}

// ---------------------------------------------------------------- commands

void CGraphView::OnZoomIn() {
    const std::lock_guard items_(m_MutexItems);
    // zoomIntoInterval works out the new interval from the marked points. When it reports nothing
    // done, the item stays unchanged.
    const ZoomResult zoom = zoomIntoInterval(m_state, currentInterval());
    if (!zoom.done)
        return;
    CWPapierDoc* doc = GetDocument();
    if (!doc)
        return;
    {
        const auto lock = doc->LockList();
        // The interval is written into the first chart item under the document's list lock. The
        // document is then marked modified.
        if (CWPapier* item = doc->GetItem(m_state.m_ChartItems.front())) {
            item->m_bBegin = zoom.interval.m_bBegin;
            item->m_dtBegin = zoom.interval.m_dtBegin;
            item->m_bEnd = zoom.interval.m_bEnd;
            item->m_dtEnd = zoom.interval.m_dtEnd;
        }
    }
    doc->SetModifiedFlag(true);
    updateAllButList();
}

void CGraphView::OnZoomOut() {
    const std::lock_guard items_(m_MutexItems);
    const ZoomResult zoom = zoomOut(m_state, currentInterval());
    CWPapierDoc* doc = GetDocument();
    if (!zoom.done || !doc)
        return;
    {
        const auto lock = doc->LockList();
        if (CWPapier* item = doc->GetItem(m_state.m_ChartItems.front())) {
            // Zooming out clears only the begin and end flags. The stored dates stay in the item.
            item->m_bBegin = 0;
            item->m_bEnd = 0;
        }
    }
    doc->SetModifiedFlag(true);
    updateAllButList();
}

void CGraphView::OnDisplayQuotations() {
    if (m_links.showItemProperties)
        m_links.showItemProperties(kItemPageQuotations, displayQuotationIndex(m_state));
}

void CGraphView::OnComparisonLimits() {
    // The view's own settings are edited in place. The chart is refreshed only when the dialog was
    // accepted.
    if (editComparisonLimits(m_state.m_Settings, services(), window()))
        updateAllButList();
}

void CGraphView::OnContextMenu(QPoint screenPoint) {
    const std::lock_guard items_(m_MutexItems);
    FrameWnd* frame = GetParentFrame();
    if (frame)
        frame->SetActiveView(this); // the menu's commands reach the chart first
    BCMenu menu(frame);
    // A single item gets the chart menu. A comparison gets the comparison menu.
    if (!menu.LoadMenu(singleItem() ? IDR_GRAPH_MENU : IDR_COMPARISON_MENU))
        return;
    const std::array<unsigned, 2> toolbars{132, 129};
    menu.LoadToolbarImages(toolbars);
    BCMenu* popup = menu.subMenuObject(0);
    if (!popup)
        return;
    const CommandId chosen = popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screenPoint, frame);
    // The menu held the mouse: a pointer that went elsewhere meanwhile sent the pane no leave, so
    // the cross-hair would stay behind.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        HideCursor();
    // Only without a frame does the view run the chosen command itself. A result of 0 runs
    // nothing.
    if (!frame && chosen != 0)
        runCommand(chosen);
}

void CGraphView::keyPressEvent(QKeyEvent* event) {
    // Shift+F10 or the Menu key opens the menu at a point five pixels inside the pane's corner.
    if ((event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier)) || event->key() == Qt::Key_Menu) {
        OnContextMenu(mapToGlobal(QPoint(5, 5)));
        return;
    }
    View::keyPressEvent(event);
}

void CGraphView::contextMenuEvent(QContextMenuEvent* event) {
    // A menu asked for from the keyboard appears inside the pane's corner, and one asked for by
    // mouse appears at the pointer.
    OnContextMenu(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos());
}
