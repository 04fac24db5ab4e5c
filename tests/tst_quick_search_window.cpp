// The quick search box of the real main window, used as a clerk uses it:
// typing pinyin initials into the box, choosing the second result with the
// keyboard and Enter, the detail window opening at that record; Esc
// empties the box; Ctrl+F from another window puts the cursor in it; a
// record changed at another desk shows in the results shown, on the file
// and on a server.
#include "app/mainform.h"
#include "app/quick_search.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/schema.h"
#include "platform/profile.h"
#include "tests/support/register_rows.h"
#include "tests/support/server_db.h"
#include "tests/support/startup_run.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {

void addSeeker(Connection &c, qint64 key, const QString &name, const QString &phone)
{
    Statement st(c, QStringLiteral("INSERT INTO 求租人信息表 (求租人号, 姓名, 联系电话, 现租住房号) VALUES (?, ?, ?, 0)"));
    st.bind(1, QVariant(key));
    st.bind(2, name);
    st.bind(3, phone);
    st.step();
}

// The rows of the results that name a record, as shown.
QStringList recordRows(QTreeWidget *t)
{
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        if (t->topLevelItem(i)->data(0, Qt::UserRole + 1).isValid())
            out << t->topLevelItem(i)->text(0) + QLatin1Char('|') + t->topLevelItem(i)->text(2);
    return out;
}

}  // namespace

class TestQuickSearchWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typeChooseAndOpen()
    {
        StartupRun run;
        BoxScript boxes;
        run.create();
        addSeeker(*DM->ADOConnection1, 7, QStringLiteral("张三"), QStringLiteral("138-0000-0007"));
        addSeeker(*DM->ADOConnection1, 9, QStringLiteral("张珊珊"), QStringLiteral("138-0000-0009"));
        addSeeker(*DM->ADOConnection1, 11, QStringLiteral("李四"), QStringLiteral("138-0000-0011"));
        QVERIFY(run.start(loginAsOrdinaryUser));

        auto *box = Mainform->findChild<QLineEdit *>(QStringLiteral("QuickSearch"));
        auto *results = Mainform->findChild<QTreeWidget *>(QStringLiteral("QuickSearchResults"));
        QVERIFY(box && results);
        Mainform->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Mainform));
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("z"));
        QTest::qWait(400);
        QVERIFY2(!results->isVisible(), "one character searched");
        QTest::keyClicks(box, QStringLiteral("s"));
        QTRY_VERIFY(results->isVisible());
        // The records were written before the index was there: it is built
        // beside the window, which searches when it is ready.
        QTRY_COMPARE(recordRows(results),
                     (QStringList{QStringLiteral("求租人 7|姓名：【张三】"), QStringLiteral("求租人 9|姓名：【张珊】珊")}));
        QVERIFY(results->topLevelItem(0)->text(0).contains(QStringLiteral("共 2 条")));

        // Down into the list, once more to the second, Enter.
        QTest::keyClick(box, Qt::Key_Down);
        QTRY_VERIFY(results->hasFocus());
        QTest::keyClick(results, Qt::Key_Down);
        QTest::keyClick(results, Qt::Key_Return);
        FormWindow *detail = FormWindow::existing(QStringLiteral("Form_qiouzuren_xiangxi"));
        QVERIFY(detail);
        QTRY_VERIFY(detail->isVisible());
        QCOMPARE(DM->Query_qiouzuren->currentKey().toLongLong(), 9);
        QCOMPARE(DM->Query_qiouzuren->rowCount(), 1);

        // Ctrl+F from the detail window brings the box up, Esc empties it.
        detail->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(detail));
        QTest::keyClick(detail, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(box->selectedText(), QStringLiteral("zs"));
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(box->text(), QString());
        QVERIFY(!results->isVisible());

        // A phone typed with its dashes finds the record, Enter opens it.
        QTest::keyClicks(box, QStringLiteral("0000-0011"));
        QTRY_VERIFY(results->isVisible());
        QCOMPARE(recordRows(results), QStringList{QStringLiteral("求租人 11|联系电话：138-【0000-0011】")});
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_COMPARE(DM->Query_qiouzuren->currentKey().toLongLong(), 11);
        QVERIFY(boxes.boxes.isEmpty());
    }

    void changeAtAnotherDeskShows_data() { addEngineRows(); }
    void changeAtAnotherDeskShows()
    {
        QFETCH(bool, server);
        if (server)
            SKIP_WITHOUT_SERVER();
        StartupRun run;
        BoxScript boxes;
        if (server) {
            run.setBackupChoice(QString());
            writeProfileString(run.folder() + QStringLiteral("option.ini"), QStringLiteral("database"),
                               QStringLiteral("server"), freshServerDatabase());
            QVERIFY(run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }));
        } else {
            QVERIFY(run.run(loginAsOrdinaryUser));
        }
        QCOMPARE(DM->ADOConnection1->onServer(), server);

        // Another desk: its own connection, writing through the record layer
        // as its program does.
        Connection other;
        other.setConnectionString(DM->ADOConnection1->connectionString());
        other.setRequiredTables(schema::recordDatabase());
        other.connect();
        const TableDef &t = schema::rentSeekers();
        Query q(&other, wholeInKeyOrder(t));
        q.open();
        const auto registerSeeker = [&](const QString &name) {
            q.insert();
            q.setColumn(QStringLiteral("姓名"), name);
            q.setColumn(QStringLiteral("现租住房号"), 0);
            q.post();
            return q.currentKey().toLongLong();
        };
        const qint64 first = registerSeeker(QStringLiteral("王建华"));

        auto *box = Mainform->findChild<QLineEdit *>(QStringLiteral("QuickSearch"));
        auto *results = Mainform->findChild<QTreeWidget *>(QStringLiteral("QuickSearchResults"));
        QVERIFY(box && results);
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("wjh"));
        const QString firstRow = QStringLiteral("求租人 %1|姓名：【王建华】").arg(first);
        QTRY_COMPARE(recordRows(results), QStringList{firstRow});

        // Registered there: shown here without anything typed, the box left
        // as it is. (How soon is the announcement's and the watch's period,
        // well under a second; a test's clock on a loaded machine is no
        // measure of it.)
        const qint64 second = registerSeeker(QStringLiteral("吴嘉辉"));
        QTRY_COMPARE(recordRows(results), (QStringList{firstRow, QStringLiteral("求租人 %1|姓名：【吴嘉辉】").arg(second)}));
        // Modified there: its old name no longer found.
        moveToKey(q, first);
        q.edit();
        q.setColumn(QStringLiteral("姓名"), QStringLiteral("李四"));
        q.post();
        QTRY_COMPARE(recordRows(results), QStringList{QStringLiteral("求租人 %1|姓名：【吴嘉辉】").arg(second)});
        QCOMPARE(box->text(), QStringLiteral("wjh"));
        q.close();
        QVERIFY(boxes.boxes.isEmpty());
    }
};

QTEST_MAIN(TestQuickSearchWindow)
#include "tst_quick_search_window.moc"
