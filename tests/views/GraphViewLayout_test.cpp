/*
 * Exercises the chart layout code. Most tests build item snapshots with dated closes and pass them
 * to layoutChart together with a pane size, a medium and comparison limits. They then check the
 * ChartLayout and the point list it fills in. Text is measured by fakeExtent, so every margin,
 * label row and label spacing follows from string lengths and can be checked to the pixel. The
 * fixture keeps items, layout and points in members, so a test can lay charts one after another
 * and see what each call overwrites. The free tests drive the axis helpers percentAxis,
 * nominalAxis and labelCountHint directly.
 */
#include "support/TestEnv.h"
#include "views/GraphViewLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Text extents that follow the text's length, so every margin is known exactly: the title font's
// "M" is 9 x 14, the date 2000-10-30 ("10/30/00") 40 x 10, value texts 6 x 10 per character.
QSize fakeExtent(ChartFont font, const std::string& text) {
    // Width grows linearly with the character count and height is fixed per font, so any extent
    // can be worked out by hand: "Northwind" in the title font is 9 * 9 = 81 wide and 14 high.
    const int n = static_cast<int>(text.size());
    switch (font) {
    case ChartFont::Title:
        return {9 * n, 14};
    case ChartFont::Date:
        return {5 * n, 10};
    // Value, Legend and every other font measure 6 per character, which is why the screen axis
    // sample "999.99%" comes out 42 wide in the margin tests.
    default:
        return {6 * n, 10};
    }
}

// Builds a date at a whole minute with the seconds always zero, so the Seconds item builds its
// OleDate directly.
OleDate day(int year, int month, int d, int hour = 0, int minute = 0) {
    return OleDate(year, month, d, hour, minute, 0);
}

// Only the name, a fixed colour and the quotations are filled in, in the order given; tests set
// the interval, grid, marks, break-even and axis-value fields on the returned snapshot themselves.
ChartItemSnapshot item(std::string name, std::vector<std::pair<OleDate, double>> closes) {
    ChartItemSnapshot s;
    s.m_strName = std::move(name);
    s.m_crColor = 0x0000FF;
    for (const auto& [date, close] : closes)
        s.m_Quotations.emplace_back(date, close);
    return s;
}

// Collects the tick texts in axis order, so a whole label set can be compared against one vector.
std::vector<std::string> texts(const ValueAxis& axis) {
    std::vector<std::string> result;
    for (const auto& tick : axis.ticks)
        result.push_back(tick.text);
    return result;
}

// Each lay call rewrites the same layout and points members, so a test can lay twice and check
// that a second, smaller or printed layout clears what the first one produced.
class ChartLayoutTest : public ::testing::Test {
protected:
    // Pins the time zone, so date positions and formatted date labels do not depend on the machine
    // that runs the tests.
    void SetUp() override { testsupport::setTimeZone("UTC"); }

    // By default this is a 600 x 230 screen pane with no comparison limits, which gives a data
    // height of 156 and a label-count hint of 8 in the single-item tests.
    const ChartLayout& lay(std::vector<ChartItemSnapshot> chartItems, QSize area = {600, 230},
                           ChartMedium medium = ChartMedium::Screen, ComparisonLimits limits = {}) {
        // The snapshots are stored in the fixture rather than in a local, so they last as long as
        // the layout and points built from them.
        items = std::move(chartItems);
        ChartRequest request;
        request.medium = medium;
        request.area = area;
        request.items = items;
        request.limits = limits;
        // Printed comparison titles show this name in place of "[Comparison]", as
        // ComparisonBeginsAtTheLaterStart expects.
        request.documentTitle = "depot.cvr";
        // Every fixture layout measures text with fakeExtent. Only the no-extent case in
        // FlatAndCrampedComparisonsStayFinite builds its own request without one.
        request.extent = fakeExtent;
        // A history chart puts one entry per drawn quotation into points. A comparison leaves
        // points empty and draws from layout.curves instead.
        layoutChart(request, layout, points);
        return layout;
    }

    std::vector<ChartItemSnapshot> items;
    ChartLayout layout;
    std::vector<ChartPoint> points;
};

// pmin 0.951 to pmax 1.12 spans 0.169, and dividing by the hint 8 gives the step 0.021125. The
// step is then raised to the label unit 0.025, a quarter of a power of ten.
TEST(ChartAxisLabels, PercentAxisRoundsToQuartersOfAPowerOfTen) {
    // The y function maps each ratio to a whole percent (97, 100, 102, 105, 107, 110), so no two
    // labels share a row and none is dropped.
    const ValueAxis axis = percentAxis(ChartMedium::Screen, 0.951, 1.12, 8, [](double r) { return int(r * 100); });
    EXPECT_NEAR(axis.step, 0.021125, 1e-12);
    EXPECT_DOUBLE_EQ(axis.signif, 0.025);
    EXPECT_NEAR(axis.first, 0.975, 1e-12); // 0.95 lies below pmin and is raised by one unit
    // Labels climb from 0.975 by 0.025 and stop at 1.10, because 1.125 would exceed pmax 1.12;
    // each prints with two decimals and a percent sign.
    EXPECT_EQ(texts(axis), (std::vector<std::string>{"97.50%", "100.00%", "102.50%", "105.00%", "107.50%", "110.00%"}));
}

