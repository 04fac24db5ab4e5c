// Developer tool: runs the real start-up in a fresh folder with sample rows,
// signs in as administrator, shows each screen in turn and saves a picture of
// it into the folder given (default: screens/). Not part of the program.
// It ends with 1 when something went wrong on the way (a failed start-up, a
// window missing, a picture not saved, any message box), so that CTest's
// smoke run of it notices.
#include "app/mainform.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "maintenance/maintenance_windows.h"
#include "stats/stats_window.h"
#include "platform/language.h"
#include "platform/local_time.h"
#include "platform/msgbox.h"
#include "platform/session.h"
#include "tests/support/startup_run.h"
#include "ui/window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Opens the database at the given path and inserts 12 rows into each of the four listing tables,
// then 6 deal records, so that every screen on the tour shows data. Each value cycles through the
// small arrays by the row index modulo the array's length.
static void sampleRows(const QString &house)
{
    Connection c;
    c.setConnectionString(QStringLiteral("Data Source=") + house);
    c.connect();
    const char *districts[] = {"城东", "城西", "城南", "城北", "城东南"};
    const char *rents[] = {"500-700", "700-1000", "1000-3000", "300-500", "3000-5000", "700-1000"};
    const char *prices[] = {"40000-60000", "60000-80000", "80000-100000", "20000-40000", "100000以上"};
    for (int i = 0; i < 12; ++i) {
        // The arg calls fill %1 to %6 in order. For i = 0 this gives district districts[0], road
        // number 1, phone suffix 1000, a last column of 1 (every i divisible by 3), rent rents[0],
        // and month "01", so the date is 2005-01-07 and the date integer 2005%607 becomes
        // 20050107.
        c.exec(QStringLiteral("insert into 出租房信息表 (房产地域, 房产类别, 房间套型, 所处路段, 房间面积, 房间楼层, 租金, 租金单位, 装修情况, 房产权属, 联系人, 联系电话, 登记日期, 登记日期整数, 备注, 获租人) "
                              "values ('%1', '住宅', '两室一厅', '人民路%2号', '60-80平方米', '3楼', '%5', '元/月', '简单装修', '个人产权', '王先生', '1380013%3', '2005-%6-07 21:39:24', 2005%607, '朝南，采光好', %4)")
                   .arg(QString::fromUtf8(districts[i % 5])).arg(i + 1).arg(1000 + i).arg(i % 3 == 0 ? 1 : 0)
                   .arg(QString::fromUtf8(rents[i % 6]), QStringLiteral("%1").arg(1 + i % 6, 2, 10, QLatin1Char('0'))));
        // Month is 1 + (i*5) % 12, zero-padded. For i = 3 that is 15 % 12 + 1 = 4, so the date is
        // 2005-04-01 and the integer 20050401. The district is offset by 2 from the rental rows.
        c.exec(QStringLiteral("insert into 出售房信息表 (房产地域, 房产类别, 房间套型, 所处路段, 房间面积, 出售价格, 房间楼层, 装修情况, 房产权属, 联系人, 联系电话, 登记日期, 登记日期整数, 备注, 购买人) "
                              "values ('%1', '住宅', '三室两厅', '解放路%2号', '100-120平方米', '%4', '5楼', '精装修', '个人产权', '李女士', '1390013%3', '2005-%5-01 00:00:00', 2005%501, '学区房', 0)")
                   .arg(QString::fromUtf8(districts[(i + 2) % 5])).arg(i + 10).arg(2000 + i)
                   .arg(QString::fromUtf8(prices[i % 5]), QStringLiteral("%1").arg(1 + (i * 5) % 12, 2, 10, QLatin1Char('0'))));
        // %3 appears twice, so the ID number and the phone share the suffix 1000 + i. The name's
        // character is computed from i, and the last numeric column is i + 1 for i = 0, 4 and 8,
        // and 0 otherwise.
        c.exec(QStringLiteral("insert into 求租人信息表 (姓名, 年龄, 性别, 籍贯, 身份证号, \"已收取中介费用(元)\", 工作, 联系电话, 婚姻状况, 合租情况, 登记时间, 登记日期整数, 备注, 现租住房号, "
                              "期望房产地域, 期望房产类别, 期望房间套型, 期望房屋面积, 期望租金, 期望租金单位, 期望房间楼层, 期望装修情况, 期望房产权属, 期望所处路段, 要求备注) "
                              "values ('张%1', '%2', '男', '安徽合肥', '34010419800101%3', '200', '教师', '1360013%3', '已婚', '2人', '2005-04-02 00:00:00', 20050402, '周末联系', %4, "
                              "'%5', '一般居民楼', '中套', '70-90 平方米', '500-700', '元/月', '3层', '中等装修', '个人产权', '人民路', '近学校')")
                   .arg(QChar(0x4E00 + 0x100 * i)).arg(25 + i).arg(1000 + i).arg(i % 4 == 0 ? i + 1 : 0)
                   .arg(QString::fromUtf8(districts[i % 5])));
        // As for the renters, with suffix 2000 + i, ages from 35, and i + 10 in the last numeric
        // column for i = 0, 5 and 10.
        c.exec(QStringLiteral("insert into 求购人信息表 (姓名, 年龄, 性别, 籍贯, 身份证, \"收取中介费用(元)\", 联系电话, 登记时间, 登记日期整数, 备注, 现已购买的房号, "
                              "期望房产区域, 期望房产类别, 期望房间类型, 期望房屋面积, 期望出售价格, 期望房间楼层, 期望装修情况, 期望房产权属, 期望所处路段, 要求备注) "
                              "values ('李%1', '%2', '女', '江苏南京', '32010219750505%3', '1000', '1370013%3', '2005-06-06 00:00:00', 20050606, '', %4, "
                              "'%5', '高层楼', '大套', '110-150 平方米', '80000-100000', '8层以上', '精致装修', '个人产权', '解放路', '带车位')")
                   .arg(QChar(0x4E00 + 0x120 * i)).arg(35 + i).arg(2000 + i).arg(i % 5 == 0 ? i + 10 : 0)
                   .arg(QString::fromUtf8(districts[(i + 1) % 5])));
    }
    // deals of a few months, for the statistics
    for (int i = 0; i < 6; ++i)
        c.exec(QStringLiteral("insert into 成交记录 (配对, 房号, 客户号, 成交日期, 成交金额, 金额单位, 房方佣金, 客户佣金, 已取消) "
                              "values ('%1', %2, %2, '2005-%3-15 00:00:00', '900', '元/月', '%4', '%5', 0)")
                   .arg(QString::fromUtf8(i % 2 ? "出售" : "出租"))
                   .arg(i + 1)
                   .arg(QStringLiteral("%1").arg(2 + i, 2, 10, QLatin1Char('0')))
                   .arg(300 + 50 * i)
                   .arg(400 + 100 * i));
}

