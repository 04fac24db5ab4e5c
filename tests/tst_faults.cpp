// Disk faults under every operation that writes: a file layer makes the Nth
// write, sync or read of a post, a delete, a backup or a restore fail, for
// every N until the operation runs through. Each time the operation either
// returns with its change made or reports the fault with nothing changed,
// and the file stays intact.
#include "data/backup.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "platform/error.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/harness.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

const QString kRentals = QStringLiteral("出租房信息表");

void seed(const QString &file, const QStringList &remarks)
{
    Connection c;
    c.setConnectionString(recordConnectionString(file));
    c.connect();
    for (const QString &r : remarks)
        c.exec(QStringLiteral("INSERT INTO 出租房信息表 (备注) VALUES ('%1')").arg(r));
}

// The remarks of the rentals in key order, read through the default layer
// (which rolls back a journal a failed write left behind); "<damaged: ...>"
// when the file fails its integrity check.
QStringList contents(const QString &file)
{
    Connection c;
    c.setConnectionString(recordConnectionString(file));
    c.connect();
    {
        Statement check(c, QStringLiteral("PRAGMA integrity_check"));
        check.step();
        const QString verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0)));
        if (verdict != QStringLiteral("ok"))
            return {QStringLiteral("<damaged: %1>").arg(verdict)};
    }
    Statement st(c, QStringLiteral("SELECT 备注 FROM 出租房信息表 ORDER BY 出租房号"));
    QStringList out;
    while (st.step())
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    return out;
}

bool runWithoutError(const std::function<void()> &f)
{
    try {
        f();
        return true;
    } catch (const VError &) {
        return false;
    }
}

enum class Op { Insert, Modify, Delete, Backup, Restore };

struct Outcome {
    bool returned = false;   // the operation said it succeeded
    QString error;           // what it reported otherwise
};

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerFaultLayer(); }
    void everyFaultPoint_data();
    void everyFaultPoint();
    void restoreOverAnUnreadableDatabase_data();
    void restoreOverAnUnreadableDatabase();
};

void TestFaults::everyFaultPoint_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<FaultOn>("on");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("sentence");
    const struct {
        const char *name;
        Op op;
    } ops[] = {{"insert", Op::Insert}, {"modify", Op::Modify}, {"delete", Op::Delete},
               {"backup", Op::Backup}, {"restore", Op::Restore}};
    const QString full = QStringLiteral("磁盘已满");
    const QString io = QStringLiteral("磁盘出错");
    for (const auto &o : ops) {
        QTest::addRow("%s, write: disk full", o.name) << o.op << FaultOn::Write << SQLITE_FULL << full;
        QTest::addRow("%s, write: I/O error", o.name) << o.op << FaultOn::Write << SQLITE_IOERR_WRITE << io;
        QTest::addRow("%s, sync: I/O error", o.name) << o.op << FaultOn::Sync << SQLITE_IOERR_FSYNC << io;
        QTest::addRow("%s, read: I/O error", o.name) << o.op << FaultOn::Read << SQLITE_IOERR_READ << io;
    }
}