TEST(ChartAxisLabels, LabelValuesOfLargeClosesAreRoundedWithoutOverflow) {
    // 1e6 / 0.00025 is 4e9, beyond a 32-bit integer.
    const ValueAxis axis = nominalAxis(ChartMedium::Screen, 1e6, 1e6 + 0.002, 8, "%.4lf", [](double) { return 0; });
    // A range of 0.002 over 8 labels gives a step of 0.00025, already a quarter of a power of ten,
    // so signif equals the step.
    EXPECT_DOUBLE_EQ(axis.signif, 0.00025);
    ASSERT_FALSE(axis.ticks.empty());
    // The first label must come out exactly at 1e6 and print with signif's four decimals, even
    // though its multiple of signif does not fit a 32-bit integer.
    EXPECT_EQ(axis.ticks.front().value, 1e6);
    EXPECT_EQ(axis.ticks.front().text, "1000000.0000");
}

TEST(ChartAxisLabels, NominalLabelsOfTheSameTextOrHeightAreWrittenOnce) {
    // A range of 0.001 in "%.0lf": every value reads "5".
    const ValueAxis axis = nominalAxis(ChartMedium::Screen, 5.0, 5.001, 8, "%.0lf", [](double v) { return int(v); });
    // Every value in the range formats to the same text, so the repeated texts collapse into a
    // single label.
    EXPECT_EQ(texts(axis), std::vector<std::string>{"5"});
    // Here every value below 5 lands on row 100 and the rest on row 50. Labels that share a row
    // are written once, which leaves two.
    const ValueAxis sameY =
        nominalAxis(ChartMedium::Print, 0.0, 10.0, 8, "%.2lf", [](double v) { return v < 5 ? 100 : 50; });
    EXPECT_EQ(sameY.ticks.size(), 2u);
}

// Equal bounds give a step of zero, inverted bounds a negative step and a NaN bound a NaN step;
// none has a finite logarithm, and both builders return no ticks for any of them.
TEST(ChartAxisLabels, StepsWithoutALogarithmGiveNoLabels) {
    for (const auto& [low, high] : {std::pair{1.0, 1.0}, {2.0, 1.0}, {0.0, NAN}}) {
        EXPECT_TRUE(percentAxis(ChartMedium::Screen, low, high, 4, [](double) { return 0; }).ticks.empty());
        EXPECT_TRUE(nominalAxis(ChartMedium::Print, low, high, 4, "%.2lf", [](double) { return 0; }).ticks.empty());
    }
    // A data height of 156 with labels 10 high hints 8 labels, as in the fixture's default pane. A
    // height of 25 still hints 1, and a label height of 0 gives 1 rather than dividing by zero.
    EXPECT_EQ(labelCountHint(156, 10), 8);
    EXPECT_EQ(labelCountHint(25, 10), 1);
    EXPECT_EQ(labelCountHint(156, 0), 1);
}

TEST_F(ChartLayoutTest, PercentAxisOfOneItem) {
    // Closes 100, 95.1 and 112, taken relative to the first, give the ratio range 0.951 to 1.12,
    // the same as the free percentAxis test, so the labels must match it.
    auto history = item("Northwind", {{day(2023, 1, 2), 100.0}, {day(2023, 2, 1), 95.1}, {day(2023, 3, 1), 112.0}});
    lay({history}); // data height 156 with labels 10 high: a hint of 8
    ASSERT_EQ(layout.content, ChartContent::History);
    EXPECT_DOUBLE_EQ(layout.pmin, 0.951);
    EXPECT_DOUBLE_EQ(layout.pmax, 1.12);
    EXPECT_EQ(layout.axis.kind, AxisKind::Percent);
    EXPECT_EQ(texts(layout.axis),
              (std::vector<std::string>{"97.50%", "100.00%", "102.50%", "105.00%", "107.50%", "110.00%"}));
    // The lowest label sits at the row of its own ratio, 0.975, not at the bottom of the data
    // area.
    EXPECT_EQ(layout.axis.ticks.front().y, layout.yOfRatio(0.975));
    // The title joins the name with the first and last quotation dates, written month/day/year.
    EXPECT_EQ(layout.title, "Northwind (01/02/23-03/01/23)");
}

