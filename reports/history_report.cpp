/*
 * Builds the change-history print-out; each query() call makes a fresh query over 修改记录, ordered by
 * 编号 descending.
 */
#include "reports/history_report.h"

#include "data/dm.h"
#include "platform/error.h"

THistoryReport::THistoryReport(QWidget *owner)
    : ReportHolder(owner, QStringLiteral("Form_out_xiugaijilu"), QStringLiteral("out_xiugaijilu"))
{
}

THistoryReport::~THistoryReport() = default;

Query *THistoryReport::query() const
{
    if (!DM)
        return nullptr;
    // The holder owns the query, and each call replaces the one it held before.
    m_query = std::make_unique<Query>(DM->ADOConnection1, QStringLiteral("select * from 修改记录 order by 编号 desc"));
    return m_query.get();
}
