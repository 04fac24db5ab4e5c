// The rental and sale search windows: substring criteria joined by "and",
// an empty criterion finding also a column that holds nothing, "%" typed
// acting as a wildcard, Enter in a criterion, delete and view.
#include "register_fixture.h"

#include "data/row_store.h"

#include <QScopeGuard>

class TestListingSearch : public QObject {
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

    // Five houses; the last has no category, which no criterion asks for:
    // it is found like the others.
    void seed(const QString &kind)
    {
        // The table, category column and key come from the kind, so one seed serves every kind
        // built; the kind is looked up once and reused for the UPDATE below.
        const RegisterKind &k = kindOf(kind);
        // Districts and phones are chosen so that each criterion row in criteria_data picks a
        // known subset: "城东" is a substring of A, B, C and E but not of D (城西).
        f->record(kind, QStringLiteral("城东"), QStringLiteral("13905511234"), 0, QStringLiteral("A"));
        f->record(kind, QStringLiteral("城东南"), QStringLiteral("13805519999"), 0, QStringLiteral("B"));
        f->record(kind, QStringLiteral("城东北"), QStringLiteral("0551-2345678"), 0, QStringLiteral("C"));
        f->record(kind, QStringLiteral("城西"), QStringLiteral("13905510000"), 0, QStringLiteral("D"));
        // The key of record E is kept so that only E loses its category below.
        const qlonglong e = f->record(kind, QStringLiteral("城东"), QStringLiteral("13900000000"), 0, QStringLiteral("E"));
        // The first arg call fills %1 to %3 in one pass, then the second fills %4 with E's key. E
        // ends up with a NULL category, yet every search below still expects E when it matches on
        // district or phone.
        f->exec(QStringLiteral("UPDATE %1 SET \"%2\" = NULL WHERE %3 = %4").arg(k.table, k.categoryColumn, k.key).arg(e));
    }
    // Returns the name column's display text for every row of the kind's shared query. Sorting
    // makes the comparison with the expected list ignore the order the query returns rows in.
    QStringList foundContacts(const QString &kind)
    {
        QStringList out;
        Query *q = f->query(kind);
        const int col = q->columnIndex(kindOf(kind).nameColumn);
        for (int r = 0; r < q->rowCount(); ++r)
            out << q->displayText(r, col);
        out.sort();
        return out;
    }

private Q_SLOTS:
    // A fresh fixture is made before each test function and before each data row, so seeded
    // records never carry over between rows.
    void init() { f = std::make_unique<RegisterFixture>(); }
    void cleanup() { f.reset(); }

