// Registering houses for rent and for sale through the real forms, checked
// column by column in the database.
#include "register_fixture.h"

#include <QDateTimeEdit>

// The registration-date integer of a date: yyyy-M-d with every "-" as "0".
static int dateIntegerOf(const QDate &d)
{
    // Dashes become the digit 0 and the month and day keep no leading zero, so 2005-10-1 gives
    // "2005-10-1", then "200501001", and 2005-3-25 gives "200503025". The tests below compare
    // stored integers against this.
    return d.toString(QStringLiteral("yyyy-M-d")).replace(QLatin1Char('-'), QLatin1Char('0')).toInt();
}

// Each test function and each data row gets a fresh RegisterFixture, so database rows, windows and
// recorded message boxes never carry over between rows.
class TestListingRegistration : public QObject {
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

private Q_SLOTS:
    // QTest runs init before every data row, so each row starts from a new fixture.
    void init() { f = std::make_unique<RegisterFixture>(); }
    // Destroying the fixture after each row drops its database and windows before the next row
    // builds new ones.
    void cleanup() { f.reset(); }

    // Each built kind gets two rows: one leaves every list untouched and one chooses every list's
    // item. The expected date and its integer are taken once, here, from today's date.
    void registersEveryColumn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("chooseLists");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("dateInteger");
        // an untouched picker: today's date
        const QDate today = QDate::currentDate();
        for (const RegisterKind *k : builtKinds()) {
            const QString date = today.toString(Qt::ISODate);
            const int dateInteger = dateIntegerOf(today);
            QTest::addRow("%s, lists left empty", k->id) << QString::fromLatin1(k->id) << false << date << dateInteger;
            QTest::addRow("%s, every list chosen", k->id) << QString::fromLatin1(k->id) << true << date << dateInteger;
        }
    }
    void registersEveryColumn()
    {
        QFETCH(QString, kind);
        QFETCH(bool, chooseLists);
        QFETCH(QString, date);
        QFETCH(int, dateInteger);
        // The kind description supplies control names, items, texts and column names, so one body
        // serves every kind.
        const RegisterKind &k = kindOf(kind);
        FormWindow *form = f->registration(kind);
        form->showWindow();
        // Nothing has opened the table query: the form opens it itself.
        QVERIFY(!f->query(kind)->isOpen());
        // Only the "every list chosen" rows touch the lists. The other rows leave every list at
        // its start state, which is no choice at all.
        if (chooseLists)
            for (const ListInput &l : k.lists)
                choose(form, l.control, l.item);
        for (const TextInput &t : k.texts)
            typeInto(form, t.control, t.text);
        // The checks below rely on this single submit writing exactly one row.
        clickButton(form, k.submitButton);

        // Exactly one message box is recorded. It shows the success text, carries the caption 提示
        // and is owned by the registration form.
        QCOMPARE(f->boxes.texts(), QStringList{k.successMessage});
        QCOMPARE(f->boxes.boxes.first().caption, QStringLiteral("提示"));
        QCOMPARE(f->boxes.boxes.first().ownerName, form->objectName());
        // The table holds only this row, so the unfiltered SELECT on the next line reads its key.
        QCOMPARE(f->rows(kind), 1);
        const qlonglong key = dbValue(f->db(), QStringLiteral("SELECT %1 FROM %2").arg(k.key, k.table)).toLongLong();
        // Each list column falls into one of three cases: the chosen item, empty text for lists
        // written always, or a null cell.
        for (const ListInput &l : k.lists) {
            if (chooseLists) {
                QCOMPARE(f->cell(kind, key, l.column).toString(), l.item);
            } else if (l.written == Written::Always) {
                // a list written always: an empty choice gives empty text
                QCOMPARE(f->cellType(kind, key, l.column), QStringLiteral("text"));
                QCOMPARE(f->cell(kind, key, l.column).toString(), QString());
            } else {
                // The list column's name is printed if the cell is not null.
                QVERIFY2(f->cellType(kind, key, l.column) == QStringLiteral("null"), qPrintable(l.column));
            }
        }
        for (const TextInput &t : k.texts)
            QCOMPARE(f->cell(kind, key, t.column).toString(), t.text);
        // Only the prefix is compared, so anything stored after the ISO date (such as a time) does
        // not matter.
        QVERIFY(f->cell(kind, key, k.dateColumn).toString().startsWith(date));
        // The type check makes sure the date integer is stored as an integer and not as text that
        // merely reads the same.
        QCOMPARE(f->cellType(kind, key, k.dateIntegerColumn), QStringLiteral("integer"));
        QCOMPARE(f->cell(kind, key, k.dateIntegerColumn).toInt(), dateInteger);
        QCOMPARE(f->cellType(kind, key, k.crossReference), QStringLiteral("integer"));
        // The cross-reference column holds the fixed value the kind description gives, stored as
        // an integer.
        QCOMPARE(f->cell(kind, key, k.crossReference).toInt(), k.crossReferenceWritten.toInt());
        // the shared query shows the new row with the key the database gave it
        QCOMPARE(f->query(kind)->columnText(k.key), QString::number(key));
    }

    void newRecordDatedToday_data() { addKindRows(); }
    // The form's picker shows today's date when the form first opens in a
    // run, and an untouched registration is dated today; a date picked then
    // stays, the form closed and opened again, for the next registration.
    void newRecordDatedToday()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        // The date is read before the form opens and again after. A picker date equal to either
        // passes, so a run that crosses midnight still passes.
        const QDate before = QDate::currentDate();
        FormWindow *form = f->registration(kind);
        form->showWindow();
        auto *picker = child<DateEdit>(form, k.registrationDatePicker);
        QVERIFY(picker);
        const QDate shown = picker->date();
        QVERIFY2(shown == before || shown == QDate::currentDate(), qPrintable(shown.toString(Qt::ISODate)));
        // This first submit leaves the picker untouched, so its row must carry the shown date and
        // that date's integer.
        clickButton(form, k.submitButton);
        const qlonglong first = f->lastKey(kind);
        QVERIFY(f->cell(kind, first, k.dateColumn).toString().startsWith(shown.toString(Qt::ISODate)));
        QCOMPARE(f->cell(kind, first, k.dateIntegerColumn).toInt(), dateIntegerOf(shown));

        // The window must be active before key clicks can reach the picker, so the test waits for
        // it.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        picker->setFocus(Qt::TabFocusReason);
        // Typing the date and pressing Tab commits 25 March 2005. Its integer is 200503025.
        QTest::keyClicks(picker, QStringLiteral("2005-3-25"));
        QTest::keyClick(picker, Qt::Key_Tab);
        QCOMPARE(picker->date(), QDate(2005, 3, 25));
        // Closing only hides the form. Showing it again must keep the picked date, not reset it to
        // today.
        clickButton(form, k.closeButton);
        QVERIFY(!form->isVisible());
        form->showWindow();
        QCOMPARE(picker->date(), QDate(2005, 3, 25));
        clickButton(form, k.submitButton);
        const qlonglong second = f->lastKey(kind);
        // A second row with a new key is written, dated with the kept date.
        QVERIFY(second != first);
        QVERIFY(f->cell(kind, second, k.dateColumn).toString().startsWith(QStringLiteral("2005-03-25")));
        QCOMPARE(f->cell(kind, second, k.dateIntegerColumn).toInt(), 200503025);
        // Each of the two submits recorded one success box.
        QCOMPARE(f->boxes.texts(), (QStringList{k.successMessage, k.successMessage}));
    }

    void pickedDateAndEmptyFirstItem_data() { addKindRows(); }
    // A picked date gives its integer; picking the empty first item again
    // counts as not chosen.
    void pickedDateAndEmptyFirstItem()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        FormWindow *form = f->registration(kind);
        form->showWindow();
        // The date is set straight through setDate, with no typing.
        auto *picker = child<QDateTimeEdit>(form, k.registrationDatePicker);
        picker->setDate(QDate(2005, 10, 1));
        choose(form, k.list(k.districtColumn).control, QStringLiteral("城北"));
        // Choosing the empty string selects the empty first item after 城北 had been chosen.
        choose(form, k.list(k.districtColumn).control, QString());
        clickButton(form, k.submitButton);
        const qlonglong key = f->lastKey(kind);
        // 2005-10-1 traced through dateIntegerOf gives 200501001.
        QCOMPARE(f->cell(kind, key, k.dateIntegerColumn).toInt(), 200501001);
        QVERIFY(f->cell(kind, key, k.dateColumn).toString().startsWith(QStringLiteral("2005-10-01")));
        // The empty first item counts as not chosen, so the district cell is null rather than
        // empty text.
        QCOMPARE(f->cellType(kind, key, k.districtColumn), QStringLiteral("null"));
    }

    void twoSubmitsGiveTwoRows_data() { pickedDateAndEmptyFirstItem_data(); }
    void twoSubmitsGiveTwoRows()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        FormWindow *form = f->registration(kind);
        form->showWindow();
        for (const ListInput &l : k.lists)
            choose(form, l.control, l.item);
        for (const TextInput &t : k.texts)
            typeInto(form, t.control, t.text);
        clickButton(form, k.submitButton);
        // The second click reuses the inputs left from the first, because submitting does not
        // clear them.
        clickButton(form, k.submitButton);
        QCOMPARE(f->boxes.texts(), (QStringList{k.successMessage, k.successMessage}));
        QCOMPARE(f->rows(kind), 2);
        // the two rows differ only in their key
        QStringList others;
        // Every column of the shared query except the key is quoted for the DISTINCT below.
        for (const QString &c : f->query(kind)->columnNames())
            if (c != k.key)
                others << QLatin1Char('"') + c + QLatin1Char('"');
        // SELECT DISTINCT over every non-key column yields one group only if both rows agree in
        // all of them.
        QCOMPARE(dbValue(f->db(), QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT %1 FROM %2)")
                                      .arg(others.join(QLatin1Char(',')), k.table)).toInt(), 1);
        // The two rows must still have different keys.
        QCOMPARE(dbValue(f->db(), QStringLiteral("SELECT count(DISTINCT %1) FROM %2").arg(k.key, k.table)).toInt(), 2);
        // The shared query also counts both new rows.
        QCOMPARE(f->query(kind)->recordCount(), 2);
        // the inputs stay for the next similar house
        const TextInput &name = k.text(k.nameColumn);
        QCOMPARE(child<QLineEdit>(form, name.control)->text(), name.text);
    }

    void failedSaveKeepsNothingButTheInputs_data() { pickedDateAndEmptyFirstItem_data(); }
    void failedSaveKeepsNothingButTheInputs()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        // The trigger aborts every insert into the kind's table with the message "disk is full",
        // so the save fails inside the database.
        f->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                    .arg(k.table));
        // The browse window is opened first so that its grid and count label can show whether a
        // phantom row appears.
        FormWindow *browse = f->browse(kind);
        browse->showWindow();
        FormWindow *form = f->registration(kind);
        form->showWindow();
        choose(form, k.list(k.districtColumn).control, QStringLiteral("城西"));
        for (const TextInput &t : k.texts)
            typeInto(form, t.control, t.text);
        clickButton(form, k.submitButton);

        // Exactly one box is recorded for the failure: a stop box whose text includes the
        // database's message.
        QCOMPARE(f->boxes.boxes.size(), 1);
        QCOMPARE(f->boxes.boxes.first().icon, BoxIcon::Stop);
        QVERIFY2(f->boxes.boxes.first().text.contains(QStringLiteral("disk is full")), qPrintable(f->boxes.boxes.first().text));
        QCOMPARE(f->rows(kind), 0);
        // no phantom row in the shared query, its grids or its count
        QCOMPARE(f->query(kind)->state(), QueryState::Browsing);
        QCOMPARE(f->query(kind)->recordCount(), 0);
        QCOMPARE(child<QAbstractItemView>(browse, QStringLiteral("DBGrid1"))->model()->rowCount(), 0);
        // every input kept for another attempt
        QCOMPARE(child<QComboBox>(form, k.list(k.districtColumn).control)->currentText(), QStringLiteral("城西"));
        for (const TextInput &t : k.texts) {
            // A text input may be a line edit or a plain-text memo, so the widget is read through
            // whichever cast succeeds.
            QWidget *w = child(form, t.control);
            const QString text = qobject_cast<QLineEdit *>(w) ? qobject_cast<QLineEdit *>(w)->text()
                                                               : qobject_cast<QPlainTextEdit *>(w)->toPlainText();
            QCOMPARE(text, t.text);
        }

        // The failure box is cleared, so the next comparison sees only the boxes from the retry.
        f->boxes.clear();
        // With the trigger dropped, the same kept inputs are submitted once more and this time
        // must save.
        f->exec(QStringLiteral("DROP TRIGGER refuse"));
        clickButton(form, k.submitButton);
        QCOMPARE(f->boxes.texts(), QStringList{k.successMessage});
        QCOMPARE(f->rows(kind), 1);
        QCOMPARE(dbValue(f->db(), QStringLiteral("SELECT \"%1\" FROM %2").arg(k.districtColumn, k.table)).toString(),
                 QStringLiteral("城西"));
        // QTRY_COMPARE polls until its timeout, because the browse window's count label may update
        // only after the submit returns.
        QTRY_COMPARE(f->labelText(browse, k.countLabel), QStringLiteral("1"));
    }

    // Every text input must show the focus highlight. The district list and the date picker must
    // not.
    void focusHighlight_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("highlighted");
        for (const RegisterKind *k : builtKinds()) {
            const QString kind = QString::fromLatin1(k->id);
            for (const TextInput &t : k->texts)
                QTest::addRow("%s %s", k->id, qPrintable(t.control)) << kind << t.control << true;
            QTest::addRow("%s list", k->id) << kind << k->list(k->districtColumn).control << false;
            QTest::addRow("%s date", k->id) << kind << k->registrationDatePicker << false;
        }
    }
    void focusHighlight()
    {
        QFETCH(QString, kind);
        QFETCH(QString, control);
        QFETCH(bool, highlighted);
        FormWindow *form = f->registration(kind);
        form->showWindow();
        // The kind's close button is passed along with the control and the expected highlight.
        checkFocusHighlight(form, control, highlighted, kindOf(kind).closeButton);
    }

    void closeHidesAndKeepsInputs_data() { pickedDateAndEmptyFirstItem_data(); }
    void closeHidesAndKeepsInputs()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        FormWindow *form = f->registration(kind);
        form->showWindow();
        // Text is typed without submitting. Closing must neither save it nor clear it.
        typeInto(form, k.text(k.nameColumn).control, QStringLiteral("Li"));
        clickButton(form, k.closeButton);
        QVERIFY(!form->isVisible());
        form->showWindow();
        QCOMPARE(child<QLineEdit>(form, k.text(k.nameColumn).control)->text(), QStringLiteral("Li"));
        // Hiding the form writes no row.
        QCOMPARE(f->rows(kind), 0);
    }
};

QTEST_MAIN(TestListingRegistration)
#include "tst_register_registration.moc"
