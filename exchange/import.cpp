/*
 * Turns a read sheet into rows of a register and writes them. proposeMapping pairs sheet titles
 * with the register's columns; fitOf, fitWarning and bestRegister judge that pairing against every
 * register; checkRows turns each sheet row into one value per rule or a refusal; writeRows inserts
 * the accepted rows. A Mapping, a checked row's values and fitOf's count are all indexed by the
 * position of a rule in reg.rules(), so every step must see the same rules in the same order.
 */
#include "exchange/import.h"

#include "data/engine.h"
#include "data/history.h"
#include "data/schema.h"
#include "platform/error.h"

#include <QRegularExpression>

namespace exchange {

namespace {

// Trims, drops a leading byte-order mark, strips any run of trailing full-width or ASCII colons,
// then trims again; for example " 姓名：: " becomes "姓名".
QString normalisedTitle(QString t)
{
    t = t.trimmed();
    if (t.startsWith(QChar(0xFEFF)))
        t.remove(0, 1);
    while (t.endsWith(QChar(0xFF1A)) || t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed();
}

// Only an optional sign and digits pass, and the result must fit a signed 32-bit int: "+7" passes,
// while "1.0", "7 " and "2147483648" fail.
bool wholeNumber(const QString &text, qint64 &value)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

// The first pass gives each column its exact name, and the second tries captions and other
// registers' date names. A sheet column taken in the first pass is never offered again.
Mapping proposeMapping(const QStringList &header, const Register &reg)
{
    const QVector<ColumnRule> rules = reg.rules();
    Mapping m(rules.size(), -1);
    QVector<bool> used(header.size(), false);
    QStringList titles;
    for (const QString &h : header)
        titles << normalisedTitle(h);
    // Takes the leftmost unused sheet column with this title and marks it used, so no sheet column
    // serves two rules.
    auto take = [&](int rule, const QString &name) {
        for (int c = 0; c < titles.size(); ++c) {
            if (!used[c] && titles[c] == name) {
                used[c] = true;
                m[rule] = c;
                return true;
            }
        }
        return false;
    };
    // Exact column names first, so that a caption shared by two columns
    // (备注 on a client's own and on his wishes) never takes a column's own title.
    for (int r = 0; r < rules.size(); ++r)
        if (rules[r].fill != Fill::Skip && rules[r].fill != Fill::Computed)
            take(r, rules[r].column);
    // Only rules the first pass left unmapped are tried; captions are tried in their listed order
    // and the first that matches wins.
    for (int r = 0; r < rules.size(); ++r) {
        if (m[r] >= 0 || rules[r].fill == Fill::Skip || rules[r].fill == Fill::Computed)
            continue;
        for (const QString &caption : rules[r].captions)
            if (take(r, caption))
                break;
        // The registration date under the name another register gives it
        // (登记日期 of the houses, 登记时间 of the clients).
        if (m[r] < 0 && rules[r].fill == Fill::Date)
            for (const Register &other : allRegisters())
                if (take(r, other.dateColumn()))
                    break;
    }
    return m;
}

// Only the columns an import fills are counted. value(r, -1) makes a mapping shorter than the
// rules count its missing entries as unmapped.
Fit fitOf(const Mapping &mapping, const Register &reg)
{
    const QVector<ColumnRule> rules = reg.rules();
    Fit fit;
    for (int r = 0; r < rules.size(); ++r) {
        if (rules[r].fill == Fill::Skip || rules[r].fill == Fill::Computed)
            continue;
        ++fit.columns;
        if (mapping.value(r, -1) >= 0)
            ++fit.mapped;
    }
    return fit;
}

namespace {
// The register other than `except` whose proposal takes more of the
// header's columns than `than` and than any other; null when none does.
const Register *fitsBetter(const QStringList &header, const Register &except, int than, int &mapped)
{
    const Register *better = nullptr;
    // Starting at `than` means only a strictly larger count wins, and among equal counts the
    // earlier register wins. `mapped` comes back as `than` when no register beats it.
    mapped = than;
    for (const Register &r : allRegisters()) {
        if (&r == &except)
            continue;
        const int n = fitOf(proposeMapping(header, r), r).mapped;
        if (n > mapped) {
            better = &r;
            mapped = n;
        }
    }
    return better;
}
}  // namespace

// For example, if `current` maps 3 columns and another register's proposal maps 5, that other
// register is returned; if both map 3, `current` is kept.
const Register &bestRegister(const QStringList &header, const Register &current)
{
    int mapped = 0;
    const Register *better = fitsBetter(header, current, fitOf(proposeMapping(header, current), current).mapped, mapped);
    return better ? *better : current;
}

QString fitWarning(const QStringList &header, const Mapping &mapping, const Register &reg)
{
    const Fit fit = fitOf(mapping, reg);
    QStringList lines;
    // For example, 3 mapped of 7 filled columns gives 6 < 7, so the warning is shown; 4 of 7 gives
    // 8, which is no warning.
    if (fit.mostlyUnmapped())
        lines << QStringLiteral("「%1」的%2列中只有%3列取自表格，其余%4列导入后是空的。")
                     .arg(reg.title)
                     .arg(fit.columns)
                     .arg(fit.mapped)
                     .arg(fit.columns - fit.mapped);
    // Another register takes more of the sheet's columns by itself than
    // this one does with the mapping as it stands.
    int betterMapped = 0;
    // The user's mapping as edited is compared with the other registers' own proposals, so an
    // edited mapping that maps fewer columns can trigger this line.
    if (const Register *better = fitsBetter(header, reg, fit.mapped, betterMapped))
        lines << QStringLiteral("表格的标题更符合「%1」（%2列对应），而不是「%3」（%4列对应）。")
                     .arg(better->title)
                     .arg(betterMapped)
                     .arg(reg.title)
                     .arg(fit.mapped);
    if (lines.isEmpty())
        return QString();
    // The closing question is added only when at least one warning line exists.
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n要导入到「%1」吗？").arg(reg.title);
}

QDateTime parseSheetDate(const QString &text)
{
    // Year, month and day are separated by -, /, . or 年 and 月, with an optional 日. An optional
    // time follows after blanks or T, with seconds optional and any fraction of a second dropped.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?"
        "(?:(?:\\s+|T)(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.\\d+)?)?)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return QDateTime();
    // The pattern accepts impossible days such as 30 in month 2; QDate rejects them and the date
    // is refused below.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime t(0, 0);
    // Without a time part the result is midnight, and seconds default to 0 when absent.
    if (m.hasCaptured(4) && !m.captured(4).isEmpty())
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(d, t);
}

CheckedRows checkRows(const Sheet &sheet, const Mapping &mapping, const Register &reg, const QDateTime &now)
{
    const QVector<ColumnRule> rules = reg.rules();
    // A mapping made for another register or another rule list is rejected outright rather than
    // misread.
    if (mapping.size() != rules.size())
        raiseError(QStringLiteral("The column mapping does not fit the table"));
    bool anyMapped = false;
    for (int c : mapping)
        anyMapped = anyMapped || c >= 0;
    if (!anyMapped)
        raiseError(QStringLiteral("表格中没有一列对应到%1表的列，无法导入。").arg(reg.noun));

    // If several rules share a fill, the last one is the one used.
    int dateRule = -1;
    int integerRule = -1;
    for (int r = 0; r < rules.size(); ++r) {
        if (rules[r].fill == Fill::Date)
            dateRule = r;
        else if (rules[r].fill == Fill::Computed)
            integerRule = r;
    }

    // The day of the import as a registration form's picker gives it.
    const QDateTime today(now.date(), QTime(0, 0));
    CheckedRows out;
    const int headerCells = sheet.header.size();
    for (int i = 0; i < sheet.rows.size(); ++i) {
        const QStringList &cells = sheet.rows[i];
        // Falls back to i + 2, which assumes the header is the sheet's first line and data starts
        // on the next.
        const int line = sheet.lines.value(i, i + 2);
        // Cells beyond the header's last title mean the columns of this row
        // do not line up with the titles.
        int lastFilled = cells.size() - 1;
        // Trailing blank cells do not count. With 5 titles, a row of 7 cells whose last two are
        // blank passes, but a value in the 6th cell refuses it.
        while (lastFilled >= 0 && cells[lastFilled].trimmed().isEmpty())
            --lastFilled;
        if (lastFilled >= headerCells) {
            out.refused << Refusal{line, QStringLiteral("这一行有%1个单元格，比标题行的%2列多，各列可能错位")
                                             .arg(lastFilled + 1)
                                             .arg(headerCells)};
            continue;
        }
        QVector<QVariant> values(rules.size());
        QStringList reasons;
        for (int r = 0; r < rules.size(); ++r) {
            const ColumnRule &rule = rules[r];
            // An unmapped rule, or a row shorter than the mapped column, reads as an empty cell.
            const QString cell = mapping[r] >= 0 ? cells.value(mapping[r]) : QString();
            const QString trimmed = cell.trimmed();
            switch (rule.fill) {
            case Fill::Skip:
            case Fill::Computed:
                break;
            case Fill::Text:
                // Text keeps the cell untrimmed, so leading and trailing blanks are stored.
                values[r] = cell;
                break;
            case Fill::List:
                // List items are matched on the trimmed text, while the refusal quotes the cell as
                // written.
                if (trimmed.isEmpty())
                    values[r] = rule.blankIsEmptyText ? QVariant(QString()) : QVariant();
                else if (rule.items.contains(trimmed))
                    values[r] = trimmed;
                else
                    reasons << QStringLiteral("%1「%2」不是列表中的选项").arg(rule.column, cell);
                break;
            case Fill::WholeNumber: {
                qint64 n = 0;
                if (trimmed.isEmpty())
                    values[r] = 0;
                else if (wholeNumber(trimmed, n))
                    values[r] = n;
                else
                    reasons << QStringLiteral("%1「%2」不是整数").arg(rule.column, cell);
                break;
            }
            case Fill::Date:
                if (trimmed.isEmpty()) {
                    // A blank cell, including that of an unmapped date, takes midnight of the day
                    // of `now`.
                    values[r] = today;
                } else {
                    const QDateTime dt = parseSheetDate(trimmed);
                    if (dt.isValid())
                        values[r] = dt;
                    else
                        reasons << QStringLiteral("%1「%2」不是日期").arg(rule.column, cell);
                }
                break;
            }
        }
        // Runs only when the date was accepted, so a bad date gives one reason, not two.
        if (dateRule >= 0 && integerRule >= 0 && values[dateRule].isValid()) {
            try {
                values[integerRule] = registrationDateInteger(values[dateRule].toDateTime().date());
            } catch (const VError &e) {
                reasons << QStringLiteral("%1无法算出登记日期整数（%2）").arg(rules[dateRule].column, e.message());
            }
        }
        // Every reason of a row is reported together, and a single reason refuses the whole row.
        if (!reasons.isEmpty()) {
            out.refused << Refusal{line, reasons.join(QStringLiteral("；"))};
            continue;
        }
        out.rows << values;
        out.lines << line;
    }
    return out;
}

int writeRows(Connection &connection, const Register &reg, const CheckedRows &rows,
              const std::function<void()> &backup, const Progress &progress)
{
    // Raises before the backup, so an import with nothing to write leaves no backup behind.
    if (rows.rows.isEmpty())
        raiseError(QStringLiteral("没有可以导入的行，数据库没有改变。"));
    if (backup) {
        try {
            backup();
        } catch (const VError &e) {
            raiseError(QStringLiteral("导入前的备份没有成功，没有导入任何记录：%1").arg(e.message()));
        }
    }
    const QVector<ColumnRule> rules = reg.rules();
    QStringList names, marks;
    QVector<int> written;
    // Skip columns are left out of the insert, while Computed columns are written. `written` maps
    // placeholder k+1 back to its rule index.
    for (int r = 0; r < rules.size(); ++r) {
        if (rules[r].fill == Fill::Skip)
            continue;
        names << QStringLiteral("\"%1\"").arg(rules[r].column);
        marks << connection.marker(int(marks.size()) + 1);
        written << r;
    }
    const QString sql = QStringLiteral("insert into \"%1\" (%2) values (%3)")
                            .arg(reg.tableName(), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (!connection.connected())
        connection.connect();
    connection.begin();
    const int total = rows.rows.size();
    // Null when no history is kept on this connection, in which case no history row is recorded.
    const TableDef *journaled = history::keptHere(connection) ? history::registerOf(reg.tableName()) : nullptr;
    try {
        // Kept inside the try, so a failure here also rolls the transaction back.
        history::tellServer(connection, history::importedAction());
        {
            // Each row's key comes back with it, for the history.
            Statement insert(connection, connection.engine().rowsReturned(engine::Sql{sql, {}, {}}, reg.tableName(), true));
            for (int i = 0; i < total; ++i) {
                insert.reset();
                const QVector<QVariant> &values = rows.rows[i];
                for (int k = 0; k < written.size(); ++k)
                    insert.bind(k + 1, values[written[k]]);
                insert.step();
                if (journaled)
                    history::record(connection, *journaled, QVariant(connection.engine().lastInsertKey()),
                                    history::importedAction());
                // Progress is asked every 2000 rows. For 4500 rows it is called at 2000 and 4000,
                // then at 4500 after commit. Answering false rolls everything back.
                if ((i + 1) % 2000 == 0 && progress && !progress(i + 1, total)) {
                    connection.rollback();
                    return -1;
                }
            }
        }
        // The inner block has ended by this point, so the insert statement is gone before the
        // commit.
        connection.commit();
    } catch (const VError &e) {
        connection.rollback();
        raiseError(QStringLiteral("导入没有成功，数据库没有改变：%1").arg(e.message()));
    }
    // The answer to this final call is ignored, because the rows are already committed.
    if (progress)
        progress(total, total);
    return total;
}

}  // namespace exchange
