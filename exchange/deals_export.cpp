/*
 * Gives the deals window an exporter writing the query's records in the path's format.
 */
#include "exchange/deals_export.h"

#include "daily/daily_windows.h"
#include "exchange/export.h"

namespace exchange {
void installDealsExport()
{
    daily::setDealsExporter([](const Query &query, const QString &path) { return exportRecords(query, path, formatOfPath(path)); });
}
}
