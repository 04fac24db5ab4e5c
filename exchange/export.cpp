/*
 * Writes an open query's records to a CSV or XLSX file, and a list of rows to an XLSX sheet.
 * exportRecords chooses the writer by format and reports progress at 0, every kProgressStep rows
 * and at the end. Both writers read each cell raw where the query allows it. Stored date text in
 * date columns becomes display text or an Excel date, and cells that cannot be read raw go through
 * their QVariant. A failed or cancelled export never replaces the file at the path: CSV is written
 * through QSaveFile, and XLSX goes to a temporary file that closeBook renames over the target.
 */
#include "exchange/export.h"

#include "data/query.h"
#include "data/schema.h"
#include "platform/error.h"

#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace exchange {

namespace {

// The number of rows between progress reports. A cancel is noticed only at these points, so up to
// 1999 more rows may be written after 取消 is pressed.
constexpr int kProgressStep = 2000;

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Without a callback the work never stops early.
bool report(const Progress &progress, int done, int total)
{
    if (!progress)
        return true;
    return progress(done, total);
}

// A date in its stored form, yyyy-MM-dd or yyyy-MM-dd HH:mm:ss, taken apart.
struct StoredDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool midnight() const { return hour == 0 && minute == 0 && second == 0; }
};

// Reads exactly n ASCII digits into value. It returns false at the first non-digit, leaving value
// partly built.
bool digitsAt(const char *p, int n, int &value)
{
    value = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

// Only the two stored lengths pass: 10 bytes for a date, or 19 bytes for a date and time, with
// '-', ' ' and ':' at fixed offsets. Fields are range checked only, so day 31 passes in every
// month. A 10-byte date gets a midnight time.
bool parseStored(const char *p, qsizetype n, StoredDate &d)
{
    if (n != 10 && n != 19)
        return false;
    if (!digitsAt(p, 4, d.year) || p[4] != '-' || !digitsAt(p + 5, 2, d.month) || p[7] != '-'
        || !digitsAt(p + 8, 2, d.day))
        return false;
    d.hour = d.minute = d.second = 0;
    if (n == 19
        && (p[10] != ' ' || !digitsAt(p + 11, 2, d.hour) || p[13] != ':' || !digitsAt(p + 14, 2, d.minute)
            || p[16] != ':' || !digitsAt(p + 17, 2, d.second)))
        return false;
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour < 24 && d.minute < 60
           && d.second < 60;
}

// The display form of a stored date (yyyy-M-d, then H:mm:ss when the time
// of day is not midnight), as the screens show it and Excel reads it.
void appendDisplayDate(QByteArray &out, const StoredDate &d)
{
    char buf[32];
    const int n = d.midnight()
                      ? std::snprintf(buf, sizeof buf, "%d-%d-%d", d.year, d.month, d.day)
                      : std::snprintf(buf, sizeof buf, "%d-%d-%d %d:%02d:%02d", d.year, d.month, d.day, d.hour,
                                      d.minute, d.second);
    out.append(buf, n);
}

// One field of the CSV from UTF-8 bytes, quoted as csvField() quotes it.
void appendCsvField(QByteArray &out, const char *p, qsizetype n)
{
    bool quote = n > 0 && (p[0] == ' ' || p[0] == '\t' || p[n - 1] == ' ' || p[n - 1] == '\t');
    for (qsizetype i = 0; i < n && !quote; ++i)
        quote = p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n';
    if (!quote) {
        out.append(p, n);
        return;
    }
    out += '"';
    qsizetype start = 0;
    // Each run is copied up to and including a quote, then a second quote is added, so a"b becomes
    // "a""b".
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == '"') {
            out.append(p + start, i - start + 1);
            out += '"';
            start = i + 1;
        }
    }
    out.append(p + start, n - start);
    out += '"';
}

// The text of one cell as the CSV carries it: dates in the display form
// (which Excel reads as dates), numbers as digits, texts as stored.
QString cellText(const Query &q, int row, int col)
{
    const QVariant v = q.value(row, col);
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return displayDateTime(v.toDateTime());
    case QMetaType::QDate:
        return shortDateText(v.toDate());
    default:
        return v.toString();
    }
}

