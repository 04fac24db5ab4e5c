#pragma once
// Export of the records a register's shared query holds at that moment (the
// whole table, or the last search or lookup, as the print-outs take them)
// to an Excel workbook or to a CSV file in the form Chinese Excel opens
// correctly: UTF-8 with a byte-order mark, CRLF line ends, fields quoted
// where needed. Every column is titled with its column name.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class Query;

namespace exchange {

enum class Format { Xlsx, Csv };

// By the file's suffix: ".csv" is CSV, anything else a workbook.
Format formatOfPath(const QString &path);

// Called every so many rows with the rows done and the total; answering
// false stops the work (nothing is written then).
using Progress = std::function<bool(int done, int total)>;

// Writes every row of the open query to `path` (replaced when it exists).
// The file is written beside `path` and renamed over it at the end, so a
// failure or a stop leaves `path` as it was. Returns the number of records
// written, or -1 when stopped; raises the reason of a failure.
int exportRecords(const Query &query, const QString &path, Format format, const Progress &progress = {});

// Writes a table of figures to a workbook at `path`, the titles in its
// first row: numbers as numbers, everything else as text. Written and
// renamed into place as above; raises the reason of a failure.
void exportTable(const QString &path, const QString &sheetName, const QStringList &titles,
                 const QList<QVariantList> &rows);

// The CSV form of one field: quoted when it holds a comma, a quote, a line
// break or a blank or tab at either end, quotes doubled inside.
QString csvField(const QString &text);

}  // namespace exchange
