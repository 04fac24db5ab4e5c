#pragma once
// The print-out of the history of changes (修改记录), newest first, laid
// out by reports/layouts/out_xiugaijilu.json over a query of its own.
#include "reports/report_holders.h"

#include <memory>

class THistoryReport : public ReportHolder {
    Q_OBJECT
public:
    explicit THistoryReport(QWidget *owner = nullptr);
    ~THistoryReport() override;
    // The history as it stands now: read again at every call.
    Query *query() const override;

private:
    mutable std::unique_ptr<Query> m_query;
};
