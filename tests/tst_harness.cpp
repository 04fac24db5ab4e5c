// The test harness itself: a test binary started alone from the build folder
// finds the shipped files and runs offscreen; a message box that no script
// expects fails the test at once instead of waiting for a person; a failed
// check inside a driver helper stops the test. The failing cases run as
// probes in a child copy of this binary, whose output and exit are checked.
#include "platform/msgbox.h"
#include "tests/support/harness.h"
#include "tests/support/ui_driver.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
const char *const kProbe = "VELMORIA_HARNESS_PROBE";

// A small window for the driver helpers.
struct Form {
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("OK"), &window);
    QLineEdit *edit = new QLineEdit(&window);
    QComboBox *list = new QComboBox(&window);
    Form()
    {
        window.setObjectName(QStringLiteral("form"));
        button->setObjectName(QStringLiteral("button"));
        edit->setObjectName(QStringLiteral("edit"));
        list->setObjectName(QStringLiteral("list"));
        list->addItems({QString(), QStringLiteral("城东"), QStringLiteral("城西")});
        auto *l = new QVBoxLayout(&window);
        l->addWidget(button);
        l->addWidget(edit);
        l->addWidget(list);
        window.show();
    }
};

struct ProbeRun {
    int exitCode = -1;
    bool crashed = false;
    QString output;
    qint64 ms = 0;
};

// Runs one probe function in a child copy of this binary, with the
// environment a newcomer has: nothing of ours set, no display.
ProbeRun runProbe(const QString &function)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "VELMORIA_SHIPPED_DATA", "QTEST_FUNCTION_TIMEOUT", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QString::fromLatin1(kProbe), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QCoreApplication::applicationDirPath());
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {function});
    ProbeRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.output = QStringLiteral("<still running after 60 s>");
        return r;
    }
    r.ms = t.elapsed();
    r.exitCode = p.exitCode();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}
}

// The probes: each runs only in a child started by TestHarness.
class HarnessProbes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Started alone: offscreen, the shipped files found, the data module up.
    void startedAlone()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        Workspace ws;
        TDM *dm = ws.makeDataModule();
        QVERIFY(dm->ADOConnection1->connected());
        QVERIFY(dm->connect_admin->connected());
        dm->Query_chuzufang->open();
        QCOMPARE(dm->Query_chuzufang->recordCount(), 0);
    }
    void unexpectedNotice()
    {
        notice(nullptr, QStringLiteral("提示"), QStringLiteral("probe notice"));
        qInfo("answered at once");
    }
    void unexpectedQuestion()
    {
        const bool yes = askYesNo(nullptr, QStringLiteral("提示"), QStringLiteral("probe question"));
        qInfo("answered %s", yes ? "yes" : "no");
    }
    // A box after the script of the test has ended is unexpected too.
    void boxAfterTheScript()
    {
        {
            BoxScript boxes;
            notice(nullptr, QStringLiteral("提示"), QStringLiteral("expected"));
            QCOMPARE(boxes.boxes.size(), 1);
        }
        notice(nullptr, QStringLiteral("提示"), QStringLiteral("probe late box"));
    }
    void clickMissingButton()
    {
        Form f;
        clickButton(&f.window, QStringLiteral("nosuchbutton"));
        qInfo("went on");
    }
    void typeIntoMissingEdit()
    {
        Form f;
        typeInto(&f.window, QStringLiteral("nosuchedit"), QStringLiteral("x"));
        qInfo("went on");
    }
    void chooseMissingItem()
    {
        Form f;
        choose(&f.window, QStringLiteral("list"), QStringLiteral("城北"));
        qInfo("went on");
    }
    // A box raised while the test runs makes the next helper stop it.
    void helperAfterUnexpectedBox()
    {
        Form f;
        notice(nullptr, QStringLiteral("提示"), QStringLiteral("probe box before a click"));
        clickButton(&f.window, QStringLiteral("button"));
        qInfo("went on");
    }
};

