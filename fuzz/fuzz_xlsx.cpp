// The workbook reader on any bytes: it returns a sheet within the import's
// limits or a message, and never crashes. An input that is no zip file is
// taken as the parts of a workbook (the worksheet, then after a line
// "=====" the table of shared texts, then after another the styles) packed
// into a well-formed zip, so that the fuzzer reaches the XML readers.
#include "fuzz/sheet_checks.h"

#include "tests/support/zip_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.startsWith("PK\x03\x04")) {
        QList<QByteArray> pieces;
        qsizetype from = 0;
        for (int i = 0; i < 2; ++i) {
            const qsizetype at = bytes.indexOf("\n=====\n", from);
            if (at < 0)
                break;
            pieces << bytes.mid(from, at - from);
            from = at + 7;
        }
        pieces << bytes.mid(from);
        QVector<zipfile::Entry> entries{
            zipfile::stored("xl/workbook.xml", "<workbook><workbookPr/><sheets><sheet name=\"S\" sheetId=\"1\"/></sheets></workbook>"),
            zipfile::stored("xl/worksheets/sheet1.xml", pieces.value(0))};
        if (pieces.size() > 1)
            entries.append(zipfile::stored("xl/sharedStrings.xml", pieces.value(1)));
        if (pieces.size() > 2)
            entries.append(zipfile::stored("xl/styles.xml", pieces.value(2)));
        bytes = zipfile::zip(entries);
    }
    readSheetWithinLimits(bytes);
    return 0;
}
