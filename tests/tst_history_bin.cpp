// The recycle bin and the history of changes through the record layer, on
// the file and on a server: a deleted record put back whole under its
// number, or a new one when that is taken; cross references to nobody put
// back as 0; the history of a record registered, modified twice, deleted
// and put back, an import, each modification with its columns before and after; an
// earlier value put back; a change made beside the program (psql) kept by
// the server; the bin after a reconnect, a backup and a restore; emptying
// before a date; the cleanup's deletions kept in the history, its records
// not in the bin; an old file brought up to date.
#include "data/backup.h"
#include "data/cleanup.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/history.h"
#include "data/query.h"
#include "data/schema.h"
#include "exchange/exchange_kinds.h"
#include "exchange/import.h"
#include "platform/error.h"
#include "tests/support/harness.h"
#include "tests/support/register_rows.h"
#include "tests/support/server_db.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <sqlite3.h>

// Lets a const TableDef pointer be a QTest data column, so the per-register cases can fetch the
// table with QFETCH.
Q_DECLARE_METATYPE(const TableDef *)

namespace {

// The register's name as a QString, decoded from UTF-8; it is the value the bin and history tables
// store in their 登记表 column.
QString name(const TableDef &t) { return QString::fromUtf8(t.name); }

// A value for every column of a register but its key, by the column's kind.
QVariant sampleValue(const ColumnDef &c, int n)
{
    // The value depends only on the column's kind and n. For n = 1, a Date column gets 2024-03-07
    // 09:30:01, a DateInteger column gets 20240308, and a text-like column named 联系电话 gets
    // "联系电话-1". A Key column also falls to the text default, but registerRecord never asks for
    // one.
    switch (c.kind) {
    case ColumnKind::Date:
        return QDateTime(QDate(2024, 3, 7), QTime(9, 30, n % 60));
    case ColumnKind::DateInteger:
        return 20240307 + n;
    // Cross references and numbers get 0, so a new record points at nobody until a case sets the
    // reference itself.
    case ColumnKind::CrossReference:
    case ColumnKind::Number:
        return 0;
    default:
        return QStringLiteral("%1-%2").arg(QString::fromUtf8(c.name)).arg(n);
    }
}

// The first text column of a register (modified by the cases).
QString textColumn(const TableDef &t, int which = 0)
{
    // The post-decrement runs only for text or label columns, because && stops it for any other
    // kind. With which = 1, the first match sees 1, not 0, and is skipped. The second match sees 0
    // and is returned.
    for (const ColumnDef &c : t.columns)
        if ((c.kind == ColumnKind::Text || c.kind == ColumnKind::Label) && which-- == 0)
            return QString::fromUtf8(c.name);
    // Empty when the register has fewer text or label columns than asked for.
    return QString();
}

// One row of the 修改记录 table, with its fields in the order historyOf selects them.
struct HistoryRow {
    QString action, column, before, after, desk;
    // Parsed at second precision. A stored time in any other format gives an invalid QDateTime.
    QDateTime when;
};

}  // namespace

class TestHistoryBin : public QObject {
    Q_OBJECT
private:
    // Made fresh in init for each test and released in cleanup.
    std::unique_ptr<Workspace> m_ws;
    // The connection string that open() uses: the house file's string, or "Server=" followed by
    // m_server.
    QString m_description;
    QString m_server;   // the server's connection string, empty on the file
    // Replaced by each call to open(), so a reference from an earlier call is no longer valid
    // after a new one.
    std::unique_ptr<Connection> m_conn;

    // Every connection is given the record database's required tables before it connects.
    // oldFileIsBroughtUpToDate depends on this.
    Connection &open()
    {
        m_conn = std::make_unique<Connection>();
        m_conn->setConnectionString(m_description);
        m_conn->setRequiredTables(schema::recordDatabase());
        m_conn->connect();
        return *m_conn;
    }

    // Registers a record through a query of the register; its key.
    qint64 registerRecord(Query &q, int n)
    {
        // The register is found from the query's table name. Every column but the key is filled,
        // and the key is read back after post(), once the record layer has assigned it.
        const TableDef *t = history::registerOf(q.tableName());
        q.insert();
        for (const ColumnDef &c : t->columns)
            if (c.kind != ColumnKind::Key)
                q.setColumn(QString::fromUtf8(c.name), sampleValue(c, n));
        q.post();
        return q.currentKey().toLongLong();
    }

