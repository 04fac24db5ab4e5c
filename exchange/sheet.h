#pragma once
// Reading a spreadsheet for an import: a CSV file in whatever encoding
// Excel, WPS or LibreOffice wrote it (found in the order byte-order mark,
// strict UTF-8, GB18030), or the first worksheet of an XLSX workbook.
// What a file may hold is bounded (see SheetLimits): a file picked by
// mistake or sent by anyone is refused with a message naming the limit
// it passes instead of taking the program's memory.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace exchange {

struct Sheet {
    QStringList header;           // the first row that is not blank
    QVector<QStringList> rows;    // the rows below it, blank rows left out
    QVector<int> lines;           // each row's number as the spreadsheet shows it (the header's is 1 or more)
    QString encoding;             // how the file was read: "UTF-8", "GB18030", "UTF-16", "XLSX"
};

// The most an import reads. Generous for an agency's sheets (100,000 rows
// of 30 columns import), small enough that the sheet read stays within a
// few hundred megabytes whatever the file holds.
struct SheetLimits {
    static constexpr qint64 fileBytes = 200LL << 20;    // the file itself
    static constexpr qint64 partBytes = 1LL << 30;      // one part of a workbook, unpacked (none unpacks to more than it declares)
    static constexpr int rows = 200000;                 // data rows
    static constexpr int columns = 1000;                // the last column holding a value
    static constexpr int cellChars = 32767;             // one cell, as in Excel itself
    static constexpr qint64 cells = 5000000;            // the rows' cells, counted to each row's last value
    static constexpr qint64 textChars = 100000000;      // the text of every cell together
};

// Reads the file; raises a message for the user when it cannot be read, is
// no spreadsheet, or holds no data row.
Sheet readSheet(const QString &path);

// The same from the bytes of a file (named in the messages).
Sheet readSheetBytes(const QByteArray &bytes, const QString &name);

// The text in GB18030, as Chinese Excel writes "CSV (逗号分隔)".
QByteArray toGb18030(const QString &text);

}  // namespace exchange
