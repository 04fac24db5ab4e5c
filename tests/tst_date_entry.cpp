// Dates typed into the date pickers, whole or part by part: taken exactly as
// typed, with or without leading zeros; a date that cannot exist refused
// where it is typed and nothing stored; Tab leaves the picker; the arrow
// keys still step. Over every picker of the four registers' registration
// and detail windows, through the real windows, down to the stored record.
#include "register_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/ui_driver.h"
#include "ui/dbcontrols.h"
#include "ui/style.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// The date every picker shows before the typing.
const QDate kShown(2006, 7, 9);

// A point inside part `part` (0 year, 1 month, 2 day) of the picker's text,
// where a user clicks to pick that part; (-1,-1) when there is none.
QPoint insidePart(QLineEdit *text, int part)
{
    const QString shown = text->text();
    int start = 0;
    for (int i = 0; i < part; ++i)
        start = int(shown.indexOf(QLatin1Char('-'), start)) + 1;
    const int y = text->height() / 2;
    for (int x = 0; x < text->width(); ++x)
        if (text->cursorPositionAt(QPoint(x, y)) == start + 1)
            return QPoint(x, y);
    return QPoint(-1, -1);
}

// Types the steps into the picker as a user does, then leaves it with Tab.
// A step is "where:text": "year", "month" or "day" clicks that part first,
// "all" selects the whole text with Ctrl+A (clicking into the picker
// first), "tab" enters the picker with
// Tab; the text is then typed key by key.
bool typeSteps(DateEdit *picker, const QStringList &steps)
{
    auto *text = picker->findChild<QLineEdit *>();
    if (!text)
        return false;
    const QStringList parts{QStringLiteral("year"), QStringLiteral("month"), QStringLiteral("day")};
    for (const QString &step : steps) {
        const QString where = step.section(QLatin1Char(':'), 0, 0), typed = step.section(QLatin1Char(':'), 1);
        if (where == QLatin1String("tab")) {
            picker->clearFocus();
            picker->setFocus(Qt::TabFocusReason);
        } else if (where == QLatin1String("all")) {
            // into the picker with a click, then Ctrl+A
            if (!picker->hasFocus())
                QTest::mouseClick(text, Qt::LeftButton, {}, insidePart(text, 2));
            QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        } else {
            const QPoint at = insidePart(text, int(parts.indexOf(where)));
            if (at.x() < 0)
                return false;
            QTest::mouseClick(text, Qt::LeftButton, {}, at);
        }
        if (!picker->hasFocus())
            return false;
        QTest::keyClicks(picker, typed);
    }
    QTest::keyClick(picker, Qt::Key_Tab);
    return !picker->hasFocus();
}

struct TypingCase {
    const char *name;
    const char *steps;   // separated by "|"
    QDate taken;         // the picker's date afterwards
    int refusals;
};
const TypingCase kTypingCases[] = {
    {"parts", "year:2005|month:3|day:25", QDate(2005, 3, 25), 0},
    {"parts, leading zeros", "year:2005|month:03|day:05", QDate(2005, 3, 5), 0},
    {"parts, day first", "day:25|month:3|year:2005", QDate(2005, 3, 25), 0},
    {"parts with -", "year:2005-3|day:25", QDate(2005, 3, 25), 0},
    {"whole over the text", "all:2005-3-25", QDate(2005, 3, 25), 0},
    {"whole over the text, leading zeros", "all:2005-03-05", QDate(2005, 3, 5), 0},
    {"whole after Tab", "tab:2024-12-31", QDate(2024, 12, 31), 0},
    {"whole, leap day", "all:2004-2-29", QDate(2004, 2, 29), 0},
    {"parts, month without its day: its last day", "day:31|month:9", QDate(2006, 9, 30), 0},
    {"parts, no such day", "year:2005|month:2|day:30", QDate(2005, 2, 9), 1},
    {"parts, no leap day", "year:2005|month:2|day:29", QDate(2005, 2, 9), 1},
    {"parts, month 13", "year:2005|month:13|day:25", QDate(2005, 7, 25), 1},
    {"parts, day 0", "day:0", kShown, 1},
    {"parts, two-digit year", "year:05", kShown, 1},
    {"whole, no such day", "all:2005-2-30", kShown, 1},
    {"whole, month 13", "all:2005-13-1", kShown, 1},
    {"whole into the month", "month:2005-3-25", kShown, 1},
    {"not a date", "all:20050101", kShown, 1},
};
}

class TestDateEntry : public QObject {
    Q_OBJECT

