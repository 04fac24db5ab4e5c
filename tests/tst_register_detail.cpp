// The rental and sale detail windows: modification in two steps, the lock
// of view mode, stored values outside the lists, deletion, and what happens
// when another window moves the shared query during a modification.
#include "register_fixture.h"

#include "ui/record_actions.h"

#include <QDateTimeEdit>
#include <QPushButton>

class TestListingDetail : public QObject {
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

    // One house with an unset district and a stored value outside the
    // lists, shown through the browse window; the detail window shown.
    qlonglong seed(const QString &kind, FormWindow **detail)
    {
        const RegisterKind &k = kindOf(kind);
        // The house starts with cross-reference 4, the value later tests check is kept after a
        // failed submit.
        const qlonglong key = f->record(kind, QStringLiteral("城南"), QStringLiteral("555"), 4);
        // The UPDATE has no WHERE clause, so it sets the district to NULL and writes the foreign
        // value on every row of the table. seed has created only one house at this point.
        f->exec(QStringLiteral("UPDATE %1 SET \"%2\" = NULL, \"%3\" = '%4'")
                    .arg(k.table, k.districtColumn, k.foreign.column, k.foreign.value));
        f->browse(kind)->showWindow();
        *detail = f->detail(kind);
        (*detail)->showWindow();
        return key;
    }
    // View mode means every lockable control is locked, while the key box is not locked in that
    // way but is read-only. Submit is disabled and the navigator enabled.
    bool viewMode(QWidget *detail, const QString &kind)
    {
        const RegisterKind &k = kindOf(kind);
        bool locked = true;
        for (const QString &c : k.lockable)
            locked = locked && isControlLocked(child(detail, c));
        return locked && isControlLocked(child(detail, k.keyBox)) == false && child<QLineEdit>(detail, k.keyBox)->isReadOnly() &&
               !child(detail, k.modifySubmitButton)->isEnabled() && child(detail, k.detailNavigator)->isEnabled();
    }
    // Modification mode is the reverse for the lockable controls, the submit button and the
    // navigator. The key box stays read-only.
    bool modificationMode(QWidget *detail, const QString &kind)
    {
        const RegisterKind &k = kindOf(kind);
        bool open = true;
        for (const QString &c : k.lockable)
            open = open && !isControlLocked(child(detail, c));
        return open && child<QLineEdit>(detail, k.keyBox)->isReadOnly() && child(detail, k.modifySubmitButton)->isEnabled() &&
               !child(detail, k.detailNavigator)->isEnabled();
    }

private Q_SLOTS:
    void init() { f = std::make_unique<RegisterFixture>(); }
    void cleanup() { f.reset(); }

    void kinds_data() { addKindRows(); }

    // Every button of the window can be seen and clicked: none stands over
    // another (the history's button once hid the follow-ups').
    void buttonsStandApart_data() { kinds_data(); }
    // Every ordered pair of visible buttons is compared. Both rectangles are mapped into the
    // window's coordinates, so buttons nested in different parents are compared in one space.
    void buttonsStandApart()
    {
        QFETCH(QString, kind);
        FormWindow *detail = f->detail(kind);
        detail->showWindow();
        const QList<QPushButton *> buttons = detail->findChildren<QPushButton *>();
        QVERIFY(buttons.size() >= 7);
        for (QPushButton *a : buttons)
            for (QPushButton *b : buttons) {
                if (a == b || !a->isVisible() || !b->isVisible())
                    continue;
                const QRect ra(a->mapTo(detail, QPoint(0, 0)), a->size());
                const QRect rb(b->mapTo(detail, QPoint(0, 0)), b->size());
                QVERIFY2(!ra.intersects(rb), qPrintable(a->objectName() + QStringLiteral(" over ") + b->objectName()));
            }
    }

    void modifyInTwoSteps_data() { kinds_data(); }
    void modifyInTwoSteps()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        FormWindow *detail = nullptr;
        const qlonglong key = seed(kind, &detail);
        QVERIFY(viewMode(detail, kind));
        // The foreign value shows as the combo's text although it is not in the list, and the NULL
        // district shows as empty text.
        QCOMPARE(child<QComboBox>(detail, k.foreign.control)->currentText(), k.foreign.value);
        QCOMPARE(child<QComboBox>(detail, k.detailDistrictList)->currentText(), QString());
        QCOMPARE(child<QLineEdit>(detail, k.keyBox)->text(), QString::number(key));

