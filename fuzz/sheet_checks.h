#pragma once
// What the sheet reader promises for any bytes, checked by the CSV and
// XLSX fuzz targets: it returns a sheet within the import's limits or
// raises a message for the user; nothing else escapes it.
#include "exchange/sheet.h"
#include "platform/error.h"

#include <cstdlib>

inline void readSheetWithinLimits(const QByteArray &bytes)
{
    exchange::Sheet sheet;
    try {
        sheet = exchange::readSheetBytes(bytes, QStringLiteral("input"));
    } catch (const VError &e) {
        if (e.message().isEmpty())
            std::abort();   // a refusal always says why
        return;
    }
    using exchange::SheetLimits;
    if (sheet.header.isEmpty() || sheet.rows.isEmpty() || sheet.rows.size() != sheet.lines.size()
        || sheet.rows.size() > SheetLimits::rows || sheet.header.size() > SheetLimits::columns)
        std::abort();
    const bool csv = sheet.encoding != QLatin1String("XLSX");
    for (qsizetype i = 0; i < sheet.rows.size(); ++i) {
        if (sheet.rows[i].size() > SheetLimits::columns)
            std::abort();
        if (csv && i && sheet.lines[i] <= sheet.lines[i - 1])
            std::abort();   // a CSV's records are numbered in their order
        for (const QString &cell : sheet.rows[i])
            if (cell.size() > SheetLimits::cellChars)
                std::abort();
    }
}
