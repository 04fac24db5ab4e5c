// Exchange with spreadsheets: every register out to XLSX and CSV and back
// in, the encodings Excel and WPS write, the column mapping, the checks
// that refuse rows, and an import that fails leaving the database as it was.
#include "data/backup.h"
#include "data/schema.h"
#include "exchange/exchange_windows.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/sheet.h"
#include "tests/support/startup_run.h"
#include "tests/support/ui_driver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>

using namespace exchange;

namespace {

const Register &registerNamed(const QString &table)
{
    const Register *r = registerOfTable(table);
    if (!r)
        qFatal("no register %s", qPrintable(table));
    return *r;
}

// A value for every column of generated row `i`: the characters that
// break naive exchanges (outside GBK's two-byte range, quotes, commas, line
// breaks), leading zeros, 18-digit identity numbers, every list item in turn.
QVector<QVariant> generatedRow(const Register &reg, int i)
{
    const QVector<ColumnRule> rules = reg.rules();
    QVector<QVariant> v(rules.size());
    const QDateTime when(QDate(2003, 1, 1).addDays(i % 900), i % 2 ? QTime(9, 15, 30) : QTime(0, 0));
    for (int r = 0; r < rules.size(); ++r) {
        const ColumnRule &rule = rules[r];
        const QString &c = rule.column;
        switch (rule.fill) {
        case Fill::Skip:
            break;
        case Fill::Computed:
            v[r] = registrationDateInteger(when.date());
            break;
        case Fill::Date:
            v[r] = when;
            break;
        case Fill::WholeNumber:
            v[r] = (i * 7) % 500;
            break;
        case Fill::List:
            v[r] = rule.items[i % rule.items.size()];
            break;
        case Fill::Text:
            if (c.contains(QStringLiteral("电话")))
                v[r] = QStringLiteral("0%1").arg(7550000000LL + i);
            else if (c.startsWith(QStringLiteral("身份证")))
                v[r] = QStringLiteral("4403011990%1").arg(i, 8, 10, QLatin1Char('0'));
            else if (c == QStringLiteral("年龄"))
                v[r] = QString::number(18 + i % 60);
            else if (c.endsWith(QStringLiteral("(元)")))
                v[r] = QStringLiteral("00%1").arg(i * 10);
            else if (c.contains(QStringLiteral("备注")))
                v[r] = (i % 3 == 0   ? QStringLiteral("第%1条，含\"引号\"和逗号,\r\n第二行𠀀\n  第三行以空格开头 ")
                        : i % 3 == 1 ? QStringLiteral("第%1条\r\n只有换行𠀀")
                                     : QStringLiteral(" 第%1条前后有空格 "))
                           .arg(i);
            else
                v[r] = QStringLiteral("%1 𠀀,\"%2\" 号").arg(c).arg(i);
            break;
        }
    }
    return v;
}

CheckedRows generatedRows(const Register &reg, int count)
{
    CheckedRows rows;
    for (int i = 0; i < count; ++i) {
        rows.rows << generatedRow(reg, i);
        rows.lines << i + 2;
    }
    return rows;
}

// Every row of a table in key order, each cell as its storage type and text.
QList<QStringList> tableRows(Connection &c, const QString &table)
{
    const TableDef *def = nullptr;
    for (const TableDef *t : schema::recordTables())
        if (QString::fromUtf8(t->name) == table)
            def = t;
    QStringList cols;
    for (const QString &n : def->columnNames())
        cols << QStringLiteral("typeof(\"%1\") || ':' || ifnull(\"%1\", '')").arg(n);
    Statement st(c, QStringLiteral("select %1 from \"%2\" order by \"%3\"").arg(cols.join(','), table, def->keyColumn()));
    QList<QStringList> out;
    while (st.step()) {
        QStringList row;
        for (int k = 0; k < cols.size(); ++k)
            row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), k)));
        out << row;
    }
    return out;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Imports a file into a register of the connection as the import window
// does: read, proposed mapping, checks, then written after a backup copy.
int importFile(Connection &c, const Register &reg, const QString &path, const QString &backupTarget,
               CheckedRows *checkedOut = nullptr)
{
    const Sheet sheet = readSheet(path);
    const CheckedRows checked = checkRows(sheet, proposeMapping(sheet.header, reg), reg, QDateTime::currentDateTime());
    if (checkedOut)
        *checkedOut = checked;
    return writeRows(c, reg, checked, [&] { backupDatabase(c, backupTarget); });
}

// A CSV sheet in memory, read as an import reads it.
Sheet csvSheet(const QString &text) { return readSheetBytes(text.toUtf8(), QStringLiteral("test.csv")); }

