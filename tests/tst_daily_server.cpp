// The daily work on a PostgreSQL server: its tables made with the record
// database, a deal of one house made at two desks at the same moment closing
// once (the second desk told, nothing of its deal written), its
// cancellation, and a desk's windows showing within a second the
// follow-ups, viewings and deals another desk writes.
#include "daily/daily_windows.h"
#include "data/dm.h"
#include "data/schema.h"
#include "platform/profile.h"
#include "tests/support/server_db.h"
#include "tests/support/startup_run.h"
#include "tests/support/ui_driver.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace daily;
using matching::Pair;

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }

// A desk's connection to a server database, the record database's tables
// made when missing.
std::unique_ptr<Connection> desk(const QString &server)
{
    auto c = std::make_unique<Connection>();
    c->setConnectionString(serverConnectionString(server));
    c->setRequiredTables(schema::recordDatabase());
    c->connect();
    return c;
}

// A row written into `table`; the key it was given.
qint64 insert(Connection &c, const QString &table, const QString &sql)
{
    Statement st(c, c.engine().rowsReturned(engine::Sql{sql, {}, {}}, table, true));
    st.step();
    return c.engine().lastInsertKey();
}

Deal rentDeal(qint64 house, qint64 client)
{
    Deal d;
    d.pair = Pair::Rent;
    d.house = house;
    d.client = client;
    d.day = QDate(2026, 12, 13);
    d.amount = u("1800");
    d.unit = u("元/月");
    d.leaseStart = d.day;
    d.leaseEnd = d.day.addYears(1);
    d.houseFee = 900;
    d.clientFee = 900;
    return d;
}
}

class TestDailyServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { SKIP_WITHOUT_SERVER(); }

    // Two desks close one house with two clients while a third holds the
    // house's row: both wait, then one deal is made and the other desk is
    // told; its client keeps its link and fee, and one deal is kept. The
    // administrator's cancellation puts the winner's records back.
    void oneHouseClosedAtTwoDesksAtOnce()
    {
        const QString server = freshServerDatabase();
        auto a = desk(server), b = desk(server), holder = desk(server);
        for (const TableDef *t : {&schema::followUps(), &schema::viewings(), &schema::deals()})
            QCOMPARE(dbValue(*a, u("SELECT to_regclass('\"%1\"') IS NOT NULL").arg(QString::fromUtf8(t->name))).toString(), u("t"));
        const qint64 house = insert(*a, u("出租房信息表"), u("INSERT INTO 出租房信息表 (所处路段, 获租人) VALUES ('人民路', 0)"));
        const qint64 first = insert(*a, u("求租人信息表"), u("INSERT INTO 求租人信息表 (姓名, 现租住房号, \"已收取中介费用(元)\") VALUES ('张', 0, '200')"));
        const qint64 second = insert(*a, u("求租人信息表"), u("INSERT INTO 求租人信息表 (姓名, 现租住房号, \"已收取中介费用(元)\") VALUES ('李', 0, '300')"));

        holder->begin();
        {
            Statement lock(*holder, u("SELECT 1 FROM 出租房信息表 WHERE 出租房号 = %1 FOR UPDATE").arg(house));
            QVERIFY(lock.step());
        }
        QString errors[2];
        std::atomic<int> started{0};
        auto deal = [&](Connection *c, qint64 client, QString *error) {
            ++started;
            *error = errorOf([&] { makeDeal(*c, rentDeal(house, client)); });
        };
        std::thread one(deal, a.get(), first, &errors[0]);
        std::thread two(deal, b.get(), second, &errors[1]);
        while (started < 2)
            std::this_thread::yield();
        // Both are waiting for the house's row now. The main thread sleeps
        // rather than turning its event loop: the idle watch of the desks'
        // connections runs there and must not read a socket a worker is using.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder->commit();
        one.join();
        two.join();

        const int winner = errors[0] == u("<no error>") ? 0 : 1;
        QCOMPARE(errors[winner], u("<no error>"));
        QVERIFY2(errors[1 - winner].contains(u("已经成交")), qPrintable(errors[1 - winner]));
        const qint64 won = winner == 0 ? first : second, lost = winner == 0 ? second : first;
        const QString lostFee = winner == 0 ? u("300") : u("200");
        QCOMPARE(dbValue(*a, u("SELECT 获租人 FROM 出租房信息表")).toLongLong(), won);
        QCOMPARE(dbValue(*a, u("SELECT 现租住房号 FROM 求租人信息表 WHERE 求租人号 = %1").arg(won)).toLongLong(), house);
        QCOMPARE(dbValue(*a, u("SELECT 现租住房号 FROM 求租人信息表 WHERE 求租人号 = %1").arg(lost)).toLongLong(), 0);
        QCOMPARE(dbValue(*a, u("SELECT \"已收取中介费用(元)\" FROM 求租人信息表 WHERE 求租人号 = %1").arg(lost)).toString(), lostFee);
        QCOMPARE(dbValue(*a, u("SELECT count(*) FROM 成交记录")).toInt(), 1);

        const qint64 key = dbValue(*a, u("SELECT 成交号 FROM 成交记录")).toLongLong();
        cancelDeal(*b, key, u("admin"), QDate(2026, 12, 14));
        QCOMPARE(dbValue(*a, u("SELECT 获租人 FROM 出租房信息表")).toLongLong(), 0);
        QCOMPARE(dbValue(*a, u("SELECT 现租住房号 FROM 求租人信息表 WHERE 求租人号 = %1").arg(won)).toLongLong(), 0);
        QCOMPARE(dbValue(*a, u("SELECT \"已收取中介费用(元)\" FROM 求租人信息表 WHERE 求租人号 = %1").arg(won)).toString(),
                 winner == 0 ? u("200") : u("300"));
        QCOMPARE(dealOf(*a, key).cancelled, true);
        QCOMPARE(dealOf(*a, key).cancelledOn, QDate(2026, 12, 14));
    }

    // A desk started on the server, its windows open, sees within a second
    // what another desk writes: a follow-up and a viewing of the record it
    // shows, and a deal in its deals window.
    void anotherDeskSeesNewRowsWithinASecond()
    {
        const QString server = freshServerDatabase();
        StartupRun run;
        BoxScript boxes;
        run.setBackupChoice(QString());
        writeProfileString(run.folder() + u("option.ini"), u("database"), u("server"), server);
        QVERIFY(run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }));
        QVERIFY(DM->ADOConnection1->onServer());
        auto other = desk(server);
        const qint64 house = insert(*other, u("出租房信息表"), u("INSERT INTO 出租房信息表 (所处路段, 获租人) VALUES ('人民路', 0)"));
        const qint64 client = insert(*other, u("求租人信息表"), u("INSERT INTO 求租人信息表 (姓名, 现租住房号) VALUES ('张', 0)"));

        Form_chuzufang_genjin->showRecord(house);
        Form_chengjiao->showWindow();
        QCOMPARE(Form_chuzufang_genjin->followUpGrid()->rowCount(), 0);
        QCOMPARE(Form_chengjiao->grid()->rowCount(), 0);

        FollowUp f;
        f.subject = Subject::Rental;
        f.record = house;
        f.at = QDateTime::currentDateTime();
        f.how = u("电话");
        f.text = u("房东同意降价");
        addFollowUp(*other, f);
        QTRY_COMPARE_WITH_TIMEOUT(Form_chuzufang_genjin->followUpGrid()->rowCount(), 1, 1000);
        QCOMPARE(Form_chuzufang_genjin->followUpGrid()->text(0, 3), u("房东同意降价"));

        Viewing v;
        v.house = house;
        v.client = client;
        v.at = QDateTime::currentDateTime();
        v.verdict = u("满意");
        addViewing(*other, v);
        QTRY_COMPARE_WITH_TIMEOUT(Form_chuzufang_genjin->viewingGrid()->rowCount(), 1, 1000);

        Deal d = rentDeal(house, client);
        d.day = QDate::currentDate();
        makeDeal(*other, d);
        QTRY_COMPARE_WITH_TIMEOUT(Form_chengjiao->grid()->rowCount(), 1, 1000);
        QCOMPARE(Form_chengjiao->deals()[0].house, house);
        QVERIFY(boxes.boxes.isEmpty());
    }
};

QTEST_MAIN(TestDailyServer)
#include "tst_daily_server.moc"
