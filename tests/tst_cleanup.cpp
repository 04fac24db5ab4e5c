// The database cleanup: the options window, its two questions and the
// backup, the wait window with its ticks, the pass over the ticked tables in
// bounded transactions, and what the screens bound to the queries show.
#include "data/cleanup.h"
#include "maintenance/maintenance_windows.h"
#include "tests/support/startup_run.h"
#include "tests/support/ui_driver.h"
#include "ui/dbcontrols.h"
#include "ui/record_actions.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

const char *const kTables[] = {"出租房信息表", "出售房信息表", "求租人信息表", "求购人信息表"};
const char *const kBoxes[] = {"CheckBox_clear_chuzufang", "CheckBox_clear_chushoufang", "CheckBox_clear_qiouzuren",
                              "CheckBox_clear_qiougouren"};

// Fills a table with `n` rows whose remarks are "row 1" ... "row n".
void fill(Connection &c, const QString &table, int n)
{
    if (n > 0)
        c.exec(QStringLiteral("INSERT INTO \"%1\" (备注) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < %2) SELECT 'row ' || i FROM n")
                   .arg(table)
                   .arg(n));
}

// Rows of a table as the file holds them, read through a connection of its own.
int rowsInFile(const QString &file, const QString &table)
{
    Connection c;
    c.setConnectionString(recordConnectionString(file));
    c.connect();
    return dbValue(c, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toInt();
}

QCheckBox *box(int i) { return Form23->findChild<QCheckBox *>(QString::fromLatin1(kBoxes[i])); }

bool waitFinished()
{
    return QTest::qWaitFor([] { return form_clear_londing->suiButton1->isEnabled(); }, 20000);
}

// A run logged in as administrator, with rows in every table and the
// cleanup window open; `ready` is false when the start-up did not finish,
// which the test then reports as its failure.
struct CleanupRun {
    StartupRun run;
    QString house;
    bool ready = false;
    explicit CleanupRun(const QList<int> &rows = {12, 9, 15, 7}, bool backupFolder = true)
    {
        run.setBackupChoice(QString(), backupFolder);
        house = run.folder() + QStringLiteral("data/house.mdb");
        {
            Connection c;
            c.setConnectionString(recordConnectionString(house));
            for (int i = 0; i < 4; ++i)
                fill(c, QString::fromUtf8(kTables[i]), rows.value(i));
        }
        if (!run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }))
            return;
        Mainform->findChild<QAction *>(QStringLiteral("C5"))->trigger();
        // The ticks go by quickly here; their count is what matters.
        form_clear_londing->Timer1->setInterval(25);
        ready = true;
    }
    QList<int> counts() const
    {
        QList<int> out;
        for (const char *t : kTables)
            out << rowsInFile(house, QString::fromUtf8(t));
        return out;
    }
};

} // namespace

class TestCleanup : public QObject {
    Q_OBJECT
private slots:
    void optionsWindowLayout();
    void waitWindowLayout();
    void questions_data();
    void questions();
    void pass_data();
    void pass();
    void firstTicksWithTheRealInterval();
    void everyCleanupStartsFromWaiting();
    void enterClosesTheFinishedBox_data();
    void enterClosesTheFinishedBox();
    void errorDuringPassStopsOnce();
    void boundedTransactionsFollowedByScreens();
    void failedTransactionLeavesResultAndFile();
};