// Debian's python3, where python3-openpyxl is installed (a python3 of
// another origin earlier in PATH does not see it).
QString debianPython()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Runs python3 with a script; its standard output as JSON.
QJsonDocument python(const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(debianPython(), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("python3 failed: %s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// The export's dialog, while it is open.
TForm_daochu *exportDialog() { return qobject_cast<TForm_daochu *>(FormWindow::find(QStringLiteral("Form_daochu"))); }

// Whether any progress dialog is there (shown, or waiting to show itself).
bool progressDialogLeft()
{
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<QProgressDialog *>(w))
            return true;
    return false;
}

}  // namespace

class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void roundTripOfEveryRegister_data();
    void roundTripOfEveryRegister();
    void independentReadersSeeTheTexts_data();
    void independentReadersSeeTheTexts();
    void encodingsOfCsvFiles_data();
    void encodingsOfCsvFiles();
    void workbookWrittenByAnotherProgram();
    void mappingByNameThenCaption();
    void rowsRefusedWithTheirReason_data();
    void rowsRefusedWithTheirReason();
    void blankCellsTakeWhatRegistrationWrites();
    void datesStoredAsTheFormsStoreThem_data();
    void datesStoredAsTheFormsStoreThem();
    void filesThatAreNoSpreadsheet_data();
    void filesThatAreNoSpreadsheet();
    void failedImportLeavesTheDatabase_data();
    void failedImportLeavesTheDatabase();
    void exportTakesTheQuerysSelection();
    void exportChoosesRegisterOrSelection_data();
    void exportChoosesRegisterOrSelection();
    void listingSheetOfferedToAClientRegister_data();
    void listingSheetOfferedToAClientRegister();
    void menuExportAndImportWindow();
};

void TestExchange::roundTripOfEveryRegister_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("suffix");
    for (const Register &r : allRegisters())
        for (const char *suffix : {"xlsx", "csv"})
            QTest::newRow(qPrintable(r.tableName() + QLatin1Char(' ') + QLatin1String(suffix)))
                << r.tableName() << QString::fromLatin1(suffix);
}

void TestExchange::roundTripOfEveryRegister()
{
    QFETCH(QString, table);
    QFETCH(QString, suffix);
    const Register &reg = registerNamed(table);

    Workspace source;
    TDM *dm = source.makeDataModule();
    QCOMPARE(writeRows(*dm->ADOConnection1, reg, generatedRows(reg, 1000), {}), 1000);
    const QList<QStringList> original = tableRows(*dm->ADOConnection1, table);
    QCOMPARE(original.size(), 1000);
    Query *q = dm->*reg.query;
    q->open();
    const QString file = source.folder() + QStringLiteral("out.") + suffix;
    QCOMPARE(exportRecords(*q, file, formatOfPath(file)), 1000);

    Workspace target;
    TDM *empty = target.makeDataModule();
    CheckedRows checked;
    QCOMPARE(importFile(*empty->ADOConnection1, reg, file, target.folder() + QStringLiteral("house.bak"), &checked), 1000);
    QCOMPARE(checked.refused, QVector<Refusal>{});
    const QList<QStringList> back = tableRows(*empty->ADOConnection1, table);
    QCOMPARE(back.size(), original.size());
    for (int i = 0; i < original.size(); ++i)
        QCOMPARE(back[i], original[i]);
}

void TestExchange::independentReadersSeeTheTexts_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xlsx through openpyxl") << QStringLiteral("xlsx");
    QTest::newRow("csv through a byte-order-aware reader") << QStringLiteral("csv");
}

void TestExchange::independentReadersSeeTheTexts()
{
    QFETCH(QString, suffix);
    if (debianPython().isEmpty())
        QFAIL("python3 is missing (scripts/install-deps.sh installs it with python3-openpyxl)");
    const Register &reg = registerNamed(QStringLiteral("求租人信息表"));
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    writeRows(*dm->ADOConnection1, reg, generatedRows(reg, 3), {});
    Query *q = dm->*reg.query;
    q->open();
    const QString file = ws.folder() + QStringLiteral("seekers.") + suffix;
    exportRecords(*q, file, formatOfPath(file));

    // Every cell as the reader gives it: its Python type name and its text.
    // A carriage return is kept in the workbook as the escape _x000D_, which
    // Excel decodes; openpyxl leaves that to its caller (its unescape).
    const QString script = suffix == QLatin1String("xlsx")
        ? QStringLiteral("import sys, json, openpyxl\n"
                         "from openpyxl.utils.escape import unescape\n"
                         "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                         "text = lambda v: '' if v is None else unescape(v) if isinstance(v, str) else str(v)\n"
                         "print(json.dumps([[[type(c.value).__name__, text(c.value)]"
                         " for c in row] for row in ws.iter_rows()], ensure_ascii=False))\n")
        : QStringLiteral("import sys, json, csv\n"
                         "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))\n"
                         "print(json.dumps([[['str', c] for c in row] for row in rows], ensure_ascii=False))\n");
    const QJsonArray rows = python(script, {file}).array();
    QCOMPARE(rows.size(), 4);
    const QStringList names = reg.table->columnNames();
    for (int r = 0; r < rows.size(); ++r)
        QCOMPARE(rows[r].toArray().size(), names.size());
    auto cell = [&](int row, const QString &column) {
        const QJsonArray c = rows[row].toArray()[names.indexOf(column)].toArray();
        return c[0].toString() + QLatin1Char('|') + c[1].toString();
    };
    for (int c = 0; c < names.size(); ++c)
        QCOMPARE(rows[0].toArray()[c].toArray()[1].toString(), names[c]);
    const QVector<QVariant> first = generatedRow(reg, 0);
    const QVector<QVariant> second = generatedRow(reg, 1);
    const QVector<ColumnRule> rules = reg.rules();
    auto generated = [&](const QVector<QVariant> &row, const QString &column) {
        for (int k = 0; k < rules.size(); ++k)
            if (rules[k].column == column)
                return row[k].toString();
        return QString();
    };
    // Texts of digits stay texts with every digit; texts with line breaks,
    // quotes and characters beyond GBK arrive whole.
    for (const char *column : {"身份证号", "联系电话", "已收取中介费用(元)", "备注", "姓名", "性别", "期望租金单位"}) {
        const QString name = QString::fromUtf8(column);
        QCOMPARE(cell(1, name), QStringLiteral("str|") + generated(first, name));
        QCOMPARE(cell(2, name), QStringLiteral("str|") + generated(second, name));
    }
    if (suffix == QLatin1String("xlsx")) {
        // Dates are dates, with the time of day where the record has one;
        // numbers are numbers.
        QCOMPARE(cell(1, QStringLiteral("登记时间")), QStringLiteral("datetime|2003-01-01 00:00:00"));
        QCOMPARE(cell(2, QStringLiteral("登记时间")), QStringLiteral("datetime|2003-01-02 09:15:30"));
        QCOMPARE(cell(2, QStringLiteral("求租人号")), QStringLiteral("int|2"));
        QCOMPARE(cell(2, QStringLiteral("现租住房号")), QStringLiteral("int|7"));
    } else {
        QCOMPARE(cell(1, QStringLiteral("登记时间")), QStringLiteral("str|2003-1-1"));
        QCOMPARE(cell(2, QStringLiteral("登记时间")), QStringLiteral("str|2003-1-2 9:15:30"));
        // The preset Chinese Excel reads: a byte-order mark and CRLF line ends.
        const QByteArray bytes = readBytes(file);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        int insideRemarks = 0;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < rules.size(); ++k)
                if (rules[k].column.contains(QStringLiteral("备注")))
                    insideRemarks += int(generatedRow(reg, i)[k].toString().count(QStringLiteral("\r\n")));
        QCOMPARE(int(bytes.count("\r\n")), 4 + insideRemarks);
    }
}

