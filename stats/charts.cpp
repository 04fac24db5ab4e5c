/*
 * Builds the statistics charts from a stats Table, one chart shape per View, and renders them to
 * images. makeChart picks the series for the view and fills it from the table's chart rows. It
 * gives the series a category axis of row labels and a value axis sized from the highest figure it
 * met. When a FigureClicked is given, clicks are wired back as (row, column) of the table.
 * chartImage draws a chart once, off screen, into a white image of the requested size and scale.
 */
#include "stats/charts.h"

#include "reportengine/report.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace stats {

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }

// Fonts come through the report engine's FontSpec::font(): labels are 9 pt regular, titles 11 pt
// bold.
QFont labelFont() { return rpt::FontSpec{u("宋体"), 9, false}.font(); }
QFont titleFont() { return rpt::FontSpec{u("黑体"), 11, true}.font(); }

// The chart's rows: the table's but its total.
QStringList categories(const Table &t)
{
    QStringList out;
    for (int r = 0; r < t.chartRows(); ++r)
        out << t.rows[r].label;
    return out;
}

// The value axis from 0 to a little above the highest figure, with whole
// steps where the figures are counts.
QValueAxis *valueAxis(double highest, const QString &title)
{
    auto *axis = new QValueAxis;
    // A non-positive highest gets the range 0–1, since 0–0 has no extent. Otherwise there is 10%
    // headroom: highest 40 gives 0–44 before applyNiceNumbers rounds the range and ticks.
    axis->setRange(0, highest > 0 ? highest * 1.1 : 1);
    axis->applyNiceNumbers();
    // Labels have no decimals when the highest is at least 10 or whole; 7 and 12.3 get none, 7.5
    // gets one.
    axis->setLabelFormat(highest >= 10 || highest == std::floor(highest) ? u("%.0f") : u("%.1f"));
    axis->setLabelsFont(labelFont());
    axis->setTitleText(title);
    axis->setTitleFont(labelFont());
    return axis;
}

// The category axis of the table's rows. Months of one year read "1月" …
// "12月" under the year as the axis' title, so that every label fits its
// share of the width.
QBarCategoryAxis *categoryAxis(const Table &t)
{
    auto *axis = new QBarCategoryAxis;
    QStringList labels = categories(t);
    // The text before the first 年 of the first label, e.g. 2023 from 2023年5月; an empty label list
    // gives an empty year, which the isEmpty test below excludes.
    const QString year = labels.value(0).section(u("年"), 0, 0);
    const bool oneYear = !labels.isEmpty() && labels.first().contains(u("年")) &&
                         std::all_of(labels.begin(), labels.end(), [&](const QString &l) { return l.startsWith(year + u("年")); });
    if (oneYear) {
        // section(年, 1) keeps what follows the first 年, so 2023年5月 becomes 5月.
        for (QString &l : labels)
            l = l.section(u("年"), 1);
        axis->setTitleText(year + u("年"));
        axis->setTitleFont(labelFont());
    }
    axis->append(labels);
    QFont small = labelFont();
    small.setPointSizeF(8);
    axis->setLabelsFont(small);
    return axis;
}

void attach(QChart *chart, QAbstractSeries *series, QAbstractAxis *x, QAbstractAxis *y)
{
    // The series and both axes are added to the chart before attachAxis, which links only parts
    // already in the chart.
    chart->addSeries(series);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
}

// Bars of the given number columns, one set each, side by side or stacked.
QAbstractBarSeries *bars(const Table &t, const QList<int> &columns, bool stacked, const FigureClicked &clicked,
                         double *highest, const QStringList &names = {})
{
    // The casts give both branches of the conditional the common base type.
    QAbstractBarSeries *series = stacked ? static_cast<QAbstractBarSeries *>(new QStackedBarSeries)
                                         : static_cast<QAbstractBarSeries *>(new QBarSeries);
    QList<QBarSet *> sets;
    for (int c : columns) {
        // Without names, a set takes the title one past its column's index (column 0 uses
        // titles[1]); with names, it takes the name at its own position.
        auto *set = new QBarSet(names.isEmpty() ? t.titles.value(c + 1) : names.value(int(sets.size())));
        set->setLabelFont(labelFont());
        for (int r = 0; r < t.chartRows(); ++r)
            set->append(t.rows[r].values.value(c));
        sets << set;
        series->append(set);
    }
    *highest = 0;
    // highest is the largest single figure, and for stacked bars also the largest row sum: values
    // 3 and 5 give 5 side by side and 8 stacked.
    for (int r = 0; r < t.chartRows(); ++r) {
        double sum = 0;
        for (int c : columns) {
            const double v = t.rows[r].values.value(c);
            sum += v;
            *highest = std::max(*highest, v);
        }
        if (stacked)
            *highest = std::max(*highest, sum);
    }
    // The clicked set's position in sets gives its column, and index is the bar's row; a set not
    // in the list is ignored.
    if (clicked)
        QObject::connect(series, &QAbstractBarSeries::clicked, series, [sets, columns, clicked](int index, QBarSet *set) {
            const int k = int(sets.indexOf(set));
            if (k >= 0)
                clicked(index, columns[k]);
        });
    return series;
}
}

