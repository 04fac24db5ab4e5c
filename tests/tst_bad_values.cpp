// Values a user or an attacker may enter, through the real registration and
// detail windows: each is stored and read back exactly, or refused with a
// message that names its column and nothing stored.
#include "register_fixture.h"
#include "data/query.h"

#include <QClipboard>
#include <QPlainTextEdit>

namespace {

// Pastes text into an edit or memo, replacing what it holds, as a user does
// with Ctrl+V.
bool paste(QWidget *window, const QString &control, const QString &text)
{
    // paste() returns false right away when the window has no child of that name, so the caller's
    // QVERIFY2 fails instead of the test dereferencing null.
    QWidget *w = child(window, control);
    if (!w)
        return false;
    w->setFocus();
    QApplication::clipboard()->setText(text);
    // Ctrl+A selects whatever the control already holds, so the Ctrl+V that follows replaces it
    // rather than inserting into it.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    // The paste counts only when the control now holds exactly the text. A control that refuses or
    // alters the value makes this false.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text() == text;
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText() == text;
    // Any control that is neither a QLineEdit nor a QPlainTextEdit is reported as not holding the
    // text.
    return false;
}

// 0xD800 is a high surrogate with no low surrogate after it, so the string has no valid UTF-8 or
// UTF-16 encoding. Every data table uses it as a value that must be refused.
QString loneSurrogate() { return QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("cd"); }

}  // namespace

class TestBadValues : public QObject {
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

private Q_SLOTS:
    // Qt Test calls init before each data row, so every row starts from a new fixture with no
    // stored rows and no recorded boxes.
    void init() { f = std::make_unique<RegisterFixture>(); }
    void cleanup() { f.reset(); }
    void registration_data();
    void registration();
    void crossReference_data();
    void crossReference();
    void recordLayer_data();
    void recordLayer();
};

// Builds one row per input and value, 3 × 9 = 27, plus the memo row, 28 in all.
void TestBadValues::registration_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("stored");
    const struct {
        const char *name;
        QString value;
        bool stored;
    } values[] = {
        {"control characters", QStringLiteral("a\x01" "b\x1f" "c\x7f" "d\te"), true},
        {"emoji", QStringLiteral("房 \U0001F3E0 \U0001F468\u200D\U0001F469\u200D\U0001F467"), true},
        {"quotes and SQL", QStringLiteral("O'Brien \"x\"; DROP TABLE 出租房信息表; --"), true},
        {"wildcards", QStringLiteral("100%_off _%"), true},
        {"beyond 32 bits", QStringLiteral("4294967296"), true},
        {"beyond 64 bits", QStringLiteral("999999999999999999999999"), true},
        {"negative", QStringLiteral("-17"), true},
        {"blanks", QStringLiteral("   "), true},
        {"lone surrogate", loneSurrogate(), false},
    };
    // a line edit and a memo of a house, a number-text edit of a client
    const struct {
        const char *kind, *column;
    } inputs[] = {{"rental", "联系人"}, {"rental", "备注"}, {"rentSeeker", "年龄"}};
    for (const auto &in : inputs)
        for (const auto &v : values)
            QTest::addRow("%s %s: %s", in.kind, in.column, v.name)
                << QString::fromLatin1(in.kind) << QString::fromUtf8(in.column) << v.value << v.stored;
    // Each appended line is numbered with the memo's size before it, so lines differ. The loop
    // stops once the size reaches 1 << 20 = 1048576 UTF-16 units, slightly past that.
    QString memo;
    memo.reserve(1 << 20);
    while (memo.size() < (1 << 20))
        memo += QStringLiteral("第%1行 line with 'quotes' and % signs\n").arg(memo.size());
    QTest::addRow("rental 备注: 1 MB memo") << QStringLiteral("rental") << QStringLiteral("备注") << memo << true;
}

void TestBadValues::registration()
{
    QFETCH(QString, kind);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(bool, stored);
    // The kind supplies the text inputs, the submit button and the success message used below.
    const RegisterKind &k = kindOf(kind);
    FormWindow *form = f->registration(kind);
    form->showWindow();
    QString control;
    for (const TextInput &t : k.texts)
        if (t.column == column)
            control = t.control;
    // An empty control means the column is not among this kind's text inputs.
    QVERIFY(!control.isEmpty());
    QVERIFY2(paste(form, control, value), "the control does not hold the pasted text");
    clickButton(form, k.submitButton);
    if (stored) {
        // A stored value must give exactly one box, the kind's success message, and exactly one
        // row.
        QCOMPARE(f->boxes.texts(), QStringList{k.successMessage});
        QCOMPARE(f->rows(kind), 1);
        const qlonglong key = f->lastKey(kind);
        // Number-like values such as 4294967296 or -17 must still be stored with the text type and
        // compare equal as strings.
        QCOMPARE(f->cellType(kind, key, column), QStringLiteral("text"));
        // Unlike QCOMPARE, a failing QVERIFY prints neither string, which matters for the 1 MB
        // memo.
        QVERIFY(f->cell(kind, key, column).toString() == value);
        // read back through the shared query after a fresh open
        Query *q = f->query(kind);
        q->close();
        q->open();
        // With the single row checked above, the reopened query's current row is the one just
        // stored.
        QVERIFY(q->columnText(column) == value);
    } else {
        // A refusal must give one Stop box whose text contains the column name, and it must leave
        // the table empty.
        QCOMPARE(f->boxes.boxes.size(), 1);
        QCOMPARE(f->boxes.boxes.first().icon, BoxIcon::Stop);
        QVERIFY2(f->boxes.boxes.first().text.contains(column), qPrintable(f->boxes.boxes.first().text));
        QCOMPARE(f->rows(kind), 0);
    }
}

