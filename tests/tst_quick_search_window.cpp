// The quick search box of the real main window, used as a clerk uses it:
// typing pinyin initials into the box, choosing the second result with the
// keyboard and Enter, the detail window opening at that record; Esc
// empties the box; Ctrl+F from another window puts the cursor in it.
#include "app/mainform.h"
#include "app/quick_search.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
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
        QCOMPARE(recordRows(results),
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
};

QTEST_MAIN(TestQuickSearchWindow)
#include "tst_quick_search_window.moc"
