/*
 * Lays one statistics view out as a report. periodText formats a period's two dates. viewReport
 * builds a definition whose title band holds the view's name, the period, the print time, the
 * chart as a picture and the table's headings. It then copies the table's texts row by row into a
 * table source and hands both to the report engine's layout.
 */
#include "stats/stats_print.h"

namespace stats {

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }

using rpt::BandItem;
using rpt::ItemKind;

// The printable width of an A4 page in millimetres, and the chart's place.
constexpr double Width = 190;
constexpr double ChartTop = 18, ChartHeight = 100;
constexpr double LabelWidth = 30;
}

QString periodText(const Period &p)
{
    return u("%1 至 %2").arg(p.from.toString(u("yyyy-M-d")), p.to.toString(u("yyyy-M-d")));
}

std::shared_ptr<rpt::Report> viewReport(View v, const Period &p, const QString &subtitle, const Table &t,
                                        const QImage &chart)
{
    rpt::ReportDefinition def;
    def.name = u("统计分析 %1").arg(viewName(v));
    def.fonts = {{u("黑体"), 16, true}, {u("宋体"), 9}, {u("黑体"), 9, true}};
    // the title, the period, the chart and the table's headings
    const double headings = ChartTop + ChartHeight + 4;
    def.title.height = headings + 7;
    def.title.items.push_back({ItemKind::Text, 0, 1, 0, 0, 0.2, 0, def.name});
    def.title.items.push_back({ItemKind::Text, 0, 11, 0, 0, 0.2, 1,
                               u("统计期间：%1　%2").arg(periodText(p), subtitle).trimmed()});
    def.title.items.push_back({ItemKind::Text, 130, 11, 0, 0, 0.2, 1, u("打印时间：{datetime}")});
    def.title.items.push_back({ItemKind::Picture, 0, ChartTop, Width, ChartTop + ChartHeight, 0.2, 1, rpt::pictureText(chart)});
    // the label column, then the number columns sharing the rest of the width
    const int numbers = t.columnCount() - 1;
    // With five columns, four number columns share 190 − 30 = 160 mm, 40 mm each, starting at 30,
    // 70, 110 and 150. A table with only its label column gets a step of zero.
    const double step = numbers > 0 ? (Width - LabelWidth) / numbers : 0;
    auto columnX = [&](int c) { return c == 0 ? 0.0 : LabelWidth + (c - 1) * step; };
    QStringList names;
    for (int c = 0; c < t.columnCount(); ++c) {
        // Each column's field name (c0, c1 and so on) ties its detail-band field to the same
        // column of the table source filled below.
        names << u("c%1").arg(c);
        def.title.items.push_back({ItemKind::Text, columnX(c), headings, 0, 0, 0.2, 2, t.titles[c]});
        def.detail.items.push_back({ItemKind::Field, columnX(c), 1, 0, 0, 0.2, 1, names.last()});
    }
    def.title.items.push_back({ItemKind::Line, 0, headings + 6, Width, headings + 6, 0.3, 1, QString()});
    def.detail.height = 6;
    def.summary.height = 4;
    def.summary.items.push_back({ItemKind::Line, 0, 1, Width, 1, 0.3, 1, QString()});
    def.pageFooter.height = 8;
    def.pageFooter.items.push_back({ItemKind::Text, 90, 2, 0, 0, 0.2, 1, u("第 {page} 页")});

    rpt::TableSource source(names);
    for (int r = 0; r < t.rows.size(); ++r) {
        QStringList row;
        for (int c = 0; c < t.columnCount(); ++c)
            row << t.text(r, c);
        source.addRow(row);
    }
    return rpt::Report::layout(def, source);
}
}
