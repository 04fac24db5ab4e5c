// What only the client side has: the search by age, name and sex over
// clients whose columns may hold nothing, the rent-seeker search by house
// number, a registration made while a search selection is active, and the
// round trip from a house to its client and back across the two sides.
#include "register_fixture.h"

#include <QComboBox>
#include <QLineEdit>

namespace {
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}
}

class TestClientRules : public QObject {
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;
    BoxScript *boxes() { return &f->boxes; }

    // Four clients; 张三 never chose a sex and nobody has a house yet.
    void seedClients(const QString &kind)
    {
        const QString sex = QStringLiteral("性别"), age = QStringLiteral("年龄"), name = QStringLiteral("姓名");
        f->insert(kind, {{name, QStringLiteral("王小明")}, {age, QStringLiteral("12")}, {sex, QStringLiteral("男")}});
        f->insert(kind, {{name, QStringLiteral("李明")}, {age, QStringLiteral("20")}, {sex, QStringLiteral("女")}});
        f->insert(kind, {{name, QStringLiteral("张三")}, {age, QStringLiteral("31")}});
        f->insert(kind, {{name, QStringLiteral("王五")}, {age, QStringLiteral("2")}, {sex, QStringLiteral("男")}});
    }
    QStringList foundNames(const QString &kind)
    {
        QStringList out;
        Query *q = f->query(kind);
        const int col = q->columnIndex(QStringLiteral("姓名"));
        for (int r = 0; r < q->rowCount(); ++r)
            out << q->displayText(r, col);
        return sorted(out);
    }

private Q_SLOTS:
    void init() { f = std::make_unique<RegisterFixture>(); }
    void cleanup() { f.reset(); }

