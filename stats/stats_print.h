#pragma once
// A statistics view's print-out through the report engine: its title and
// period, the chart as a picture and its table below it, on one A4 page.
#include "reportengine/report.h"
#include "stats/figures.h"

#include <QImage>

#include <memory>

namespace stats {
// "yyyy-M-d 至 yyyy-M-d".
QString periodText(const Period &p);
std::shared_ptr<rpt::Report> viewReport(View v, const Period &p, const QString &subtitle, const Table &t,
                                        const QImage &chart);
}
