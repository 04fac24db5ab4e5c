// The rental and sale browse windows: the running counts over the shared
// query, show-all, the client lookup, the register gate.
#include "register_fixture.h"

#include "data/dm.h"
#include "data/engine.h"
#include "data/row_store.h"
#include "platform/error.h"
#include "ui/dbcontrols.h"

#include <QScrollBar>

class TestListingBrowse : public QObject {
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

private Q_SLOTS:
    // Each test gets its own fixture, so the shared queries, windows, session role and queued box
    // answers start fresh.
    void init() { f = std::make_unique<RegisterFixture>(); }
    void cleanup() { f.reset(); }

    // The other _data slots delegate here, so each test runs once per built kind.
    void kinds_data() { addKindRows(); }

    void countFollowsTheSharedQuery_data() { kinds_data(); }
    void countFollowsTheSharedQuery()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        // Two of the three districts begin with the searched text, so the search keeps 2 of the 3
        // rows.
        f->record(kind, QStringLiteral("城东"), QStringLiteral("111"));
        f->record(kind, QStringLiteral("城东南"), QStringLiteral("222"));
        f->record(kind, QStringLiteral("城西"), QStringLiteral("333"));
        FormWindow *browse = f->browse(kind);
        FormWindow *search = f->search(kind);
        const QString count = k.countLabel;
        // The label still reads 0 before the window is shown. QTRY then waits, because the count
        // arrives through later events rather than during showWindow.
        QCOMPARE(f->labelText(browse, count), QStringLiteral("0"));
        browse->showWindow();
        QTRY_COMPARE(f->labelText(browse, count), QStringLiteral("3"));