int writeCsv(const Query &q, const QString &path, const Progress &progress)
{
    // The file at path changes only on commit(). A cancel calls cancelWriting, and an error raised
    // earlier leaves the uncommitted data discarded, so the old file stays. The function returns
    // the row count, or -1 when the callback asks to stop.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        raiseError(QStringLiteral("无法写入文件 %1：%2").arg(native(path), file.errorString()));
    const int columns = q.columnCount();
    const int total = q.rowCount();
    QVector<bool> isDate(columns);
    for (int c = 0; c < columns; ++c)
        isDate[c] = q.columnType(c) == ValueType::DateTime;
    // The buffer starts with the UTF-8 byte order mark. The 2 MiB reserve covers a chunk, which is
    // flushed once it passes 1 MiB.
    QByteArray chunk("\xEF\xBB\xBF");
    chunk.reserve(1 << 21);
    auto flush = [&] {
        if (file.write(chunk) != chunk.size())
            raiseError(QStringLiteral("无法写入文件 %1：%2").arg(native(path), file.errorString()));
        chunk.clear();
    };
    const QStringList names = q.columnNames();
    for (int c = 0; c < columns; ++c) {
        if (c)
            chunk += ',';
        chunk += csvField(names[c]).toUtf8();
    }
    chunk += "\r\n";
    Query::RawCell cell;
    StoredDate date;
    for (int r = 0; r < total; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c)
                chunk += ',';
            // When the raw cell is not available, the cell goes through cellText and csvField
            // instead.
            if (!q.rawCell(r, c, cell)) {
                chunk += csvField(cellText(q, r, c)).toUtf8();
                continue;
            }
            switch (cell.kind) {
            case Query::RawCell::Null:
                // A null writes nothing between its commas.
                break;
            case Query::RawCell::Integer:
                chunk += QByteArray::number(cell.integer);
                break;
            case Query::RawCell::Real:
                // 17 significant digits are enough for a double to read back as the same value.
                chunk += QByteArray::number(cell.real, 'g', 17);
                break;
            case Query::RawCell::Text:
                // Date text in a date column turns into the display form. Other text, and date
                // text that does not parse, is written as stored.
                if (isDate[c] && parseStored(cell.text, cell.size, date))
                    appendDisplayDate(chunk, date);
                else
                    appendCsvField(chunk, cell.text, cell.size);
                break;
            }
        }
        chunk += "\r\n";
        if (chunk.size() > (1 << 20))
            flush();
        if ((r + 1) % kProgressStep == 0 && !report(progress, r + 1, total)) {
            file.cancelWriting();
            return -1;
        }
    }
    flush();
    if (!file.commit())
        raiseError(QStringLiteral("无法写入文件 %1：%2").arg(native(path), file.errorString()));
    return total;
}

// A workbook being written to a temporary name; removed unless kept.
struct Workbook {
    // Ties the book and its temporary file to scope. When an error is raised or the export is
    // cancelled, the destructor closes the book and deletes the partial file. closeBook clears
    // book and sets kept, so the finished file is left alone.
    lxw_workbook *book = nullptr;
    QString temporary;
    bool kept = false;
    ~Workbook()
    {
        if (book)
            workbook_close(book);
        if (!kept && !temporary.isEmpty())
            QFile::remove(temporary);
    }
};

// Raises with the library's message, prefixed by where when one is given, such as a record and
// column.
void check(lxw_error e, const QString &path, const QString &where = QString())
{
    if (e == LXW_NO_ERROR)
        return;
    QString reason = QString::fromUtf8(lxw_strerror(e));
    if (!where.isEmpty())
        reason = where + QStringLiteral("：") + reason;
    raiseError(QStringLiteral("无法写入文件 %1：%2").arg(native(path), reason));
}