void TestExchange::encodingsOfCsvFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    const QString text = QStringLiteral("姓名,性别,籍贯,联系电话,备注\r\n张三,男,广东深圳,075512345678,\"喜欢安静，\r\n靠近地铁\"\r\n"
                                        "李四,女,江苏苏州,013900000000,无\r\n");
    QTest::newRow("GBK, as Chinese Excel's CSV (逗号分隔) writes it") << toGb18030(text) << QStringLiteral("GB18030");
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QStringLiteral("UTF-8");
    QTest::newRow("UTF-8 without a mark (LibreOffice)") << text.toUtf8() << QStringLiteral("UTF-8");
    QByteArray utf16("\xFF\xFE");
    const QString unicodeText = QString(text).replace(QLatin1Char(','), QLatin1Char('\t'));
    utf16 += QByteArray(reinterpret_cast<const char *>(unicodeText.utf16()), unicodeText.size() * 2);
    QTest::newRow("UTF-16 with tabs (Excel's Unicode text)") << utf16 << QStringLiteral("UTF-16");
}

void TestExchange::encodingsOfCsvFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    const Register &reg = registerNamed(QStringLiteral("求购人信息表"));
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    const QString file = ws.folder() + QStringLiteral("clients.csv");
    writeBytes(file, bytes);
    QCOMPARE(readSheet(file).encoding, encoding);
    QCOMPARE(importFile(*dm->ADOConnection1, reg, file, ws.folder() + QStringLiteral("house.bak")), 2);
    Connection &c = *dm->ADOConnection1;
    QCOMPARE(dbValue(c, QStringLiteral("select group_concat(姓名 || '/' || 性别 || '/' || 籍贯 || '/' || 联系电话, '|') "
                                       "from 求购人信息表")).toString(),
             QStringLiteral("张三/男/广东深圳/075512345678|李四/女/江苏苏州/013900000000"));
    QCOMPARE(dbValue(c, QStringLiteral("select 备注 from 求购人信息表 where 姓名 = '张三'")).toString(),
             QStringLiteral("喜欢安静，\r\n靠近地铁"));
}

void TestExchange::workbookWrittenByAnotherProgram()
{
    // A workbook as a person keeps it: written by openpyxl with shared
    // strings, the date a number in a date format, the age and a telephone
    // typed as numbers, a second sheet that is not read, a blank row.
    if (debianPython().isEmpty())
        QFAIL("python3 is missing (scripts/install-deps.sh installs it with python3-openpyxl)");
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    const QString file = ws.folder() + QStringLiteral("landlord.xlsx");
    const QString script = QStringLiteral(
        "import sys, datetime, openpyxl\n"
        "wb = openpyxl.Workbook()\n"
        "ws = wb.active\n"
        "ws.append(['姓名：', '年龄：', '联系电话：', '身份证号：', '登记时间：', '备注：'])\n"
        "ws.append(['赵𠀀', 35, 13800000000, '110101199003071234', datetime.datetime(2005, 3, 7, 21, 39, 24), "
        "'第一行\\n第二行'])\n"
        "ws.append([])\n"
        "ws.append(['钱', '040', '0755-1234', '11010119900307123X', datetime.date(2005, 10, 1), None])\n"
        "ws['E2'].number_format = 'yyyy/m/d h:mm:ss'\n"
        "ws['E4'].number_format = 'yyyy\"年\"m\"月\"d\"日\"'\n"
        "wb.create_sheet('other').append(['not', 'read'])\n"
        "wb.save(sys.argv[1])\n"
        "print('[]')\n");
    python(script, {file});
    QVERIFY(QFile::exists(file));
    const Sheet sheet = readSheet(file);
    QCOMPARE(sheet.lines, (QVector<int>{2, 4}));
    const Register &reg = registerNamed(QStringLiteral("求租人信息表"));
    QCOMPARE(importFile(*dm->ADOConnection1, reg, file, ws.folder() + QStringLiteral("house.bak")), 2);
    QCOMPARE(dbValue(*dm->ADOConnection1,
                     QStringLiteral("select group_concat(姓名 || '/' || 年龄 || '/' || 联系电话 || '/' || 身份证号 || '/' || "
                                    "登记时间 || '/' || 登记日期整数 || '/' || 备注 || '/' || 现租住房号, '|') from 求租人信息表"))
                 .toString(),
             QStringLiteral("赵𠀀/35/13800000000/110101199003071234/2005-03-07 21:39:24/20050307/第一行\n第二行/0|"
                            "钱/040/0755-1234/11010119900307123X/2005-10-01 00:00:00/200501001//0"));
}

