// The program on a real X display under a real window manager (Xvfb and
// openbox), driven with xdotool as a user would: sign in by keyboard, open
// the rental browse, search and detail windows from the menu and the browse
// window, click the main window, and read the window manager's stacking
// order: every window of the system stays above the main window, also after
// a registration form is closed.
//
// Skipped, with the reason, where the display or the window manager cannot
// start; under CI (CI set) that fails instead. Set VELMORIA_DESKTOP_SHOTS to
// a folder to keep screenshots.
#include "tests/support/harness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const int kDeadlineMs = 15000;

// Polls until the condition holds or the deadline passes.
bool waitFor(const std::function<bool()> &condition, int deadlineMs = kDeadlineMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > deadlineMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

class Desktop {
public:
    ~Desktop() { stop(); }

    QString display;
    QString failure;

    // Starts Xvfb on a display number it picks itself, then openbox.
    bool start()
    {
        for (const char *tool : {"Xvfb", "openbox", "xdotool", "xprop"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                failure = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
                return false;
            }
        m_xvfb.reset(new QProcess);
        m_xvfb->setProgram(QStringLiteral("Xvfb"));
        m_xvfb->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        m_xvfb->start();
        if (!m_xvfb->waitForStarted(5000)) {
            failure = QStringLiteral("Xvfb does not start: ") + m_xvfb->errorString();
            return false;
        }
        QByteArray out;
        const bool numbered = waitFor([&] {
            m_xvfb->waitForReadyRead(50);
            out += m_xvfb->readAllStandardOutput();
            return out.contains('\n') || m_xvfb->state() != QProcess::Running;
        });
        if (!numbered || !out.contains('\n')) {
            failure = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(m_xvfb->readAllStandardError());
            return false;
        }
        display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());

        m_wm.reset(new QProcess);
        m_wm->setProcessEnvironment(environment());
        m_wm->setProgram(QStringLiteral("openbox"));
        m_wm->setArguments({QStringLiteral("--sm-disable")});
        m_wm->start();
        if (!m_wm->waitForStarted(5000)) {
            failure = QStringLiteral("openbox does not start");
            return false;
        }
        // A loaded machine (a sanitized suite beside this one) may take a
        // while; the failure says whether openbox died and what it said.
        if (!waitFor([&] { return rootProperty("_NET_SUPPORTING_WM_CHECK").contains(QLatin1String("window id")) ||
                                  m_wm->state() == QProcess::NotRunning; }, 3 * kDeadlineMs) ||
            m_wm->state() == QProcess::NotRunning) {
            failure = QStringLiteral("openbox does not manage the display (%1): %2")
                          .arg(m_wm->state() == QProcess::NotRunning ? QStringLiteral("it exited") : QStringLiteral("still running"),
                               QString::fromLocal8Bit(m_wm->readAllStandardError()));
            return false;
        }
        return true;
    }

    void stop()
    {
        for (auto *p : {m_program.get(), m_wm.get(), m_xvfb.get()})
            if (p && p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000)) {
                    p->kill();
                    p->waitForFinished(3000);
                }
            }
        m_program.reset();
        m_wm.reset();
        m_xvfb.reset();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    bool runProgram(const QString &path, const QString &folder)
    {
        m_program.reset(new QProcess);
        m_program->setProcessEnvironment(environment());
        m_program->setWorkingDirectory(folder);
        m_program->setProcessChannelMode(QProcess::ForwardedChannels);
        m_program->start(path, {});
        return m_program->waitForStarted(5000);
    }
    bool programRunning() const { return m_program && m_program->state() == QProcess::Running; }

    // Runs an X tool on the display and returns what it printed.
    QString tool(const QString &program, const QStringList &args, bool *ok = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        const bool done = p.waitForFinished(10000);
        if (ok)
            *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString rootProperty(const char *name) const
    {
        return tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(name)});
    }
    static QList<quint32> windowIds(const QString &text)
    {
        QList<quint32> ids;
        static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
        for (const auto &m : hex.globalMatch(text))
            ids << m.captured().toUInt(nullptr, 16);
        return ids;
    }
    // The managed windows from the bottom to the top.
    QList<quint32> stacking() const { return windowIds(rootProperty("_NET_CLIENT_LIST_STACKING")); }
    quint32 active() const
    {
        const QList<quint32> ids = windowIds(rootProperty("_NET_ACTIVE_WINDOW"));
        return ids.isEmpty() ? 0 : ids.first();
    }
    QString name(quint32 id) const
    {
        const QString out = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id),
                                                           QStringLiteral("_NET_WM_NAME")});
        const int a = out.indexOf(QLatin1Char('"')), b = out.lastIndexOf(QLatin1Char('"'));
        return a >= 0 && b > a ? out.mid(a + 1, b - a - 1) : QString();
    }
    // The managed window with this title, 0 when there is none.
    quint32 byName(const QString &title) const
    {
        for (quint32 id : stacking())
            if (name(id) == title)
                return id;
        return 0;
    }
    quint32 transientFor(quint32 id) const
    {
        const QList<quint32> ids = windowIds(tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id),
                                                                             QStringLiteral("WM_TRANSIENT_FOR")}));
        return ids.isEmpty() ? 0 : ids.first();
    }
    // The window's place on the screen, its frame left out.
    Rect geometry(quint32 id) const
    {
        const QString out = tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::number(id)});
        static const QRegularExpression pos(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
        static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
        const auto p = pos.match(out), s = size.match(out);
        Rect r;
        if (p.hasMatch() && s.hasMatch())
            r = {p.captured(1).toInt(), p.captured(2).toInt(), s.captured(1).toInt(), s.captured(2).toInt()};
        return r;
    }
    void keys(const QStringList &keys) const
    {
        tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys);
    }
    void type(const QString &text) const
    {
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
    }
    void click(int x, int y) const
    {
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                         QStringLiteral("click"), QStringLiteral("1")});
    }
    // Presses the left button at (x, y), moves the pointer by one pixel (the
    // window manager takes the move over from there), then by (dx, dy) in
    // steps, and lets go, as a hand does.
    void drag(int x, int y, int dx, int dy) const
    {
        QStringList args{QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                         QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.1"),
                         QStringLiteral("mousemove"), QString::number(x), QString::number(y + 1)};
        ++y;
        for (int step = 1; step <= 4; ++step)
            args << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
                 << QString::number(x + dx * step / 4) << QString::number(y + dy * step / 4);
        args << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup") << QStringLiteral("1");
        tool(QStringLiteral("xdotool"), args);
    }
    void screenshot(const QString &label) const
    {
        const QString folder = qEnvironmentVariable("VELMORIA_DESKTOP_SHOTS");
        if (folder.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            return;
        QDir().mkpath(folder);
        tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                        folder + QLatin1Char('/') + label + QStringLiteral(".png")});
    }