    // Each built kind gets the same six rows. The expected letters follow from seed: "5511" occurs
    // only in A's 13905511234. "139%0000" becomes %139%0000%, which matches D (13905510000) and E
    // (13900000000). District "城东" together with phone "1390" leaves A and E, since B's phone
    // starts 1380 and C's is 0551-…
    void criteria_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("district");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QStringList>("found");
        for (const RegisterKind *k : builtKinds()) {
            const QString kind = QString::fromLatin1(k->id);
            QTest::addRow("%s, every criterion empty", qPrintable(kind))
                << kind << QString() << QString() << QStringList{"A", "B", "C", "D", "E"};
            QTest::addRow("%s, 城东 finds 城东南 and 城东北", qPrintable(kind))
                << kind << QStringLiteral("城东") << QString() << QStringList{"A", "B", "C", "E"};
            QTest::addRow("%s, part of a telephone number", qPrintable(kind))
                << kind << QString() << QStringLiteral("5511") << QStringList{"A"};
            // "%%" in the row name's format string prints a single "%".
            QTest::addRow("%s, a typed %% is a wildcard", qPrintable(kind))
                << kind << QString() << QStringLiteral("139%0000") << QStringList{"D", "E"};
            QTest::addRow("%s, criteria joined by and", qPrintable(kind))
                << kind << QStringLiteral("城东") << QStringLiteral("1390") << QStringList{"A", "E"};
            QTest::addRow("%s, nothing found", qPrintable(kind))
                << kind << QStringLiteral("城郊区") << QString() << QStringList{};
        }
    }
    void criteria()
    {
        QFETCH(QString, kind);
        QFETCH(QString, district);
        QFETCH(QString, phone);
        QFETCH(QStringList, found);
        const RegisterKind &k = kindOf(kind);
        const Criterion &byDistrict = k.criterion(k.narrowColumn);
        const Criterion &byPhone = k.criterion(k.phoneColumn);
        seed(kind);
        FormWindow *search = f->search(kind);
        search->showWindow();
        // The district box is only touched when a district is given, while the phone box is always
        // typed into, even with an empty string. This checks that an untouched box and an emptied
        // box both yield "%%".
        if (!district.isEmpty())
            f->enter(search, byDistrict.control, district);
        typeInto(search, byPhone.control, phone);
        clickButton(search, k.startSearchButton);
        // No message box may appear during a search, whether it finds rows or not.
        QVERIFY(f->boxes.boxes.isEmpty());
        QCOMPARE(foundContacts(kind), found);
        // The count label, the grid and the query must all agree on the number found.
        QCOMPARE(f->labelText(search, k.searchCountLabel), QString::number(found.size()));
        QCOMPARE(f->gridRows(search), found.size());

        // the criteria's parameters in their order, each the box's text
        // between two "%"
        Query *q = f->query(kind);
        // The query's parameters must be exactly the kind's criteria, in the same order, with no
        // extra and none missing.
        QStringList parameters;
        for (const Criterion &c : k.criteria)
            parameters << c.parameter;
        QCOMPARE(q->parameterNames(), parameters);
        // With an empty district this gives "%%", the same value as an untouched criterion.
        QCOMPARE(q->parameterValue(byDistrict.parameter).toString(), QLatin1Char('%') + district + QLatin1Char('%'));
        QCOMPARE(q->parameterValue(byPhone.parameter).toString(), QLatin1Char('%') + phone + QLatin1Char('%'));
        // every criterion left empty gives "%%"
        for (const Criterion &c : k.criteria)
            if (c.parameter != byDistrict.parameter && c.parameter != byPhone.parameter)
                QCOMPARE(q->parameterValue(c.parameter).toString(), QStringLiteral("%%"));
    }

    void enterInCriterionSearches_data() { addKindRows(); }
    // Enter in a criterion runs the search as the search button does: a
    // typed telephone number and Enter find its record; Enter (Return or the
    // keypad's) in every box of the criteria, edit or list, presses the
    // search button once.
    void enterInCriterionSearches()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        seed(kind);
        FormWindow *search = f->search(kind);
        search->showWindow();
        // The window must be active before keys are sent, otherwise QTest::keyClick may not reach
        // the focused box.
        search->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(search));
        auto *phone = child<QLineEdit>(search, k.criterion(k.phoneColumn).control);
        QVERIFY(phone);
        // "5511" matches only record A, so a one-row result after Return shows the search really
        // ran.
        typeInto(search, phone->objectName(), QStringLiteral("5511"));
        phone->setFocus(Qt::TabFocusReason);
        QTest::keyClick(phone, Qt::Key_Return);
        QCOMPARE(foundContacts(kind), QStringList{QStringLiteral("A")});
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("1"));

        auto *start = child<QAbstractButton>(search, k.startSearchButton);
        QVERIFY(start);
        QSignalSpy pressed(start, &QAbstractButton::clicked);
        // Every line edit and combo box in the window is collected, including any that are not
        // criteria. The check below only requires at least as many boxes as there are criteria.
        QList<QWidget *> boxes;
        for (QWidget *box : search->findChildren<QWidget *>())
            if (qobject_cast<QLineEdit *>(box) || qobject_cast<QComboBox *>(box))
                boxes << box;
        QVERIFY(boxes.size() >= k.criteria.size());
        // Each box receives two presses, Return and keypad Enter, so the expected click count
        // grows by two per box. With 10 boxes it must end at 20, proving no press is lost and none
        // is doubled.
        int expected = 0;
        for (QWidget *box : boxes)
            for (const auto &[key, mods] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)},
                                            std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
                box->setFocus(Qt::TabFocusReason);
                // On failure, the message names the box that could not take focus.
                QVERIFY2(box->hasFocus(), qPrintable(box->objectName()));
                QTest::keyClick(box, key, mods);
                QVERIFY2(pressed.count() == ++expected, qPrintable(box->objectName()));
            }
        // The criteria are unchanged (phone still "5511"), so every repeated search still finds
        // the single record.
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("1"));
        QVERIFY(f->boxes.boxes.isEmpty());
    }

    void crossReferenceShows_data() { addKindRows(); }
    // The found record's cross-reference (0: nobody, no house) shows in the
    // search grid as in the browse grid: its text starts inside the grid's
    // visible area.
    void crossReferenceShows()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        seed(kind);
        FormWindow *search = f->search(kind);
        search->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(search));
        clickButton(search, k.startSearchButton);
        // The grid is found by its object name. If it is missing, the QVERIFY stops the test
        // before any dereference.
        auto *grid = child<QAbstractItemView>(search, QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        // The column whose header equals the kind's cross-reference name is searched for; if
        // several match, the last one wins. A result of -1 means no such column exists.
        int column = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == k.crossReference)
                column = c;
        QVERIFY(column >= 0);
        const QModelIndex cell = grid->model()->index(0, column);
        QCOMPARE(cell.data().toString(), QStringLiteral("0"));
        const QRect r = grid->visualRect(cell);
        const int textWidth = grid->fontMetrics().horizontalAdvance(QStringLiteral("0"));
        const Qt::Alignment a = Qt::Alignment(cell.data(Qt::TextAlignmentRole).toInt());
        // Right-aligned text is taken to start 4 px in from the cell's right edge. For example,
        // with r.right() at 600 and a text width of 7, textLeft is 589. Otherwise the text starts
        // at the cell's left edge.
        const int textLeft = (a & Qt::AlignRight) ? r.right() - textWidth - 4 : r.left();
        // The text's right end must not pass the viewport width, so the "0" is at least partly
        // visible without scrolling.
        QVERIFY2(textLeft + textWidth <= grid->viewport()->width(),
                 qPrintable(QStringLiteral("text at %1, grid shows up to %2").arg(textLeft).arg(grid->viewport()->width())));
    }

    // A rental registered with the yearly unit is found by the yearly unit.
    void yearlyRentFound()
    {
        const QString kind = QStringLiteral("rental");
        const RegisterKind &k = kindOf(kind);
        FormWindow *form = f->registration(kind);
        // by column: the item picked in the form's list
        const QList<QPair<QString, QString>> lists{
            {QStringLiteral("房产地域"), QStringLiteral("城南")},
            {QStringLiteral("房产类别"), QStringLiteral("平房")},
            {QStringLiteral("房间套型"), QStringLiteral("小套")},
            {QStringLiteral("房间面积"), QStringLiteral("50平方米以下")},
            {QStringLiteral("房间楼层"), QStringLiteral("2层")},
            {QStringLiteral("租金"), QStringLiteral("100以下")},
            {QStringLiteral("租金单位"), QStringLiteral("元/年")},
            {QStringLiteral("装修情况"), QStringLiteral("精致装修")},
            {QStringLiteral("房产权属"), QStringLiteral("单位产权")}};
        // Every list of the rental form must be picked, so no list is left at a value this test
        // did not choose.
        QCOMPARE(lists.size(), k.lists.size());
        for (const auto &l : lists)
            choose(form, k.list(l.first).control, l.second);
        clickButton(form, k.submitButton);
        // A second rental in the same district means the district cannot tell the two apart; only
        // the rent-unit criterion narrows the result to one row.
        f->record(kind, QStringLiteral("城南"), QStringLiteral("1"));   // 元/月
        FormWindow *search = f->search(kind);
        choose(search, k.criterion(QStringLiteral("租金单位")).control, QStringLiteral("元/年"));
        clickButton(search, k.startSearchButton);
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("1"));
        // The floor "2层" identifies the row as the one registered through the form.
        QCOMPARE(f->query(kind)->columnText(QStringLiteral("房间楼层")), QStringLiteral("2层"));
    }

    void deleteAndView_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("role");
        for (const RegisterKind *k : builtKinds())
            for (int role : {1, 2})
                QTest::addRow("%s, role %d", k->id, role) << QString::fromLatin1(k->id) << role;
    }
    void deleteAndView()
    {
        QFETCH(QString, kind);
        QFETCH(int, role);
        const RegisterKind &k = kindOf(kind);
        seed(kind);
        FormWindow *search = f->search(kind);
        search->showWindow();
        // "城东" finds A, B, C and E, so four rows are present before the delete.
        f->enter(search, k.criterion(k.narrowColumn).control, QStringLiteral("城东"));
        clickButton(search, k.startSearchButton);
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("4"));

        session::setUserRole(role);
        // The scripted box answers Yes, so a confirmation, if one is shown, goes ahead with the
        // delete.
        f->boxes.answer(BoxAnswer::Yes);
        clickButton(search, k.searchDeleteButton);
        // Role 1 is asked to confirm and then deletes: the table drops from 5 rows to 4 and the
        // grid from 4 to 3. Role 2 instead gets a single box captioned "权限不够", owned by the search
        // window, and nothing is deleted.
        if (role == 1) {
            QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("注意！ 该操作将删除该数据,是否继续？")});
            QCOMPARE(f->rows(kind), 4);
            QCOMPARE(f->gridRows(search), 3);
        } else {
            QCOMPARE(f->boxes.boxes.size(), 1);
            QCOMPARE(f->boxes.boxes.first().caption, QStringLiteral("权限不够"));
            QCOMPARE(f->boxes.boxes.first().ownerName, search->objectName());
            QCOMPARE(f->rows(kind), 5);
        }
        // the count keeps what the search found
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("4"));

        // view shows the detail window on the current found record
        clickButton(search, k.viewButton);
        FormWindow *detail = f->detail(kind);
        QVERIFY(detail->isVisible());
        // The detail window's key box must show the key of the shared query's current record.
        QCOMPARE(child<QLineEdit>(detail, k.keyBox)->text(), f->query(kind)->columnText(k.key));
        // closing keeps the selection in the shared query
        clickButton(search, k.searchCloseButton);
        QVERIFY(!search->isVisible());
        // The search window and the browse side share one query, so after closing, its record
        // count still reflects the delete: 3 rows for role 1, 4 for role 2.
        QCOMPARE(f->query(kind)->recordCount(), role == 1 ? 3 : 4);
    }

    void manyFoundShowFirst_data() { addKindRows(); }
    // A search finding more rows than a screen shows them at once, its grid
    // growing as they are read, and fills the count label right after with
    // the number found; a search made before that count came keeps its own.
    void manyFoundShowFirst()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        // The scope guard puts the global paging back even when a failed QVERIFY returns early, so
        // later tests never run with 16-row pages.
        const rows::Paging saved = rows::paging();
        const auto restore = qScopeGuard([saved] { rows::paging() = saved; });
        rows::paging().pageRows = 16;   // the first rows: 16 of them
        constexpr int many = 120;
        // 121 records are written in one transaction. Phones are zero-padded to eight digits, so i
        // = 7 gives "13900000007", and none of them contains the W record's "13800000000".
        f->db().inTransaction([&] {
            for (int i = 0; i < many; ++i)
                f->record(kind, QStringLiteral("城东"), QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), 0,
                          QStringLiteral("N%1").arg(i));
            f->record(kind, QStringLiteral("城西"), QStringLiteral("13800000000"), 0, QStringLiteral("W"));
        });
        FormWindow *search = f->search(kind);
        search->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(search));
        const Criterion &byDistrict = k.criterion(k.narrowColumn);
        const Criterion &byPhone = k.criterion(k.phoneColumn);
        Query *q = f->query(kind);
        f->enter(search, byDistrict.control, QStringLiteral("城东"));
        clickButton(search, k.startSearchButton);
        QVERIFY(f->boxes.boxes.isEmpty());
        // At once: the first rows, the count not asked of the engine yet.
        QVERIFY(!q->rowCountKnown());
        // Some rows but not all 120 are shown at first; the failure message prints how many there
        // were.
        QVERIFY2(f->gridRows(search) > 0 && f->gridRows(search) < many, qPrintable(QString::number(f->gridRows(search))));
        // QTRY waits for the count to arrive through the event loop.
        QTRY_COMPARE(f->labelText(search, k.searchCountLabel), QString::number(many));
        QTRY_COMPARE(f->gridRows(search), many);
        QCOMPARE(foundContacts(kind).size(), many);

        // Searched again before the first search's count came: the label
        // shows the second search's.
        clickButton(search, k.startSearchButton);
        f->enter(search, byDistrict.control, QString());
        typeInto(search, byPhone.control, QStringLiteral("13800000000"));
        clickButton(search, k.startSearchButton);
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("1"));
        // The 50 ms wait gives a late count from the earlier search time to arrive, and the label
        // must still read "1".
        QTest::qWait(50);
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("1"));
        QCOMPARE(foundContacts(kind), QStringList{QStringLiteral("W")});
        QVERIFY(f->boxes.boxes.isEmpty());
    }
};

// QTEST_MAIN generates the main function that creates the application and runs every private slot
// of TestListingSearch as a test.
QTEST_MAIN(TestListingSearch)
#include "tst_register_search.moc"