TEST_F(ChartLayoutTest, ValueRangeOfOneItem) {
    struct Case {
        const char* what;
        std::vector<double> closes;
        double min, max, pmin, pmax;
        bool percentLabels;
    };
    // Flat series still get a nonzero range. 50 widens up by a tenth to 55, with ratios 1.0 to
    // 1.1. 0 widens to 1 and draws without percent labels. -5 widens by a tenth of itself to -5.5,
    // which becomes the min, and its ratios fall back to 0 to 1 without labels.
    const Case cases[] = {
        {"all 50", {50, 50, 50}, 50.0, 55.0, 1.0, 1.1, true},
        {"all 0", {0, 0, 0}, 0.0, 1.0, 0.0, 1.0, false},
        {"all -5: swapped, so max lies above min", {-5, -5}, -5.5, -5.0, 0.0, 1.0, false},
        {"rising", {10, 20, 15}, 10.0, 20.0, 1.0, 2.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<OleDate, double>> closes;
        for (std::size_t i = 0; i < c.closes.size(); ++i)
            closes.emplace_back(day(2023, 1, 1 + int(i)), c.closes[i]);
        lay({item("Flat", closes)});
        ASSERT_EQ(layout.content, ChartContent::History);
        EXPECT_NEAR(layout.min, c.min, 1e-9);
        EXPECT_NEAR(layout.max, c.max, 1e-9);
        EXPECT_NEAR(layout.pmin, c.pmin, 1e-9);
        EXPECT_NEAR(layout.pmax, c.pmax, 1e-9);
        // In every case the range is positive and both scales are finite, so no point's y can fall
        // outside the data area checked below.
        EXPECT_GT(layout.range, 0.0);
        EXPECT_TRUE(std::isfinite(layout.scaleP) && std::isfinite(layout.scaleV));
        EXPECT_EQ(!layout.axis.ticks.empty(), c.percentLabels);
        ASSERT_EQ(points.size(), c.closes.size());
        for (const ChartPoint& p : points)
            EXPECT_TRUE(p.y >= layout.data.top && p.y <= layout.data.bottom) << p.y;
    }
}

TEST_F(ChartLayoutTest, IntervalOfOneItem) {
    auto history = item("Northwind", {{day(2023, 1, 2), 10.0},
                                      {day(2023, 1, 3), 11.0},
                                      {day(2023, 1, 4), 30.0},
                                      {day(2023, 1, 5), 12.0},
                                      {day(2023, 1, 6), 13.0}});
    // Begin on January 3 and end at noon on January 5 keep quotations 1 to 3 only; January 2 lies
    // before the begin date and January 6 after the end.
    history.m_bBegin = 1;
    history.m_dtBegin = day(2023, 1, 3);
    history.m_bEnd = 1;
    history.m_dtEnd = day(2023, 1, 5, 12);
    lay({history});
    ASSERT_EQ(layout.content, ChartContent::History);
    // firstQuotationIndex records where the kept span starts within m_Quotations.
    EXPECT_EQ(layout.firstQuotationIndex, 1);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].value, 11.0);
    EXPECT_EQ(points[2].value, 12.0);
    // min and max come from the kept closes 11, 30 and 12; the closes 10 and 13 outside the
    // interval are ignored.
    EXPECT_EQ(layout.min, 11.0);
    EXPECT_EQ(layout.max, 30.0);
    // The first kept point is at the left edge and the last within a pixel of the right, so x runs
    // over the kept quotations' own dates rather than up to the requested end at noon.
    EXPECT_EQ(points[0].x, layout.data.left);
    EXPECT_NEAR(points[2].x, layout.data.right, 1);
    // The highest kept close, 30, maps to the top row and the lowest, 11, to the bottom row.
    EXPECT_EQ(points[1].y, layout.data.top);
    EXPECT_EQ(points[0].y, layout.data.bottom);
}

TEST_F(ChartLayoutTest, NameAloneWhenTheIntervalHoldsOnePointOrLess) {
    auto history = item("Northwind", {{day(2023, 1, 2), 10.0}, {day(2023, 1, 3), 11.0}});
    history.m_bBegin = 1;
    history.m_dtBegin = day(2024, 1, 1); // after the newest quotation
    lay({history});
    // With no quotation left in the interval, the chart falls back to the bare name: no dates in
    // the title and no points.
    EXPECT_EQ(layout.content, ChartContent::NameOnly);
    EXPECT_EQ(layout.title, "Northwind");
    EXPECT_TRUE(points.empty());

    // Clearing the begin flag and setting an end before the oldest quotation also leaves too
    // little to draw; at most one point may come back.
    history.m_bBegin = 0;
    history.m_bEnd = 1;
    history.m_dtEnd = day(2022, 1, 1); // before the oldest
    lay({history});
    EXPECT_EQ(layout.content, ChartContent::NameOnly);
    EXPECT_LE(points.size(), 1u);

    // A single quotation spans no dates, so it too draws its name alone.
    lay({item("Single", {{day(2023, 1, 2), 10.0}})});
    EXPECT_EQ(layout.content, ChartContent::NameOnly);
    EXPECT_EQ(layout.title, "Single");
}

TEST_F(ChartLayoutTest, NegativeDataAreaDrawsNothing) {
    const auto history = item("Northwind", {{day(2023, 1, 2), 10.0}, {day(2023, 1, 3), 11.0}});
    lay({history});
    ASSERT_EQ(points.size(), 2u);
    // An 80 x 40 pane cannot hold the margins. The layout reports TooSmall and empties the title,
    // labels and points that the previous 600 x 230 call had filled.
    lay({history}, {80, 40});
    EXPECT_EQ(layout.content, ChartContent::TooSmall);
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(layout.title.empty());
    EXPECT_TRUE(layout.dateLabels.empty() && layout.axis.ticks.empty());
}