    static QJsonObject stored(Connection &c, const TableDef &t, qint64 key)
    {
        // The cases treat an empty object as the record being absent; the checks after a remove
        // rely on this.
        return QJsonDocument::fromJson(history::recordContent(c, t, QVariant(key))).object();
    }

    // Rows come back ordered by 编号. The cases compare them as the order in which the actions
    // happened.
    static QList<HistoryRow> historyOf(Connection &c, const TableDef &t, qint64 key)
    {
        Statement st(c, QStringLiteral("SELECT \"操作\", \"字段\", \"原值\", \"新值\", \"工作站\", \"时间\" FROM \"修改记录\" "
                                       "WHERE \"登记表\" = $1 AND \"记录号\" = $2 ORDER BY \"编号\""));
        st.bind(1, name(t));
        st.bind(2, QVariant(key));
        QList<HistoryRow> out;
        while (st.step())
            out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4),
                           QDateTime::fromString(st.text(5), QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        return out;
    }

    // Returns 0 when the record has no bin entry, which is why the cases test for a value above 0.
    static qint64 binEntryOf(Connection &c, const TableDef &t, qint64 key)
    {
        Statement st(c, QStringLiteral("SELECT \"编号\" FROM \"回收站\" WHERE \"登记表\" = $1 AND \"记录号\" = $2"));
        st.bind(1, name(t));
        st.bind(2, QVariant(key));
        return st.step() ? st.integer(0) : 0;
    }

    // Returns -1 if the query yields no row, so a failed count can never equal an expected 0.
    static qint64 count(Connection &c, const QString &sql)
    {
        Statement st(c, sql);
        return st.step() ? st.integer(0) : -1;
    }

    // One data row per record table, named after the table. The per-register cases therefore run
    // once for each register and each engine.
    static void addRegisterRows()
    {
        QTest::addColumn<const TableDef *>("table");
        for (const TableDef *t : schema::recordTables())
            QTest::newRow(t->name) << t;
    }

private Q_SLOTS:
    // Adds the global server column; every test runs once on the file and once on a server.
    void initTestCase_data() { addEngineRows(); }
    void init()
    {
        // Each test gets a new workspace. The server engine also gets a new database, and its case
        // is skipped when no server is at hand.
        QFETCH_GLOBAL(bool, server);
        m_ws = std::make_unique<Workspace>();
        m_server.clear();
        if (server) {
            SKIP_WITHOUT_SERVER();
            m_server = freshServerDatabase();
            // m_server is kept apart from the description because psql takes the bare string.
            m_description = QStringLiteral("Server=") + m_server;
        } else {
            m_description = recordConnectionString(m_ws->housePath());
        }
    }
    void cleanup()
    {
        // The connection is released before the workspace whose house file it may have opened.
        m_conn.reset();
        m_ws.reset();
    }

    void deletedRecordIsPutBackWhole_data() { addRegisterRows(); }
    void deletedRecordIsPutBackWhole()
    {
        QFETCH(const TableDef *, table);
        Connection &c = open();
        Query q(&c, wholeInKeyOrder(*table));
        q.open();
        // The deleted record sits between two others, so putting it back must restore a number
        // that is not the last one.
        registerRecord(q, 1);
        const qint64 key = registerRecord(q, 2);
        registerRecord(q, 3);
        const QJsonObject before = stored(c, *table, key);
        QVERIFY(!before.isEmpty());
        moveToKey(q, key);
        q.remove();
        QVERIFY(stored(c, *table, key).isEmpty());
        const qint64 entry = binEntryOf(c, *table, key);
        QVERIFY2(entry > 0, "the deleted record is not in the bin");

        // Its number is free, so putBack keeps it: newKey equals key and renumbered is false.
        const history::PutBack done = history::putBack(c, entry);
        QCOMPARE(done.newKey, key);
        QVERIFY(!done.renumbered);
        QCOMPARE(stored(c, *table, key), before);
        QCOMPARE(binEntryOf(c, *table, key), 0);
        // The register's query shows it again when opened again.
        q.close();
        // Reopening is needed: the put-back row was written directly, not through this query.
        q.open();
        QCOMPARE(q.recordCount(), 3);
        // A record registered after it still gets a number of its own.
        const qint64 next = registerRecord(q, 4);
        // Putting back must not lower the register's numbering below a key that is in use again.
        QVERIFY(next > key);
    }