void TestFaults::everyFaultPoint()
{
    QFETCH(Op, op);
    QFETCH(FaultOn, on);
    QFETCH(int, code);
    QFETCH(QString, sentence);

    const QStringList before{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const QStringList saved{QStringLiteral("x"), QStringLiteral("y")};
    QStringList after;
    switch (op) {
    case Op::Insert: after = before + QStringList{QStringLiteral("d")}; break;
    case Op::Modify: after = {QStringLiteral("a2"), QStringLiteral("b"), QStringLiteral("c")}; break;
    case Op::Delete: after = {QStringLiteral("b"), QStringLiteral("c")}; break;
    case Op::Backup: after = before; break;     // the new backup holds the database
    case Op::Restore: after = saved; break;
    }

    int faultsGiven = 0;
    for (int n = 1;; ++n) {
        QVERIFY2(n < 1000, "the operation never ran through");
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("house.mdb"));
        const QString bak = dir.filePath(QStringLiteral("house.bak"));
        QVERIFY(QFile::copy(shippedDataFolder() + QStringLiteral("/house.mdb"), db));
        QVERIFY(QFile::copy(db, bak));
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QFile(bak).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        seed(db, before);
        seed(bak, saved);
        const QByteArray oldBackup = fileSnapshot(bak);

        Outcome out;
        bool fired = false;
        {
            Connection c;
            c.setConnectionString(recordConnectionString(db));
            c.setFileLayer(kFaultLayer);
            c.connect();
            Query q(&c, QStringLiteral("select * from 出租房信息表"), QStringLiteral("出租房信息表"));
            q.open();
            armFault(on, n, code);
            try {
                switch (op) {
                case Op::Insert:
                    q.insert();
                    q.setColumn(QStringLiteral("备注"), QStringLiteral("d"));
                    q.post();
                    break;
                case Op::Modify:
                    q.edit();
                    q.setColumn(QStringLiteral("备注"), QStringLiteral("a2"));
                    q.post();
                    break;
                case Op::Delete:
                    q.remove();
                    break;
                case Op::Backup:
                    backupDatabase(c, bak);
                    break;
                case Op::Restore:
                    out.error = replaceDatabaseFile(c, bak);
                    break;
                }
                out.returned = out.error.isEmpty();
            } catch (const VError &e) {
                out.error = e.message();
                // a restore that replaced the file but could not reopen it says so
                out.returned = op == Op::Restore && out.error.startsWith(kRestoredButNotReconnected);
            }
            fired = disarmFault();
            c.disconnect();
        }
        const QByteArray detail = QStringLiteral("fault at %1: %2").arg(n).arg(out.error).toUtf8();
        if (op == Op::Backup) {
            QCOMPARE(contents(db), before);
            // the backup file is the previous one or a complete new one
            if (out.returned)
                QCOMPARE(contents(bak), after);
            else
                QVERIFY2(fileSnapshot(bak) == oldBackup, detail.constData());
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);   // nothing left beside them
        } else {
            QCOMPARE(contents(db), out.returned ? after : before);
            if (op == Op::Restore)
                QVERIFY2(fileSnapshot(bak) == oldBackup, detail.constData());
        }
        if (!out.error.isEmpty())
            QVERIFY2(out.error.contains(sentence), detail.constData());
        if (!fired) {
            // the operation ran through without meeting the fault
            QVERIFY2(out.returned, detail.constData());
            break;
        }
        ++faultsGiven;
    }
    QVERIFY(faultsGiven > 0);   // the operation does reach the disk
}

void TestFaults::restoreOverAnUnreadableDatabase_data()
{
    QTest::addColumn<bool>("staleJournal");
    QTest::newRow("random bytes") << false;
    QTest::newRow("random bytes and the rollback journal of another database") << true;
}

// A restore is the way back from a damaged database: over a file the engine
// cannot read, the backup's copy takes its place, and a journal left beside
// the damaged file is never rolled back into the restored one.
void TestFaults::restoreOverAnUnreadableDatabase()
{
    QFETCH(bool, staleJournal);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("house.mdb"));
    const QString bak = dir.filePath(QStringLiteral("house.bak"));
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    for (const QString &f : {bak, other}) {
        QVERIFY(QFile::copy(shippedDataFolder() + QStringLiteral("/house.mdb"), f));
        QFile(f).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    seed(bak, {QStringLiteral("x"), QStringLiteral("y")});
    seed(other, {QStringLiteral("o1"), QStringLiteral("o2"), QStringLiteral("o3")});
    {
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray junk(8192, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 131 + 7) % 251);
        f.write(junk);
    }
    if (staleJournal) {
        // the journal of a write under way in another database, copied
        // while it is hot
        sqlite3 *h = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(other).constData(), &h), SQLITE_OK);
        QCOMPARE(sqlite3_exec(h, "BEGIN; DELETE FROM 出租房信息表;", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(h, "PRAGMA cache_size=1; UPDATE 出租房信息表 SET 备注 = 'z';", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(QFile::copy(other + QStringLiteral("-journal"), db + QStringLiteral("-journal")));
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    Connection c;
    c.setConnectionString(recordConnectionString(db));
    QVERIFY(!runWithoutError([&] { c.connect(); }));
    QCOMPARE(replaceDatabaseFile(c, bak), QString());
    QVERIFY(c.connected());
    c.disconnect();
    QCOMPARE(contents(db), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    QVERIFY(!QFile::exists(db + QStringLiteral("-journal")));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