void TestBadValues::crossReference_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");   // empty: refused
    for (const char *kind : {"rental", "buyer"}) {
        QTest::addRow("%s: beyond 32 bits", kind) << QString::fromLatin1(kind) << QStringLiteral("4294967296") << QStringLiteral("4294967296");
        QTest::addRow("%s: negative", kind) << QString::fromLatin1(kind) << QStringLiteral("-5") << QStringLiteral("-5");
        // 99999999999999999999 exceeds the largest signed 64-bit value, 9223372036854775807, so it
        // is refused.
        QTest::addRow("%s: beyond 64 bits", kind) << QString::fromLatin1(kind) << QStringLiteral("99999999999999999999") << QString();
        // Not a whole number, so it is refused like any other text.
        QTest::addRow("%s: SQL", kind) << QString::fromLatin1(kind) << QStringLiteral("1 OR 1=1") << QString();
        QTest::addRow("%s: lone surrogate", kind) << QString::fromLatin1(kind) << loneSurrogate() << QString();
    }
}

// The cross-reference is a number column: a whole number within 64 bits is
// stored as it reads, anything else refused naming the column.
void TestBadValues::crossReference()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const RegisterKind &k = kindOf(kind);
    // The refused rows expect the cross-reference to still read 4 afterwards, so 4 is the value
    // this record starts with.
    const qlonglong key = f->record(kind, QStringLiteral("城南"), QStringLiteral("555"), 4);
    f->browse(kind)->showWindow();
    FormWindow *detail = f->detail(kind);
    detail->showWindow();
    clickButton(detail, k.startButton);
    // a value with no text form is refused as soon as it is typed
    const bool held = paste(detail, k.detailCrossBox, typed);
    // For refused values the paste itself may fail, so held is checked only when the value should
    // be stored.
    if (!stored.isEmpty())
        QVERIFY(held);
    clickButton(detail, k.modifySubmitButton);
    if (!stored.isEmpty()) {
        QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("修改成功！")});
        // The column keeps the integer type whether the value is stored or refused.
        QCOMPARE(f->cellType(kind, key, k.crossReference), QStringLiteral("integer"));
        QCOMPARE(f->cell(kind, key, k.crossReference).toString(), stored);
        QCOMPARE(child<QLineEdit>(detail, k.detailCrossBox)->text(), stored);
    } else {
        // refused when typed or when submitted, with the column named
        QVERIFY(!f->boxes.boxes.isEmpty());
        const BoxRecord &b = f->boxes.boxes.first();
        QCOMPARE(b.icon, BoxIcon::Stop);
        QVERIFY2(b.text.contains(k.crossReference), qPrintable(b.text));
        QCOMPARE(f->cellType(kind, key, k.crossReference), QStringLiteral("integer"));
        QCOMPARE(f->cell(kind, key, k.crossReference).toInt(), 4);
    }
}

void TestBadValues::recordLayer_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("stored");
    // 9999-12-31 23:59:59 is the last second with a four-digit year and must be kept. One second
    // later, the next row must be refused.
    QTest::newRow("date in the year 9999") << QStringLiteral("登记日期") << QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))) << true;
    QTest::newRow("date beyond the year 9999") << QStringLiteral("登记日期") << QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0))) << false;
    QTest::newRow("date before the year 1") << QStringLiteral("登记日期") << QVariant(QDate(-5, 3, 1)) << false;
    // 2147483647 is the largest signed 32-bit value. The next two rows step outside that range:
    // 2^33 = 8589934592, and -2147483649 is one below the smallest.
    QTest::newRow("date integer at 32 bits") << QStringLiteral("登记日期整数") << QVariant(qlonglong(2147483647)) << true;
    QTest::newRow("date integer beyond 32 bits") << QStringLiteral("登记日期整数") << QVariant(qlonglong(1) << 33) << false;
    QTest::newRow("date integer below 32 bits") << QStringLiteral("登记日期整数") << QVariant(qlonglong(-2147483649LL)) << false;
    QTest::newRow("date integer as letters") << QStringLiteral("登记日期整数") << QVariant(QStringLiteral("abc")) << false;
    QTest::newRow("date integer beyond 64 bits as text") << QStringLiteral("登记日期整数") << QVariant(QStringLiteral("99999999999999999999")) << false;
    QTest::newRow("text with a lone surrogate") << QStringLiteral("所处路段") << QVariant(loneSurrogate()) << false;
}

// Values that no window can give but the record layer may meet: a date
// beyond four-digit years, a date integer beyond 32 bits.
void TestBadValues::recordLayer()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, stored);
    // The record layer is driven directly: a new row is inserted and one column set.
    Query *q = f->query(QStringLiteral("rental"));
    q->open();
    q->insert();
    QString error;
    // setColumn and post share one try block, so a refusal from either leaves its message in
    // error.
    try {
        q->setColumn(column, value);
        q->post();
    } catch (const VError &e) {
        error = e.message();
    }
    if (stored) {
        QCOMPARE(error, QString());
        q->close();
        q->open();
        // Only the date rows are of QDateTime type. The stored integer row, 2147483647, is
        // compared as a qlonglong.
        if (value.typeId() == QMetaType::QDateTime)
            QCOMPARE(q->column(column).toDateTime(), value.toDateTime());
        else
            QCOMPARE(q->column(column).toLongLong(), value.toLongLong());
    } else {
        // The message must name the column, and the refused post must leave no row in the table.
        QVERIFY2(error.contains(column), qPrintable(error));
        QCOMPARE(f->rows(QStringLiteral("rental")), 0);
    }
}

QTEST_MAIN(TestBadValues)
#include "tst_bad_values.moc"