// Starts a workbook of one sheet (named `sheetName`, cut to Excel's 31
// characters) under a temporary name beside `path`.
lxw_worksheet *openBook(Workbook &w, const QString &path, const QString &sheetName)
{
    // The temporary file sits in the target's folder, named with a dot, the file name, the process
    // id and .part. For 名单.xlsx with pid 1234 that gives .名单.xlsx.1234.part.
    const QFileInfo target(path);
    w.temporary = target.absolutePath() + QStringLiteral("/.%1.%2.part")
                                              .arg(target.fileName())
                                              .arg(QCoreApplication::applicationPid());
    lxw_workbook_options options{};
    // In this mode the cells must be written row by row in order, as writeXlsx does.
    options.constant_memory = LXW_TRUE;   // rows go to disk as they are written
    options.use_zip64 = LXW_TRUE;
    w.book = workbook_new_opt(QFile::encodeName(w.temporary).constData(), &options);
    if (!w.book)
        raiseError(QStringLiteral("无法写入文件 %1").arg(native(path)));
    // left(31) counts UTF-16 units. An empty name passes null, which lets the library choose its
    // default sheet name.
    const QByteArray name = sheetName.left(31).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(w.book, name.isEmpty() ? nullptr : name.constData());
    if (!sheet)
        raiseError(QStringLiteral("无法写入文件 %1").arg(native(path)));
    return sheet;
}

// Closes the workbook and puts it in the place of `path`.
void closeBook(Workbook &w, const QString &path)
{
    // book is cleared before closing, so the destructor never closes it a second time. If the
    // close fails, the temporary file is still removed, because kept is set only after the rename
    // succeeds.
    lxw_workbook *book = w.book;
    w.book = nullptr;
    check(workbook_close(book), path);
    if (std::rename(QFile::encodeName(w.temporary).constData(), QFile::encodeName(path).constData()) != 0)
        raiseError(QStringLiteral("无法写入文件 %1：%2").arg(native(path), QString::fromLocal8Bit(std::strerror(errno))));
    w.kept = true;
}

// Row 0 holds the bold titles and is frozen; record r goes to sheet row r+1. Date columns are 18
// wide and the others 14.
int writeXlsx(const Query &q, const QString &path, const Progress &progress)
{
    Workbook w;
    lxw_worksheet *sheet = openBook(w, path, q.tableName());

    lxw_format *title = workbook_add_format(w.book);
    format_set_bold(title);
    lxw_format *dateOnly = workbook_add_format(w.book);
    format_set_num_format(dateOnly, "yyyy-m-d");
    lxw_format *dateTime = workbook_add_format(w.book);
    format_set_num_format(dateTime, "yyyy-m-d h:mm:ss");
    lxw_format *textCell = workbook_add_format(w.book);
    format_set_num_format(textCell, "@");   // typed into later, a number stays text too

    const int columns = q.columnCount();
    const QStringList names = q.columnNames();
    for (int c = 0; c < columns; ++c) {
        const double width = q.columnType(c) == ValueType::DateTime ? 18 : 14;
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        check(worksheet_write_string(sheet, 0, lxw_col_t(c), names[c].toUtf8().constData(), title), path);
    }
    worksheet_freeze_panes(sheet, 1, 0);

    QVector<bool> isDate(columns);
    for (int c = 0; c < columns; ++c)
        isDate[c] = q.columnType(c) == ValueType::DateTime;
    const int total = q.rowCount();
    Query::RawCell cell;
    StoredDate date;
    std::string text;
    for (int r = 0; r < total; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int c = 0; c < columns; ++c) {
            // The cell as held, written without a conversion where it can be.
            if (q.rawCell(r, c, cell)) {
                lxw_error e = LXW_NO_ERROR;
                bool done = true;
                switch (cell.kind) {
                case Query::RawCell::Null:
                    break;
                case Query::RawCell::Integer:
                    e = worksheet_write_number(sheet, row, lxw_col_t(c), double(cell.integer), nullptr);
                    break;
                case Query::RawCell::Real:
                    e = worksheet_write_number(sheet, row, lxw_col_t(c), cell.real, nullptr);
                    break;
                case Query::RawCell::Text:
                    if (isDate[c]) {
                        // Excel's dates start in 1900, so an earlier date, or text that does not
                        // parse, leaves done false and goes through the QVariant path below.
                        done = parseStored(cell.text, cell.size, date) && date.year >= 1900;
                        if (done) {
                            lxw_datetime d{date.year, date.month, date.day, date.hour, date.minute, double(date.second)};
                            e = worksheet_write_datetime(sheet, row, lxw_col_t(c), &d,
                                                         date.midnight() ? dateOnly : dateTime);
                        }
                    } else if (cell.size > 0) {
                        text.assign(cell.text, size_t(cell.size));
                        e = worksheet_write_string(sheet, row, lxw_col_t(c), text.c_str(), textCell);
                    }
                    break;
                }
                if (done) {
                    check(e, path, QStringLiteral("第%1条记录的「%2」").arg(r + 1).arg(names[c]));
                    continue;
                }
            }
            const QVariant v = q.value(r, c);
            if (v.isNull())
                continue;
            const lxw_col_t col = lxw_col_t(c);
            lxw_error e = LXW_NO_ERROR;
            switch (v.typeId()) {
            case QMetaType::QDateTime:
            case QMetaType::QDate: {
                const QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0))
                                                                     : v.toDateTime();
                if (dt.date().year() < 1900) {
                    // Before Excel's first day: kept as the text of the date.
                    e = worksheet_write_string(sheet, row, col, displayDateTime(dt).toUtf8().constData(), textCell);
                    break;
                }
                const QTime t = dt.time();
                lxw_datetime d{dt.date().year(), dt.date().month(), dt.date().day(), t.hour(), t.minute(),
                               t.second() + t.msec() / 1000.0};
                e = worksheet_write_datetime(sheet, row, col, &d, t == QTime(0, 0) ? dateOnly : dateTime);
                break;
            }
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                // Integers are written as plain numbers with no format.
                e = worksheet_write_number(sheet, row, col, v.toDouble(), nullptr);
                break;
            // Every other type goes as text in the text format, and empty text writes no cell.
            default: {
                const QString s = v.toString();
                if (s.isEmpty())
                    continue;
                // Written as a string cell: digits stay digits, an identity
                // number never becomes 1.1E+17, a leading zero stays.
                e = worksheet_write_string(sheet, row, col, s.toUtf8().constData(), textCell);
                break;
            }
            }
            check(e, path, QStringLiteral("第%1条记录的「%2」").arg(r + 1).arg(names[c]));
        }
        // Returning here destroys the Workbook, which removes the temporary file and leaves any
        // file at the path untouched.
        if ((r + 1) % kProgressStep == 0 && !report(progress, r + 1, total))
            return -1;
    }
    closeBook(w, path);
    return total;
}

}  // namespace