    void addCases()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("taken");   // invalid: refused
        QTest::newRow("2024-3-15") << QStringLiteral("2024-3-15") << QDate(2024, 3, 15);
        QTest::newRow("leading zeros") << QStringLiteral("2024-03-15") << QDate(2024, 3, 15);
        QTest::newRow("two-digit month and day") << QStringLiteral("2005-12-25") << QDate(2005, 12, 25);
        QTest::newRow("no such day") << QStringLiteral("2005-2-30") << QDate();
        QTest::newRow("leap day") << QStringLiteral("2004-2-29") << QDate(2004, 2, 29);
        QTest::newRow("no leap day") << QStringLiteral("2005-2-29") << QDate();
        QTest::newRow("month 13") << QStringLiteral("2005-13-1") << QDate();
        QTest::newRow("not a date") << QStringLiteral("20050101") << QDate();
    }

private Q_SLOTS:
    // Every date picker of the four registers, on the real windows: the
    // registration form's picker, whose date the submit stores, and the
    // detail window's bound picker, whose date the modification stores.
    void typedIntoEveryPicker_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("detail");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QDate>("taken");
        QTest::addColumn<int>("refusals");
        for (const RegisterKind *k : builtKinds())
            for (const bool detail : {false, true})
                for (const TypingCase &c : kTypingCases)
                    QTest::addRow("%s %s: %s", k->id, detail ? "detail" : "registration", c.name)
                        << QString::fromLatin1(k->id) << detail << QString::fromLatin1(c.steps).split(QLatin1Char('|'))
                        << c.taken << c.refusals;
    }
    void typedIntoEveryPicker()
    {
        QFETCH(QString, kind);
        QFETCH(bool, detail);
        QFETCH(QStringList, steps);
        QFETCH(QDate, taken);
        QFETCH(int, refusals);
        RegisterFixture f;
        const RegisterKind &k = kindOf(kind);
        FormWindow *w = nullptr;
        DateEdit *picker = nullptr;
        if (detail) {
            // a record registered on the shown date, in modification
            QList<QPair<QString, QVariant>> columns{
                {k.nameColumn, QStringLiteral("Chen")},
                {k.dateColumn, kShown.toString(Qt::ISODate) + QStringLiteral(" 00:00:00")},
                {k.dateIntegerColumn, kShown.toString(QStringLiteral("yyyyMMdd")).toInt()},
                {k.crossReference, 0}};
            f.insert(kind, columns);
            f.browse(kind)->showWindow();
            w = f.detail(kind);
            w->showWindow();
            clickButton(w, k.startButton);
            picker = child<DBDatePicker>(w, k.detailDatePicker);
        } else {
            w = f.registration(kind);
            w->showWindow();
            picker = child<DateEdit>(w, k.registrationDatePicker);
            QVERIFY(picker);
            picker->setDate(kShown);
        }
        QVERIFY(picker);
        QCOMPARE(picker->date(), kShown);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QSignalSpy refused(picker, &DateEdit::refused);

        QVERIFY(typeSteps(picker, steps));
        QCOMPARE(picker->date(), taken);
        QCOMPARE(picker->text(), taken.toString(QStringLiteral("yyyy-M-d")));
        QCOMPARE(int(refused.count()), refusals);

        // what the window stores is the date the picker shows
        clickButton(w, detail ? k.modifySubmitButton : k.submitButton);
        QCOMPARE(f.boxes.texts().size(), 1);
        const qlonglong key = f.lastKey(kind);
        QVERIFY(f.cell(kind, key, k.dateColumn).toString().startsWith(taken.toString(Qt::ISODate)));
        // the registration-date integer: the short date with every "-" as "0"
        QCOMPARE(f.cell(kind, key, k.dateIntegerColumn).toInt(),
                 taken.toString(QStringLiteral("yyyy-M-d")).replace(QLatin1Char('-'), QLatin1Char('0')).toInt());
    }

    // A plain picker (the registration forms'): Tab takes the typed date and
    // moves the focus on.
    void plainPicker_data() { addCases(); }
    void plainPicker()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, taken);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *picker = new DateEdit(&window);
        auto *next = new QLineEdit(&window);
        layout->addWidget(picker);
        layout->addWidget(next);
        picker->setDate(QDate(2004, 2, 2));
        window.show();
        picker->setFocus();
        QTRY_VERIFY(picker->hasFocus());
        QSignalSpy refused(picker, &DateEdit::refused);

        QTest::keyClicks(picker, typed);
        QTest::keyClick(picker, Qt::Key_Tab);
        QVERIFY(next->hasFocus());
        if (taken.isValid()) {
            QCOMPARE(picker->date(), taken);
            QCOMPARE(picker->text(), taken.toString(QStringLiteral("yyyy-M-d")));
            QCOMPARE(refused.count(), 0);
            QVERIFY(!picker->lastRefused());
        } else {
            // refused where it was typed, visibly; the picker keeps its date
            QCOMPARE(picker->date(), QDate(2004, 2, 2));
            QCOMPARE(picker->text(), QStringLiteral("2004-2-2"));
            QCOMPARE(refused.count(), 1);
            QCOMPARE(refused.first().first().toString(), typed);
            QVERIFY(picker->lastRefused());
            QCOMPARE(picker->palette().color(QPalette::Base), style::RefusedColour);
        }
        // the arrow keys still step the date
        picker->setFocus();
        QTRY_VERIFY(picker->hasFocus());
        const QDate before = picker->date();
        QTest::keyClick(picker, Qt::Key_Up);
        QVERIFY(picker->date() > before);
        QVERIFY(!picker->lastRefused());
    }

    // Enter takes the typed date too; Escape drops it.
    void enterAndEscape()
    {
        DateEdit picker;
        picker.setDate(QDate(2004, 2, 2));
        picker.show();
        picker.setFocus();
        QTest::keyClicks(&picker, QStringLiteral("2010-7-1"));
        QCOMPARE(picker.date(), QDate(2004, 2, 2));   // nothing taken while typing
        QTest::keyClick(&picker, Qt::Key_Return);
        QCOMPARE(picker.date(), QDate(2010, 7, 1));
        QTest::keyClicks(&picker, QStringLiteral("2011-8-8"));
        QTest::keyClick(&picker, Qt::Key_Escape);
        QCOMPARE(picker.date(), QDate(2010, 7, 1));
        QCOMPARE(picker.text(), QStringLiteral("2010-7-1"));
        // Backspace mends a typing slip before it is taken
        QTest::keyClicks(&picker, QStringLiteral("2012-1-9"));
        QTest::keyClick(&picker, Qt::Key_Backspace);
        QTest::keyClicks(&picker, QStringLiteral("8"));
        QTest::keyClick(&picker, Qt::Key_Enter);
        QCOMPARE(picker.date(), QDate(2012, 1, 8));
    }

    // A bound picker, on a record that holds a date and on a new record
    // begun on an empty table (a blank picker): the typed date reaches the
    // record and the file; a refused one changes nothing.
    void boundPicker_data()
    {
        addCases();
    }
    void boundPicker()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, taken);
        for (const bool blank : {false, true}) {
            Workspace ws;
            BoxScript boxes;
            TDM *dm = ws.makeDataModule();
            Query *q = dm->Query_chuzufang;
            if (!blank)
                dm->ADOConnection1->exec(QStringLiteral(
                    "INSERT INTO 出租房信息表 (联系人, 登记日期, 登记日期整数, 获租人) VALUES ('Wu', '2004-02-02 00:00:00', 20040202, 0)"));
            q->open();
            if (blank)
                q->insert();
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            auto *picker = new DBDatePicker(&window);
            auto *next = new QLineEdit(&window);
            layout->addWidget(picker);
            layout->addWidget(next);
            picker->bind(dm->ds_chuzufang, QStringLiteral("登记日期"));
            window.show();
            QCOMPARE(picker->isBlank(), blank);
            picker->setFocus();
            QTRY_VERIFY(picker->hasFocus());
            QTest::keyClicks(picker, typed);
            QTest::keyClick(picker, Qt::Key_Tab);
            if (taken.isValid()) {
                QCOMPARE(q->column(QStringLiteral("登记日期")).toDateTime().date(), taken);
                QVERIFY(!picker->isBlank());
                if (q->state() != QueryState::Browsing)
                    q->post();
                QCOMPARE(dbValue(*dm->ADOConnection1, QStringLiteral("SELECT 登记日期 FROM 出租房信息表")).toString(),
                         taken.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
            } else {
                QVERIFY(picker->lastRefused());
                QCOMPARE(picker->isBlank(), blank);
                QCOMPARE(q->state(), blank ? QueryState::Inserting : QueryState::Browsing);
                QCOMPARE(dbValue(*dm->ADOConnection1, QStringLiteral("SELECT count(*) FROM 出租房信息表")).toInt(),
                         blank ? 0 : 1);
                if (!blank)
                    QCOMPARE(dbValue(*dm->ADOConnection1, QStringLiteral("SELECT 登记日期 FROM 出租房信息表")).toString(),
                             QStringLiteral("2004-02-02 00:00:00"));
            }
            QVERIFY(boxes.boxes.isEmpty());
            q->close();
        }
    }
};

QTEST_MAIN(TestDateEntry)
#include "tst_date_entry.moc"
