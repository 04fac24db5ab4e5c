#pragma once
// The print-outs of the daily work through the report engine: a record's
// follow-ups and viewings, and the deals of a period with the commission
// total of every month and of the period.
#include "daily/store.h"
#include "reportengine/report.h"

#include <memory>

namespace daily {
std::shared_ptr<rpt::Report> recordReport(Connection &c, Subject s, qint64 record);
std::shared_ptr<rpt::Report> dealsReport(Connection &c, const QDate &from, const QDate &to);
}
