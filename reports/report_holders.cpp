#include "reports/report_holders.h"

#include "data/dm.h"
#include "platform/error.h"
#include "reportengine/preview.h"
#include "reports/query_source.h"

#include <QFile>

LazyWindow<TForm_out_chuzufang> Form_out_chuzufang;
LazyWindow<TForm_out_chushoufang> Form_out_chushoufang;
LazyWindow<TForm_out_qiouzuren> Form_out_qiouzuren;
LazyWindow<TForm_out_qiougouren> Form_out_qiougouren;

static void initReportLayouts() { Q_INIT_RESOURCE(reports); }

// The holders carry no caption of their own and are never shown.
ReportHolder::ReportHolder(QWidget *owner, const QString &objectName, const QString &layoutName)
    : FormWindow(owner, objectName, QString(), QSize(0, 0), 0), m_layoutName(layoutName)
{
}

const rpt::ReportDefinition &ReportHolder::definition() const
{
    if (!m_definition) {
        initReportLayouts();
        QFile f(QStringLiteral(":/reports/layouts/%1.json").arg(m_layoutName));
        if (!f.open(QIODevice::ReadOnly))
            raiseError(QStringLiteral("Cannot open the report layout %1").arg(f.fileName()));
        m_definition = std::make_unique<rpt::ReportDefinition>(rpt::ReportDefinition::fromJson(f.readAll()));
    }
    return *m_definition;
}

Query *ReportHolder::preparedQuery() const
{
    Query *q = query();
    if (!q)
        raiseError(QStringLiteral("The data module was not created"));
    // A table no screen has opened yet is opened with its current SQL, so
    // that the report lists its records.
    if (!q->isOpen())
        q->open();
    // Moving to the first record settles a pending insert or edit the way
    // every cursor move does (posted when changed, dropped otherwise).
    q->first();
    return q;
}

std::shared_ptr<rpt::Report> ReportHolder::layoutReport() const
{
    const rpt::ReportDefinition &def = definition();
    Query *q = preparedQuery();
    auto report = rpt::Report::layout(def, QuerySource(*q));
    // The walk ends on the last record, which every bound grid shows.
    q->last();
    return report;
}

void ReportHolder::previewReport()
{
    const rpt::ReportDefinition &def = definition();
    Query *q = preparedQuery();
    // The first page is read at once and shown; the preview reads the rest
    // right after, before any other event of the program can touch the query.
    const QuerySource source(*q);
    auto report = rpt::Report::layout(def, source, QDateTime::currentDateTime(), true);
    q->last();
    rpt::previewAndWait(report, def.name);
    report->completeSnapshot();
}

TForm_out_chuzufang::TForm_out_chuzufang(QWidget *owner)
    : ReportHolder(owner, QStringLiteral("Form_out_chuzufang"), QStringLiteral("out_chuzufang"))
{
}
Query *TForm_out_chuzufang::query() const { return DM ? DM->Query_chuzufang : nullptr; }

TForm_out_chushoufang::TForm_out_chushoufang(QWidget *owner)
    : ReportHolder(owner, QStringLiteral("Form_out_chushoufang"), QStringLiteral("out_chushoufang"))
{
}
Query *TForm_out_chushoufang::query() const { return DM ? DM->Query_chushoufang : nullptr; }

TForm_out_qiouzuren::TForm_out_qiouzuren(QWidget *owner)
    : ReportHolder(owner, QStringLiteral("Form_out_qiouzuren"), QStringLiteral("out_qiouzuren"))
{
}
Query *TForm_out_qiouzuren::query() const { return DM ? DM->Query_qiouzuren : nullptr; }

TForm_out_qiougouren::TForm_out_qiougouren(QWidget *owner)
    : ReportHolder(owner, QStringLiteral("Form_out_qiougouren"), QStringLiteral("out_qiougouren"))
{
}
Query *TForm_out_qiougouren::query() const { return DM ? DM->Query_qiougouren : nullptr; }