// The caller owns the returned chart.
QChart *makeChart(View v, const Table &t, const QString &title, const FigureClicked &clicked)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(titleFont());
    chart->legend()->setFont(labelFont());
    chart->legend()->setAlignment(Qt::AlignBottom);
    // With animation off, the chart is drawn in its final state at once, which the single render
    // in chartImage uses.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    double highest = 0;
    switch (v) {
    case View::Registrations: {
        // one line a register, a point a month
        for (int c = 0; c < 4; ++c) {
            auto *line = new QLineSeries;
            line->setName(t.titles.value(c + 1));
            line->setPointsVisible(true);
            for (int r = 0; r < t.chartRows(); ++r) {
                // A point's x is its row index, so a click's x rounded to the nearest whole number
                // gives the row back.
                line->append(r, t.rows[r].values.value(c));
                highest = std::max(highest, t.rows[r].values.value(c));
            }
            chart->addSeries(line);
            if (clicked)
                QObject::connect(line, &QLineSeries::clicked, line, [clicked, c](const QPointF &p) {
                    clicked(int(std::lround(p.x())), c);
                });
        }
        // The axes are made after every line is added so that they can be attached to each series
        // in the chart.
        auto *x = categoryAxis(t);
        auto *y = valueAxis(highest, u("登记数"));
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        for (QAbstractSeries *s : chart->series()) {
            s->attachAxis(x);
            s->attachAxis(y);
        }
        break;
    }
    case View::Amounts: {
        auto *series = new QBoxPlotSeries;
        series->setName(u("中位数、四分位与最低最高") + t.titles.value(4).mid(t.titles.value(4).indexOf(u("("))));
        QList<QBoxSet *> boxes;
        for (int r = 0; r < t.chartRows(); ++r) {
            const QList<double> &x = t.rows[r].values;
            // Columns 1 to 5 give lower extreme, lower quartile, median, upper quartile and upper
            // extreme, so the upper extreme bounds the axis.
            auto *box = new QBoxSet(x.value(1), x.value(2), x.value(3), x.value(4), x.value(5), t.rows[r].label);
            series->append(box);
            boxes << box;
            highest = std::max(highest, x.value(5));
        }
        if (clicked)
            QObject::connect(series, &QBoxPlotSeries::clicked, series, [boxes, clicked](QBoxSet *box) {
                const int row = int(boxes.indexOf(box));
                if (row >= 0)
                    clicked(row, 0);
            });
        // The value axis title is the text inside the parentheses of column 4's title: 金额(元) gives
        // 元)… then chopped(1) gives 元.
        attach(chart, series, categoryAxis(t), valueAxis(highest, t.titles.value(4).section(u("("), 1).chopped(1)));
        break;
    }
    case View::Houses:
    case View::Deals:
    case View::Unfitted: {
        // bars of some of the table's columns: the houses' free and taken
        // stacked, the deals' commission of each pair, the records nothing
        // fits side by side (their long titles shortened, so that the
        // legend reads whole)
        struct BarsDef {
            QList<int> columns;
            bool stacked;
            QString axis;
            QStringList names;
        };
        // Houses stacks columns 0 and 1, Deals puts 2 and 3 side by side, and anything else shows
        // 0 to 3 under the short names listed.
        const BarsDef d = v == View::Houses ? BarsDef{{0, 1}, true, u("套数"), {}}
                          : v == View::Deals ? BarsDef{{2, 3}, false, u("佣金(元)"), {}}
                                             : BarsDef{{0, 1, 2, 3}, false, u("记录数"),
                                                       {u("无房求租人"), u("无房求购人"), u("滞租出租房"), u("滞售出售房")}};
        auto *series = bars(t, d.columns, d.stacked, clicked, &highest, d.names);
        attach(chart, series, categoryAxis(t), valueAxis(highest, d.axis));
        break;
    }
    }
    return chart;
}

QImage chartImage(View v, const Table &t, const QString &title, const QSize &size, qreal scale)
{
    // The view takes ownership of the chart and deletes it when the function returns.
    QChartView view(makeChart(v, t, title));
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    view.chart()->resize(size);
    // Activating the layout and delivering posted events settles the chart's geometry before it is
    // painted off screen.
    view.chart()->layout()->activate();
    QCoreApplication::sendPostedEvents();
    // The image has size × scale device pixels, and its pixel ratio keeps painting in logical
    // units: 400×300 at scale 2 gives 800×600 pixels.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised pixels, so it is filled before painting.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    view.render(&p, QRectF(QPointF(0, 0), QSizeF(size)), QRect(QPoint(0, 0), size));
    p.end();
    return image;
}
}