    void takenNumberGetsANewOne()
    {
        const TableDef &t = schema::rentSeekers();
        Connection &c = open();
        Query q(&c, wholeInKeyOrder(t));
        q.open();
        const qint64 key = registerRecord(q, 1);
        const QJsonObject before = stored(c, t, key);
        q.remove();
        // Meanwhile the number is taken again (a tool, or a restore).
        {
            // Written directly, not through a Query, so the number is taken without any
            // record-layer action.
            Statement st(c, QStringLiteral("INSERT INTO %1 (%2, \"姓名\") VALUES ($1, '别人')").arg(name(t), t.keyColumn()));
            st.bind(1, QVariant(key));
            st.step();
        }
        const history::PutBack done = history::putBack(c, binEntryOf(c, t, key));
        QVERIFY(done.renumbered);
        QCOMPARE(done.oldKey, key);
        QVERIFY(done.newKey != key);
        QJsonObject back = stored(c, t, done.newKey);
        QJsonObject expected = before;
        // Only the key differs from the deleted record. JSON holds it as a double, so the expected
        // value is a double too.
        expected.insert(t.keyColumn(), double(done.newKey));
        QCOMPARE(back, expected);
        // The record that took the number is left as it was.
        QCOMPARE(stored(c, t, key).value(QStringLiteral("姓名")).toString(), QStringLiteral("别人"));
    }

    void referenceToNobodyComesBackAsZero()
    {
        const TableDef &houses = schema::rentals();
        Connection &c = open();
        Query seekers(&c, wholeInKeyOrder(schema::rentSeekers()));
        seekers.open();
        const qint64 tenant = registerRecord(seekers, 1);
        const qint64 stays = registerRecord(seekers, 2);
        Query q(&c, wholeInKeyOrder(houses));
        q.open();
        const qint64 gone = registerRecord(q, 1);
        const qint64 kept = registerRecord(q, 2);
        // The house gone points at tenant, whose record is deleted below. The house kept points at
        // stays, who remains.
        for (auto [house, who] : {std::pair{gone, tenant}, std::pair{kept, stays}}) {
            Statement st(c, QStringLiteral("UPDATE 出租房信息表 SET 获租人 = $1 WHERE 出租房号 = $2"));
            st.bind(1, QVariant(who));
            st.bind(2, QVariant(house));
            st.step();
        }
        // The references were set behind the query's back, so it reloads before the deletes.
        q.refresh();
        for (int row = 0; row < 2; ++row) {
            // Each pass removes the current first row, so the two passes delete both houses
            // whatever their order.
            q.first();
            q.remove();
        }
        moveToKey(seekers, tenant);
        seekers.remove();

        const history::PutBack first = history::putBack(c, binEntryOf(c, houses, gone));
        // Only the reference to the deleted seeker is cleared to 0 and reported; the other house
        // keeps its reference unchanged.
        QCOMPARE(first.clearedReferences, QStringList{QStringLiteral("获租人")});
        QCOMPARE(stored(c, houses, gone).value(QStringLiteral("获租人")).toDouble(), 0.0);
        const history::PutBack second = history::putBack(c, binEntryOf(c, houses, kept));
        QVERIFY(second.clearedReferences.isEmpty());
        QCOMPARE(stored(c, houses, kept).value(QStringLiteral("获租人")).toDouble(), double(stays));
    }