void TestCleanup::optionsWindowLayout()
{
    CleanupRun c;
    QVERIFY2(c.ready, "the start-up did not finish");
    TForm23 *w = Form23;
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("数据库清理选项"));
    QCOMPARE(w->clientSize(), QSize(322, 261));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->frameGeometry().center(), w->screen()->availableGeometry().center());
    QCOMPARE(w->parentWidget(), static_cast<QWidget *>(Mainform));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);

    auto *group = w->findChild<QGroupBox *>(QStringLiteral("GroupBox1"));
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("数据库清理选项"));
    const char *captions[] = {"清空出租房记录", "清空出售房记录", "清空求租人记录", "清空求购人记录"};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(box(i));
        QCOMPARE(box(i)->text(), QString::fromUtf8(captions[i]));
        QCOMPARE(box(i)->parentWidget(), static_cast<QWidget *>(group));
        QVERIFY(!box(i)->isChecked());
        if (i > 0)
            QVERIFY(box(i)->y() > box(i - 1)->y());
    }
    auto *memo = w->findChild<QPlainTextEdit *>(QStringLiteral("memo"));
    QVERIFY(memo);
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->toPlainText().split(QLatin1Char('\n')),
             (QStringList{"      警告！", "数据库清理操作会将", "所选择的数据记录全", "部删除，要十分小心",
                          "，在一般情况下不推", "荐使用，如果要使用", "，强烈建议做好备份", "，以免造成不必要的",
                          "损失！"}));
    QCOMPARE(memo->font().family(), QStringLiteral("宋体"));
    QCOMPARE(memo->font().pixelSize(), 12);
    QCOMPARE(memo->palette().color(QPalette::Text), QColor(Qt::red));
    QCOMPARE(memo->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Light));
    // The nine lines show whole, without wrapping or scrolling.
    const QFontMetrics fm(memo->font());
    for (const QString &line : memo->toPlainText().split(QLatin1Char('\n')))
        QVERIFY2(fm.horizontalAdvance(line) < memo->viewport()->width(), qPrintable(line));
    QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
    auto *button = w->findChild<QPushButton *>(QStringLiteral("button_clear"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("确定清空"));
    // Tab order: the four boxes, the button, the memo.
    QList<QWidget *> order{box(0), box(1), box(2), box(3), button, memo};
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget *next = order[i]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, order[i + 1]);
    }
    // Group left; memo right with the button below it.
    QVERIFY(group->geometry().right() < memo->geometry().left());
    QVERIFY(button->geometry().top() > memo->geometry().bottom());
    QVERIFY(w->content()->rect().contains(button->geometry()));
    QVERIFY(w->content()->rect().contains(group->geometry()));
}

void TestCleanup::waitWindowLayout()
{
    StartupRun run;
    run.create();
    Tform_clear_londing *w = form_clear_londing;
    QCOMPARE(w->windowTitle(), QStringLiteral("请等待..."));
    QCOMPARE(w->clientSize(), QSize(223, 164));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->pos(), QPoint(290, 203));
    QCOMPARE(w->parentWidget(), static_cast<QWidget *>(Mainform));
    QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(w->Label1->objectName(), QStringLiteral("Label1"));
    QCOMPARE(w->Label1->text(), QStringLiteral("请稍等,正在清理数据..."));
    QCOMPARE(w->Label1->font().pixelSize(), 13);
    QCOMPARE(w->Label1->font().family(), QStringLiteral("宋体"));
    QVERIFY(w->Label1->alignment() & Qt::AlignHCenter);
    QCOMPARE(w->suiButton1->text(), QStringLiteral("确定"));
    QVERIFY(!w->suiButton1->isEnabled());
    QCOMPARE(w->Timer1->objectName(), QStringLiteral("Timer1"));
    QCOMPARE(w->Timer1->interval(), 1000);
    QVERIFY(!w->Timer1->isActive());
    QCOMPARE(w->tickCount(), 0);
}

void TestCleanup::questions_data()
{
    QTest::addColumn<QList<int>>("answers");   // 1 Yes, 0 No
    QTest::addColumn<bool>("backupFolder");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("backedUp");
    QTest::newRow("no") << QList<int>{0} << true << false << false;
    QTest::newRow("yes, then no backup") << QList<int>{1, 0} << true << true << false;
    QTest::newRow("yes, then backup") << QList<int>{1, 1} << true << true << true;
    QTest::newRow("yes, backup fails") << QList<int>{1, 1} << false << false << false;
}

