// The four print-out commands of the main menu in a real run, as an
// ordinary user: each opens the preview of its report, the program's other
// windows stay usable while it is open, and the command returns when it is
// closed, with the table query on its last record.
#include "app/startup.h"
#include "data/engine.h"
#include "platform/session.h"
#include "reportengine/preview.h"
#include "tests/support/startup_run.h"

#include <QAction>
#include <QApplication>
#include <QtTest>

class TestReportMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commands_data();
    void commands();
};

void TestReportMenu::commands_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("title");
    QTest::newRow("Q1") << "Q1" << "出租房信息表" << "出租房信息表";
    QTest::newRow("W3") << "W3" << "出售房信息表" << "出售房信息表";
    QTest::newRow("E2") << "E2" << "求租人信息表" << "求租人信息表";
    QTest::newRow("B2") << "B2" << "求购人信息表" << "求购人信息表";
}

void TestReportMenu::commands()
{
    QFETCH(QString, item);
    QFETCH(QString, table);
    QFETCH(QString, title);
    StartupRun run;
    BoxScript boxes;
    QVERIFY(run.run([](Tform_logon *d) { loginAsOrdinaryUser(d); }));
    QCOMPARE(session::userRole(), 2);
    for (int i = 0; i < 7; ++i)
        DM->ADOConnection1->exec(QStringLiteral("INSERT INTO %1 (联系电话) VALUES ('1390000000%2')").arg(table).arg(i));
    Query *q = nullptr;
    for (Query *t : DM->tableQueries())
        if (t->tableName() == table)
            q = t;
    QVERIFY(q);

    QString seen;
    bool othersUsable = false;
    rpt::setPreviewHook([&](rpt::PreviewWindow *w) {
        seen = w->windowTitle() + QLatin1Char('|') + w->statusText().section(QLatin1Char(' '), 2);
        // not modal: the main window and its menu still take input
        othersUsable = !QApplication::activeModalWidget() && !w->isModal() && Mainform->isEnabled() &&
                       Mainform->isVisible();
        const QString keep = qEnvironmentVariable("VELMORIA_REPORT_PDF_DIR");
        if (!keep.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) {
            QTest::qWait(300);   // a picture of the screen, for looking at
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         keep + QStringLiteral("/menu-%1.png").arg(item)});
        }
        w->close();
    });
    QAction *command = Mainform->findChild<QAction *>(item);
    QVERIFY(command);
    command->trigger();
    rpt::setPreviewHook({});
    QCOMPARE(seen, title + QStringLiteral("|第 1 页 / 共 2 页"));
    QVERIFY(othersUsable);
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(q->isOpen());
    QCOMPARE(q->cursor(), 6);
    QCOMPARE(q->columnText(QStringLiteral("联系电话")), QStringLiteral("13900000006"));
}

QTEST_MAIN(TestReportMenu)
#include "tst_report_menu.moc"
