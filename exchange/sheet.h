#pragma once
// Reading a spreadsheet for an import: a CSV file in whatever encoding
// Excel, WPS or LibreOffice wrote it (found in the order byte-order mark,
// strict UTF-8, GB18030), or the first worksheet of an XLSX workbook.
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

// Reads the file; raises a message for the user when it cannot be read, is
// no spreadsheet, or holds no data row.
Sheet readSheet(const QString &path);

// The same from the bytes of a file (named in the messages).
Sheet readSheetBytes(const QByteArray &bytes, const QString &name);

// Decodes the text of a CSV file: byte-order mark first, then strict UTF-8,
// then GB18030. Sets `encoding`; returns false when no encoding fits.
bool decodeText(const QByteArray &bytes, QString &text, QString &encoding);

// The text in GB18030, as Chinese Excel writes "CSV (逗号分隔)".
QByteArray toGb18030(const QString &text);

}  // namespace exchange