void TestExchange::mappingByNameThenCaption()
{
    // A sheet titled with the registration form's captions, in its own
    // order, with one exact column name, a column of its own and "备注："
    // twice: the first goes to the client's remarks, the second to the
    // remarks on his wishes.
    const QStringList header{QStringLiteral("姓名："),   QStringLiteral("已收中介费(元)"), QStringLiteral("和租情况"),
                             QStringLiteral("微信"),     QStringLiteral("备注："),         QStringLiteral("期望路段"),
                             QStringLiteral("备注："),   QStringLiteral("身份证号"),       QStringLiteral(" 登记时间 ")};
    const Register &reg = registerNamed(QStringLiteral("求租人信息表"));
    const Mapping m = proposeMapping(header, reg);
    QMap<QString, int> got;
    const QVector<ColumnRule> rules = reg.rules();
    for (int r = 0; r < rules.size(); ++r)
        if (m[r] >= 0)
            got.insert(rules[r].column, m[r]);
    const QMap<QString, int> expected{{QStringLiteral("姓名"), 0},          {QStringLiteral("已收取中介费用(元)"), 1},
                                      {QStringLiteral("合租情况"), 2},      {QStringLiteral("备注"), 4},
                                      {QStringLiteral("期望所处路段"), 5}, {QStringLiteral("要求备注"), 6},
                                      {QStringLiteral("身份证号"), 7},      {QStringLiteral("登记时间"), 8}};
    QCOMPARE(got, expected);

    // An exact column name wins over a caption met earlier in the sheet.
    const Mapping m2 = proposeMapping({QStringLiteral("备注："), QStringLiteral("要求备注")}, reg);
    QCOMPARE(m2[reg.table->columnNames().indexOf(QStringLiteral("要求备注"))], 1);
    QCOMPARE(m2[reg.table->columnNames().indexOf(QStringLiteral("备注"))], 0);
}

void TestExchange::rowsRefusedWithTheirReason_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("reason");   // empty: accepted
    // Columns: 房产地域,租金单位,获租人,登记日期,联系人
    QTest::newRow("all good") << "城东,元/月,12,2005-3-7,王" << "";
    QTest::newRow("older yearly unit") << "城东,元/一年,0,2005/3/7 21:39,王" << "";
    QTest::newRow("date in Chinese") << "城东,元/年,,2005年3月7日,王" << "";
    QTest::newRow("not an item") << "火星,元/月,0,2005-3-7,王" << "房产地域「火星」不是列表中的选项";
    QTest::newRow("unit not an item") << "城东,元/周,0,2005-3-7,王" << "租金单位「元/周」不是列表中的选项";
    QTest::newRow("cross-reference with letters") << "城东,元/月,12a,2005-3-7,王" << "获租人「12a」不是整数";
    QTest::newRow("cross-reference with a fraction") << "城东,元/月,3.5,2005-3-7,王" << "获租人「3.5」不是整数";
    QTest::newRow("cross-reference beyond 32 bits") << "城东,元/月,99999999999,2005-3-7,王" << "获租人「99999999999」不是整数";
    QTest::newRow("no such day") << "城东,元/月,0,2005-2-30,王" << "登记日期「2005-2-30」不是日期";
    QTest::newRow("no date at all") << "城东,元/月,0,下周一,王" << "登记日期「下周一」不是日期";
    QTest::newRow("two faults") << "火星,元/月,x,2005-3-7,王" << "房产地域「火星」不是列表中的选项；获租人「x」不是整数";
    QTest::newRow("a cell beyond the titles") << "城东,元/月,0,2005-3-7,王,多出来的" << "这一行有6个单元格，比标题行的5列多，各列可能错位";
}