void TestCleanup::questions()
{
    QFETCH(QList<int>, answers);
    QFETCH(bool, backupFolder);
    QFETCH(bool, deleted);
    QFETCH(bool, backedUp);
    CleanupRun c({12, 9, 15, 7}, backupFolder);
    QVERIFY2(c.ready, "the start-up did not finish");
    BoxScript boxes;
    box(0)->setChecked(true);
    for (int a : answers)
        boxes.answer(a ? BoxAnswer::Yes : BoxAnswer::No);
    clickButton(Form23, QStringLiteral("button_clear"));
    QList<BoxRecord> expected = {informationBox(QStringLiteral("Form23"), QStringLiteral("警告"),
                                                QStringLiteral("警告!,该操作将删除所选的全部数据记录,是否继续？"),
                                                BoxButtons::YesNo)};
    if (answers.size() > 1)
        expected << informationBox(QStringLiteral("Form23"), QStringLiteral("警告"),
                                    QStringLiteral("警告!,强烈建议备份数据,是否备份？"), BoxButtons::YesNo);
    if (!backupFolder) {
        // The backup asked for failed: said so, and nothing is deleted.
        QCOMPARE(boxes.boxes.size(), 3);
        QCOMPARE(boxes.boxes[2].caption, QStringLiteral("备份出错"));
        QVERIFY(boxes.boxes[2].text.startsWith(QStringLiteral("数据库备份失败：")));
        QVERIFY(boxes.boxes[2].text.contains(QStringLiteral("数据清理已取消")));
        boxes.boxes.removeLast();
    }
    QCOMPARE(boxes.boxes, expected);
    QCOMPARE(form_clear_londing->isVisible(), deleted);
    if (deleted)
        QVERIFY(waitFinished());
    QTest::qWait(200);   // well past four ticks: nothing more happens
    QCOMPARE(c.counts(), (QList<int>{deleted ? 0 : 12, 9, 15, 7}));
    QCOMPARE(QFile::exists(c.run.backupPath()), backedUp);
    if (backedUp)   // taken before anything was deleted
        QCOMPARE(rowsInFile(c.run.backupPath(), QString::fromUtf8(kTables[0])), 12);
    QCOMPARE(boxes.boxes.size(), expected.size());
}

void TestCleanup::pass_data()
{
    QTest::addColumn<QList<int>>("rows");          // in the four tables before
    QTest::addColumn<QList<bool>>("ticked");       // before the confirmation
    QTest::addColumn<int>("changedDuringWait");   // -1 none; otherwise the box toggled at the second tick
    QTest::addColumn<bool>("searchActive");        // the rental query narrowed by a search
    QTest::addColumn<QList<int>>("after");
    const QList<int> rows{12, 9, 15, 7};
    QTest::newRow("none ticked") << rows << QList<bool>{0, 0, 0, 0} << -1 << false << rows;
    QTest::newRow("buyers only") << rows << QList<bool>{0, 0, 0, 1} << -1 << false << QList<int>{12, 9, 15, 0};
    QTest::newRow("all four") << rows << QList<bool>{1, 1, 1, 1} << -1 << false << QList<int>{0, 0, 0, 0};
    QTest::newRow("rentals ticked during the wait")
        << rows << QList<bool>{0, 0, 1, 0} << 0 << false << QList<int>{0, 9, 0, 7};
    QTest::newRow("rentals cleared during the wait")
        << rows << QList<bool>{1, 0, 1, 0} << 0 << false << QList<int>{12, 9, 0, 7};
    QTest::newRow("search selection active")
        << rows << QList<bool>{1, 0, 0, 0} << -1 << true << QList<int>{0, 9, 15, 7};
    QTest::newRow("an empty table ticked")
        << QList<int>{12, 0, 15, 7} << QList<bool>{0, 1, 1, 0} << -1 << false << QList<int>{12, 0, 0, 7};
}

