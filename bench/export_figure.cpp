// The export figure: the rent-seekers written to a CSV file and to an XLSX
// workbook, from the database to the finished file (the shared query opened,
// then the export). The CSV's floor reads the same rows with a bare SQLite
// loop that copies every value once; the workbook's floor writes the same
// cells (a bold title row, numbers, dates, text cells) with a bare SQLite
// loop straight into the XLSX library in its constant-memory mode.
#include "bench/measure.h"
#include "bench/raw.h"

#include "data/engine.h"
#include "data/query.h"
#include "exchange/export.h"
#include "platform/error.h"

#include <sqlcipher/sqlite3.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <deque>
#include <string>

namespace bench {

namespace {

const QString kSelectSeekers = QStringLiteral("select * from 求租人信息表");

void checkXlsx(lxw_error e)
{
    if (e != LXW_NO_ERROR)
        raiseError(QStringLiteral("xlsx floor: %1").arg(QString::fromUtf8(lxw_strerror(e))));
}

// The library alone: every row read with a prepare/step loop and written
// as the export writes it (titles in bold, whole numbers as numbers, the
// date columns as dates, other text as text cells), constant memory.
size_t bareXlsx(sqlite3 *db, const QString &sql, const QString &file)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    if (!book)
        raiseError(QStringLiteral("xlsx floor: cannot create %1").arg(file));
    lxw_worksheet *sheet = workbook_add_worksheet(book, "sheet");
    lxw_format *title = workbook_add_format(book);
    format_set_bold(title);
    lxw_format *dateOnly = workbook_add_format(book);
    format_set_num_format(dateOnly, "yyyy-m-d");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-m-d h:mm:ss");
    lxw_format *textCell = workbook_add_format(book);
    format_set_num_format(textCell, "@");
    sqlite3_stmt *st = prepareOrFail(db, sql);
    const int n = sqlite3_column_count(st);
    std::vector<bool> isDate(size_t(n), false);
    for (int c = 0; c < n; ++c) {
        checkXlsx(worksheet_write_string(sheet, 0, lxw_col_t(c), sqlite3_column_name(st, c), title));
        const char *declared = sqlite3_column_decltype(st, c);
        isDate[size_t(c)] = declared && QByteArray(declared).toLower().contains("date");
    }
    size_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const lxw_row_t row = lxw_row_t(++rows);
        for (int c = 0; c < n; ++c) {
            const lxw_col_t col = lxw_col_t(c);
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                checkXlsx(worksheet_write_number(sheet, row, col, sqlite3_column_double(st, c), nullptr));
                break;
            default: {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                if (!t || !*t)
                    break;
                lxw_datetime d{};
                double second = 0;
                if (isDate[size_t(c)] && std::sscanf(t, "%d-%d-%d %d:%d:%lf", &d.year, &d.month, &d.day, &d.hour,
                                                     &d.min, &second) == 6) {
                    d.sec = second;
                    const bool midnight = d.hour == 0 && d.min == 0 && second == 0;
                    checkXlsx(worksheet_write_datetime(sheet, row, col, &d, midnight ? dateOnly : dateTime));
                } else {
                    checkXlsx(worksheet_write_string(sheet, row, col, t, textCell));
                }
                break;
            }
            }
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        raiseError(QString::fromUtf8(sqlite3_errmsg(db)));
    checkXlsx(workbook_close(book));
    return rows;
}

Figure exportFigure(Connection &ours, sqlite3 *floor, int rounds, const QString &file, exchange::Format format,
                    double goal)
{
    Figure f;
    const bool csv = format == exchange::Format::Csv;
    f.name = csv ? QStringLiteral("export (CSV)") : QStringLiteral("export (XLSX)");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("Query::open of \"%1\", then the export to %2").arg(kSelectSeekers, csv ? "CSV" : "XLSX");
    f.floor = csv ? QStringLiteral("prepare/step loop over the same SQL copying every value into a std::string")
                  : QStringLiteral("prepare/step loop over the same SQL writing the same cells with the XLSX library "
                                   "alone, constant-memory mode");
    f.goal = goal;
    f.goalText = QStringLiteral("<= %1x").arg(goal);
    int written = 0;
    size_t read = 0;
    const QString floorFile = file + QStringLiteral(".floor.xlsx");
    std::vector<double> exportOnly;
    alternate(
        f, rounds,
        [&] {
            Query q(&ours, kSelectSeekers, QStringLiteral("求租人信息表"));
            const double t0 = nowSeconds();
            q.open();
            const double t1 = nowSeconds();
            written = exchange::exportRecords(q, file, format);
            const double t2 = nowSeconds();
            exportOnly.push_back((t2 - t1) * 1000.0);
            return (t2 - t0) * 1000.0;
        },
        [&] {
            const double t0 = nowSeconds();
            if (csv) {
                Values values;   // the floor copies every value, as the first figures' floors do
                read = plainRead(floor, kSelectSeekers, {}, values);
            } else {
                read = bareXlsx(floor, kSelectSeekers, floorFile);
            }
            return (nowSeconds() - t0) * 1000.0;
        });
    exportOnly.erase(exportOnly.begin());   // the warm-up
    if (size_t(written) != read)
        raiseError(QStringLiteral("export: %1 rows written, the floor read %2").arg(written).arg(read));
    f.note = QStringLiteral("%1 rows; the export alone %2 ms; file %3 MB")
                 .arg(written)
                 .arg(median(exportOnly), 0, 'f', 1)
                 .arg(double(QFileInfo(file).size()) / 1048576.0, 0, 'f', 1);
    if (!csv)
        f.note += QStringLiteral(", the library alone's file %1 MB")
                      .arg(double(QFileInfo(floorFile).size()) / 1048576.0, 0, 'f', 1);
    QFile::remove(file);
    QFile::remove(floorFile);
    return f;
}

}  // namespace

std::vector<Figure> exportFigures(Connection &ours, sqlite3 *floor, int rounds, const QString &dir)
{
    return {exportFigure(ours, floor, rounds, dir + QStringLiteral("/export.csv"), exchange::Format::Csv, 3),
            exportFigure(ours, floor, rounds, dir + QStringLiteral("/export.xlsx"), exchange::Format::Xlsx, 3)};
}

}  // namespace bench