void TestExchange::rowsRefusedWithTheirReason()
{
    QFETCH(QString, row);
    QFETCH(QString, reason);
    const Register &reg = registerNamed(QStringLiteral("出租房信息表"));
    const Sheet s = csvSheet(QStringLiteral("房产地域,租金单位,获租人,登记日期,联系人\r\n城西,元/月,0,2005-3-7,先\r\n") + row + "\r\n");
    const CheckedRows checked = checkRows(s, proposeMapping(s.header, reg), reg, QDateTime::currentDateTime());
    // The first row is always good, so a refusal never hides the rest.
    if (reason.isEmpty()) {
        QCOMPARE(checked.refused, QVector<Refusal>{});
        QCOMPARE(checked.rows.size(), 2);
    } else {
        QCOMPARE(checked.refused, (QVector<Refusal>{{3, reason}}));
        QCOMPARE(checked.rows.size(), 1);
        QCOMPARE(checked.lines, QVector<int>{2});
    }
}

void TestExchange::blankCellsTakeWhatRegistrationWrites()
{
    const Register &reg = registerNamed(QStringLiteral("出租房信息表"));
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    const Sheet s = csvSheet(QStringLiteral("联系人,房产地域,租金单位,获租人,登记日期,备注\r\n王,,,,2005-3-25,\r\n"));
    const QDateTime now(QDate(2006, 10, 1), QTime(8, 0));
    const CheckedRows checked = checkRows(s, proposeMapping(s.header, reg), reg, now);
    QCOMPARE(writeRows(*dm->ADOConnection1, reg, checked, {}), 1);
    Connection &c = *dm->ADOConnection1;
    // A list not chosen is null, the rent unit an empty text (registration
    // writes it always), nobody has taken the house, the integer follows the date.
    QCOMPARE(dbValue(c, QStringLiteral("select typeof(房产地域) || '/' || typeof(租金单位) || ':' || 租金单位 || '/' || 获租人 "
                                       "|| '/' || 登记日期 || '/' || 登记日期整数 || '/' || typeof(房产类别) || '/' || "
                                       "typeof(备注) from 出租房信息表")).toString(),
             QStringLiteral("null/text:/0/2005-03-25 00:00:00/200503025/null/text"));

}

void TestExchange::datesStoredAsTheFormsStoreThem_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("stored");   // 登记时间 / 登记日期整数
    // A registration form writes its picker's day at midnight, the day of
    // the registration where no day was picked.
    QTest::newRow("a date cell") << "姓名,登记时间\r\n王,2005-3-25\r\n" << "2005-03-25 00:00:00/200503025";
    QTest::newRow("a date cell in Chinese") << "姓名,登记时间\r\n王,2005年3月25日\r\n" << "2005-03-25 00:00:00/200503025";
    QTest::newRow("a blank date cell") << "姓名,登记时间\r\n王,\r\n" << "2006-10-01 00:00:00/200601001";
    QTest::newRow("no date column") << "姓名\r\n王\r\n" << "2006-10-01 00:00:00/200601001";
    QTest::newRow("the houses' 登记日期") << "姓名,登记日期\r\n王,2005-3-25\r\n" << "2005-03-25 00:00:00/200503025";
    // A time of day the sheet itself gives is the record's own.
    QTest::newRow("a date with its time") << "姓名,登记时间\r\n王,2005-3-25 9:15:30\r\n" << "2005-03-25 09:15:30/200503025";
}

void TestExchange::datesStoredAsTheFormsStoreThem()
{
    QFETCH(QString, sheet);
    QFETCH(QString, stored);
    const Register &reg = registerNamed(QStringLiteral("求租人信息表"));
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    const Sheet s = csvSheet(sheet);
    // The import runs at 8 in the morning.
    const CheckedRows checked = checkRows(s, proposeMapping(s.header, reg), reg, QDateTime(QDate(2006, 10, 1), QTime(8, 0)));
    QCOMPARE(writeRows(*dm->ADOConnection1, reg, checked, {}), 1);
    QCOMPARE(dbValue(*dm->ADOConnection1, QStringLiteral("select 登记时间 || '/' || 登记日期整数 from 求租人信息表")).toString(),
             stored);
}

void TestExchange::filesThatAreNoSpreadsheet_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << "文件 %1 是空的，没有可以导入的数据。";
    QTest::newRow("blank lines only") << QByteArray("\xEF\xBB\xBF\r\n , \r\n") << "文件 %1 是空的，没有可以导入的数据。";
    QTest::newRow("titles only") << QByteArray("姓名,性别\r\n") << "文件 %1 只有标题行，没有可以导入的数据。";
    QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                               << "文件 %1 不是电子表格文件（CSV 或 XLSX），无法导入。";
    QTest::newRow("bytes no encoding reads") << QByteArray("\x81\x30\xff\xfe\x81", 5)
                                             << "文件 %1 不是电子表格文件（CSV 或 XLSX），无法导入。";
    QTest::newRow("a zip that is no workbook") << QByteArray("PK\x03\x04garbage", 11)
                                               << "文件 %1 不是电子表格文件（CSV 或 XLSX），无法导入。";
    QTest::newRow("an old .xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13)
                                 << "文件 %1 是旧版 Excel 97-2003 工作簿（.xls），请先在 Excel 中另存为 .xlsx 或 CSV 文件再导入。";
    QTest::newRow("a quote never closed") << QByteArray("姓名,备注\r\n张三,\"没有结束\r\n李四,无\r\n")
                                          << "文件 %1 的格式有误：第2行开始的引号没有闭合，无法导入。";
}