int main(int argc, char **argv)
{
    useChineseLocale();
    readLocalTimeZoneOnce();
    QApplication app(argc, argv);
    // The output folder is the first argument or "screens", made absolute and created together
    // with any missing parents.
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens")).absolutePath();
    QDir().mkpath(out);
    int problems = 0;
    // Every message box is answered here instead of waiting for a user: it is logged, counted as a
    // problem and answered with declineAnswer's choice from its buttons, so the tour never stops
    // on a dialog.
    setBoxResponder([&problems](const BoxRecord &r) {
        qWarning("box: %s / %s", qPrintable(r.caption), qPrintable(r.text));
        ++problems;
        return declineAnswer(r.buttons);
    });
    StartupRun run;
    run.setBackupChoice(QString());   // manual, with the folder db_bak
    // The sample rows go into the fresh folder's database before the start-up runs, so the program
    // opens with them already present.
    sampleRows(run.folder() + QStringLiteral("data/house.mdb"));
    // run reports false when the start-up never reached the main window; the lambda fills the
    // login dialog when it appears.
    if (!run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); })) {
        qWarning("the start-up did not reach the main window");
        return 1;
    }
    if (session::userRole() != 1) {
        qWarning("the administrator login failed");
        return 1;
    }
    // a generation of the sample rows for the backup window's list
    backupCopy(GenerationKind::Manual);
    // Lets queued events run for 200 ms before the windows are used.
    QTest::qWait(200);
    // A record in the recycle bin, one change in the first house's history,
    // and the two windows that show them opened once.
    {
        Query *q = DM->Query_chuzufang;
        q->open();
        q->last();
        // Removing the last row and then editing and posting the first row's phone number gives
        // the recycle bin one record and the history one change.
        q->remove();
        q->first();
        q->edit();
        q->setColumn(QStringLiteral("联系电话"), QStringLiteral("13900000000"));
        q->post();
        Mainform->findChild<QAction *>(QStringLiteral("R5"))->trigger();
        FormWindow *detail = FormWindow::find(QStringLiteral("form_chuzufang_xiangxi"));
        detail->showWindow();
        detail->control<QPushButton>(QStringLiteral("button_history"))->click();
        detail->hide();
    }
    // Each name is looked up with FormWindow::find, so it must match the window's name exactly,
    // case included.
    const QStringList windows = {
        "form_chuzufang", "Form_chugoufangxinxi", "form_add_chuzufang", "Form_add_chushoufang",
        "form_chuzufang_xiangxi", "Form_chushoufang_xiangxi", "form_find_chuzufang", "Form_find_chushoufang",
        "Form_qiouzurenxinxi", "Form_qiougourenxinxi", "Form_add_qiouzuren", "form_add_qiougouren",
        "Form_qiouzuren_xiangxi", "Form_qiougouren_xiangxi", "Form_find_qiouzuren", "Form_find_qiougouren",
        "form_db_bak", "Form23", "form_change_password", "form_recycle_bin", "form_history"};
    for (const QString &name : windows) {
        FormWindow *w = FormWindow::find(name);
        if (!w) {
            qWarning("no window %s", qPrintable(name));
            ++problems;
            // A missing window is counted and the tour goes on with the next name.
            continue;
        }
        w->showWindow();
        // The 150 ms wait lets the window lay out and paint before it is grabbed.
        QTest::qWait(150);
        const QString file = out + QLatin1Char('/') + name + QStringLiteral(".png");
        // The old picture is removed first, so a failed save cannot leave an earlier file that
        // looks current.
        QFile::remove(file);
        if (!w->isVisible() || !w->grab().save(file)) {
            qWarning("%s was not shown or its picture not saved", qPrintable(name));
            ++problems;
        }
        w->hide();
    }
    // the statistics over the sample rows' year, each view in turn
    Mainform->findChild<QAction *>(QStringLiteral("T2"))->trigger();
    // qobject_cast gives null both when no window has that name and when it is not a StatsScreen,
    // and either case goes to the else branch.
    if (auto *st = qobject_cast<stats::StatsScreen *>(FormWindow::find(QStringLiteral("Form_tongji")))) {
        // The period covers all of 2005, the year every sample date falls in.
        st->setPeriod(stats::PeriodChoice::Chosen, QDate(2005, 1, 1), QDate(2005, 12, 31));
        for (stats::View v : stats::AllViews) {
            st->setCurrentView(v);
            QTest::qWait(150);
            // Pictures are numbered from 1, so the view whose value is 0 is saved as
            // Form_tongji_1.png.
            const QString file = out + QStringLiteral("/Form_tongji_%1.png").arg(int(v) + 1);
            QFile::remove(file);
            if (!st->isVisible() || !st->grab().save(file)) {
                qWarning("the statistics' view %d was not shown or its picture not saved", int(v) + 1);
                ++problems;
            }
        }
        st->hide();
    } else {
        qWarning("no window Form_tongji");
        ++problems;
    }
    if (problems)
        qWarning("%d problem(s) on the tour", problems);
    // Any problem at all gives exit code 1, so an automated run fails.
    return problems ? 1 : 0;
}