private:
    std::unique_ptr<QProcess> m_xvfb, m_wm, m_program;
};

// The windows of the list that are mapped and lie below the main window.
QStringList below(const Desktop &d, quint32 main, const QList<quint32> &windows)
{
    const QList<quint32> order = d.stacking();
    const qsizetype mainAt = order.indexOf(main);
    QStringList out;
    for (quint32 w : windows) {
        const qsizetype at = order.indexOf(w);
        if (at >= 0 && at < mainAt)
            out << d.name(w);
    }
    if (mainAt < 0)
        out << QStringLiteral("(the main window is not managed)");
    return out;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void systemWindowsStayAboveMainWindow();
    void themedFrameMovesAndMaximises();
};

// Starts the program from `folder` on a fresh desktop and signs in as the
// administrator by keyboard; `main` is the main window then, 0 when the test
// stopped (failed or skipped).
void launchSignedIn(Desktop &d, QTemporaryDir &folder, quint32 &main)
{
    main = 0;
    // The program runs from a folder of its own, with fresh copies of the
    // shipped files, so that nothing in the build folder changes.
    const QString shipped = shippedDataFolder();
    const QString program = QDir(shipped).absoluteFilePath(QStringLiteral("../velmoria"));
    QVERIFY2(QFile::exists(program), qPrintable(program + QStringLiteral(" is not built")));
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("data"))));
    QVERIFY(QFile::copy(program, folder.filePath(QStringLiteral("velmoria"))));
    QFile::setPermissions(folder.filePath(QStringLiteral("velmoria")),
                          QFile::permissions(program));
    for (const char *f : {"house.mdb", "admin.mdb"})
        QVERIFY(QFile::copy(QDir(shipped).filePath(QLatin1String(f)),
                            folder.filePath(QStringLiteral("data/") + QLatin1String(f))));

    if (!d.start()) {
        const QString reason = QStringLiteral("no desktop to test on: ") + d.failure;
        // CI installs the display and the window manager: there the test runs.
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL(qPrintable(reason));
        QSKIP(qPrintable(reason));
    }
    QVERIFY(d.runProgram(folder.filePath(QStringLiteral("velmoria")), folder.path()));

    // The login opens in front of the main window with "确定" focused: the
    // keys below reach the user list, the password and "确定" from there.
    quint32 login = 0;
    QVERIFY2(waitFor([&] { return (login = d.byName(QStringLiteral("登陆系统"))) != 0 && d.active() == login; }),
             "the login dialog does not come up active");
    main = d.byName(QStringLiteral("Velmoria"));
    QVERIFY(main);
    QCOMPARE(d.transientFor(login), main);
    QVERIFY(below(d, main, {login}).isEmpty());
    d.keys({QStringLiteral("shift+Tab"), QStringLiteral("Down"), QStringLiteral("shift+Tab")});
    d.type(QStringLiteral("velmoria"));
    d.keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")});
    QVERIFY2(waitFor([&] { return d.byName(QStringLiteral("登陆系统")) == 0 && d.active() == main; }),
             "signing in by keyboard did not close the login");

}