void TestExchange::filesThatAreNoSpreadsheet()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Workspace ws;
    const QString file = ws.folder() + QStringLiteral("input.csv");
    writeBytes(file, bytes);
    QCOMPARE(errorOf([&] { readSheet(file); }), message.arg(QDir::toNativeSeparators(file)));
}

void TestExchange::failedImportLeavesTheDatabase_data()
{
    QTest::addColumn<bool>("backupFails");
    QTest::newRow("a row the database refuses halfway") << false;
    QTest::newRow("the backup copy fails") << true;
}

void TestExchange::failedImportLeavesTheDatabase()
{
    QFETCH(bool, backupFails);
    const Register &reg = registerNamed(QStringLiteral("求租人信息表"));
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    Connection &c = *dm->ADOConnection1;
    writeRows(c, reg, generatedRows(reg, 5), {});
    // The engine refuses the 300th row of the import, after 299 were written.
    c.exec(QStringLiteral("create trigger refuse before insert on 求租人信息表 when new.姓名 = 'boom' "
                          "begin select raise(abort, 'refused by the test'); end"));
    CheckedRows rows = generatedRows(reg, 400);
    rows.rows[299][1] = QStringLiteral("boom");
    const QByteArray before = fileSnapshot(ws.housePath());
    const QString backup = ws.folder() + (backupFails ? QStringLiteral("no-such-folder/house.bak") : QStringLiteral("house.bak"));
    const QString error = errorOf([&] { writeRows(c, reg, rows, [&] { backupDatabase(c, backup); }); });
    // The import's own sentence first, then what the engine said (after its own sentence).
    QVERIFY2(error.startsWith(backupFails ? QStringLiteral("导入前的备份没有成功，没有导入任何记录：")
                                          : QStringLiteral("导入没有成功，数据库没有改变：")),
             qPrintable(error));
    if (!backupFails)
        QVERIFY2(error.endsWith(QStringLiteral("refused by the test")), qPrintable(error));
    QCOMPARE(fileSnapshot(ws.housePath()), before);
    QCOMPARE(dbValue(c, QStringLiteral("select count(*) from 求租人信息表")).toInt(), 5);
    QCOMPARE(QFile::exists(ws.folder() + QStringLiteral("house.bak")), !backupFails);
    // The connection is usable afterwards: a later import goes through.
    c.exec(QStringLiteral("drop trigger refuse"));
    QCOMPARE(writeRows(c, reg, rows, {}), 400);
}

void TestExchange::exportTakesTheQuerysSelection()
{
    // As the print-outs do: what the shared query holds now, a search's
    // three records, not the table.
    const Register &reg = registerNamed(QStringLiteral("出售房信息表"));
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    writeRows(*dm->ADOConnection1, reg, generatedRows(reg, 10), {});
    Query *q = dm->*reg.query;
    q->requery(QStringLiteral("select * from 出售房信息表 where 出购房号 <= :num"), {{QStringLiteral("num"), 3}}, QStringLiteral("出售房信息表"));
    const QString file = ws.folder() + QStringLiteral("three.csv");
    QCOMPARE(exportRecords(*q, file, Format::Csv), 3);
    const Sheet s = readSheet(file);
    QCOMPARE(s.rows.size(), 3);
    QCOMPARE(s.header, reg.table->columnNames());

    // A stopped export leaves an earlier file as it was.
    writeBytes(file, "earlier");
    QCOMPARE(exportRecords(*q, file, Format::Xlsx, [](int, int) { return false; }), -1);
    QCOMPARE(readBytes(file), QByteArray("earlier"));
    QCOMPARE(QDir(ws.folder()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList{});
}

void TestExchange::exportChoosesRegisterOrSelection_data()
{
    QTest::addColumn<int>("searchTo");        // the search's last house number; 0: no search
    QTest::addColumn<bool>("deleteFound");    // the found house deleted from its detail window
    QTest::addColumn<int>("houses");
    QTest::addColumn<QString>("wholeText");
    QTest::addColumn<QString>("selectionText");
    QTest::addColumn<bool>("selectionChosen");
    QTest::addColumn<QString>("pick");         // the radio button the user clicks, if any
    QTest::addColumn<int>("written");
    QTest::newRow("no search") << 0 << false << 3 << "全部出售房信息（3条）" << "当前查询结果（3条）" << false << "" << 3;
    QTest::newRow("after a search") << 1 << false << 3 << "全部出售房信息（3条）" << "当前查询结果（1条）" << true << "" << 1;
    QTest::newRow("after a search, the whole register picked")
        << 1 << false << 3 << "全部出售房信息（3条）" << "当前查询结果（1条）" << true << "RadioButton_quanbu" << 3;
    QTest::newRow("no search, the selection picked")
        << 0 << false << 3 << "全部出售房信息（3条）" << "当前查询结果（3条）" << false << "RadioButton_chaxun" << 3;
    QTest::newRow("the only house found deleted: 0 records")
        << 1 << true << 3 << "全部出售房信息（2条）" << "当前查询结果（0条）" << true << "" << 0;
    QTest::newRow("an empty register: 0 records") << 0 << false << 0 << "全部出售房信息（0条）" << "当前查询结果（0条）" << false << "" << 0;
}

void TestExchange::exportChoosesRegisterOrSelection()
{
    QFETCH(int, searchTo);
    QFETCH(bool, deleteFound);
    QFETCH(int, houses);
    QFETCH(QString, wholeText);
    QFETCH(QString, selectionText);
    QFETCH(bool, selectionChosen);
    QFETCH(QString, pick);
    QFETCH(int, written);
    StartupRun run;
    run.setBackupChoice(QString());
    QVERIFY(run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }));
    const Register &reg = registerNamed(QStringLiteral("出售房信息表"));
    if (houses)
        writeRows(*DM->ADOConnection1, reg, generatedRows(reg, houses), {});
    Query *q = DM->Query_chushoufang;
    if (searchTo) {
        q->requery(QStringLiteral("select * from 出售房信息表 where 出购房号 <= :num"), {{QStringLiteral("num"), searchTo}},
                   QStringLiteral("出售房信息表"));
        if (deleteFound)
            q->remove();
    }
    const QString file = run.folder() + QStringLiteral("出售房.csv");
    setFileChooser([&](QWidget *, bool, const QString &, const QString &, const QString &) { return file; });
    BoxScript boxes;
    // The result is told with no progress box left to stand over it.
    bool progressLeft = false;
    setBoxResponder([&](const BoxRecord &b) {
        progressLeft = progressLeft || progressDialogLeft();
        return boxes.respond(b);
    });

    Mainform->findChild<QAction *>(QStringLiteral("X2"))->trigger();
    TForm_daochu *choice = exportDialog();
    QVERIFY(choice && choice->isVisible());
    QCOMPARE(choice->windowTitle(), QStringLiteral("导出出售房信息"));
    QCOMPARE(choice->RadioButton_quanbu->text(), wholeText);
    QCOMPARE(choice->RadioButton_chaxun->text(), selectionText);
    QCOMPARE(choice->RadioButton_chaxun->isChecked(), selectionChosen);
    QCOMPARE(choice->RadioButton_quanbu->isChecked(), !selectionChosen);
    if (!pick.isEmpty())
        clickButton(choice, pick);
    clickButton(choice, QStringLiteral("button_queding"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!exportDialog());
    setFileChooser({});

    const QString shown = QDir::toNativeSeparators(file);
    QCOMPARE(boxes.texts(), QStringList{written ? QStringLiteral("文件：%1\n%2条出售房记录导出成功！").arg(shown).arg(written)
                                                : QStringLiteral("文件：%1\n没有出售房记录可以导出，文件中只写了标题行。").arg(shown)});
    QVERIFY(!progressLeft);
    // The file holds the titles and the records chosen.
    if (written)
        QCOMPARE(readSheet(file).rows.size(), written);
    else
        QCOMPARE(errorOf([&] { readSheet(file); }), QStringLiteral("文件 %1 只有标题行，没有可以导入的数据。").arg(shown));
    // The register's query still holds the search.
    QCOMPARE(QStringLiteral("当前查询结果（%1条）").arg(q->rowCount()), selectionText);
}