class TestHarness : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startedAloneFindsTheShippedFilesAndRunsOffscreen()
    {
        const ProbeRun r = runProbe(QStringLiteral("startedAlone"));
        QVERIFY2(r.exitCode == 0 && !r.crashed, qPrintable(r.output));
        QVERIFY2(r.output.contains(QStringLiteral("Totals: 3 passed, 0 failed")), qPrintable(r.output));
    }

    void unexpectedBoxFailsTheTest_data()
    {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("shows");   // what the failure says
        QTest::addColumn<QString>("after");   // what the probe printed after the box
        QTest::newRow("notice") << "unexpectedNotice" << "text probe notice" << "answered at once";
        QTest::newRow("question") << "unexpectedQuestion" << "text probe question" << "answered no";
        QTest::newRow("after the script ended") << "boxAfterTheScript" << "text probe late box" << "";
    }
    void unexpectedBoxFailsTheTest()
    {
        QFETCH(QString, probe);
        QFETCH(QString, shows);
        QFETCH(QString, after);
        const ProbeRun r = runProbe(probe);
        QVERIFY2(r.exitCode == 1 && !r.crashed, qPrintable(r.output));
        QVERIFY2(r.output.contains(QStringLiteral("FAIL!  : HarnessProbes::%1() unexpected message box").arg(probe)),
                 qPrintable(r.output));
        QVERIFY2(r.output.contains(shows), qPrintable(r.output));
        if (!after.isEmpty())
            QVERIFY2(r.output.contains(after), qPrintable(r.output));
        QVERIFY2(r.ms < 20000, qPrintable(QStringLiteral("took %1 ms").arg(r.ms)));
    }

    void failedHelperStopsTheTest_data()
    {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<bool>("atTheCall");   // the failure names the helper's call in the test
        QTest::newRow("click") << "clickMissingButton" << "no control nosuchbutton in form" << true;
        QTest::newRow("type") << "typeIntoMissingEdit" << "no control nosuchedit in form" << true;
        QTest::newRow("choose") << "chooseMissingItem" << "no item \"城北\" in the list list" << true;
        QTest::newRow("box before a helper") << "helperAfterUnexpectedBox" << "unexpected message box" << false;
    }
    void failedHelperStopsTheTest()
    {
        QFETCH(QString, probe);
        QFETCH(QString, shows);
        QFETCH(bool, atTheCall);
        const ProbeRun r = runProbe(probe);
        QVERIFY2(r.exitCode == 1 && !r.crashed, qPrintable(r.output));
        QVERIFY2(r.output.contains(QStringLiteral("FAIL!  : HarnessProbes::%1() ").arg(probe) + shows), qPrintable(r.output));
        if (atTheCall)
            QVERIFY2(r.output.contains(QStringLiteral("tst_harness.cpp(")), qPrintable(r.output));
        QVERIFY2(!r.output.contains(QStringLiteral("went on")), qPrintable(r.output));
    }

    // In-process: the newest script answers, and the one before it takes
    // over again when it ends.
    void scriptsNest()
    {
        BoxScript outer;
        outer.answer(BoxAnswer::Yes);
        {
            BoxScript inner;
            QVERIFY(!askYesNo(nullptr, QStringLiteral("提示"), QStringLiteral("inner")));
            QCOMPARE(inner.texts(), QStringList{QStringLiteral("inner")});
        }
        QVERIFY(askYesNo(nullptr, QStringLiteral("提示"), QStringLiteral("outer")));
        QCOMPARE(outer.texts(), QStringList{QStringLiteral("outer")});
    }

    // The helpers act as a user would when their controls are there.
    void helpersDriveTheControls()
    {
        Form f;
        int clicks = 0;
        connect(f.button, &QPushButton::clicked, this, [&] { ++clicks; });
        clickButton(&f.window, QStringLiteral("button"));
        QCOMPARE(clicks, 1);
        f.edit->setText(QStringLiteral("old"));
        typeInto(&f.window, QStringLiteral("edit"), QStringLiteral("new"));
        QCOMPARE(f.edit->text(), QStringLiteral("new"));
        choose(&f.window, QStringLiteral("list"), QStringLiteral("城西"));
        QCOMPARE(f.list->currentIndex(), 2);
        QVERIFY(tryChoose(&f.window, QStringLiteral("list"), QString()));
        QCOMPARE(f.list->currentIndex(), 0);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kProbe)) {
        HarnessProbes probes;
        return QTest::qExec(&probes, argc, argv);
    }
    TestHarness harness;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&harness, argc, argv);
}

#include "tst_harness.moc"