    void searchRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("criteria");   // control=text
        QTest::addColumn<QStringList>("found");
        for (const char *kind : {"rentSeeker", "buyer"}) {
            QTest::addRow("%s, every criterion empty finds also who chose no sex", kind)
                << kind << QStringList{} << sorted({"王小明", "李明", "张三", "王五"});
            QTest::addRow("%s, age 2 finds 2, 12 and 20", kind)
                << kind << QStringList{"Edit_age=2"} << sorted({"王小明", "李明", "王五"});
            QTest::addRow("%s, one character of a name", kind)
                << kind << QStringList{"Edit_name=明"} << sorted({"王小明", "李明"});
            QTest::addRow("%s, name and sex joined by and", kind)
                << kind << QStringList{"Edit_name=王", "ComboBox_sex=男"} << sorted({"王小明", "王五"});
            QTest::addRow("%s, a chosen sex never finds who chose none", kind)
                << kind << QStringList{"ComboBox_sex=女"} << QStringList{"李明"};
        }
    }
    void searchRules()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, criteria);
        QFETCH(QStringList, found);
        seedClients(kind);
        const RegisterKind &k = kindOf(kind);
        FormWindow *search = f->search(kind);
        search->showWindow();
        for (const QString &c : criteria) {
            RegisterFixture::enter(search, c.section(QLatin1Char('='), 0, 0), c.section(QLatin1Char('='), 1));
            if (QTest::currentTestFailed())
                return;
        }
        clickButton(search, k.startSearchButton);
        QCOMPARE(foundNames(kind), found);
        QCOMPARE(f->labelText(search, k.searchCountLabel), QString::number(found.size()));
        QCOMPARE(f->gridRows(search), found.size());
        // the browse window lists the same selection, its count following
        FormWindow *browse = f->browse(kind);
        QTRY_COMPARE(f->labelText(browse, k.countLabel), QString::number(found.size()));
    }

    // The rent-seeker search's house number: a whole number narrows the
    // search to the clients living in that house; anything else is refused
    // before anything is searched, the selection staying as it was.
    void searchByHouseNumber()
    {
        const QString kind = QStringLiteral("rentSeeker");
        const RegisterKind &k = kindOf(kind);
        f->record(kind, QStringLiteral("城东"), QStringLiteral("1"), 5, QStringLiteral("A"));
        f->record(kind, QStringLiteral("城西"), QStringLiteral("2"), 15, QStringLiteral("B"));
        f->record(kind, QStringLiteral("城南"), QStringLiteral("3"), 0, QStringLiteral("C"));
        FormWindow *search = f->search(kind);
        search->showWindow();
        Query *q = f->query(kind);

        typeInto(search, QStringLiteral("Edit_fanghao"), QStringLiteral("5"));
        clickButton(search, k.startSearchButton);
        QCOMPARE(foundNames(kind), QStringList{"A"});   // not 15
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("1"));

        typeInto(search, QStringLiteral("Edit_fanghao"), QStringLiteral("5x"));
        const QString sqlBefore = q->sql();
        clickButton(search, k.startSearchButton);
        QCOMPARE(f->boxes.boxes.size(), 1);
        QCOMPARE(f->boxes.boxes.first().text, QStringLiteral("'5x' is not a valid integer value."));
        QCOMPARE(q->sql(), sqlBefore);
        QVERIFY(q->isOpen());
        QCOMPARE(foundNames(kind), QStringList{"A"});
        QCOMPARE(f->labelText(search, k.searchCountLabel), QStringLiteral("1"));
        f->boxes.clear();

        // emptied: the search runs its own SQL again, every client found
        typeInto(search, QStringLiteral("Edit_fanghao"), QString());
        clickButton(search, k.startSearchButton);
        QCOMPARE(foundNames(kind), (QStringList{"A", "B", "C"}));
        QVERIFY(!q->sql().contains(QStringLiteral("现租住房号")));
    }

    // A client registered while a search selection is active is stored; the
    // refresh re-runs the selection, so he shows only if he matches it.
    void registrationDuringSearch_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        for (const char *kind : {"rentSeeker", "buyer"}) {
            QTest::addRow("%s, matching", kind) << kind << QStringLiteral("王大") << true;
            QTest::addRow("%s, not matching", kind) << kind << QStringLiteral("赵六") << false;
        }
    }
    void registrationDuringSearch()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, shown);
        seedClients(kind);
        const RegisterKind &k = kindOf(kind);
        FormWindow *search = f->search(kind);
        RegisterFixture::enter(search, QStringLiteral("Edit_name"), QStringLiteral("王"));
        clickButton(search, k.startSearchButton);
        QCOMPARE(foundNames(kind), sorted({"王小明", "王五"}));

        FormWindow *form = f->registration(kind);
        form->showWindow();
        const QString nameEdit = k.text(QStringLiteral("姓名")).control;
        auto *edit = child<QLineEdit>(form, nameEdit);
        QVERIFY(edit);
        edit->setText(name);
        clickButton(form, k.submitButton);
        QCOMPARE(f->boxes.texts(), QStringList{k.successMessage});
        QCOMPARE(f->rows(kind), 5);
        QCOMPARE(f->cell(kind, f->lastKey(kind), QStringLiteral("姓名")).toString(), name);
        QCOMPARE(foundNames(kind).contains(name), shown);
        QCOMPARE(f->query(kind)->recordCount(), shown ? 3 : 2);
    }

    // From a house to the client who took it and back: the listing browse
    // window's lookup narrows the client query to that client and shows his
    // detail window; the client browse window's lookup narrows the listing
    // query to his house and shows its detail window. Each side's grids and
    // counts follow.
    void roundTripAcrossTheSides_data()
    {
        QTest::addColumn<QString>("house");
        QTest::addColumn<QString>("client");
        QTest::newRow("rental and rent-seeker") << QStringLiteral("rental") << QStringLiteral("rentSeeker");
        QTest::newRow("sale and buyer") << QStringLiteral("sale") << QStringLiteral("buyer");
    }
    void roundTripAcrossTheSides()
    {
        QFETCH(QString, house);
        QFETCH(QString, client);
        const RegisterKind &h = kindOf(house), &c = kindOf(client);
        // two houses and two clients; the second house and client point at each other
        f->record(house, QStringLiteral("城东"), QStringLiteral("1"), 0, QStringLiteral("H1"));
        const qlonglong houseKey = f->record(house, QStringLiteral("城西"), QStringLiteral("2"), 0, QStringLiteral("H2"));
        f->record(client, QStringLiteral("城东"), QStringLiteral("3"), 0, QStringLiteral("C1"));
        const qlonglong clientKey =
            f->record(client, QStringLiteral("城西"), QStringLiteral("4"), houseKey, QStringLiteral("C2"));
        f->exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4 = %5").arg(h.table, h.crossReference).arg(clientKey).arg(h.key).arg(houseKey));

        FormWindow *houses = f->browse(house);
        FormWindow *clients = f->browse(client);
        houses->showWindow();
        clients->showWindow();
        QTRY_COMPARE(f->labelText(houses, h.countLabel), QStringLiteral("2"));
        QTRY_COMPARE(f->labelText(clients, c.countLabel), QStringLiteral("2"));

        // house -> client
        f->query(house)->last();
        clickButton(houses, h.lookupButton);
        FormWindow *clientDetail = f->window(h.otherWindow);
        QVERIFY(clientDetail && clientDetail->isVisible());
        QCOMPARE(child<QLineEdit>(clientDetail, c.keyBox)->text(), QString::number(clientKey));
        QCOMPARE(f->query(client)->recordCount(), 1);
        QTRY_COMPARE(f->labelText(clients, c.countLabel), QStringLiteral("1"));
        QCOMPARE(f->gridRows(clients), 1);
        QTRY_COMPARE(f->labelText(clients, c.untakenLabel), QStringLiteral("0"));

        // client -> house
        clickButton(clients, c.lookupButton);
        FormWindow *houseDetail = f->window(c.otherWindow);
        QVERIFY(houseDetail && houseDetail->isVisible());
        QCOMPARE(child<QLineEdit>(houseDetail, h.keyBox)->text(), QString::number(houseKey));
        QCOMPARE(f->query(house)->recordCount(), 1);
        QTRY_COMPARE(f->labelText(houses, h.countLabel), QStringLiteral("1"));
        QCOMPARE(f->gridRows(houses), 1);
        QTRY_COMPARE(f->labelText(houses, h.untakenLabel), QStringLiteral("0"));

        // showing all again on each side brings both back
        clickButton(houses, h.showAllButton);
        clickButton(clients, c.showAllButton);
        QTRY_COMPARE(f->labelText(houses, h.countLabel), QStringLiteral("2"));
        QTRY_COMPARE(f->labelText(clients, c.countLabel), QStringLiteral("2"));
        QTRY_COMPARE(f->labelText(clients, c.untakenLabel), QStringLiteral("1"));
        QVERIFY(f->boxes.boxes.isEmpty());
    }
};

QTEST_MAIN(TestClientRules)
#include "tst_client_rules.moc"
