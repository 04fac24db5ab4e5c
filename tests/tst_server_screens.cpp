// The screens on a server: a desk started as the program starts, its
// option.ini naming a PostgreSQL server, driven through its real windows
// (sign-in, registration, modification meeting another desk's change,
// deletion, matching marks, export, import, a print-out and the password
// change), with the server's own rows checked after each.
#include "data/dm.h"
#include "exchange/exchange_windows.h"
#include "matching/match_windows.h"
#include "matching/store.h"
#include "platform/profile.h"
#include "register_fixture.h"
#include "reportengine/preview.h"
#include "tests/support/server_db.h"
#include "tests/support/startup_run.h"
#include "tests/support/ui_driver.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

namespace {
const QString kStale = QStringLiteral("该记录在您读取之后已经被其他工作站修改");

// A desk of the agency on a fresh server database: option.ini names it,
// and the start-up connects there, the administrators coming from the
// desk's shipped file.
struct ServerDesk {
    ServerDesk()
    {
        server = freshServerDatabase();
        run.setBackupChoice(QString());
        writeProfileString(run.folder() + QStringLiteral("option.ini"), QStringLiteral("database"),
                           QStringLiteral("server"), server);
    }
    bool start(const QString &password)
    {
        return run.run([password](Tform_logon *d) { loginAsAdministrator(d, password); });
    }
    // Another desk's connection to the same server.
    Connection &other()
    {
        if (!otherDesk.connected()) {
            otherDesk.setConnectionString(serverConnectionString(server));
            otherDesk.connect();
        }
        return otherDesk;
    }
    // A row written into `table`; the key it was given.
    qint64 insert(const QString &table, const QString &sql)
    {
        Statement st(other(), other().engine().rowsReturned(engine::Sql{sql, {}, {}}, table, true));
        st.step();
        return other().engine().lastInsertKey();
    }

    QString server;
    StartupRun run;
    BoxScript boxes;
    Connection otherDesk;
};

// A window by its instance name, made when no command has opened it yet.
FormWindow *windowNamed(const QString &name) { return FormWindow::find(name); }

QAction *menuItem(const char *name) { return Mainform->findChild<QAction *>(QString::fromLatin1(name)); }
}

class TestServerScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { SKIP_WITHOUT_SERVER(); }
    void registrationModificationDeletion();
    void matchingMarks();
    void exportImportAndPrintout();
    void passwordChange();
    void statusBarFollowsTheConnection_data();
    void statusBarFollowsTheConnection();
};

void TestServerScreens::registrationModificationDeletion()
{
    ServerDesk desk;
    QVERIFY(desk.start(QStringLiteral("velmoria")));
    QCOMPARE(session::userRole(), 1);   // the server checked the password
    QVERIFY(DM->ADOConnection1->onServer());
    const RegisterKind &k = kindOf(QStringLiteral("rental"));

    // Registration.
    FormWindow *form = windowNamed(k.registration);
    QVERIFY(form);
    form->showWindow();
    for (const TextInput &t : k.texts)
        typeInto(form, t.control, t.text);
    clickButton(form, k.submitButton);
    QCOMPARE(desk.boxes.texts(), QStringList{k.successMessage});
    desk.boxes.clear();
    const QString byName = QStringLiteral("SELECT %1 FROM %2 WHERE 联系人 = '%3'").arg(k.key, k.table);
    const qint64 key = dbValue(desk.other(), byName.arg(k.text(k.nameColumn).text)).toLongLong();
    QVERIFY(key > 0);
    QCOMPARE(dbValue(desk.other(), QStringLiteral("SELECT 联系电话 FROM %1 WHERE %2 = %3").arg(k.table, k.key).arg(key)).toString(),
             k.text(k.phoneColumn).text);
    form->close();

    // Modification, while another desk changes the same record.
    FormWindow *detail = windowNamed(k.detail);
    QVERIFY(detail);
    detail->showWindow();
    QCOMPARE(child<QLineEdit>(detail, k.keyBox)->text(), QString::number(key));
    clickButton(detail, k.startButton);
    typeInto(detail, k.detailNameEdit, QStringLiteral("Li"));
    desk.other().exec(QStringLiteral("UPDATE %1 SET 联系电话 = '020-555' WHERE %2 = %3").arg(k.table, k.key).arg(key));
    QTest::qWait(500);   // the other desk's announcement arrives meanwhile
    clickButton(detail, k.modifySubmitButton);
    QCOMPARE(desk.boxes.boxes.size(), 1);
    QVERIFY2(desk.boxes.boxes[0].text.contains(kStale), qPrintable(desk.boxes.boxes[0].text));
    QCOMPARE(dbValue(desk.other(), byName.arg(QStringLiteral("Li"))), QVariant());   // nothing of ours written
    desk.boxes.clear();
    // Submitted again with the user's word: the name is ours, the phone the other desk's.
    clickButton(detail, k.modifySubmitButton);
    QCOMPARE(dbValue(desk.other(), byName.arg(QStringLiteral("Li"))).toLongLong(), key);
    QCOMPARE(dbValue(desk.other(), QStringLiteral("SELECT 联系电话 FROM %1 WHERE %2 = %3").arg(k.table, k.key).arg(key)).toString(),
             QStringLiteral("020-555"));
    desk.boxes.clear();

    // Deletion.
    desk.boxes.answer(BoxAnswer::Yes);
    clickButton(detail, k.deleteButton);
    QCOMPARE(dbValue(desk.other(), QStringLiteral("SELECT count(*) FROM %1").arg(k.table)).toInt(), 0);
}

