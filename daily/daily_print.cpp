/*
 * Builds printable reports from the daily tables through the report engine. recordReport lists all
 * of one record's follow-ups and then its viewings. dealsReport lists the deals of a period,
 * adding a total row after each month's deals. Both fill a TableSource row by row and pass it to
 * rpt::Report::layout with a definition from lineReport, which puts each column's heading and its
 * field at the same x.
 */
#include "daily/daily_print.h"

#include "data/engine.h"

#include <map>

namespace daily {

namespace {
// Turns the UTF-8 literals of this file, Chinese captions included, into QString.
QString u(const char *s) { return QString::fromUtf8(s); }

using rpt::BandItem;
using rpt::ItemKind;

// A report of one detail line per row: the title, the columns' headings
// under it, the fields at their places, a closing line in the summary and
// the page number at the foot.
struct Column {
    // Printed as the heading in the title band and used as the field name in the detail band, so
    // it has to equal a TableSource column name exactly.
    QString title;
    // Horizontal position shared by the heading and its field.
    double x;
};

// The summary is fixed text, so counts and totals must already be formatted into it. The
// {datetime} and {page} markers are passed to the engine as plain text. Both callers pass the same
// string as name and title.
rpt::ReportDefinition lineReport(const QString &name, const QString &title, const QList<Column> &columns,
                                 const QString &summary)
{
    rpt::ReportDefinition def;
    def.name = name;
    // Title items use fonts entry 0, the print time entry 1, headings entry 2 and the summary
    // entry 3.
    def.fonts = {{u("宋体"), 16, true, QColor(Qt::black)}, {u("宋体"), 9}, {u("黑体"), 9, true}, {u("宋体"), 10, true}};
    def.title.height = 22;
    def.title.items.push_back({ItemKind::Text, 0, 1, 0, 0, 0.2, 0, title});
    def.title.items.push_back({ItemKind::Text, 140, 10, 0, 0, 0.2, 1, u("打印时间：{datetime}")});
    for (const Column &c : columns)
        def.title.items.push_back({ItemKind::Text, c.x, 16, 0, 0, 0.2, 2, c.title});
    // The rule under the headings and the one opening the summary both run from 0 to 190, the
    // width the columns are laid out in.
    def.title.items.push_back({ItemKind::Line, 0, 21.5, 190, 21.5, 0.3, 1, QString()});
    def.detail.height = 6;
    for (const Column &c : columns)
        def.detail.items.push_back({ItemKind::Field, c.x, 1, 0, 0, 0.2, 1, c.title});
    def.summary.height = 12;
    def.summary.items.push_back({ItemKind::Line, 0, 1, 190, 1, 0.3, 1, QString()});
    def.summary.items.push_back({ItemKind::Text, 0, 4, 0, 0, 0.2, 3, summary});
    def.pageFooter.height = 8;
    def.pageFooter.items.push_back({ItemKind::Text, 90, 2, 0, 0, 0.2, 1, u("第 {page} 页")});
    return def;
}

// An invalid date prints as empty text rather than an error marker.
QString dateText(const QDate &d) { return d.isValid() ? d.toString(u("yyyy-M-d")) : QString(); }
}

std::shared_ptr<rpt::Report> recordReport(Connection &c, Subject s, qint64 record)
{
    // These titles repeat the TableSource column names one for one; a title that differs would
    // give a field with nothing to read.
    const QList<Column> columns{{u("类别"), 0}, {u("时间"), 14}, {u("人员"), 44}, {u("方式或评价"), 64},
                                {u("对方"), 86}, {u("内容"), 104}};
    const QList<FollowUp> follow = followUpsOf(c, s, record);
    const QList<Viewing> views = viewingsOf(c, s, record);
    rpt::TableSource table(QStringList{u("类别"), u("时间"), u("人员"), u("方式或评价"), u("对方"), u("内容")});
    rpt::TableSource *source = &table;
    // Follow-up rows come first, then viewing rows. Free text is flattened to one line and cut to
    // 60 characters so each row stays one line. For a follow-up, the 对方 column holds the next
    // follow-up date when there is one.
    for (const FollowUp &f : follow)
        source->addRow({u("跟进"), f.at.toString(u("yyyy-M-d H:mm")), f.who, f.how,
                        f.next.isValid() ? u("下次 ") + dateText(f.next) : QString(), f.text.simplified().left(60)});
    // For a listing record the 对方 column shows the client number of each viewing; for a client
    // record it shows the house number.
    const bool house = sideOf(s) == matching::Side::Listing;
    for (const Viewing &v : views)
        source->addRow({u("看房"), v.at.toString(u("yyyy-M-d H:mm")), v.with, v.verdict,
                        QString::number(house ? v.client : v.house), v.remarks.simplified().left(60)});
    const QString title = u("%1 %2 跟进与看房记录").arg(subjectName(s)).arg(record);
    const auto def = lineReport(title, title, columns, u("跟进 %1 条，看房 %2 条").arg(follow.size()).arg(views.size()));
    return rpt::Report::layout(def, table);
}

std::shared_ptr<rpt::Report> dealsReport(Connection &c, const QDate &from, const QDate &to)
{
    const QList<Column> columns{{u("成交日期"), 0}, {u("类别"), 20}, {u("房号"), 32}, {u("客户号"), 46},
                                {u("成交金额"), 62}, {u("房方佣金"), 96}, {u("客户佣金"), 116}, {u("佣金合计"), 136},
                                {u("状态"), 158}};
    rpt::TableSource source(QStringList{u("成交日期"), u("类别"), u("房号"), u("客户号"), u("成交金额"), u("房方佣金"),
                                        u("客户佣金"), u("佣金合计"), u("状态")});
    const QList<Deal> deals = dealsBetween(c, from, to);
    // The commission of the deals not cancelled, month by month in date
    // order: each month's total follows its last deal.
    double total = 0, month = 0;
    QDate current;
    // Adds a month's total row only once a month has begun, so an empty period gets no month rows
    // and the first deal closes nothing.
    auto closeMonth = [&] {
        if (current.isValid())
            source.addRow({QString(), QString(), QString(), QString(), QString(), QString(),
                           u("%1年%2月合计").arg(current.year()).arg(current.month()), moneyText(month), QString()});
    };
    // Example: two deals in one month with fees 1000 and 500, the second cancelled, then one deal
    // the next month with fee 800. The next month's deal first emits a total row of 1000 for the
    // first month. The final closeMonth emits 800. The period total is 1800.
    for (const Deal &d : deals) {
        const QDate m(d.day.year(), d.day.month(), 1);
        if (m != current) {
            closeMonth();
            current = m;
            month = 0;
        }
        // The row shows the fee even for a cancelled deal; only the month and period sums leave it
        // out.
        const double fee = d.houseFee + d.clientFee;
        if (!d.cancelled) {
            month += fee;
            total += fee;
        }
        source.addRow({dateText(d.day), pairName(d.pair), QString::number(d.house), QString::number(d.client), d.amount + d.unit,
                       moneyText(d.houseFee), moneyText(d.clientFee), moneyText(fee), d.cancelled ? u("已取消") : QString()});
    }
    closeMonth();
    const QString title = u("成交记录 %1 至 %2").arg(dateText(from), dateText(to));
    // The count includes cancelled deals, while the total excludes them, as the summary text
    // states.
    const auto def = lineReport(title, title, columns, u("共 %1 笔成交，佣金总计：%2 元（已取消的不计）").arg(deals.size()).arg(moneyText(total)));
    return rpt::Report::layout(def, source);
}
}
