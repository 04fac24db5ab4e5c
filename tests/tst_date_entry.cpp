// Dates typed whole into the date pickers: taken exactly as typed, with or
// without leading zeros; a date that cannot exist refused where it is typed
// and nothing stored; Tab leaves the picker; the arrow keys still step.
#include "tests/support/harness.h"
#include "tests/support/ui_driver.h"
#include "ui/dbcontrols.h"
#include "ui/style.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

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