void TestDesktop::systemWindowsStayAboveMainWindow()
{
    Desktop d;
    QTemporaryDir folder;
    quint32 main = 0;
    launchSignedIn(d, folder, main);
    if (!main || QTest::currentTestFailed())
        return;

    // Each menu command brings its window to the front, active.
    QList<quint32> opened;
    auto openByKeys = [&](const QStringList &keys, const char *what) -> quint32 {
        const quint32 before = d.active();
        d.keys(keys);
        quint32 w = 0;
        const bool up = waitFor([&] {
            w = d.active();
            return w != 0 && w != before && w != main && !opened.contains(w);
        });
        if (!up)
            qWarning("%s did not come up active", what);
        return up ? w : 0;
    };
    // A place on the main window that no other window covers.
    auto freeSpot = [&](int fromY, int toY, int *px, int *py) {
        const Rect m = d.geometry(main);
        QList<Rect> covers;
        for (quint32 w : opened) {
            Rect r = d.geometry(w);
            covers << Rect{r.x - 8, r.y - 32, r.w + 16, r.h + 40}; // with its frame
        }
        for (int y = m.y + fromY; y < m.y + std::min(toY, m.h); y += 6)
            for (int x = m.x + m.w - 6; x > m.x + 4; x -= 6) {
                bool covered = false;
                for (const Rect &c : covers)
                    covered = covered || c.contains(x, y);
                if (!covered) {
                    *px = x;
                    *py = y;
                    return true;
                }
            }
        return false;
    };
    auto clickMainAndCheck = [&](int fromY, int toY, const char *where) {
        int x = 0, y = 0;
        QVERIFY2(freeSpot(fromY, toY, &x, &y), where);
        d.click(x, y);
        QVERIFY2(waitFor([&] { return d.active() == main; }), where);
        const QStringList hidden = below(d, main, opened);
        QVERIFY2(hidden.isEmpty(), qPrintable(QLatin1String(where) + QStringLiteral(": below the main window: ") +
                                              hidden.join(QLatin1Char(','))));
    };
    // "信息查询 &F" > "查询出租房 &w".
    const quint32 search = openByKeys({QStringLiteral("alt+f"), QStringLiteral("w")}, "the rental search window");
    QVERIFY(search);
    opened << search;
    clickMainAndCheck(60, 100000, "background, search window open");
    if (QTest::currentTestFailed())
        return;
    // "选择模块 &S" > "出租房信息 &Z", reached from "信息查询 &F" (the other
    // menu with &S makes Alt+S ambiguous).
    const quint32 browse = openByKeys({QStringLiteral("alt+f"), QStringLiteral("Left"), QStringLiteral("Left"),
                                       QStringLiteral("z")},
                                      "the rental browse window");
    QVERIFY(browse);
    opened << browse;
    // The browse window's "查看详细资料 &V" opens the detail window.
    const quint32 detail = openByKeys({QStringLiteral("alt+v")}, "the rental detail window");
    QVERIFY(detail);
    opened << detail;
    // A message box stays in front of the window that owns it: "删除记录 &D"
    // of the detail window answers with a box.
    const quint32 box = openByKeys({QStringLiteral("alt+d")}, "the deletion's message box");
    QVERIFY(box);
    QCOMPARE(d.transientFor(box), detail);
    QVERIFY(d.stacking().indexOf(box) > d.stacking().indexOf(detail));
    QVERIFY(below(d, main, {box}).isEmpty());
    d.keys({QStringLiteral("Escape")});
    QVERIFY2(waitFor([&] { return !d.stacking().contains(box) && d.active() == detail; }),
             "the message box does not give the focus back to its owner");
    for (quint32 w : opened)
        QCOMPARE(d.transientFor(w), main);
    QVERIFY2(below(d, main, opened).isEmpty(), qPrintable(below(d, main, opened).join(QLatin1Char(','))));
    d.screenshot(QStringLiteral("1-opened"));

    // The menu bar (its empty end) and the background picture.
    clickMainAndCheck(2, 20, "menu bar");
    if (QTest::currentTestFailed())
        return;
    clickMainAndCheck(60, 100000, "background");
    if (QTest::currentTestFailed())
        return;
    d.screenshot(QStringLiteral("2-after-click"));

    // A registration form ("数据登记 &D" > "登记新出租房 &N"), closed again.
    const quint32 registration = openByKeys({QStringLiteral("alt+d"), QStringLiteral("n")}, "the rental registration form");
    QVERIFY(registration);
    QCOMPARE(d.transientFor(registration), main);
    d.keys({QStringLiteral("alt+F4")});
    QVERIFY2(waitFor([&] { return !d.stacking().contains(registration); }), "the registration form does not close");
    QVERIFY(waitFor([&] { return d.active() != 0; }));
    QVERIFY2(below(d, main, opened).isEmpty(), qPrintable(below(d, main, opened).join(QLatin1Char(','))));
    clickMainAndCheck(60, 100000, "background after the form closed");
    if (QTest::currentTestFailed())
        return;
    d.screenshot(QStringLiteral("3-after-form-closed"));
    QVERIFY(d.programRunning());
}