void TestCleanup::pass()
{
    QFETCH(QList<int>, rows);
    QFETCH(QList<bool>, ticked);
    QFETCH(int, changedDuringWait);
    QFETCH(bool, searchActive);
    QFETCH(QList<int>, after);
    CleanupRun c(rows);
    QVERIFY2(c.ready, "the start-up did not finish");
    BoxScript boxes;
    form_chuzufang->showWindow();
    if (searchActive) {
        DM->Query_chuzufang->requery(QStringLiteral("select * from 出租房信息表 where 备注 like:beizhu"),
                                     {{QStringLiteral("beizhu"), QStringLiteral("%row 1%")}}, QStringLiteral("出租房信息表"));
        QVERIFY(DM->Query_chuzufang->recordCount() < rows[0]);
    }
    for (int i = 0; i < 4; ++i)
        box(i)->setChecked(ticked[i]);
    boxes.answer(BoxAnswer::Yes);
    boxes.answer(BoxAnswer::No);
    clickButton(Form23, QStringLiteral("button_clear"));
    QVERIFY(form_clear_londing->isVisible());
    QVERIFY(Form23->isVisible());
    // Waiting: the interface is live and nothing is deleted before the fourth tick.
    QVERIFY(QTest::qWaitFor([] { return form_clear_londing->tickCount() >= 2; }, 5000));
    QCOMPARE(form_clear_londing->tickCount(), 2);
    QVERIFY(!form_clear_londing->suiButton1->isEnabled());
    QCOMPARE(form_clear_londing->Label1->text(), QStringLiteral("请稍等,正在清理数据..."));
    QCOMPARE(c.counts(), rows);
    if (changedDuringWait >= 0)
        QTest::mouseClick(box(changedDuringWait), Qt::LeftButton);
    QVERIFY(waitFinished());
    QCOMPARE(form_clear_londing->tickCount(), 4);
    QVERIFY(!form_clear_londing->Timer1->isActive());
    QCOMPARE(form_clear_londing->Label1->text(), QStringLiteral("数据清理完毕！"));
    QCOMPARE(form_clear_londing->windowTitle(), QStringLiteral("完成！"));
    QCOMPARE(c.counts(), after);
    int deleted = 0;
    for (int i = 0; i < 4; ++i)
        deleted += rows[i] - after[i];
    // The progress ends at every record of the ticked tables.
    QCOMPARE(form_clear_londing->Label_progress->text(), QStringLiteral("已删除 %1 / %1 条记录").arg(deleted));
    QCOMPARE(form_clear_londing->ProgressBar1->value(), form_clear_londing->ProgressBar1->maximum());
    QVERIFY(boxes.boxes.size() == 2);
    // An emptied table's query holds its whole-table SQL and no rows; the
    // rental browse grid shows what its query holds.
    for (int i = 0; i < 4; ++i) {
        Query *q = DM->tableQueries()[i];
        if (after[i] == 0 && rows[i] > 0) {
            QVERIFY(q->isOpen());
            QCOMPARE(q->sql(), QStringLiteral("select * from ") + QString::fromUtf8(kTables[i]));
            QCOMPARE(q->recordCount(), 0);
        }
    }
    for (DBGrid *grid : form_chuzufang->findChildren<DBGrid *>())
        QCOMPARE(grid->model()->rowCount(), DM->Query_chuzufang->recordCount());
    if (searchActive)
        QCOMPARE(DM->Query_chuzufang->recordCount(), 0);
    // OK hides the window.
    clickButton(form_clear_londing, QStringLiteral("suiButton1"));
    QVERIFY(!form_clear_londing->isVisible());
}