TEST_F(ChartLayoutTest, MarginsOfScreenAndPrint) {
    const auto history = item("Northwind", {{day(2023, 1, 2), 100.0}, {day(2023, 3, 1), 112.0}});
    // Screen: axis sample "999.99%" 42 wide, value sample "0.00000" ("%.3lf" of 112 is 7 long).
    lay({history}, {600, 400});
    // The left edge is 42 * 3 / 2 + 4 = 67 for the 42-wide sample, and 578 leaves 22 on the right.
    // axes reaches the pane's right edge and sits 10 below the data area, leaving room for the
    // date labels.
    EXPECT_EQ(layout.data, (ChartRect{67, 21, 578, 347}));
    EXPECT_EQ(layout.axes, (ChartRect{45, 21, 600, 357}));
    // Ticks are 3 long on screen and 6 in print.
    EXPECT_EQ(layout.tickLength, 3);
    // Print: the value sample "0.0000" ("%.2lf" of 112 is 6 long), "M" of the text font 6 wide.
    lay({history}, {3000, 2000}, ChartMedium::Print);
    // Print keeps the same frame: the axes run to the pane's right edge at 3000 and sit 10 below
    // the data area.
    EXPECT_EQ(layout.data, (ChartRect{70, 14, 2981, 1944}));
    EXPECT_EQ(layout.axes, (ChartRect{51, 14, 3000, 1954}));
    EXPECT_EQ(layout.tickLength, 6);

    // pointLabel writes a close with three decimals on screen and two in print. With 1 as the
    // second argument it shows the close as a percentage of the reference: 12.5 / 10 gives
    // 125.00%. A zero reference gives an empty text.
    EXPECT_EQ(pointLabel(ChartMedium::Screen, 2, 12.5, 10.0), "12.500");
    EXPECT_EQ(pointLabel(ChartMedium::Print, 2, 12.5, 10.0), "12.50");
    EXPECT_EQ(pointLabel(ChartMedium::Print, 1, 12.5, 10.0), "125.00%");
    EXPECT_EQ(pointLabel(ChartMedium::Screen, 1, 12.5, 0.0), "");
    // Around x 100, y 50 the screen mark spans 98 to 103 and the printed one 80 to 121.
    EXPECT_EQ(squareMark(ChartMedium::Screen, 100, 50), (ChartRect{98, 48, 103, 53}));
    EXPECT_EQ(squareMark(ChartMedium::Print, 100, 50), (ChartRect{80, 30, 121, 71}));
    // Font sizes are given in points per medium and font kind.
    EXPECT_EQ(chartFont(ChartMedium::Screen, ChartFont::Value).points, 7.5);
    EXPECT_EQ(chartFont(ChartMedium::Print, ChartFont::Legend).points, 11.0);
}