    void historyOfARecord_data() { addRegisterRows(); }
    void historyOfARecord()
    {
        QFETCH(const TableDef *, table);
        Connection &c = open();
        Query q(&c, wholeInKeyOrder(*table));
        q.open();
        // Times are stored to the second, so the window is widened by a second on each side.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
        const qint64 key = registerRecord(q, 1);
        const QString first = textColumn(*table, 0), second = textColumn(*table, 1);
        // The sample values before the first edit, expected as the "before" of the first
        // modification rows.
        const QString was1 = q.columnText(first), was2 = q.columnText(second);
        q.edit();
        q.setColumn(first, QStringLiteral("第一次"));
        q.post();
        q.edit();
        q.setColumn(first, QStringLiteral("第二次"));
        q.setColumn(second, QStringLiteral("也改了"));
        // One post that changes two columns gives two history rows.
        q.post();
        // An edit that leaves the value as it was is no change.
        q.edit();
        q.setColumn(first, QStringLiteral("第二次"));
        q.post();
        q.remove();
        history::putBack(c, binEntryOf(c, *table, key));

        const QList<HistoryRow> rows = historyOf(c, *table, key);
        QStringList got;
        for (const HistoryRow &r : rows)
            got << QStringList{r.action, r.column, r.before, r.after}.join(QLatin1Char('|'));
        const QStringList expected{
            QStringLiteral("登记|||"),
            QStringLiteral("修改|%1|%2|第一次").arg(first, was1),
            QStringLiteral("修改|%1|第一次|第二次").arg(first),
            QStringLiteral("修改|%1|%2|也改了").arg(second, was2),
            QStringLiteral("删除|||"),
            QStringLiteral("恢复|||"),
        };
        // Within one modification the columns may come in any order.
        QCOMPARE(got.size(), expected.size());
        // Rows 0–1 and 4–5 are compared in order; rows 2–3, from the two-column post, are compared
        // as a set.
        QCOMPARE(got.mid(0, 2), expected.mid(0, 2));
        QCOMPARE(QSet<QString>(got.begin() + 2, got.begin() + 4), QSet<QString>(expected.begin() + 2, expected.begin() + 4));
        QCOMPARE(got.mid(4), expected.mid(4));
        // The desk's clock and the desk's name on both engines.
        const QDateTime end = QDateTime::currentDateTime().addSecs(1);
        for (const HistoryRow &r : rows) {
            // The desk value must end in one of the two user-role names on either engine.
            QVERIFY2(r.desk.endsWith(QStringLiteral("普通用户")) || r.desk.endsWith(QStringLiteral("系统管理员")),
                     qPrintable(r.desk));
            QVERIFY2(r.when >= start && r.when <= end, qPrintable(r.when.toString(Qt::ISODate)));
        }
    }