void TestCleanup::firstTicksWithTheRealInterval()
{
    CleanupRun c;
    QVERIFY2(c.ready, "the start-up did not finish");
    form_clear_londing->Timer1->setInterval(1000);
    BoxScript boxes;
    box(3)->setChecked(true);
    boxes.answer(BoxAnswer::Yes);
    boxes.answer(BoxAnswer::No);
    QElapsedTimer clock;
    clock.start();   // before the timer starts
    clickButton(Form23, QStringLiteral("button_clear"));
    QVERIFY(form_clear_londing->Timer1->isActive());
    // three ticks pass and nothing is deleted yet (the fourth is a second later)
    QTRY_COMPARE_WITH_TIMEOUT(form_clear_londing->tickCount(), 3, 8000);
    QCOMPARE(c.counts(), (QList<int>{12, 9, 15, 7}));
    QVERIFY(waitFinished());
    // four ticks of a second each (a coarse timer may fire up to 5 % early)
    QVERIFY2(clock.elapsed() >= 3600, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(c.counts(), (QList<int>{12, 9, 15, 0}));
}

void TestCleanup::enterClosesTheFinishedBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

// Enter, as the window system delivers it to the wait window, does nothing
// while the cleanup runs and closes the box once it is finished, as its OK
// button does.
void TestCleanup::enterClosesTheFinishedBox()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    CleanupRun c;
    QVERIFY2(c.ready, "the start-up did not finish");
    BoxScript boxes;
    box(1)->setChecked(true);
    boxes.answer(BoxAnswer::Yes);
    boxes.answer(BoxAnswer::No);
    clickButton(Form23, QStringLiteral("button_clear"));
    form_clear_londing->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_clear_londing));
    QTest::keyClick(form_clear_londing->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(form_clear_londing->isVisible());
    QVERIFY(waitFinished());
    QCOMPARE(form_clear_londing->windowTitle(), QStringLiteral("完成！"));
    QTest::keyClick(form_clear_londing->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!form_clear_londing->isVisible());
    QCOMPARE(c.counts(), (QList<int>{12, 0, 15, 7}));
    QCOMPARE(boxes.boxes.size(), 2);
}

void TestCleanup::everyCleanupStartsFromWaiting()
{
    CleanupRun c;
    QVERIFY2(c.ready, "the start-up did not finish");
    BoxScript boxes;
    auto confirm = [&] {
        boxes.answer(BoxAnswer::Yes);
        boxes.answer(BoxAnswer::No);
        clickButton(Form23, QStringLiteral("button_clear"));
        // The waiting state, whatever the window showed before.
        QCOMPARE(form_clear_londing->tickCount(), 0);
        QVERIFY(!form_clear_londing->suiButton1->isEnabled());
        QCOMPARE(form_clear_londing->Label1->text(), QStringLiteral("请稍等,正在清理数据..."));
        QCOMPARE(form_clear_londing->windowTitle(), QStringLiteral("请等待..."));
        QVERIFY(form_clear_londing->Timer1->isActive());
        QVERIFY(form_clear_londing->isVisible());
    };
    box(0)->setChecked(true);
    confirm();
    QVERIFY(waitFinished());
    QCOMPARE(c.counts(), (QList<int>{0, 9, 15, 7}));
    clickButton(form_clear_londing, QStringLiteral("suiButton1"));
    // Shown again without a new cleanup it runs no pass and its timer stops.
    box(3)->setChecked(true);
    form_clear_londing->showWindow();
    QVERIFY(QTest::qWaitFor([] { return !form_clear_londing->Timer1->isActive(); }, 5000));
    QCOMPARE(c.counts(), (QList<int>{0, 9, 15, 7}));
    QCOMPARE(form_clear_londing->Label1->text(), QStringLiteral("数据清理完毕！"));
    form_clear_londing->hide();
    box(3)->setChecked(false);
    // A second cleanup after OK.
    box(0)->setChecked(false);
    box(1)->setChecked(true);
    confirm();
    QCOMPARE(c.counts(), (QList<int>{0, 9, 15, 7}));
    QVERIFY(waitFinished());
    QCOMPARE(form_clear_londing->tickCount(), 4);
    QCOMPARE(c.counts(), (QList<int>{0, 0, 15, 7}));
    // A third while the finished window is still on screen.
    box(1)->setChecked(false);
    box(2)->setChecked(true);
    confirm();
    QCOMPARE(c.counts(), (QList<int>{0, 0, 15, 7}));
    QVERIFY(waitFinished());
    QCOMPARE(c.counts(), (QList<int>{0, 0, 0, 7}));
    QCOMPARE(form_clear_londing->Label1->text(), QStringLiteral("数据清理完毕！"));
    QCOMPARE(boxes.boxes.size(), 6);
}