void TestExchange::listingSheetOfferedToAClientRegister_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("the user stops") << false;
    QTest::newRow("the user goes on") << true;
}

void TestExchange::listingSheetOfferedToAClientRegister()
{
    QFETCH(bool, goOn);
    StartupRun run;
    run.setBackupChoice(QString());
    QVERIFY(run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }));
    // A sheet of rental houses, as the export writes it.
    const Register &rentals = registerNamed(QStringLiteral("出租房信息表"));
    Connection &c = *DM->ADOConnection1;
    writeRows(c, rentals, generatedRows(rentals, 3), {});
    DM->Query_chuzufang->open();
    const QString file = run.folder() + QStringLiteral("出租房.xlsx");
    QCOMPARE(exportRecords(*DM->Query_chuzufang, file, Format::Xlsx), 3);
    setFileChooser([&](QWidget *, bool, const QString &, const QString &, const QString &) { return file; });

    // The window still shows the rent-seekers, chosen last time; the sheet
    // read, it proposes the rental houses.
    BoxScript boxes;
    Mainform->findChild<QAction *>(QStringLiteral("I1"))->trigger();
    choose(Form_daoru, QStringLiteral("ComboBox_biao"), QStringLiteral("求租人信息"));
    clickButton(Form_daoru, QStringLiteral("button_xuanze"));
    setFileChooser({});
    QCOMPARE(Form_daoru->ComboBox_biao->currentText(), QStringLiteral("出租房信息"));
    QVERIFY2(Form_daoru->Label_bianma->text().endsWith(QStringLiteral("表格的标题最符合「出租房信息」。")),
             qPrintable(Form_daoru->Label_bianma->text()));
    QCOMPARE(fitOf(Form_daoru->mapping(), rentals).mapped, 15);

    // The user takes the rent-seekers all the same: told before anything is written.
    choose(Form_daoru, QStringLiteral("ComboBox_biao"), QStringLiteral("求租人信息"));
    const QByteArray before = fileSnapshot(run.folder() + QStringLiteral("data/house.mdb"));
    boxes.answer(goOn ? BoxAnswer::Yes : BoxAnswer::No);
    clickButton(Form_daoru, QStringLiteral("button_daoru"));
    const QString warning = QStringLiteral("「求租人信息」的24列中只有3列取自表格，其余21列导入后是空的。\n"
                                           "表格的标题更符合「出租房信息」（15列对应），而不是「求租人信息」（3列对应）。\n"
                                           "要导入到「求租人信息」吗？");
    if (!goOn) {
        QCOMPARE(boxes.texts(), QStringList{warning});
        QCOMPARE(boxes.boxes.first().buttons, BoxButtons::YesNo);
        QCOMPARE(Form_daoru->Label_jieguo->text(), QStringLiteral("没有导入，数据库没有改变。"));
        QCOMPARE(fileSnapshot(run.folder() + QStringLiteral("data/house.mdb")), before);
        QVERIFY(!QFile::exists(run.backupPath()));
        QCOMPARE(dbValue(c, QStringLiteral("select count(*) from 求租人信息表")).toInt(), 0);
        return;
    }
    QCOMPARE(boxes.texts(), (QStringList{warning, QStringLiteral("成功导入3条求租人记录！")}));
    // What maps goes in: the houses' phone numbers and dates.
    QCOMPARE(dbValue(c, QStringLiteral("select 联系电话 || '/' || 登记时间 from 求租人信息表 where 求租人号 = 1")).toString(),
             QStringLiteral("07550000000/2003-01-01 00:00:00"));
}