        clickButton(detail, k.startButton);
        QVERIFY(modificationMode(detail, kind));
        QCOMPARE(f->query(kind)->state(), QueryState::Editing);
        choose(detail, k.detailCategoryList, QStringLiteral("别墅"));
        typeInto(detail, k.detailNameEdit, QStringLiteral("Sun"));
        // The cross-reference box is emptied to check what gets stored for an empty box.
        typeInto(detail, k.detailCrossBox, QString());
        clickButton(detail, k.modifySubmitButton);

        QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("修改成功！")});
        QCOMPARE(f->boxes.boxes.first().caption, QStringLiteral("提示"));
        QCOMPARE(f->cell(kind, key, k.categoryColumn).toString(), QStringLiteral("别墅"));
        QCOMPARE(f->cell(kind, key, k.nameColumn).toString(), QStringLiteral("Sun"));
        // an emptied cross-reference is stored as 0
        QCOMPARE(f->cellType(kind, key, k.crossReference), QStringLiteral("integer"));
        QCOMPARE(f->cell(kind, key, k.crossReference).toInt(), 0);
        // a list showing empty is left alone or written as empty text, as the kind says
        QCOMPARE(f->cellType(kind, key, k.districtColumn),
                 k.detailWritesEmptyLists ? QStringLiteral("text") : QStringLiteral("null"));
        // a stored value outside the list goes back unchanged
        QCOMPARE(f->cell(kind, key, k.foreign.column).toString(), k.foreign.value);
        // Columns left alone keep their seeded values, for example the date stored as the integer
        // 20050307.
        QCOMPARE(f->cell(kind, key, k.dateIntegerColumn).toInt(), 20050307);
        QCOMPARE(f->cell(kind, key, k.roadColumn).toString(), k.seedValue(k.roadColumn).toString());
        QVERIFY(viewMode(detail, kind));
        QCOMPARE(f->query(kind)->state(), QueryState::Browsing);
        // The emptied box now shows the 0 that was stored.
        QCOMPARE(child<QLineEdit>(detail, k.detailCrossBox)->text(), QStringLiteral("0"));
    }

    void aFailedSubmitStaysInModification_data() { kinds_data(); }
    void aFailedSubmitStaysInModification()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        FormWindow *detail = nullptr;
        const qlonglong key = seed(kind, &detail);
        clickButton(detail, k.startButton);
        // Non-numeric text makes the submit fail with a single stop box. The window stays in
        // modification and the stored value keeps 4.
        typeInto(detail, k.detailCrossBox, QStringLiteral("abc"));
        clickButton(detail, k.modifySubmitButton);
        QCOMPARE(f->boxes.boxes.size(), 1);
        QCOMPARE(f->boxes.boxes.first().icon, BoxIcon::Stop);
        QVERIFY(modificationMode(detail, kind));
        QCOMPARE(f->cell(kind, key, k.crossReference).toInt(), 4);
        // corrected, the same modification goes through
        f->boxes.clear();
        typeInto(detail, k.detailCrossBox, QStringLiteral("12"));
        clickButton(detail, k.modifySubmitButton);
        QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("修改成功！")});
        QCOMPARE(f->cell(kind, key, k.crossReference).toInt(), 12);
        QVERIFY(viewMode(detail, kind));
    }

    void datePickerOnlyInModification_data() { kinds_data(); }
    void datePickerOnlyInModification()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        FormWindow *detail = nullptr;
        const qlonglong key = seed(kind, &detail);
        auto *picker = child<QDateTimeEdit>(detail, k.detailDatePicker);
        QCOMPARE(picker->date(), QDate(2005, 3, 7));
        // In view mode the Up key changes neither the date nor the query state.
        QTest::keyClick(picker, Qt::Key_Up);
        QCOMPARE(f->query(kind)->state(), QueryState::Browsing);
        QCOMPARE(picker->date(), QDate(2005, 3, 7));

        clickButton(detail, k.startButton);
        // With the day section selected, Up moves 7 March to 8 March. Both the date column and its
        // integer form, 20050308, follow it on submit.
        picker->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(picker, Qt::Key_Up);
        QCOMPARE(picker->date(), QDate(2005, 3, 8));
        clickButton(detail, k.modifySubmitButton);
        QVERIFY(f->cell(kind, key, k.dateColumn).toString().startsWith(QStringLiteral("2005-03-08")));
        QCOMPARE(f->cell(kind, key, k.dateIntegerColumn).toInt(), 20050308);
    }

    void anotherWindowEndsTheModification_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("written");
        for (const RegisterKind *k : builtKinds()) {
            const QString kind = QString::fromLatin1(k->id);
            // Show all and search drop the entries, so the name stays Chen. Refresh and a grid
            // move ask first and save, so the name becomes Zhou.
            QTest::addRow("%s, show all", qPrintable(kind)) << kind << "show all" << false;
            QTest::addRow("%s, refresh", qPrintable(kind)) << kind << "refresh" << true;
            QTest::addRow("%s, grid move", qPrintable(kind)) << kind << "grid move" << true;
            QTest::addRow("%s, search", qPrintable(kind)) << kind << "search" << false;
        }
    }
    // The detail window never stays in a mode whose submit would fail. An
    // action that would write the entries asks first (here the user says
    // 保存); one that drops the query's result drops them.
    void anotherWindowEndsTheModification()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        QFETCH(bool, written);
        const RegisterKind &k = kindOf(kind);
        FormWindow *detail = nullptr;
        const qlonglong key = seed(kind, &detail);
        // A second house gives the grid a row 1 for the grid move to click.
        f->record(kind, QStringLiteral("城北"), QStringLiteral("666"));
        FormWindow *browse = f->browse(kind);
        // Show all first, so the browse query holds both houses before the modification starts.
        clickButton(browse, k.showAllButton);
        clickButton(detail, k.startButton);
        typeInto(detail, k.detailNameEdit, QStringLiteral("Zhou"));
        if (written)
            f->boxes.answer(BoxAnswer::Save);

        if (action == QLatin1String("show all")) {
            clickButton(browse, k.showAllButton);
        } else if (action == QLatin1String("refresh")) {
            auto *nav = child<DBNavigator>(browse, k.browseNavigator);
            QTest::mouseClick(nav->button(DBNavigator::Refresh), Qt::LeftButton);
        } else if (action == QLatin1String("grid move")) {
            auto *grid = child<QAbstractItemView>(browse, QStringLiteral("DBGrid1"));
            // Clicks the center of the first cell of row 1, which must move the shared cursor to
            // 1.
            const QRect cell = grid->visualRect(grid->model()->index(1, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(f->query(kind)->cursor(), 1);
        } else {
            clickButton(f->search(kind), k.startSearchButton);
        }
        QVERIFY(viewMode(detail, kind));
        const QStringList asked{k.detailCaption + QStringLiteral("中的修改还没有保存，是否保存？"), QStringLiteral("修改成功！")};
        // Actions that ask show the save question, naming the detail window's caption, then the
        // success text. Actions that drop the entries show no box.
        QCOMPARE(f->boxes.texts(), written ? asked : QStringList());
        f->boxes.clear();
        QCOMPARE(f->cell(kind, key, k.nameColumn).toString(), written ? QStringLiteral("Zhou") : QStringLiteral("Chen"));
        // the window shows what the query now holds
        QCOMPARE(child<QLineEdit>(detail, k.detailNameEdit)->text(), f->query(kind)->columnText(k.nameColumn));
        // and a new modification works as ever
        clickButton(detail, k.startButton);
        typeInto(detail, k.detailNameEdit, QStringLiteral("Wu"));
        clickButton(detail, k.modifySubmitButton);
        QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("修改成功！")});
    }

    void modifyOnAnEmptyTableRegisters_data() { kinds_data(); }
    void modifyOnAnEmptyTableRegisters()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        f->browse(kind)->showWindow();
        FormWindow *detail = f->detail(kind);
        detail->showWindow();
        clickButton(detail, k.startButton);
        // On an empty table the start button inserts instead of editing, and the submit then
        // creates the first row.
        QCOMPARE(f->query(kind)->state(), QueryState::Inserting);
        typeInto(detail, k.detailNameEdit, QStringLiteral("Ma"));
        clickButton(detail, k.modifySubmitButton);
        QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("修改成功！")});
        QCOMPARE(f->rows(kind), 1);
        // The table now has one row, so this query returns its key.
        const qlonglong key = dbValue(f->db(), QStringLiteral("SELECT %1 FROM %2").arg(k.key, k.table)).toLongLong();
        QCOMPARE(f->cell(kind, key, k.nameColumn).toString(), QStringLiteral("Ma"));
        QCOMPARE(f->cell(kind, key, k.crossReference).toInt(), 0);
        // The date's integer column holds an integer even though nothing was typed into the date.
        QCOMPARE(f->cellType(kind, key, k.dateIntegerColumn), QStringLiteral("integer"));
        QCOMPARE(child<QLineEdit>(detail, k.keyBox)->text(), QString::number(key));
    }

    void ordinaryUserMeetsTheGateFirst_data() { kinds_data(); }
    void ordinaryUserMeetsTheGateFirst()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        FormWindow *detail = nullptr;
        seed(kind, &detail);
        // The queued Yes would answer a delete confirmation. Instead, each of the two clicks gets
        // one refusal box owned by the detail window, and nothing is deleted.
        session::setUserRole(2);
        f->boxes.answer(BoxAnswer::Yes);
        clickButton(detail, k.startButton);
        clickButton(detail, k.deleteButton);
        QCOMPARE(f->boxes.boxes.size(), 2);
        for (const BoxRecord &b : f->boxes.boxes) {
            QCOMPARE(b.caption, QStringLiteral("权限不够"));
            QCOMPARE(b.ownerName, detail->objectName());
        }
        QVERIFY(viewMode(detail, kind));
        QCOMPARE(f->rows(kind), 1);
        // browsing stays open to everyone
        auto *nav = child<DBNavigator>(detail, k.detailNavigator);
        QVERIFY(nav->isEnabled());
    }

    void deletion_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("houses");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("left");
        const QString question = QStringLiteral("注意！ 该操作将删除该数据,是否继续？");
        for (const RegisterKind *k : builtKinds()) {
            const QString kind = QString::fromLatin1(k->id);
            // No keeps both rows and Yes deletes one. On an empty table the question is still
            // asked, and a second box with the error caption follows.
            QTest::addRow("%s, No", qPrintable(kind)) << kind << 2 << false << QStringList{question} << 2;
            QTest::addRow("%s, Yes", qPrintable(kind)) << kind << 2 << true << QStringList{question} << 1;
            QTest::addRow("%s, empty table", qPrintable(kind))
                << kind << 0 << true << QStringList{question, QStringLiteral("记录已经为空！")} << 0;
        }
    }
    void deletion()
    {
        QFETCH(QString, kind);
        QFETCH(int, houses);
        QFETCH(bool, yes);
        QFETCH(QStringList, texts);
        QFETCH(int, left);
        const RegisterKind &k = kindOf(kind);
        QList<qlonglong> keys;
        for (int i = 0; i < houses; ++i)
            keys << f->record(kind, QStringLiteral("城东"), QString::number(i));
        f->browse(kind)->showWindow();
        FormWindow *detail = f->detail(kind);
        detail->showWindow();
        // The cursor moves to the last row only when there are rows, so the Yes row deletes the
        // second house.
        if (houses)
            f->query(kind)->last();
        f->boxes.answer(yes ? BoxAnswer::Yes : BoxAnswer::No);
        clickButton(detail, k.deleteButton);
        QCOMPARE(f->boxes.texts(), texts);
        QCOMPARE(f->boxes.boxes.first().caption, QStringLiteral("提示"));
        QCOMPARE(f->boxes.boxes.first().buttons, BoxButtons::YesNo);
        if (texts.size() > 1)
            QCOMPARE(f->boxes.boxes.last().caption, QStringLiteral("删除出错"));
        QCOMPARE(f->rows(kind), left);
        QCOMPARE(f->query(kind)->recordCount(), left);
        if (houses && yes) {
            // the last row went: the cursor is on the new last row, shown here
            QCOMPARE(f->cell(kind, keys.last(), k.nameColumn), QVariant());
            QCOMPARE(child<QLineEdit>(detail, k.keyBox)->text(), QString::number(keys.first()));
        }
    }

    void focusHighlight_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("highlighted");
        for (const RegisterKind *k : builtKinds()) {
            const QString kind = QString::fromLatin1(k->id);
            // Each control the kind lists as highlighted must show the highlight. The key box and
            // the district list must not.
            for (const QString &c : k->highlighted)
                QTest::addRow("%s %s", qPrintable(kind), qPrintable(c)) << kind << c << true;
            QTest::addRow("%s key", qPrintable(kind)) << kind << k->keyBox << false;
            QTest::addRow("%s list", qPrintable(kind)) << kind << k->detailDistrictList << false;
        }
    }
    // In view mode too.
    void focusHighlight()
    {
        QFETCH(QString, kind);
        QFETCH(QString, control);
        QFETCH(bool, highlighted);
        FormWindow *detail = nullptr;
        seed(kind, &detail);
        // seed leaves the window in view mode, so the shared checker runs there and is also given
        // the kind's close button.
        checkFocusHighlight(detail, control, highlighted, kindOf(kind).detailCloseButton);
    }
};

QTEST_MAIN(TestListingDetail)
#include "tst_register_detail.moc"