void TestServerScreens::matchingMarks()
{
    ServerDesk desk;
    QVERIFY(desk.start(QStringLiteral("velmoria")));
    const qint64 house =
        desk.insert(QStringLiteral("出租房信息表"), QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 获租人, 联系人) VALUES ('城西', 0, '王')"));
    const qint64 seeker =
        desk.insert(QStringLiteral("求租人信息表"), QStringLiteral("INSERT INTO 求租人信息表 (期望房产地域, 现租住房号, 姓名) VALUES ('城西', 0, '李')"));
    DM->Query_qiouzuren->requery(Selection::byKey(QStringLiteral("求租人信息表"), QStringLiteral("求租人号"), QStringLiteral("num"), true),
                                 {{QStringLiteral("num"), seeker}});
    Form_qiouzuren_xiangxi->showWindow();
    clickButton(Form_qiouzuren_xiangxi, QStringLiteral("button_peidui"));
    QVERIFY(Form_qiouzuren_peidui->isVisible());
    auto *grid = child<QTableView>(Form_qiouzuren_peidui, QStringLiteral("Grid_peidui"));
    QVERIFY(grid);
    const int row = Form_qiouzuren_peidui->model()->rowOf(house);
    QVERIFY(row >= 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(Form_qiouzuren_peidui->model()->index(row, 0)).center());
    clickButton(Form_qiouzuren_peidui, QStringLiteral("button_tuijian"));
    // The mark is on the server, as any other desk reads it.
    QCOMPARE(matching::markOf(desk.other(), matching::Pair::Rent, house, seeker).offered, QDate::currentDate());
    clickButton(Form_qiouzuren_peidui, QStringLiteral("button_buheshi"));
    QVERIFY(matching::markOf(desk.other(), matching::Pair::Rent, house, seeker).dismissed);
    QVERIFY(desk.boxes.boxes.isEmpty());
}

void TestServerScreens::exportImportAndPrintout()
{
    ServerDesk desk;
    QVERIFY(desk.start(QStringLiteral("velmoria")));
    for (int i = 0; i < 3; ++i)
        desk.insert(QStringLiteral("出租房信息表"), QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 获租人, 联系人, 联系电话) VALUES ('城西', 0, 'w%1', '1390000000%1')")
                        .arg(i));

    // Export from the menu to a file the dialog names.
    const QString file = desk.run.folder() + QStringLiteral("出租房.xlsx");
    exchange::setFileChooser([&](QWidget *, bool, const QString &, const QString &, const QString &) { return file; });
    auto restore = qScopeGuard([] { exchange::setFileChooser({}); });
    menuItem("X1")->trigger();
    // The export asks first: the whole register (all three, no search narrows it).
    auto *choice = qobject_cast<TForm_daochu *>(FormWindow::find(QStringLiteral("Form_daochu")));
    QVERIFY(choice && choice->isVisible());
    QVERIFY(choice->RadioButton_quanbu->isChecked());
    QCOMPARE(choice->RadioButton_quanbu->text(), QStringLiteral("全部出租房信息（3条）"));
    clickButton(choice, QStringLiteral("button_queding"));
    QCOMPARE(desk.boxes.texts(),
             QStringList{QStringLiteral("文件：%1\n3条出租房记录导出成功！").arg(QDir::toNativeSeparators(file))});
    desk.boxes.clear();
    QVERIFY(QFile::exists(file));

    // Imported again: three more rows on the server.
    menuItem("I1")->trigger();
    QVERIFY(Form_daoru->isVisible());
    choose(Form_daoru, QStringLiteral("ComboBox_biao"), QStringLiteral("出租房信息"));
    clickButton(Form_daoru, QStringLiteral("button_xuanze"));
    clickButton(Form_daoru, QStringLiteral("button_daoru"));
    QCOMPARE(desk.boxes.texts(), QStringList{QStringLiteral("成功导入3条出租房记录！")});
    desk.boxes.clear();
    QCOMPARE(dbValue(desk.other(), QStringLiteral("SELECT count(*) FROM 出租房信息表 WHERE 联系人 = 'w2'")).toInt(), 2);
    Form_daoru->close();

    // The print-out of the register lays out the server's rows.
    QString status;
    rpt::setPreviewHook([&](rpt::PreviewWindow *w) {
        status = w->statusText();
        w->close();
    });
    menuItem("Q1")->trigger();
    rpt::setPreviewHook({});
    QVERIFY2(status.contains(QStringLiteral("第 1 页")), qPrintable(status));
    QVERIFY(desk.boxes.boxes.isEmpty());
}