void TestExchange::menuExportAndImportWindow()
{
    StartupRun run;
    run.setBackupChoice(QString());
    BoxScript boxes;
    QVERIFY(run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }));
    const Register &reg = registerNamed(QStringLiteral("求租人信息表"));
    writeRows(*DM->ADOConnection1, reg, generatedRows(reg, 25), {});

    // Export from the menu: the file dialog answers with a path.
    const QString file = run.folder() + QStringLiteral("求租人.xlsx");
    QStringList asked;
    setFileChooser([&](QWidget *, bool save, const QString &caption, const QString &, const QString &) {
        asked << QStringLiteral("%1 %2").arg(save ? "save" : "open", caption);
        return file;
    });
    auto item = [](const char *name) { return Mainform->findChild<QAction *>(QString::fromLatin1(name)); };
    item("X3")->trigger();
    // No search narrows the register: the whole of it is chosen.
    TForm_daochu *choice = exportDialog();
    QVERIFY(choice && choice->isVisible());
    QVERIFY(choice->RadioButton_quanbu->isChecked());
    clickButton(choice, QStringLiteral("button_queding"));
    QCOMPARE(asked, QStringList{QStringLiteral("save 导出求租人信息")});
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("文件：%1\n25条求租人记录导出成功！").arg(QDir::toNativeSeparators(file))});
    boxes.clear();

    // Import it into the buyers: the window proposes the rent-seekers,
    // whose sheet it is; the user takes the buyers, the window proposes
    // what fits by name or by the buyer form's captions (身份证号 for
    // 身份证), the user maps the agency fee by hand.
    item("I1")->trigger();
    QVERIFY(Form_daoru->isVisible());
    clickButton(Form_daoru, QStringLiteral("button_xuanze"));
    QCOMPARE(Form_daoru->ComboBox_biao->currentText(), QStringLiteral("求租人信息"));
    choose(Form_daoru, QStringLiteral("ComboBox_biao"), QStringLiteral("求购人信息"));
    QCOMPARE(Form_daoru->Grid_yulan->rowCount(), 20);
    QCOMPARE(Form_daoru->Grid_yulan->columnCount(), reg.table->columnNames().size());
    // The lists of the register shown before are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *identity = Form_daoru->findChild<QComboBox *>(QStringLiteral("ComboBox_lie_身份证"));
    QVERIFY(identity);
    QCOMPARE(identity->currentIndex(), reg.table->columnNames().indexOf(QStringLiteral("身份证号")) + 1);
    auto *fee = Form_daoru->findChild<QComboBox *>(QStringLiteral("ComboBox_lie_收取中介费用(元)"));
    QVERIFY(fee);
    QCOMPARE(fee->currentIndex(), 0);   // not proposed: no such title or caption
    fee->setCurrentIndex(reg.table->columnNames().indexOf(QStringLiteral("已收取中介费用(元)")) + 1);
    // The buyers' browse screen is open on its query.
    DM->Query_qiougouren->open();
    QCOMPARE(DM->Query_qiougouren->rowCount(), 0);
    // Asked first: the sheet fits the rent-seekers better.
    boxes.answer(BoxAnswer::Yes);
    clickButton(Form_daoru, QStringLiteral("button_daoru"));
    QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("表格的标题更符合「求租人信息」（24列对应），而不是「求购人信息」（%1列对应）。\n"
                                                        "要导入到「求购人信息」吗？")
                                             .arg(fitOf(Form_daoru->mapping(), registerNamed(QStringLiteral("求购人信息表"))).mapped),
                                         QStringLiteral("成功导入25条求购人记录！")}));
    Connection &c = *DM->ADOConnection1;
    QCOMPARE(dbValue(c, QStringLiteral("select count(*) from 求购人信息表")).toInt(), 25);
    QCOMPARE(dbValue(c, QStringLiteral("select 身份证 || '/' || \"收取中介费用(元)\" from 求购人信息表 where 求购人号 = 2"))
                 .toString(),
             QStringLiteral("440301199000000001/0010"));
    QVERIFY(QFile::exists(run.backupPath()));
    // The buyers' shared query shows the new rows.
    QCOMPARE(DM->Query_qiougouren->rowCount(), 25);
    setFileChooser({});
}

QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
