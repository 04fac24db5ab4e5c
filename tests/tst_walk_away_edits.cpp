// A modification left in a detail window of any register is written only
// when the user says so: closing the window with changed entries asks
// (保存 / 放弃 / 取消), and so does another window's registration, grid move
// or refresh, which would otherwise write the entries unseen.
#include "register_fixture.h"

#include "ui/record_actions.h"

namespace {
const QString kTyped = QStringLiteral("Zhou");
const QString kStored = QStringLiteral("Chen");   // the name every seeded record has
}

class TestWalkAwayEdits : public QObject {
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

    // Two records in the browse grid, the detail window shown on the first,
    // in modification mode with the name typed over. Returns the first key.
    qlonglong modifyFirst(const QString &kind, FormWindow **detail)
    {
        const RegisterKind &k = kindOf(kind);
        const qlonglong key = f->record(kind, QStringLiteral("城南"), QStringLiteral("555"));
        f->record(kind, QStringLiteral("城北"), QStringLiteral("666"));
        f->browse(kind)->showWindow();
        *detail = f->detail(kind);
        (*detail)->showWindow();
        if (!tryClickButton(*detail, k.startButton) || !tryTypeInto(*detail, k.detailNameEdit, kTyped))
            return 0;
        return key;
    }

    BoxRecord question(const QString &kind) const
    {
        const RegisterKind &k = kindOf(kind);
        return BoxRecord{k.detail, QStringLiteral("提示"), k.detailCaption + QStringLiteral("中的修改还没有保存，是否保存？"),
                         BoxIcon::Information, BoxButtons::SaveDiscardCancel};
    }

    bool modifying(QWidget *detail, const QString &kind) const
    {
        return child(detail, kindOf(kind).modifySubmitButton)->isEnabled();
    }