        // a search narrows the shared query: the browse count follows
        search->showWindow();
        f->enter(search, k.criterion(k.narrowColumn).control, QStringLiteral("城东"));
        clickButton(search, k.startSearchButton);
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("2"));
        QTRY_COMPARE(f->labelText(browse, count), QStringLiteral("2"));
        QCOMPARE(f->gridRows(browse), 2);

        // a registration adds its row to whatever the query holds; a client
        // who does not match the search (nothing typed) leaves it again
        FormWindow *form = f->registration(kind);
        form->showWindow();
        clickButton(form, k.submitButton);
        // The kind's flag decides the outcome. Either the new row stays out of the narrowed
        // selection (2), or it is added to the rows the query holds (3).
        QTRY_COMPARE(f->labelText(browse, count), k.registrationKeepsToSelection ? QStringLiteral("2") : QStringLiteral("3"));

        // show-all brings back the whole table, in the search grid too
        clickButton(browse, k.showAllButton);
        // Here 4 means the three seeded rows plus the one just registered.
        QTRY_COMPARE(f->labelText(browse, count), QStringLiteral("4"));
        QCOMPARE(f->gridRows(search), 4);

        // so does showing the closed browse window again
        clickButton(search, k.startSearchButton);
        QTRY_COMPARE(f->labelText(browse, count), QStringLiteral("2"));
        // Closing the browse window alone leaves the search grid at 2. Only showing the browse
        // window again reloads the whole table.
        browse->close();
        QCOMPARE(f->gridRows(search), 2);
        browse->showWindow();
        QTRY_COMPARE(f->labelText(browse, count), QStringLiteral("4"));
        QCOMPARE(f->gridRows(search), 4);
        // the search window's own count keeps what its search found
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("2"));
    }

    void firstRowsBeforeTheCount_data() { kinds_data(); }
    // The window shows the register's first rows without counting it; the
    // count follows the first paint, and then the grid, its scroll bar, the
    // navigator and the count line stand as for a register counted at once.
    void firstRowsBeforeTheCount()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        // Paging is global, so it is saved and put back by the scope guard even when a check
        // fails. With these settings the window first shows 5 of the 30 rows, as checked below.
        const rows::Paging saved = rows::paging();
        const auto restore = qScopeGuard([saved] { rows::paging() = saved; });
        rows::paging() = rows::Paging{true, 8, 4, 5};
        constexpr int kRecords = 30;
        // All inserts run in one transaction. Rows with i divisible by 4 (0, 4, …, 28) get 0 as
        // cross-reference and the rest get 1. That makes 8 untaken rows, which is kRecords / 4 +
        // 1.
        f->db().inTransaction([&] {
            for (int i = 0; i < kRecords; ++i)
                f->record(kind, QStringLiteral("城东%1").arg(i), QString::number(i), i % 4 ? 1 : 0);
        });
        FormWindow *browse = f->browse(kind);
        Query *q = f->query(kind);
        auto *grid = browse->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
        auto *nav = browse->findChild<DBNavigator *>();
        QVERIFY(grid && nav);
        // On the first paint of the viewport this filter records the model's row count and whether
        // the query had already learned its count. It returns false, so painting goes on
        // unchanged.
        struct FirstPaint : QObject {
            Query *q;
            int paints = 0, rowsShown = -1;
            bool countedBefore = false;
            QAbstractItemModel *model;
            FirstPaint(Query *query, QAbstractItemModel *m) : q(query), model(m) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint && paints++ == 0) {
                    rowsShown = model->rowCount();
                    countedBefore = q->rowCountKnown();
                }
                return false;
            }
        } paint(q, grid->model());
        grid->viewport()->installEventFilter(&paint);
        int paintsAtCount = -1;
        // Records how many paints had happened when the count arrived. At least one paint must
        // come before it.
        connect(q, &Query::rowCountLearned, browse, [&] { paintsAtCount = paint.paints; });

        browse->showWindow();
        // Right after show the count is unknown, the grid holds only the first 5 rows, and the
        // cursor is on row 0. Last stays enabled even though the end is not known yet.
        QVERIFY(!q->rowCountKnown());
        QCOMPARE(f->gridRows(browse), 5);
        QCOMPARE(q->cursor(), 0);
        QVERIFY(nav->button(DBNavigator::Last)->isEnabled());
        QTRY_VERIFY(q->rowCountKnown());
        QVERIFY2(paintsAtCount >= 1, "counted before the grid was painted");
        QCOMPARE(paint.rowsShown, 5);
        QVERIFY(!paint.countedBefore);

        // Counted: every row in the grid, the count line filled.
        QTRY_COMPARE(f->gridRows(browse), kRecords);
        QTRY_COMPARE(f->labelText(browse, k.countLabel), QString::number(kRecords));
        // This expects the 8 rows that got 0 as cross-reference.
        QTRY_COMPARE(f->labelText(browse, k.untakenLabel), QString::number(kRecords / 4 + 1));
        // The scroll bar reaches the last row.
        QScrollBar *bar = grid->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QCOMPARE(grid->model()->rowCount(), kRecords);
        // After scrolling to the maximum, the last row's top lies inside the viewport, so the
        // scroll range covers all 30 rows.
        const int lastTop = grid->rowViewportPosition(kRecords - 1);
        QVERIFY2(lastTop >= 0 && lastTop < grid->viewport()->height(), qPrintable(QString::number(lastTop)));
        grid->setFocus();
        // Ctrl+End moves both the query cursor and the grid's current row to 29. That disables
        // Last and Next and leaves First enabled.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(q->cursor(), kRecords - 1);
        QCOMPARE(grid->currentIndex().row(), kRecords - 1);
        QVERIFY(!nav->button(DBNavigator::Last)->isEnabled());
        QVERIFY(!nav->button(DBNavigator::Next)->isEnabled());
        QVERIFY(nav->button(DBNavigator::First)->isEnabled());
        nav->button(DBNavigator::First)->click();
        QCOMPARE(q->cursor(), 0);
        // locate returns the index of the row holding the given key. Here it is asked for row 28's
        // key while the cursor is on row 0.
        QCOMPARE(q->locate(q->value(kRecords - 2, q->columnIndex(k.key))), kRecords - 2);
    }

    void countKeptWhileClosed_data() { kinds_data(); }
    void countKeptWhileClosed()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        f->record(kind, QStringLiteral("城南"), QStringLiteral("1"));
        FormWindow *browse = f->browse(kind);
        browse->showWindow();
        QTRY_COMPARE(f->labelText(browse, k.countLabel), QStringLiteral("1"));
        // Closing the query empties the grid, but the label keeps its last count. The 150 ms wait
        // lets any delayed update run before the label is checked.
        f->query(kind)->close();
        QTest::qWait(150);
        QCOMPARE(f->labelText(browse, k.countLabel), QStringLiteral("1"));
        QCOMPARE(f->gridRows(browse), 0);
    }

    void untakenCount_data() { kinds_data(); }
    // The idle label counts the houses of the selection that nobody took.
    void untakenCount()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        // Cross-references 0 and null both count as untaken, and 7 and 9 as taken, so the label
        // starts at 2.
        const qlonglong free0 = f->record(kind, QStringLiteral("城东"), QStringLiteral("1"), 0);
        f->record(kind, QStringLiteral("城东"), QStringLiteral("2"), QVariant());
        const qlonglong taken = f->record(kind, QStringLiteral("城西"), QStringLiteral("3"), 7);
        f->record(kind, QStringLiteral("城西"), QStringLiteral("4"), 9);
        FormWindow *browse = f->browse(kind);
        const QString untaken = k.untakenLabel;
        browse->showWindow();
        QTRY_COMPARE(f->labelText(browse, untaken), QStringLiteral("2"));
        QCOMPARE(f->labelText(browse, k.countLabel), QStringLiteral("4"));

        // the first house gets a client in the detail window
        Query *q = f->query(kind);
        q->first();
        QCOMPARE(q->column(k.key).toLongLong(), free0);
        FormWindow *detail = f->detail(kind);
        detail->showWindow();
        clickButton(detail, k.startButton);
        // The first house gets client 5, so the untaken count drops to 1.
        typeInto(detail, k.detailCrossBox, QStringLiteral("5"));
        clickButton(detail, k.modifySubmitButton);
        QCOMPARE(f->cell(kind, free0, k.crossReference).toInt(), 5);
        QTRY_COMPARE(f->labelText(browse, untaken), QStringLiteral("1"));

        // a new registration is untaken; deleting a taken house leaves the idle count
        FormWindow *form = f->registration(kind);
        // The new registration adds an untaken row, so 1 + 1 = 2.
        clickButton(form, k.submitButton);
        QTRY_COMPARE(f->labelText(browse, untaken), QStringLiteral("2"));
        q->first();
        // The loop steps the cursor to the house with client 7, so the delete acts on a taken row.
        while (q->column(k.key).toLongLong() != taken)
            q->next();
        f->boxes.answer(BoxAnswer::Yes);
        clickButton(detail, k.deleteButton);
        QTRY_COMPARE(f->labelText(browse, k.countLabel), QStringLiteral("4"));
        // Five rows minus the deleted one gives 4. The deleted house was taken, so untaken stays
        // 2.
        QCOMPARE(f->labelText(browse, untaken), QStringLiteral("2"));
        // a search selection is counted as it is: the house now taken, then
        // the one never taken
        FormWindow *search = f->search(kind);
        const QString phone = k.criterion(k.phoneColumn).control;
        // Phone 1 selects only the first house, now taken, so untaken is 0. Phone 2 selects the
        // house whose cross-reference is null, so untaken is 1.
        typeInto(search, phone, QStringLiteral("1"));
        clickButton(search, k.startSearchButton);
        QTRY_COMPARE(f->labelText(browse, k.countLabel), QStringLiteral("1"));
        QTRY_COMPARE(f->labelText(browse, untaken), QStringLiteral("0"));
        typeInto(search, phone, QStringLiteral("2"));
        clickButton(search, k.startSearchButton);
        QTRY_COMPARE(f->labelText(browse, untaken), QStringLiteral("1"));
        QCOMPARE(f->labelText(browse, k.countLabel), QStringLiteral("1"));
    }

    void untakenCountFollowsWritesOfOthers_data() { kinds_data(); }
    // A refresh shows what others wrote since the rows were read, and the
    // idle label follows it: a client given to a row through another
    // connection, then through another query of this program.
    void untakenCountFollowsWritesOfOthers()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        const qlonglong first = f->record(kind, QStringLiteral("城东"), QStringLiteral("1"), 0);
        const qlonglong second = f->record(kind, QStringLiteral("城西"), QStringLiteral("2"), 0);
        f->record(kind, QStringLiteral("城南"), QStringLiteral("3"), 0);
        FormWindow *browse = f->browse(kind);
        browse->showWindow();
        QTRY_COMPARE(f->labelText(browse, k.untakenLabel), QStringLiteral("3"));
        Query *q = f->query(kind);
        const QString give = QStringLiteral("update \"%1\" set \"%2\" = 8 where \"%3\" = %4");
        {
            // A separate connection to the same house database writes the client outside this
            // program's queries. It lives only inside the block, ahead of the refresh.
            Connection other;
            other.setConnectionString(recordConnectionString(f->ws.housePath()));
            other.connect();
            other.exec(give.arg(k.table, k.crossReference, k.key).arg(first));
        }
        q->refresh();
        QTRY_COMPARE(f->labelText(browse, k.untakenLabel), QStringLiteral("2"));
        // A second query on the same connection edits the second row. The browse query only sees
        // the change after its own refresh.
        Query mine(q->connection(), QStringLiteral("select * from %1 where %2 = %3").arg(k.table, k.key).arg(second), k.table);
        mine.open();
        mine.edit();
        mine.setColumn(k.crossReference, 9);
        mine.post();
        q->refresh();
        QTRY_COMPARE(f->labelText(browse, k.untakenLabel), QStringLiteral("1"));
        QCOMPARE(f->labelText(browse, k.countLabel), QStringLiteral("3"));
    }

    void clientLookup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("stored");   // -1: the real client's key
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("found");
        for (const RegisterKind *k : builtKinds()) {
            const QString kind = QString::fromLatin1(k->id);
            // Four cases per kind: 0 and null match no client, -1 stands for key 2 of the second
            // client inserted, and a value past 32 bits must stop with the quoted message.
            QTest::addRow("%s, 0", qPrintable(kind)) << kind << QVariant(0) << QString() << 0;
            QTest::addRow("%s, empty", qPrintable(kind)) << kind << QVariant() << QString() << 0;
            QTest::addRow("%s, a client", qPrintable(kind)) << kind << QVariant(-1) << QString() << 1;
            QTest::addRow("%s, beyond 32 bits", qPrintable(kind))
                << kind << QVariant(qlonglong(4294967296LL)) << QStringLiteral("'4294967296' is not a valid integer value.")
                << -1;
        }
    }
    void clientLookup()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, stored);
        QFETCH(QString, error);
        QFETCH(int, found);
        const RegisterKind &k = kindOf(kind);
        f->exec(QStringLiteral("INSERT INTO %1 (\"%2\") VALUES ('Zhao')").arg(k.otherTable, k.otherNameColumn));
        f->exec(QStringLiteral("INSERT INTO %1 (\"%2\") VALUES ('Qian')").arg(k.otherTable, k.otherNameColumn));
        // The test takes the second inserted client, Qian, to have key 2.
        const qlonglong client = 2;
        if (stored == QVariant(-1))
            stored = client;
        const qlonglong key = f->record(kind, QStringLiteral("城北"), QStringLiteral("9"), stored);
        // the other side's window, or a stand-in of that name while it is not built
        std::unique_ptr<FormWindow> standIn;
        FormWindow *otherWindow = f->window(k.otherWindow);
        if (!otherWindow) {
            standIn = std::make_unique<FormWindow>(nullptr, k.otherWindow, QStringLiteral("client"), QSize(200, 100), 0);
            otherWindow = standIn.get();
        }
        FormWindow *browse = f->browse(kind);
        browse->showWindow();
        Query *clients = f->otherQuery(kind);
        clients->open();   // the client screens had it open on the whole table

        clickButton(browse, k.lookupButton);

        const QString box = k.browseCrossBox;
        // In every case the lookup rewrites the client query to filter on the :num parameter, even
        // when it then fails.
        QVERIFY(clients->sql().endsWith(QStringLiteral("=:num")));
        if (found < 0) {
            QCOMPARE(f->boxes.texts(), QStringList{error});
            QCOMPARE(f->boxes.boxes.first().icon, BoxIcon::Stop);
            // After the stop box, the client query is closed and the other window is not shown.
            QVERIFY(!clients->isOpen());
            QVERIFY(!otherWindow->isVisible());
            return;
        }
        QVERIFY(f->boxes.boxes.isEmpty());
        // 0 and null match no client and give 0 rows. Key 2 gives the one row, Qian.
        QCOMPARE(clients->recordCount(), found);
        if (found)
            QCOMPARE(clients->column(k.otherNameColumn).toString(), QStringLiteral("Qian"));
        QVERIFY(otherWindow->isVisible());
        QCOMPARE(child<QLineEdit>(browse, box)->text(), QString::number(stored.isNull() ? 0 : stored.toLongLong()));
        // the lookup shows "0" for an empty box without touching the record
        QCOMPARE(f->query(kind)->state(), QueryState::Browsing);
        // A null stays null and a number stays an integer in the table, so the lookup wrote
        // nothing back.
        QCOMPARE(f->cellType(kind, key, k.crossReference), stored.isNull() ? QStringLiteral("null") : QStringLiteral("integer"));
    }

    void buttonsAndTheRegisterGate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("role");
        // Each kind is crossed with roles 0, 1 and 2. Only role 1 gets through the registration
        // gate.
        for (const RegisterKind *k : builtKinds())
            for (int role : {0, 1, 2})
                QTest::addRow("%s, role %d", k->id, role) << QString::fromLatin1(k->id) << role;
    }
    void buttonsAndTheRegisterGate()
    {
        QFETCH(QString, kind);
        QFETCH(int, role);
        const RegisterKind &k = kindOf(kind);
        session::setUserRole(role);
        FormWindow *browse = f->browse(kind);
        browse->showWindow();
        clickButton(browse, k.registerButton);
        if (role == 1) {
            QVERIFY(f->boxes.boxes.isEmpty());
            QVERIFY(f->registration(kind)->isVisible());
        } else {
            // Any other role gets exactly one refusal box, owned by the browse window, and the
            // registration window stays hidden.
            QCOMPARE(f->boxes.boxes.size(), 1);
            QCOMPARE(f->boxes.boxes.first().caption, QStringLiteral("权限不够"));
            QCOMPARE(f->boxes.boxes.first().ownerName, browse->objectName());
            QVERIFY(!f->registration(kind)->isVisible());
        }
        // details and search are open to everyone
        clickButton(browse, k.detailsButton);
        QVERIFY(f->detail(kind)->isVisible());
        clickButton(browse, k.searchButton);
        QVERIFY(f->search(kind)->isVisible());
    }
};

QTEST_MAIN(TestListingBrowse)
#include "tst_register_browse.moc"