void TestServerScreens::passwordChange()
{
    ServerDesk desk;
    QVERIFY(desk.start(QStringLiteral("velmoria")));
    QCOMPARE(session::userRole(), 1);
    form_change_password->showWindow();
    const auto change = [&](const QString &old, const QString &now) {
        typeInto(form_change_password, QStringLiteral("edit_old_password"), old);
        typeInto(form_change_password, QStringLiteral("edit_new_password"), now);
        typeInto(form_change_password, QStringLiteral("edit_new_password2"), now);
        clickButton(form_change_password, QStringLiteral("suiButton1"));
    };
    change(QStringLiteral("wrong"), QStringLiteral("neu-1"));
    QCOMPARE(desk.boxes.texts(), QStringList{QStringLiteral("密码不对！")});
    desk.boxes.clear();
    change(QStringLiteral("velmoria"), QStringLiteral("neu-1"));
    QCOMPARE(desk.boxes.texts(), QStringList{QStringLiteral("密码修改成功,请牢记！")});
    // The server holds the new password; the stored value is a hash.
    QVERIFY(serverAdministratorPasswordMatches(desk.other(), QStringLiteral("neu-1")));
    QVERIFY(!serverAdministratorPasswordMatches(desk.other(), QStringLiteral("velmoria")));
    QVERIFY(dbValue(desk.other(), QStringLiteral("SELECT 密码 FROM 管理员表")).toString().startsWith(QStringLiteral("pbkdf2-sha256$")));
}

void TestServerScreens::statusBarFollowsTheConnection_data()
{
    // Either the idle watch finds the connection lost, or an operation of
    // the desk meets the loss and connects again before the watch looks.
    QTest::addColumn<bool>("operationFirst");
    QTest::newRow("found by the watch") << false;
    QTest::newRow("met by an operation") << true;
}

void TestServerScreens::statusBarFollowsTheConnection()
{
    QFETCH(bool, operationFirst);
    ServerDesk desk;
    QVERIFY(desk.start(QStringLiteral("velmoria")));
    QStringList said;
    connect(Mainform->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString &m) { said << m; });
    QVERIFY(!Mainform->StatusBar1->currentMessage().contains(QStringLiteral("未连接")));
    const RegisterKind &k = kindOf(QStringLiteral("rental"));
    for (const char *who : {"a", "b"})
        desk.insert(QStringLiteral("出租房信息表"), QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 获租人, 联系人) VALUES ('城东', 0, '%1')").arg(QLatin1String(who)));
    FormWindow *browse = windowNamed(k.browse);
    QVERIFY(browse);
    browse->showWindow();
    Query *q = DM->Query_chuzufang;
    QVERIFY(q->isOpen());
    const int before = q->rowCount();
    QCOMPARE(before, 2);
    q->moveTo(1);
    const QVariant at = q->column(k.key);

    // The server drops the desk's connections; another desk registers
    // meanwhile, unannounced to this one.
    desk.other().exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                     "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    desk.insert(QStringLiteral("出租房信息表"), QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 获租人, 联系人) VALUES ('城东', 0, 'unannounced')"));
    if (operationFirst) {
        // The first statement meets the closed connection, the second
        // connects again, both before the event loop runs the watch.
        bool reached = false;
        for (int i = 0; i < 3 && !reached; ++i) {
            try {
                DM->ADOConnection1->exec(QStringLiteral("SELECT 1"));
                reached = i > 0;
            } catch (const VError &) {
            }
        }
        QVERIFY(reached);
    }
    // The status bar says so, the desk connects again by itself and reads
    // the register again: the row shows without a click.
    QTRY_VERIFY_WITH_TIMEOUT(q->rowCount() == before + 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(Mainform->StatusBar1->currentMessage().contains(QStringLiteral("已重新连接")), 5000);
    QVERIFY2(said.filter(QStringLiteral("未连接")).size() == 1, qPrintable(said.join(QLatin1Char('\n'))));
    QVERIFY(said.indexOf(QRegularExpression(QStringLiteral(".*未连接"))) <
            said.indexOf(QRegularExpression(QStringLiteral(".*已重新连接"))));
    QCOMPARE(q->column(k.key), at);   // the grid stays on the record it showed
    QVERIFY(desk.boxes.boxes.isEmpty());
}

QTEST_MAIN(TestServerScreens)
#include "tst_server_screens.moc"