// Every value-axis label lies wholly right of the pane's left edge: the axis is as wide as its
// widest label, and never narrower than its sample.
TEST_F(ChartLayoutTest, TheValueAxisIsAsWideAsItsWidestLabel) {
    // Three quotations rising linearly from "from" to "to", so the label range reaches both ends.
    const auto rising = [](double from, double to) {
        return item("Rising", {{day(2023, 1, 2), from}, {day(2023, 2, 1), (from + to) / 2}, {day(2023, 3, 1), to}});
    };
    auto negative = rising(-12345.0, 10.0);
    negative.m_nAxisValues = 1; // sample "X0.0000" (max "10.000"), labels down to "-12000.000"
    struct Case {
        const char* what;
        std::vector<ChartItemSnapshot> items;
        ChartMedium medium;
        QSize area;
        const char* sample; // what the axis is measured on without its labels
        const char* widest;
    };
    const Case cases[] = {
        {"percent labels below 1000 % keep the sample's frame",
         {rising(100.0, 900.0)},
         ChartMedium::Screen,
         {600, 400},
         "999.99%",
         "900.00%"},
        {"percent labels of 1000 % and more",
         {rising(100.0, 12000.0)},
         ChartMedium::Screen,
         {600, 400},
         "999.99%",
         "12000.00%"},
        {"printed percent labels", {rising(100.0, 12000.0)}, ChartMedium::Print, {3000, 2000}, "999.99%", "12000.00%"},
        {"comparison",
         {rising(100.0, 150.0), rising(10.0, 1500.0)},
         ChartMedium::Screen,
         {600, 400},
         "999.99%",
         "15000.00%"},
        {"nominal labels below zero", {negative}, ChartMedium::Screen, {600, 400}, "X0.0000", "-12000.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lay(c.items, c.area, c.medium);
        // Only the case whose labels fit inside the sample checks that the margin keeps its
        // sample-based value.
        if (c.medium == ChartMedium::Screen && c.widest == std::string("900.00%")) {
            EXPECT_EQ(layout.data.left, 67); // MulDiv(42, 3, 2) + 4, as before
        }
        ASSERT_TRUE(layout.content == ChartContent::History || layout.content == ChartContent::Comparison);
        ASSERT_FALSE(layout.axis.ticks.empty());
        int widest = 0;
        for (const AxisTick& tick : layout.axis.ticks) {
            const int w = fakeExtent(ChartFont::Value, tick.text).width();
            widest = std::max(widest, w);
            EXPECT_GE(layout.axes.left - w, 0) << tick.text; // right-aligned at the axis
        }
        EXPECT_EQ(widest, fakeExtent(ChartFont::Value, c.widest).width());
        // axisExtent is the larger of the widest label and the sample. A label such as
        // "12000.00%", 54 wide, pushes the data area right, while narrower labels keep the 42-wide
        // sample's frame.
        EXPECT_EQ(layout.axisExtent.width(), std::max(widest, fakeExtent(ChartFont::Value, c.sample).width()));
        // The labels stay where their values are: only the width of the data area changed.
        for (const AxisTick& tick : layout.axis.ticks)
            EXPECT_EQ(tick.y, layout.axis.kind == AxisKind::Percent ? layout.yOfRatio(tick.value)
                                                                    : layout.yOfValue(tick.value));
        // The title stays centred over the data area after that area shifts.
        EXPECT_EQ(layout.titleAt.x(), (layout.data.left + layout.data.right) / 2);
        // Comparisons draw curves, so only history charts return points.
        EXPECT_EQ(points.empty(), layout.content == ChartContent::Comparison);
        for (const ChartPoint& p : points)
            EXPECT_GE(p.x, layout.data.left);
    }

    // A pane that holds the sample's frame but not the wider labels draws nothing rather than
    // cut numbers.
    lay({rising(100.0, 12000.0)}, {100, 400});
    // TooSmall clears the title and ticks here just as it does for a pane too small for the
    // sample.
    EXPECT_EQ(layout.content, ChartContent::TooSmall);
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(layout.title.empty() && layout.axis.ticks.empty());
}

TEST_F(ChartLayoutTest, NominalAxisOfTheCashAccountHasNoDecimals) {
    auto cash = item(" Cash account", {{day(2023, 1, 2), 1000.0}, {day(2023, 2, 1), 1500.0}});
    // A cash account with nominal axis values.
    cash.m_bCashAccount = 1;
    cash.m_nAxisValues = 1;
    lay({cash});
    ASSERT_FALSE(layout.axis.ticks.empty());
    // Cash labels print without decimals, "1000" rather than "1000.000".
    EXPECT_EQ(layout.axis.ticks.front().text, "1000");
    EXPECT_TRUE(layout.stepLine);
    // With the step flag, chartPolyline inserts a corner at the next x and the previous y. The
    // line runs flat and then jumps: (0,10), (5,10), (5,20).
    EXPECT_EQ(chartPolyline(std::vector<QPoint>{{0, 10}, {5, 20}}, true), QPolygon({{0, 10}, {5, 10}, {5, 20}}));
}

TEST_F(ChartLayoutTest, YearShadesCoverEvenYears) {
    // The quotations run from mid 2003 to mid 2006, so shades fall on all of 2004 and on 2006 up
    // to the last quotation. The odd years 2003 and 2005 stay plain.
    auto history = item("Northwind", {{day(2003, 7, 1), 10.0}, {day(2006, 7, 1), 11.0}});
    history.m_bGrid = 1;
    lay({history});
    ASSERT_EQ(layout.yearShades.size(), 2u);
    // A full year's shade spans the axes' whole height, from the x of January 1 to that of
    // December 31.
    EXPECT_EQ(layout.yearShades[0], (ChartRect{layout.xOf(day(2004, 1, 1)), layout.axes.top,
                                               layout.xOf(day(2004, 12, 31)), layout.axes.bottom}));
    EXPECT_EQ(layout.yearShades[1].left, layout.xOf(day(2006, 1, 1)));
    EXPECT_EQ(layout.yearShades[1].right, layout.xOf(day(2006, 7, 1)));
}

TEST_F(ChartLayoutTest, CloseDatesShareOneLabel) {
    // Quotations 64 minutes apart on a data area 24 wide: points 8 pixels apart. Labels are 10
    // thick, so the next label clears the previous one by more than 5 pixels only every 16 pixels.
    auto history = item("Northwind", {{day(2023, 1, 1, 0, 0), 10.0},
                                      {day(2023, 1, 1, 1, 4), 11.0},
                                      {day(2023, 1, 1, 2, 8), 12.0},
                                      {day(2023, 1, 1, 3, 12), 13.0}});
    // The pane width is chosen so the data area comes out 24 wide, which the next assertion
    // checks.
    lay({history}, {67 + 24 + 19, 230});
    ASSERT_EQ(layout.data.width(), 24);
    ASSERT_EQ(points.size(), 4u);
    ASSERT_EQ(points[1].x - points[0].x, 8);
    // Labels go to points 0 and 2: point 1 lies only 8 past the first label, while point 2 lies 16
    // past it.
    ASSERT_EQ(layout.dateLabels.size(), 2u);
    EXPECT_EQ(layout.dateLabels[0].x, points[0].x);
    EXPECT_EQ(layout.dateLabels[1].x, points[2].x);
    // Both labels read the same day, because all four quotations fall on January 1.
    EXPECT_EQ(layout.dateLabels[1].text, "01/01/23");
}

TEST_F(ChartLayoutTest, TransactionMarksAndBreakEven) {
    auto history = item("Northwind", {{day(2023, 1, 1), 10.0}, {day(2023, 1, 31), 20.0}});
    history.m_bTransactionMarks = 1;
    history.m_bBreakEvenLine = 1;
    history.m_dBreakEven = 15.0;
    history.m_Transactions = {
        CTransaction(CTransaction::kBuy, day(2022, 12, 1), 1, 12.0, 0, 0, false, OleDate(), ""),  // before begin
        CTransaction(CTransaction::kBuy, day(2023, 1, 5), 1, 25.0, 0, 0, false, OleDate(), ""),   // above
        CTransaction(CTransaction::kSell, day(2023, 1, 10), 1, 5.0, 0, 0, false, OleDate(), ""),  // below
        CTransaction(CTransaction::kSell, day(2023, 1, 15), 1, 15.0, 0, 0, false, OleDate(), ""), // inside
        CTransaction(CTransaction::kDividend, day(2023, 1, 20), 1, 0.5, 0, 0, false, OleDate(), ""),
        CTransaction(CTransaction::kBuy, day(2023, 2, 5), 1, 15.0, 0, 0, false, OleDate(), ""), // after end
    };
    lay({history});
    EXPECT_EQ(layout.breakEvenY, layout.yOfValue(15.0));
    // Only the four transactions dated inside January 1 to 31 get marks; those in December and
    // February get none.
    ASSERT_EQ(layout.marks.size(), 4u);
    const int top = layout.data.top;
    const int bottom = layout.data.bottom;
    // The buy at 25 lies above the range 10 to 20, so its mark is pinned over the data area, its
    // top 8 above the top edge. The sell at 5 is pinned below, its bottom 6 under the bottom edge.
    EXPECT_TRUE(layout.marks[0].outOfRange);
    EXPECT_EQ(layout.marks[0].ellipse.top, top - 8);
    EXPECT_STREQ(layout.marks[0].letter, "B");
    EXPECT_TRUE(layout.marks[1].outOfRange);
    EXPECT_EQ(layout.marks[1].ellipse.bottom, bottom + 6);
    EXPECT_FALSE(layout.marks[2].outOfRange);
    // The in-range sell at 15 writes its letter 3 below the row of its price.
    EXPECT_EQ(layout.marks[2].textAt.y(), layout.yOfValue(15.0) + 3);
    EXPECT_FALSE(layout.marks[3].outOfRange);
    const int x = layout.xOf(day(2023, 1, 20));
    // The dividend is not flagged outOfRange even though its 0.5 lies below the range. Its mark
    // sits on the bottom edge, a 14-wide ellipse from bottom - 11 to bottom + 4, marked "$".
    EXPECT_EQ(layout.marks[3].ellipse, (ChartRect{x - 7, bottom - 11, x + 7, bottom + 4}));
    EXPECT_STREQ(layout.marks[3].letter, "$");

    lay({history}, {600, 230}, ChartMedium::Print); // the printed chart has no marks
    EXPECT_TRUE(layout.marks.empty());
}

// The break-even line is drawn only inside the value range, its ends included: above it the line
// would cross the title, below it the dates.
TEST_F(ChartLayoutTest, TheBreakEvenLineStaysInsideTheValueRange) {
    const struct {
        double breakEven;
        bool drawn;
    } cases[] = {{9.99, false}, {10.0, true}, {15.0, true}, {20.0, true}, {20.01, false}, {0.0, false}};
    for (const ChartMedium medium : {ChartMedium::Screen, ChartMedium::Print}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.breakEven << (medium == ChartMedium::Print ? " printed" : ""));
            auto history = item("Northwind", {{day(2023, 1, 1), 10.0}, {day(2023, 1, 31), 20.0}});
            history.m_bBreakEvenLine = 1;
            history.m_dBreakEven = c.breakEven;
            lay({history}, {600, 230}, medium);
            ASSERT_EQ(layout.min, 10.0);
            ASSERT_EQ(layout.max, 20.0);
            EXPECT_EQ(layout.breakEvenY.has_value(), c.drawn);
            if (c.drawn) {
                EXPECT_EQ(layout.breakEvenY, layout.yOfValue(c.breakEven));
                EXPECT_GE(*layout.breakEvenY, layout.data.top);
                EXPECT_LE(*layout.breakEvenY, layout.data.bottom);
            }
        }
    }
}