void TestCleanup::errorDuringPassStopsOnce()
{
    CleanupRun c;
    QVERIFY2(c.ready, "the start-up did not finish");
    // The engine refuses to delete one rent-seeker.
    DM->ADOConnection1->exec(QStringLiteral(
        "CREATE TRIGGER keep_one BEFORE DELETE ON 求租人信息表 WHEN old.备注 = 'row 9' "
        "BEGIN SELECT RAISE(ABORT, 'this record is kept'); END"));
    BoxScript boxes;
    for (int i : {0, 2, 3})
        box(i)->setChecked(true);
    boxes.answer(BoxAnswer::Yes);
    boxes.answer(BoxAnswer::No);
    clickButton(Form23, QStringLiteral("button_clear"));
    QVERIFY(waitFinished());
    QTest::qWait(300);   // many intervals later: still one report
    QCOMPARE(boxes.boxes.size(), 3);
    QCOMPARE(boxes.boxes[2].caption, QStringLiteral("Velmoria"));
    QCOMPARE(boxes.boxes[2].icon, BoxIcon::Stop);
    // the engine's refusal: what failed and what to do, then its own message
    QVERIFY2(boxes.boxes[2].text.startsWith(QStringLiteral("数据库拒绝了输入的值")), qPrintable(boxes.boxes[2].text));
    QVERIFY2(boxes.boxes[2].text.endsWith(QStringLiteral("\nthis record is kept.")), qPrintable(boxes.boxes[2].text));
    QVERIFY(!form_clear_londing->Timer1->isActive());
    QCOMPARE(form_clear_londing->Label1->text(), QStringLiteral("数据清理已中止！"));
    QCOMPARE(form_clear_londing->Label_progress->text(), QStringLiteral("已删除 12 条记录"));
    QVERIFY(form_clear_londing->windowTitle() != QStringLiteral("完成！"));
    // The rentals went in an earlier transaction and stay deleted; the
    // refused transaction deleted nothing; the buyers were not reached.
    QCOMPARE(c.counts(), (QList<int>{0, 9, 15, 7}));
    QCOMPARE(DM->Query_qiouzuren->recordCount(), 15);
}

