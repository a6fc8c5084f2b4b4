/*
 * Turns a ChartLayout into pixels, and supplies the fonts and text measurement that the layout
 * relies on. ChartFonts builds the medium's five fonts once, sized for the device's vertical
 * resolution. extentOn hands the layout a measuring function that caches extents by font and text,
 * in a table shared by every function it returns and emptied when a device of another resolution
 * asks. paintChart then draws year shades, axes, value labels with ticks or grid lines, the
 * history or comparison curves, date labels, transaction marks and the title, in that order. It
 * works between a save and a restore, so the caller's painter state comes back as it was.
 */
#include "views/ChartPainter.h"

#include "controls/TextAnchor.h"
#include "controls/WinGdi.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Passing the length explicitly converts the whole std::string, so an embedded zero byte does not
// cut the text short.
QString text(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QPen solidPen(std::uint32_t colour) {
    QPen pen(toQColor(colour));
    pen.setWidth(0); // one device pixel, as a width-1 pen
    return pen;
}

// A rectangle of exclusive right and bottom edges, outlined with the current pen and filled with
// the current brush inside that outline.
void drawBox(QPainter& painter, const ChartRect& r) {
    // The edges are put in order first, so a rectangle given with swapped edges still draws: left
    // 10 and right 4 become 4 to 10.
    const int left = std::min(r.left, r.right);
    const int right = std::max(r.left, r.right);
    const int top = std::min(r.top, r.bottom);
    const int bottom = std::max(r.top, r.bottom);
    // A box with no inner pixel, meaning a width or height under 1, draws nothing.
    if (right - left < 1 || bottom - top < 1)
        return;
    // A stroked QRect covers its size plus the pen's one pixel, so one is taken off to stop at the
    // exclusive edge. For example, left 4 and right 10 give a width of 5, and the outline spans
    // pixels 4 to 9.
    painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void drawOval(QPainter& painter, const ChartRect& r) {
    // Applies the same one-pixel shrink as drawBox so the ellipse ends inside the exclusive right
    // and bottom edges. Here the edges are used as given.
    painter.drawEllipse(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
}

} // namespace

ChartFonts::ChartFonts(ChartMedium medium, int logPixelsY) {
    // Each font is stored at the index of its ChartFont value, which is the same index font() and
    // the measuring function read.
    for (ChartFont which : {ChartFont::Title, ChartFont::Value, ChartFont::Date, ChartFont::Mark, ChartFont::Legend}) {
        const ChartFontSpec fontSpec = chartFont(medium, which);
        // "Arial Black" is Arial's heaviest weight; asking for the weight keeps the substitute's
        // family.
        QFont font(QString::fromLatin1(fontSpec.heavy ? "Arial" : fontSpec.face));
        // The SansSerif hint lets substitution fall back to some sans-serif face when the named
        // face is missing.
        font.setStyleHint(QFont::SansSerif);
        font.setWeight(fontSpec.heavy ? QFont::Black : QFont::Normal);
        // Point sizes in tenths, converted like a point font: MulDiv(tenths, dpi, 720) pixels.
        font.setPixelSize(std::max(1, MulDiv(static_cast<int>(fontSpec.points * 10.0 + 0.5), logPixelsY, 720)));
        font.setKerning(false);
        m_fonts[static_cast<std::size_t>(which)] = font;
    }
}

ChartTextExtent ChartFonts::extentOn(const QPaintDevice* device) const {
    // The fonts' metrics are made for the first text measured; a device of another resolution
    // forgets what was measured before.
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    if (m_measured->dpiX != dpiX || m_measured->dpiY != dpiY) {
        *m_measured = MeasuredTexts{};
        m_measured->dpiX = dpiX;
        m_measured->dpiY = dpiY;
    }
    // The metrics are built only on the first cache miss, and are shared by copies of this one
    // function. A run in which every text is already known creates none.
    auto metrics = std::make_shared<std::vector<QFontMetrics>>();
    // The fonts are captured by copy, but `measured` is the same table as m_measured, so every
    // function from extentOn fills one cache. `device` is captured as a pointer and is used only
    // on a miss.
    return [fonts = m_fonts, measured = m_measured, metrics, device](ChartFont which, const std::string& s) {
        constexpr std::size_t kMostTexts = 256; // per font; the labels of a few value ranges
        auto& known = measured->extents[static_cast<std::size_t>(which)];
        if (const auto it = known.find(s); it != known.end())
            return it->second;
        if (metrics->empty())
            for (const QFont& f : fonts)
                metrics->emplace_back(f, device);
        const QFontMetrics& m = (*metrics)[static_cast<std::size_t>(which)];
        // The extent is the advance width of the whole text and the font's full line height,
        // whatever characters the text holds.
        const QSize extent(m.horizontalAdvance(text(s)), m.height());
        // This bounds memory: when a font's table already holds 256 texts, it is emptied before
        // the new one goes in, so the 257th distinct text leaves a table of one.
        if (known.size() >= kMostTexts)
            known.clear();
        known.emplace(s, extent);
        return extent;
    };
}

void paintChart(QPainter& painter, const ChartLayout& layout, std::span<const ChartPoint> points,
                const ChartFonts& fonts, ChartMedium medium) {
    if (layout.content == ChartContent::Nothing || layout.content == ChartContent::TooSmall)
        return;
    painter.save();
    // With antialiasing off, one-pixel lines and box edges land on exact pixels, which the
    // one-pixel shrinks in drawBox and drawOval count on.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // In transparent mode, text and the hatched mark brush paint only their foreground, so the
    // shades and curves beneath them stay visible.
    painter.setBackgroundMode(Qt::TransparentMode);
    const QPen blackPen = solidPen(0);
    const QColor textColour(Qt::black);

    if (layout.content == ChartContent::History || layout.content == ChartContent::Comparison) {
        const ChartRect& axes = layout.axes;
        // Year shades: the even years in light grey.
        if (layout.grid) {
            // The pen and the brush share the shade colour, so each box's outline merges into its
            // fill.
            painter.setPen(solidPen(kChartShadeColor));
            painter.setBrush(toQColor(kChartShadeColor));
            for (const ChartRect& shade : layout.yearShades)
                drawBox(painter, shade);
        }
        // Axes: on paper with the pen then current (the shade pen with a grid), on screen black.
        painter.setPen(medium == ChartMedium::Print && layout.grid ? solidPen(kChartShadeColor) : blackPen);
        painter.drawLine(axes.left, axes.top, axes.left, axes.bottom);
        painter.drawLine(axes.left, axes.bottom, axes.right, axes.bottom);

        // Value axis: labels right-aligned left of the axis, a line across with a grid, else a tick.
        painter.setFont(fonts.font(ChartFont::Value));
        // This is chosen once for all ticks: grey lines across the plot when there is a grid,
        // black short ticks when there is not.
        const QPen tickPen = layout.grid ? solidPen(kChartGridColor) : blackPen;
        for (const AxisTick& tick : layout.axis.ticks) {
            // The pen is switched for every tick because the text takes its colour from the pen,
            // while the line that follows needs tickPen.
            painter.setPen(textColour);
            drawAnchoredText(painter, QPoint(axes.left, tick.y - layout.labelLift), TA_RIGHT | TA_TOP, text(tick.text));
            painter.setPen(tickPen);
            painter.drawLine(axes.left, tick.y, layout.grid ? axes.right : axes.left + layout.tickLength, tick.y);
        }

        if (layout.content == ChartContent::History) {
            const QColor itemColour = toQColor(layout.color);
            // A break-even line is drawn only when the layout holds a y position for it.
            if (layout.breakEvenY) {
                QPen dash = solidPen(layout.color);
                dash.setStyle(Qt::DashLine);
                painter.setPen(dash);
                painter.drawLine(axes.left, *layout.breakEvenY, axes.right, *layout.breakEvenY);
            }
            painter.setPen(solidPen(layout.color));
            // This clears the shade brush left from the year shades before the curve and the
            // marks.
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(chartPolyline(layout.line, layout.stepLine));
            // A graphValues of 3 draws a filled square per point in the item's colour. 1 and 2
            // draw a text label per point, and any other value draws neither.
            if (layout.graphValues == 3) {
                painter.setBrush(itemColour);
                for (const ChartPoint& p : points)
                    drawBox(painter, squareMark(medium, p.x, p.y));
            } else if (layout.graphValues == 1 || layout.graphValues == 2) {
                painter.setPen(itemColour);
                for (const ChartPoint& p : points) {
                    const std::string label = pointLabel(medium, layout.graphValues, p.value, layout.ref);
                    // Points whose label comes back empty get no text.
                    if (!label.empty())
                        drawAnchoredText(painter, QPoint(p.x, p.y), TA_CENTER | TA_TOP, text(label));
                }
            }
        } else {
            painter.setBrush(Qt::NoBrush);
            for (const ComparisonCurve& curve : layout.curves) {
                painter.setPen(solidPen(curve.color));
                painter.drawPolyline(chartPolyline(curve.points, curve.step));
            }
        }

        // Date labels hanging below the axis, reading upwards, each with its tick.
        painter.setFont(fonts.font(ChartFont::Date));
        for (const DateLabel& label : layout.dateLabels) {
            painter.setPen(textColour);
            // Starting one pixel below the axis keeps the upward text off the axis line.
            // dateTextOffset shifts it sideways from its tick.
            drawAnchoredTextUpwards(painter, QPoint(label.x + layout.dateTextOffset, axes.bottom + 1),
                                    TA_RIGHT | TA_BASELINE, text(label.text));
            painter.setPen(blackPen);
            // Each tick rises from the time axis into the plot by tickLength.
            painter.drawLine(label.x, axes.bottom, label.x, axes.bottom - layout.tickLength);
        }

        // Transaction marks.
        if (!layout.marks.empty()) {
            painter.setFont(fonts.font(ChartFont::Mark));
            const QBrush markBrush(toQColor(kChartMarkColor));
            // Marks of prices outside the value range get a hatched grey brush instead of the
            // solid mark fill.
            const QBrush outOfRangeBrush(toQColor(kChartOutOfRangeColor), Qt::BDiagPattern);
            for (const TransactionMark& mark : layout.marks) {
                painter.setPen(blackPen);
                painter.setBrush(mark.outOfRange ? outOfRangeBrush : markBrush);
                drawOval(painter, mark.ellipse);
                painter.setPen(textColour);
                drawAnchoredText(painter, mark.textAt, TA_CENTER | TA_BASELINE, QString::fromLatin1(mark.letter));
            }
        }
    }

    // The title is drawn for every content that gets past the first check. For content other than
    // History and Comparison it is the only thing drawn.
    painter.setFont(fonts.font(ChartFont::Title));
    painter.setPen(textColour);
    drawAnchoredText(painter, layout.titleAt, TA_CENTER | TA_TOP, text(layout.title));
    painter.restore();
}