TEST_F(ChartLayoutTest, ComparisonBeginsAtTheLaterStart) {
    // The older item is interpolated at the newer one's start: 2001-01-01 to 2005-07-02 is 1643 of
    // the 1826 days to its next quotation.
    const auto older = item("Older", {{day(2001, 1, 1), 100.0}, {day(2006, 1, 1), 200.0}, {day(2007, 1, 1), 150.0}});
    const auto newer = item("Newer", {{day(2005, 7, 2), 50.0}, {day(2007, 1, 1), 60.0}});
    ComparisonLimits limits;
    limits.begin = true;
    limits.beginDate = day(1999, 1, 1); // before all data: not used
    lay({older, newer}, {600, 230}, ChartMedium::Screen, limits);
    ASSERT_EQ(layout.content, ChartContent::Comparison);
    // The window starts at Newer's first quotation, the later of the two starts, and ends on the
    // last date the two items share.
    EXPECT_TRUE(datesEqual(layout.begin, day(2005, 7, 2)));
    EXPECT_TRUE(datesEqual(layout.end, day(2007, 1, 1)));
    EXPECT_TRUE(points.empty());
    ASSERT_EQ(layout.curves.size(), 2u);
    const ComparisonCurve& a = layout.curves[0];
    // Older has no quotation on 2005-07-02, so its reference is interpolated: 100 + 100 * 1643 /
    // 1826, about 189.98.
    EXPECT_TRUE(a.interpolated);
    const double ref = 100.0 + 100.0 * 1643.0 / 1826.0;
    EXPECT_NEAR(a.ref, ref, 1e-9);
    ASSERT_EQ(a.points.size(), 3u);
    // Each curve is divided by its own reference, so it starts at ratio 1.0 on the left edge.
    EXPECT_EQ(a.points[0], QPoint(layout.data.left, layout.yOfRatio(1.0)));
    EXPECT_EQ(a.points[1].y(), layout.yOfRatio(200.0 / ref));
    const ComparisonCurve& b = layout.curves[1];
    EXPECT_FALSE(b.interpolated);
    EXPECT_EQ(b.points[0], QPoint(layout.data.left, layout.yOfRatio(1.0)));
    EXPECT_EQ(b.points[1], QPoint(layout.xOf(day(2007, 1, 1)), layout.yOfRatio(1.2)));
    // Newer's 60 / 50 = 1.2 is the largest ratio, and Older's last close 150 over its reference is
    // the smallest.
    EXPECT_DOUBLE_EQ(layout.pmax, 1.2);
    EXPECT_NEAR(layout.pmin, 150.0 / ref, 1e-12);
    // layout.ref ends up as 50, Newer's first close.
    EXPECT_EQ(layout.ref, 50.0);
    EXPECT_FALSE(layout.axis.ticks.empty());
    // The screen title reads "[Comparison]" followed by the window; the printed title uses the
    // document name instead.
    EXPECT_EQ(layout.title, "[Comparison] (07/02/05-01/01/07)");
    ASSERT_FALSE(layout.dateLabels.empty());
    EXPECT_EQ(layout.dateLabels[0].text, "07/02/05");

    lay({older, newer}, {3000, 2000}, ChartMedium::Print, limits);
    EXPECT_EQ(layout.title, "depot.cvr (07/02/05-01/01/07)");
}