Format formatOfPath(const QString &path)
{
    // Only a .csv suffix, in any case, gives CSV; every other path, including one without a
    // suffix, gives XLSX.
    return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? Format::Csv : Format::Xlsx;
}

QString csvField(const QString &text)
{
    // Empty text stays unquoted. Quotes inside a field are doubled, so a"b becomes "a""b".
    if (text.isEmpty())
        return text;
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    bool quote = blank(text.front()) || blank(text.back());
    for (QChar ch : text) {
        if (ch == QLatin1Char(',') || ch == QLatin1Char('"') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

int exportRecords(const Query &query, const QString &path, Format format, const Progress &progress)
{
    // Raises on a closed query. A cancel at the first report returns -1 before any file is
    // touched, and the final report runs only after a successful write.
    if (!query.isOpen())
        raiseError(msg::closedDataset());
    if (!report(progress, 0, query.rowCount()))
        return -1;
    const int n = format == Format::Csv ? writeCsv(query, path, progress) : writeXlsx(query, path, progress);
    if (n >= 0)
        report(progress, n, n);
    return n;
}

// Writes a single sheet with bold titles and no progress reports or cancel. Double, Int and
// LongLong values become numbers, and every other non-null value becomes plain text without the
// text format. A row may be shorter or longer than the titles.
void exportTable(const QString &path, const QString &sheetName, const QStringList &titles,
                 const QList<QVariantList> &rows)
{
    Workbook w;
    lxw_worksheet *sheet = openBook(w, path, sheetName);
    lxw_format *title = workbook_add_format(w.book);
    format_set_bold(title);
    for (int c = 0; c < titles.size(); ++c) {
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 14, nullptr);
        check(worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c].toUtf8().constData(), title), path);
    }
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            const lxw_row_t row = lxw_row_t(r + 1);
            lxw_error e = LXW_NO_ERROR;
            if (v.isNull())
                continue;
            if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                e = worksheet_write_number(sheet, row, lxw_col_t(c), v.toDouble(), nullptr);
            else
                e = worksheet_write_string(sheet, row, lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            check(e, path);
        }
    }
    closeBook(w, path);
}

}  // namespace exchange