void TestCleanup::boundedTransactionsFollowedByScreens()
{
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    fill(*dm->ADOConnection1, QStringLiteral("出租房信息表"), 30);
    // Every third house is taken.
    dm->ADOConnection1->exec(QStringLiteral("UPDATE 出租房信息表 SET 获租人 = 5 WHERE 出租房号 % 3 = 0"));
    fill(*dm->ADOConnection1, QStringLiteral("求购人信息表"), 4);
    // Screens bound to the rental query: a grid, a navigator and the untaken count.
    DBGrid grid;
    grid.bind(dm->ds_chuzufang);
    DBNavigator navigator;
    navigator.bind(dm->ds_chuzufang);
    UntakenCounter untaken(dm->Query_chuzufang, QStringLiteral("获租人"));
    // A search had narrowed it.
    dm->Query_chuzufang->requery(QStringLiteral("select * from 出租房信息表 where 出租房号 =:num"),
                                 {{QStringLiteral("num"), 4}}, QStringLiteral("出租房信息表"));
    QCOMPARE(grid.model()->rowCount(), 1);

    EmptyingPass pass({{dm->Query_chuzufang, Selection::of(QStringLiteral("出租房信息表"), QString())},
                       {dm->Query_qiougouren, Selection::of(QStringLiteral("求购人信息表"), QString())}});
    pass.setTransactionRows(7);
    QCOMPARE(pass.total(), -1);
    QVERIFY(pass.step());   // counting: the selection is not touched yet
    QCOMPARE(pass.total(), 34);
    QCOMPARE(grid.model()->rowCount(), 1);
    QSignalSpy closings(dm->Query_chuzufang, &Query::closed);
    QList<int> left;   // rental rows in the file after each transaction
    while (pass.step()) {
        // Each transaction is committed: another connection sees it.
        left << rowsInFile(ws.housePath(), QStringLiteral("出租房信息表"));
        QCOMPARE(pass.deleted(), 34 - left.last() - rowsInFile(ws.housePath(), QStringLiteral("求购人信息表")));
        QCOMPARE(pass.total(), 34);
        // While its table is emptied the query has let go of the old
        // selection, and so have the screens.
        if (left.last() > 0) {
            QVERIFY(!dm->Query_chuzufang->isOpen());
            QCOMPARE(grid.model()->rowCount(), 0);
        }
    }
    QCOMPARE(left, (QList<int>{23, 16, 9, 2, 0}));
    QCOMPARE(closings.count(), 1);
    QVERIFY(pass.finished());
    QCOMPARE(pass.deleted(), 34);
    // Both queries are open again on their whole, empty tables, and the
    // screens show that.
    for (Query *q : {dm->Query_chuzufang, dm->Query_qiougouren}) {
        QVERIFY(q->isOpen());
        QCOMPARE(q->recordCount(), 0);
    }
    QCOMPARE(dm->Query_chuzufang->sql(), QStringLiteral("select * from 出租房信息表"));
    QCOMPARE(dm->Query_qiougouren->sql(), QStringLiteral("select * from 求购人信息表"));
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(untaken.count(), 0);
    QCOMPARE(rowsInFile(ws.housePath(), QStringLiteral("求购人信息表")), 0);
    QVERIFY(!pass.step());
}

void TestCleanup::failedTransactionLeavesResultAndFile()
{
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    fill(*dm->ADOConnection1, QStringLiteral("求租人信息表"), 20);
    dm->ADOConnection1->exec(QStringLiteral(
        "CREATE TRIGGER keep_one BEFORE DELETE ON 求租人信息表 WHEN old.备注 = 'row 10' "
        "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    DBGrid grid;
    grid.bind(dm->ds_qiouzuren);
    EmptyingPass pass({{dm->Query_qiouzuren, Selection::of(QStringLiteral("求租人信息表"), QString())}});
    pass.setTransactionRows(7);
    QVERIFY(pass.step());   // counting
    QVERIFY(pass.step());   // rows 1 to 7
    QCOMPARE(pass.deleted(), 7);
    try {
        pass.step();        // rows 8 to 14, one of them refused
        QFAIL("the refused deletion went through");
    } catch (const VError &e) {
        QVERIFY2(e.message().endsWith(QStringLiteral("\nkept")), qPrintable(e.message()));
    }
    // The refused transaction deleted nothing; the query and its grid show
    // what is left.
    QCOMPARE(pass.deleted(), 7);
    QCOMPARE(rowsInFile(ws.housePath(), QStringLiteral("求租人信息表")), 13);
    QVERIFY(dm->Query_qiouzuren->isOpen());
    QCOMPARE(dm->Query_qiouzuren->rowCount(), 13);
    QCOMPARE(grid.model()->rowCount(), 13);
    QCOMPARE(dm->Query_qiouzuren->columnText(QStringLiteral("备注")), QStringLiteral("row 8"));
    // The connection is usable again: no transaction was left open.
    dm->ADOConnection1->exec(QStringLiteral("DROP TRIGGER keep_one"));
    while (pass.step()) {
    }
    QCOMPARE(pass.deleted(), 20);
    QCOMPARE(rowsInFile(ws.housePath(), QStringLiteral("求租人信息表")), 0);
    QCOMPARE(grid.model()->rowCount(), 0);
}

QTEST_MAIN(TestCleanup)
#include "tst_cleanup.moc"