    // What another window does to the shared query: a registration, a click
    // on the other row of the browse grid, the browse navigator's refresh.
    bool act(const QString &kind, const QString &action)
    {
        const RegisterKind &k = kindOf(kind);
        FormWindow *browse = f->browse(kind);
        if (action == QLatin1String("registration")) {
            FormWindow *form = f->registration(kind);
            form->showWindow();
            const TextInput &name = k.text(k.nameColumn);
            return tryTypeInto(form, name.control, QStringLiteral("Ma")) && tryClickButton(form, k.submitButton);
        }
        if (action == QLatin1String("move")) {
            auto *grid = child<QAbstractItemView>(browse, QStringLiteral("DBGrid1"));
            const QRect cell = grid->visualRect(grid->model()->index(1, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            return true;
        }
        auto *nav = child<DBNavigator>(browse, k.browseNavigator);
        QTest::mouseClick(nav->button(DBNavigator::Refresh), Qt::LeftButton);
        return true;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<RegisterFixture>(); }
    void cleanup() { f.reset(); }

    void closingAsks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("answer");
        for (const RegisterKind *k : builtKinds()) {
            QTest::addRow("%s, 保存", k->id) << QString::fromLatin1(k->id) << int(BoxAnswer::Save);
            QTest::addRow("%s, 放弃", k->id) << QString::fromLatin1(k->id) << int(BoxAnswer::Discard);
            QTest::addRow("%s, 取消", k->id) << QString::fromLatin1(k->id) << int(BoxAnswer::Cancel);
        }
    }
    void closingAsks()
    {
        QFETCH(QString, kind);
        QFETCH(int, answer);
        const RegisterKind &k = kindOf(kind);
        FormWindow *detail = nullptr;
        const qlonglong key = modifyFirst(kind, &detail);
        QVERIFY(key > 0);
        f->boxes.answer(BoxAnswer(answer));
        clickButton(detail, k.detailCloseButton);
        QVERIFY(!f->boxes.boxes.isEmpty());
        QCOMPARE(f->boxes.boxes.first(), question(kind));

        switch (BoxAnswer(answer)) {
        case BoxAnswer::Save:
            // saved as the submit saves: its message, the record written, view mode
            QCOMPARE(f->boxes.texts().mid(1), QStringList{QStringLiteral("修改成功！")});
            QCOMPARE(f->cell(kind, key, k.nameColumn).toString(), kTyped);
            QVERIFY(!detail->isVisible());
            QVERIFY(!modifying(detail, kind));
            break;
        case BoxAnswer::Discard: {
            QCOMPARE(f->boxes.boxes.size(), 1);
            QVERIFY(!detail->isVisible());
            QVERIFY(!modifying(detail, kind));
            QCOMPARE(f->query(kind)->state(), QueryState::Browsing);
            // Whatever the register does next, the record stays as stored.
            for (const QString action : {QStringLiteral("registration"), QStringLiteral("move"), QStringLiteral("refresh")}) {
                QVERIFY(act(kind, action));
                QCOMPARE(f->cell(kind, key, k.nameColumn).toString(), kStored);
            }
            QCOMPARE(f->boxes.texts().mid(1), QStringList{k.successMessage});
            QCOMPARE(f->rows(kind), 3);
            break;
        }
        default:
            // the window stays open, in modification mode, with its entries
            QCOMPARE(f->boxes.boxes.size(), 1);
            QVERIFY(detail->isVisible());
            QVERIFY(modifying(detail, kind));
            QCOMPARE(child<QLineEdit>(detail, k.detailNameEdit)->text(), kTyped);
            QCOMPARE(f->query(kind)->columnText(k.nameColumn), kTyped);
            QCOMPARE(f->cell(kind, key, k.nameColumn).toString(), kStored);
            break;
        }
    }

    // Closing without a change, or after the submit, asks nothing; the
    // window keeps its mode when nothing was changed.
    void closingWithNothingUnsaved_data() { addKindRows(); }
    void closingWithNothingUnsaved()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        FormWindow *detail = nullptr;
        const qlonglong key = modifyFirst(kind, &detail);
        QVERIFY(key > 0);
        typeInto(detail, k.detailNameEdit, kStored);   // typed back as it was
        clickButton(detail, k.detailCloseButton);
        QVERIFY(f->boxes.boxes.isEmpty());
        QVERIFY(!detail->isVisible());
        detail->showWindow();
        QVERIFY(modifying(detail, kind));
        typeInto(detail, k.detailNameEdit, kTyped);
        clickButton(detail, k.modifySubmitButton);
        clickButton(detail, k.detailCloseButton);
        QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("修改成功！")});
        QCOMPARE(f->cell(kind, key, k.nameColumn).toString(), kTyped);
    }

    void anotherWindowAsks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        for (const RegisterKind *k : builtKinds())
            for (const char *action : {"registration", "move", "refresh"}) {
                QTest::addRow("%s, %s, 保存", k->id, action) << QString::fromLatin1(k->id) << action << int(BoxAnswer::Save);
                QTest::addRow("%s, %s, 放弃", k->id, action) << QString::fromLatin1(k->id) << action << int(BoxAnswer::Discard);
                QTest::addRow("%s, %s, 取消", k->id, action) << QString::fromLatin1(k->id) << action << int(BoxAnswer::Cancel);
            }
    }
    void anotherWindowAsks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        QFETCH(int, answer);
        const RegisterKind &k = kindOf(kind);
        FormWindow *detail = nullptr;
        const qlonglong key = modifyFirst(kind, &detail);
        QVERIFY(key > 0);
        Query *q = f->query(kind);
        f->boxes.answer(BoxAnswer(answer));
        QVERIFY(act(kind, action));
        QVERIFY(!f->boxes.boxes.isEmpty());
        QCOMPARE(f->boxes.boxes.first(), question(kind));
        const bool goesOn = BoxAnswer(answer) != BoxAnswer::Cancel;
        QStringList after;
        if (BoxAnswer(answer) == BoxAnswer::Save)
            after << QStringLiteral("修改成功！");
        if (goesOn && action == QLatin1String("registration"))
            after << k.successMessage;
        QCOMPARE(f->boxes.texts().mid(1), after);
        QCOMPARE(f->cell(kind, key, k.nameColumn).toString(), BoxAnswer(answer) == BoxAnswer::Save ? kTyped : kStored);
        QCOMPARE(f->rows(kind), action == QLatin1String("registration") && goesOn ? 3 : 2);
        QCOMPARE(modifying(detail, kind), !goesOn);
        if (goesOn) {
            QCOMPARE(q->state(), QueryState::Browsing);
            if (action == QLatin1String("move"))
                QCOMPARE(q->cursor(), 1);
            return;
        }
        // 取消: the operation did not happen and the entries are still there
        QCOMPARE(q->state(), QueryState::Editing);
        QCOMPARE(q->currentKey().toLongLong(), key);
        QCOMPARE(child<QLineEdit>(detail, k.detailNameEdit)->text(), kTyped);
        // and the user's own submit saves them as ever
        f->boxes.clear();
        clickButton(detail, k.modifySubmitButton);
        QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("修改成功！")});
        QCOMPARE(f->cell(kind, key, k.nameColumn).toString(), kTyped);
    }
};

QTEST_MAIN(TestWalkAwayEdits)
#include "tst_walk_away_edits.moc"