void TestDesktop::themedFrameMovesAndMaximises()
{
    Desktop d;
    QTemporaryDir folder;
    quint32 main = 0;
    launchSignedIn(d, folder, main);
    if (!main || QTest::currentTestFailed())
        return;
    // The main window opens maximised: the whole work area (no panel here).
    auto isWorkArea = [&](const Rect &r) { return r.x == 0 && r.y == 0 && r.w == 1280 && r.h == 1024; };
    QVERIFY(waitFor([&] { return isWorkArea(d.geometry(main)); }));
    // The frame leaves no native caption: the window's top is the title
    // bar's, with the buttons 2 pixels below it.
    const Rect m = d.geometry(main);
    // Dragging the maximised window by its title bar moves nothing.
    d.drag(m.x + 300, m.y + 12, 80, 60);
    QThread::msleep(300);
    QVERIFY(isWorkArea(d.geometry(main)));
    // The maximise button (second from the right) restores it, and again
    // maximises it.
    const int maxX = m.x + m.w - 1 - 6 - 20 - 2 - 10, buttonY = m.y + 1 + 2 + 9;
    d.click(maxX, buttonY);
    QVERIFY2(waitFor([&] { const Rect r = d.geometry(main); return r.w == 692 && r.h == 536; }),
             "the maximise button does not restore the designed size");
    d.screenshot(QStringLiteral("4-main-restored"));
    const Rect normal = d.geometry(main);
    // Moved by its title bar exactly as the pointer moved: the press, a first
    // motion of one pixel down, then 90 right and 70 down; the window does
    // not lag behind the pointer by that first motion.
    d.drag(normal.x + 200, normal.y + 12, 90, 70);
    QVERIFY2(waitFor([&] { const Rect r = d.geometry(main); return r.x == normal.x + 90 && r.y == normal.y + 71; }),
             "the title bar does not move the window with the pointer");
    const Rect moved = d.geometry(main);
    d.click(moved.x + moved.w - 1 - 6 - 20 - 2 - 10, moved.y + 12);
    QVERIFY2(waitFor([&] { return isWorkArea(d.geometry(main)); }), "the maximise button does not maximise");

    // A window kept above the main window moves by its title bar and stays
    // above it; its double-clicked title bar changes nothing.
    d.keys({QStringLiteral("alt+t"), QStringLiteral("b")});
    quint32 backup = 0;
    QVERIFY(waitFor([&] { return (backup = d.byName(QStringLiteral("数据库备份选项"))) != 0 && d.active() == backup; }));
    const Rect b = d.geometry(backup);
    QCOMPARE(b.w, 780 + 2);
    QCOMPARE(b.h, 330 + 2 + 24);
    d.drag(b.x + 60, b.y + 12, -50, 40);
    QVERIFY2(waitFor([&] { const Rect r = d.geometry(backup); return r.x == b.x - 50 && r.y == b.y + 41; }),
             "the backup window does not move with the pointer by its title bar");
    const Rect b2 = d.geometry(backup);
    d.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(b2.x + 60), QString::number(b2.y + 12),
                                       QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                       QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    QThread::msleep(300);
    const Rect b3 = d.geometry(backup);
    QCOMPARE(b3.x, b2.x);
    QCOMPARE(b3.w, b2.w);
    QCOMPARE(b3.h, b2.h);
    QVERIFY(below(d, main, {backup}).isEmpty());
    d.screenshot(QStringLiteral("5-backup-moved"));
    // Its close button hides it; the program goes on.
    d.click(b3.x + b3.w - 1 - 6 - 10, b3.y + 12);
    QVERIFY2(waitFor([&] { return d.byName(QStringLiteral("数据库备份选项")) == 0; }), "the close button does not close");
    QVERIFY(d.programRunning());
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