// An item of one quotation (a new item after its first update) cannot be drawn, and one whose
// quotations all fall on one day (a new item updated twice today, minutes or seconds apart) draws
// within that day only: neither sets the window while another item draws over several days,
// wherever it stands in the selection; the others are drawn over their own dates. Items all of
// one day set it among themselves.
TEST_F(ChartLayoutTest, ComparisonWindowComesFromTheItemsThatCanBeDrawn) {
    const auto a = item("A", {{day(2023, 1, 1), 10.0}, {day(2023, 3, 1), 11.0}, {day(2023, 6, 1), 12.0}});
    const auto b = item("B", {{day(2023, 2, 1), 20.0}, {day(2023, 5, 1), 22.0}});
    const auto one = item("One", {{day(2023, 6, 10), 5.0}});
    const auto early = item("Early", {{day(2022, 6, 10), 5.0}});
    const auto none = item("None", {});
    const auto today = item("Today", {{day(2023, 6, 10, 9), 5.0}, {day(2023, 6, 10, 17), 5.5}});
    const auto seconds = item("Seconds", {{OleDate(2023, 6, 10, 9, 0, 0), 5.0}, {OleDate(2023, 6, 10, 9, 0, 20), 5.1}});
    const auto later =
        item("Later", {{day(2023, 6, 10, 10), 8.0}, {day(2023, 6, 10, 12), 9.0}, {day(2023, 6, 10, 16), 7.0}});
    struct Case {
        const char* name;
        std::vector<ChartItemSnapshot> items;
        OleDate begin, end;
        std::vector<std::size_t> drawn;
        const char* title;
    };
    // Each case lists the window expected and the selection indices of the items that get a curve.
    // One, Early, None, Today and Seconds draw only when every item in the selection is confined
    // to one day.
    const Case cases[] = {
        {"one last", {a, one}, day(2023, 1, 1), day(2023, 6, 1), {0}, "[Comparison] (01/01/23-06/01/23)"},
        {"one first", {one, a}, day(2023, 1, 1), day(2023, 6, 1), {1}, "[Comparison] (01/01/23-06/01/23)"},
        {"early one first", {early, a}, day(2023, 1, 1), day(2023, 6, 1), {1}, "[Comparison] (01/01/23-06/01/23)"},
        {"among others",
         {none, a, one, b},
         day(2023, 2, 1),
         day(2023, 6, 1),
         {1, 3},
         "[Comparison] (02/01/23-06/01/23)"},
        {"one day last", {a, b, today}, day(2023, 2, 1), day(2023, 6, 1), {0, 1}, "[Comparison] (02/01/23-06/01/23)"},
        {"one day first", {today, a}, day(2023, 1, 1), day(2023, 6, 1), {1}, "[Comparison] (01/01/23-06/01/23)"},
        {"seconds apart",
         {a, seconds, b},
         day(2023, 2, 1),
         day(2023, 6, 1),
         {0, 2},
         "[Comparison] (02/01/23-06/01/23)"},
        {"all of one day",
         {today, later, one},
         day(2023, 6, 10, 10),
         day(2023, 6, 10, 17),
         {0, 1},
         "[Comparison] (06/10/23-06/10/23)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay(c.items);
        ASSERT_EQ(layout.content, ChartContent::Comparison);
        EXPECT_TRUE(datesEqual(layout.begin, c.begin)) << layout.begin.Format("%x %X");
        EXPECT_TRUE(datesEqual(layout.end, c.end)) << layout.end.Format("%x %X");
        std::vector<std::size_t> drawn;
        for (const ComparisonCurve& curve : layout.curves) {
            // An item with no quotation in the window has nothing to draw.
            if (curve.points.empty())
                continue;
            // curve.item is the item's index in the selection, so the collected list names the
            // items that were drawn.
            drawn.push_back(curve.item);
            EXPECT_GE(curve.points.size(), 2u);
            // The curve runs across the data area, not into one column.
            EXPECT_GT(curve.points.back().x() - curve.points.front().x(), layout.data.width() / 2);
        }
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(layout.title, c.title);
        EXPECT_FALSE(layout.dateLabels.empty());
    }
}

TEST_F(ChartLayoutTest, ComparisonItemWithoutAPositiveStartDrawsNoCurve) {
    const auto a = item("A", {{day(2023, 1, 1), 10.0}, {day(2023, 2, 1), 12.0}});
    const auto zero = item("Zero", {{day(2023, 1, 1), 0.0}, {day(2023, 2, 1), 50.0}});
    const auto negative = item("Negative", {{day(2023, 1, 1), -4.0}, {day(2023, 2, 1), 8.0}});
    const auto b = item("B", {{day(2023, 1, 1), 20.0}, {day(2023, 2, 1), 19.0}});
    // Zero and Negative start at a close that is not positive, so no ratio can be taken from them
    // and they get no curve. The ratio range comes from A's 12 / 10 = 1.2 and B's 19 / 20 = 0.95
    // alone.
    lay({a, zero, negative, b});
    ASSERT_EQ(layout.curves.size(), 2u);
    EXPECT_EQ(layout.curves[0].item, 0u);
    EXPECT_EQ(layout.curves[1].item, 3u);
    EXPECT_DOUBLE_EQ(layout.pmax, 1.2);
    EXPECT_DOUBLE_EQ(layout.pmin, 0.95);
}

TEST_F(ChartLayoutTest, FlatAndCrampedComparisonsStayFinite) {
    const auto a = item("A", {{day(2023, 1, 1), 10.0}, {day(2023, 6, 1), 10.0}});
    const auto b = item("B", {{day(2023, 1, 1), 20.0}, {day(2023, 6, 1), 20.0}});
    // Both items stay at ratio 1, so the range widens to 1.0 to 1.1 as in the flat history case,
    // and every curve point lies on the row of ratio 1.0.
    lay({a, b});
    EXPECT_DOUBLE_EQ(layout.pmin, 1.0);
    EXPECT_NEAR(layout.pmax, 1.1, 1e-12);
    EXPECT_FALSE(layout.axis.ticks.empty());
    for (const auto& curve : layout.curves)
        for (const QPoint& p : curve.points)
            EXPECT_EQ(p.y(), layout.yOfRatio(1.0));

    // A data area narrower than one date label: one label fits, never none.
    lay({a, b}, {67 + 22, 230});
    ASSERT_EQ(layout.content, ChartContent::Comparison);
    EXPECT_EQ(layout.data.width(), 0);
    EXPECT_EQ(layout.dateLabels.size(), 1u);

    // No extents at all: labels 0 high give a hint of 1, dates 0 thick still divide.
    items = {a, b};
    // Only the area and items are set, so the request carries no extent function and text is
    // measured as nothing.
    ChartRequest request;
    request.area = {300, 200};
    request.items = items;
    layoutChart(request, layout, points);
    ASSERT_EQ(layout.content, ChartContent::Comparison);
    EXPECT_TRUE(std::isfinite(layout.scaleP) && std::isfinite(layout.scaleX));
    EXPECT_FALSE(layout.dateLabels.empty());

    // Items without two quotations: no curves, no labels, a flat range.
    lay({item("Empty", {}), item("One", {{day(2023, 1, 1), 5.0}})});
    // The items still make a comparison, but with no curves there is no window, so the title shows
    // no dates.
    EXPECT_EQ(layout.content, ChartContent::Comparison);
    EXPECT_TRUE(layout.curves.empty());
    EXPECT_TRUE(std::isfinite(layout.scaleP));
    EXPECT_EQ(layout.title, "[Comparison]");
}

} // namespace