    void earlierValueIsPutBack()
    {
        const TableDef &t = schema::buyers();
        Connection &c = open();
        Query q(&c, wholeInKeyOrder(t));
        q.open();
        const qint64 key = registerRecord(q, 1);
        q.edit();
        q.setColumn(QStringLiteral("联系电话"), QStringLiteral("13900000000"));
        q.setColumn(QStringLiteral("登记时间"), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
        q.post();
        const QList<HistoryRow> rows = historyOf(c, t, key);
        QString phoneBefore, dateBefore;
        for (const HistoryRow &r : rows) {
            if (r.column == QStringLiteral("联系电话"))
                phoneBefore = r.before;
            if (r.column == QStringLiteral("登记时间"))
                dateBefore = r.before;
        }
        // The "before" values are the sample values for n = 1, in the history's text form; the
        // date is written as yyyy-MM-dd HH:mm:ss.
        QCOMPARE(phoneBefore, QStringLiteral("联系电话-1"));
        QCOMPARE(dateBefore, QStringLiteral("2024-03-07 09:30:01"));
        // putValueBack takes the value as the history text, not as a typed value.
        history::putValueBack(q, QStringLiteral("联系电话"), phoneBefore);
        history::putValueBack(q, QStringLiteral("登记时间"), dateBefore);
        QCOMPARE(q.columnText(QStringLiteral("联系电话")), QStringLiteral("联系电话-1"));
        QCOMPARE(stored(c, t, key).value(QStringLiteral("登记时间")).toString(), QStringLiteral("2024-03-07 09:30:01"));
        // Putting back is a modification, kept like any other.
        const QList<HistoryRow> after = historyOf(c, t, key);
        QCOMPARE(after.size(), rows.size() + 2);
        // The date column was put back second, so its row is last.
        QCOMPARE(after.last().action, QStringLiteral("修改"));
        QCOMPARE(after.last().before, QStringLiteral("2025-01-02 03:04:05"));
        QCOMPARE(after.last().after, QStringLiteral("2024-03-07 09:30:01"));
    }

    void changeBesideTheProgramIsKept()
    {
        QFETCH_GLOBAL(bool, server);
        // Skipped on the file, where a write made outside the record layer leaves no history.
        if (!server)
            QSKIP("on the file the record layer keeps the history; a tool beside it writes the file unrecorded");
        Connection &c = open();
        Query q(&c, wholeInKeyOrder(schema::rentals()));
        q.open();
        const qint64 key = registerRecord(q, 1);
        const QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
        if (psql.isEmpty())
            QFAIL("psql is not installed");
        QProcess p;
        // -X ignores any psqlrc file. ON_ERROR_STOP makes a failed statement end psql with a
        // non-zero exit code.
        p.start(psql, {QStringLiteral("-X"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), m_server,
                       QStringLiteral("-c"),
                       QStringLiteral("UPDATE 出租房信息表 SET 租金 = '999' WHERE 出租房号 = %1").arg(key)});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QList<HistoryRow> rows = historyOf(c, schema::rentals(), key);
        // The registration row and one modification row, which the server wrote with no
        // record-layer call.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].action, QStringLiteral("修改"));
        QCOMPARE(rows[1].column, QStringLiteral("租金"));
        QCOMPARE(rows[1].before, QStringLiteral("租金-1"));
        QCOMPARE(rows[1].after, QStringLiteral("999"));
        QVERIFY2(rows[1].desk.contains(QStringLiteral("psql")), qPrintable(rows[1].desk));
    }

    void binSurvivesReconnectBackupAndRestore()
    {
        const TableDef &t = schema::sales();
        Connection &c = open();
        qint64 key = 0;
        {
            Query q(&c, wholeInKeyOrder(t));
            q.open();
            key = registerRecord(q, 1);
            q.remove();
        }
        QVERIFY(binEntryOf(c, t, key) > 0);
        c.disconnect();
        c.connect();
        QVERIFY2(binEntryOf(c, t, key) > 0, "the bin is empty after connecting again");
        const QString copy = m_ws->folder() + QStringLiteral("copy.bak");
        // The backup is taken while the bin still has its entry. Emptying the bin afterwards shows
        // that the restore, not the old state, brings the entry back.
        backupDatabase(c, copy);
        QCOMPARE(history::emptyBin(c), 1);
        QCOMPARE(binEntryOf(c, t, key), 0);
        // An empty string is taken as success.
        QCOMPARE(replaceDatabaseFile(c, copy), QString());
        const qint64 entry = binEntryOf(c, t, key);
        QVERIFY2(entry > 0, "the restore did not bring the bin back");
        // Registration and deletion survive the restore together with the bin entry.
        QCOMPARE(historyOf(c, t, key).size(), 2);
        QCOMPARE(history::putBack(c, entry).newKey, key);
    }

    void importIsKept()
    {
        // The index is checked against the rent-seekers register, so a reordering fails here
        // rather than importing into another table.
        const exchange::Register &reg = exchange::allRegisters().at(2);
        QCOMPARE(reg.table, &schema::rentSeekers());
        Connection &c = open();
        exchange::CheckedRows rows;
        for (int i = 0; i < 2; ++i) {
            // Columns not set stay null QVariants, which writeRows receives as given.
            QVector<QVariant> values(int(reg.table->columns.size()));
            values[1] = QStringLiteral("导入%1").arg(i);
            values[14] = 0;
            rows.rows << values;
            // Each row is paired with a line number in lines.
            rows.lines << i + 2;
        }
        QCOMPARE(exchange::writeRows(c, reg, rows, {}, {}), 2);
        Statement st(c, QStringLiteral("SELECT 求租人号 FROM 求租人信息表 ORDER BY 1"));
        int seen = 0;
        // The database is new for this test, so only the two imported records are listed, and each
        // must have exactly one history row of action 导入.
        while (st.step()) {
            const QList<HistoryRow> kept = historyOf(c, *reg.table, st.integer(0));
            QCOMPARE(kept.size(), 1);
            QCOMPARE(kept[0].action, QStringLiteral("导入"));
            ++seen;
        }
        QCOMPARE(seen, 2);
    }

    // What a write tells the server's triggers reaches them as it was
    // written, whether the write begins its own transaction (told with the
    // BEGIN) or joins the caller's; text that means something in SQL
    // included.
    void actionToldToTheServerIsKeptAsWritten_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("callersTransaction");
        // The texts include quotes, backslashes and a fragment that reads as SQL. Four texts are
        // tried in each transaction mode, giving eight rows.
        const QStringList actions{QStringLiteral("恢复"), QStringLiteral("it's 'quoted'"), QStringLiteral("a \\ b \\' c"),
                                  QStringLiteral("$1 ; ROLLBACK; --")};
        for (bool callers : {false, true})
            for (const QString &a : actions)
                QTest::addRow("%s%s", qPrintable(a), callers ? " (caller's transaction)" : "") << a << callers;
    }
    void actionToldToTheServerIsKeptAsWritten()
    {
        QFETCH_GLOBAL(bool, server);
        QFETCH(QString, action);
        QFETCH(bool, callersTransaction);
        // Skipped on the file, where the program itself writes the action; only a server passes it
        // to triggers.
        if (!server)
            QSKIP("the file's history is written by the program, with its action given there");
        Connection &c = open();
        // With callersTransaction set, the scope joins a transaction that is already open. The
        // outer commit at the end makes the row lasting.
        if (callersTransaction)
            c.begin();
        qint64 key = 0;
        {
            // The action given to the scope must reach the history row exactly as written.
            history::WriteScope scope(c, action);
            Statement st(c, QStringLiteral("INSERT INTO \"求租人信息表\" (\"姓名\") VALUES ($1) RETURNING \"求租人号\""));
            st.bind(1, QStringLiteral("王小明"));
            QVERIFY(st.step());
            key = st.integer(0);
            scope.commit();
        }
        if (callersTransaction)
            c.commit();
        const QList<HistoryRow> kept = historyOf(c, schema::rentSeekers(), key);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].action, action);
        QVERIFY2(kept[0].desk.endsWith(QStringLiteral("普通用户")) || kept[0].desk.endsWith(QStringLiteral("系统管理员")),
                 qPrintable(kept[0].desk));
    }

    void cleanupKeepsItsDeletionsButNotTheRecords()
    {
        const TableDef &t = schema::buyers();
        Connection &c = open();
        Query q(&c, wholeInKeyOrder(t));
        q.open();
        const qint64 a = registerRecord(q, 1);
        const qint64 b = registerRecord(q, 2);
        // The pass is stepped until it reports that it is done.
        EmptyingPass pass({{&q, Selection::of(name(t), t.keyColumn())}});
        while (pass.step()) {
        }
        QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM %1").arg(name(t))), 0);
        // The cleanup's deletions leave no bin entries, but each record still has its registration
        // and deletion rows in the history.
        QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM \"回收站\"")), 0);
        for (qint64 key : {a, b}) {
            const QList<HistoryRow> rows = historyOf(c, t, key);
            QCOMPARE(rows.size(), 2);
            QCOMPARE(rows.last().action, QStringLiteral("删除"));
        }
    }

    void emptyingBeforeADate()
    {
        const TableDef &t = schema::rentals();
        Connection &c = open();
        Query q(&c, wholeInKeyOrder(t));
        q.open();
        for (int n = 0; n < 3; ++n)
            registerRecord(q, n);
        for (int n = 0; n < 3; ++n) {
            // Removing the first row three times deletes all three records.
            q.first();
            q.remove();
        }
        // Deleted on three days.
        {
            Statement st(c, QStringLiteral("UPDATE \"回收站\" SET \"删除时间\" = $1 WHERE \"编号\" = $2"));
            // All ids are read before any update, so no update runs while this select is still
            // being stepped.
            Statement ids(c, QStringLiteral("SELECT \"编号\" FROM \"回收站\" ORDER BY \"编号\""));
            int day = 1;
            std::vector<qint64> entries;
            while (ids.step())
                entries.push_back(ids.integer(0));
            for (qint64 id : entries) {
                // reset() lets the same prepared update run again with new bindings.
                st.reset();
                // Entries in id order get 1, 2 and 3 May at noon.
                st.bind(1, QDateTime(QDate(2025, 5, day++), QTime(12, 0)));
                st.bind(2, QVariant(id));
                st.step();
            }
        }
        // The cutoff is 3 May at 00:00, so the entries from the 1st and 2nd are removed and the
        // one from the 3rd is kept.
        QCOMPARE(history::emptyBin(c, QDateTime(QDate(2025, 5, 3), QTime(0, 0))), 2);
        QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM \"回收站\"")), 1);
        // Three registrations and three deletions.
        QCOMPARE(history::emptyHistory(c), 6);
        QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM \"修改记录\"")), 0);
    }

    void oldFileIsBroughtUpToDate()
    {
        QFETCH_GLOBAL(bool, server);
        if (server)
            QSKIP("a file's case");
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(m_ws->housePath().toUtf8().constData(), &db), SQLITE_OK);
            // Both tables are dropped straight through sqlite, giving a file without them.
            QCOMPARE(sqlite3_exec(db, "DROP TABLE \"回收站\"; DROP TABLE \"修改记录\";", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // Both tables must be back for the later checks to pass: the delete has to create a bin
        // entry and two history rows.
        Connection &c = open();
        Query q(&c, wholeInKeyOrder(schema::rentals()));
        q.open();
        const qint64 key = registerRecord(q, 1);
        q.remove();
        QVERIFY(binEntryOf(c, schema::rentals(), key) > 0);
        QCOMPARE(historyOf(c, schema::rentals(), key).size(), 2);
    }
};

// Creates the main that runs every test once for each engine row from initTestCase_data.
QTEST_MAIN(TestHistoryBin)
#include "tst_history_bin.moc"
