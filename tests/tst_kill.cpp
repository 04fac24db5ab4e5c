// Kills at random moments: a child process registers, modifies and deletes
// rentals, backs the database up and restores it, saying on its output
// before each operation what it starts and after it that it is done. The
// test kills it at a random moment, then checks that the database and the
// backup pass the integrity check, that the database holds every change
// whose operation returned (and the one under way either whole or not at
// all), and that the backup file is the previous one or a complete new one.
#include "data/backup.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "platform/error.h"
#include "tests/support/harness.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// Column whose value labels each row: the child writes a unique label into it for every insert or
// modify, and the parent compares sets of these labels.
const QString kRemark = QStringLiteral("备注");

// Writes straight to descriptor 1 with write(2), bypassing buffered stdio, so each line is already
// in the pipe when the operation after it starts and is not lost when SIGKILL arrives; a short
// write ends the child with 3, because the parent's replay would otherwise go wrong.
void say(const QString &line)
{
    const QByteArray b = line.toUtf8() + '\n';
    if (::write(1, b.constData(), size_t(b.size())) != b.size())
        ::_exit(3);
}

// The child: operations on the database in `folder` until it is killed.
int runChild(const QString &folder, quint32 seed)
{
    // Same file names the parent creates in this folder, so both sides look at the same database
    // and backup.
    const QString db = folder + QStringLiteral("/house.mdb");
    const QString bak = folder + QStringLiteral("/house.bak");
    try {
        Connection c;
        c.setConnectionString(recordConnectionString(db));
        c.connect();
        Query q(&c, QStringLiteral("select * from 出租房信息表"), QStringLiteral("出租房信息表"));
        q.open();
        // Seeded from the number the parent passes, so a round's sequence of operations follows
        // from the parent's fixed seed.
        QRandomGenerator rng(seed);
        // The parent waits for output before timing the kill and checks that this is the first
        // line, so every kill falls after the connection and query are open.
        say(QStringLiteral("ready"));
        for (int i = 0;; ++i) {
            // Out of 0 to 9: 0 to 3 insert, 4 and 5 modify, 6 and 7 delete, 8 backs up, 9
            // restores. An empty table forces an insert, since the other row operations need a row
            // to move to.
            const int op = int(rng.bounded(10));
            const int rows = q.recordCount();
            if (op < 4 || rows == 0) {
                // The loop index makes every label unique, e.g. i = 7 gives r7 for an insert and
                // m7 for a modify.
                const QString r = QStringLiteral("r%1").arg(i);
                say(QStringLiteral("start I ") + r);
                q.insert();
                q.setColumn(kRemark, r);
                q.post();
            } else if (op < 6) {
                q.moveTo(int(rng.bounded(rows)));
                const QString old = q.columnText(kRemark);
                const QString r = QStringLiteral("m%1").arg(i);
                // Old label before new, so the parent can drop the one and add the other.
                say(QStringLiteral("start M %1 %2").arg(old, r));
                q.edit();
                q.setColumn(kRemark, r);
                q.post();
            } else if (op < 8) {
                q.moveTo(int(rng.bounded(rows)));
                say(QStringLiteral("start D ") + q.columnText(kRemark));
                q.remove();
            } else if (op == 8) {
                say(QStringLiteral("start B"));
                backupDatabase(c, bak);
            } else {
                say(QStringLiteral("start R"));
                // A non-empty string is the failure reason; the child stops with 2 and the parent
                // fails the round on the "failed" line.
                const QString failure = replaceDatabaseFile(c, bak);
                if (!failure.isEmpty()) {
                    say(QStringLiteral("failed ") + failure);
                    return 2;
                }
                // The file under the query was replaced, so it is opened again to see the restored
                // rows.
                q.open();
            }
            // Printed only after the operation has returned; the parent applies the pending
            // operation only on this line.
            say(QStringLiteral("done"));
        }
    } catch (const VError &e) {
        say(QStringLiteral("failed ") + e.message());
        return 2;
    }
}

using Remarks = QSet<QString>;

// The remarks in a database file, or a reason why it cannot be read.
Remarks remarksIn(const QString &file, QString *problem)
{
    Remarks out;
    Connection c;
    c.setConnectionString(recordConnectionString(file));
    try {
        c.connect();
        // The first row of the check reads "ok" for an intact file; any other verdict is recorded,
        // but the rows are still read.
        Statement check(c, QStringLiteral("PRAGMA integrity_check"));
        check.step();
        const QString verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0)));
        if (verdict != QStringLiteral("ok"))
            *problem = QStringLiteral("integrity: ") + verdict;
        Statement st(c, QStringLiteral("SELECT 备注 FROM 出租房信息表"));
        while (st.step())
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    } catch (const VError &e) {
        *problem = e.message();
    }
    return out;
}

// Sorted so that messages listing the same set always read the same.
QString show(const Remarks &r)
{
    QStringList l(r.begin(), r.end());
    l.sort();
    return l.join(QLatin1Char(','));
}

}  // namespace

class TestKill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void randomKills();
};

void TestKill::randomKills()
{
    // The round count can be set through the environment; 100 otherwise.
    const int rounds = qEnvironmentVariableIsSet("VELMORIA_KILL_ROUNDS") ? qEnvironmentVariableIntValue("VELMORIA_KILL_ROUNDS") : 100;
    // Fixed seed, so the sleep times and child seeds repeat from run to run.
    QRandomGenerator rng(20261212);
    int killedDuringAnOperation = 0;
    int operationsDone = 0;
    for (int round = 1; round <= rounds; ++round) {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("house.mdb"));
        const QString bak = dir.filePath(QStringLiteral("house.bak"));
        QVERIFY(QFile::copy(shippedDataFolder() + QStringLiteral("/house.mdb"), db));
        // The copy gets owner read and write so the child can change it.
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        {
            Connection c;
            c.setConnectionString(recordConnectionString(db));
            c.connect();
            // Three known rows and a backup of them, matching the starting sets the replay below
            // assumes.
            c.exec(QStringLiteral("INSERT INTO 出租房信息表 (备注) VALUES ('s1'), ('s2'), ('s3')"));
            backupDatabase(c, bak);
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        // Runs this same executable in child mode with the folder and a seed for its generator.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), dir.path(), QString::number(rng.generate())});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(20000), "the child did not start working");
        // The kill lands between 2 ms and 250 ms after the child's first output.
        QThread::usleep(rng.bounded(2000u, 250000u));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(20000));
        // SkipEmptyParts drops the empty piece after the final newline.
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("ready"));

        // what the database and the backup hold after the operations that returned
        Remarks data{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")};
        Remarks backup = data;
        QStringList pending;
        // A "start" line becomes the pending words, e.g. "start M r3 m9" gives pending[1] = M,
        // pending[2] = r3, pending[3] = m9; "done" applies them to the expected sets and clears
        // them.
        for (const QString &line : lines.mid(1)) {
            QVERIFY2(!line.startsWith(QStringLiteral("failed")), qPrintable(line));
            if (line == QStringLiteral("done")) {
                const QString op = pending.value(1);
                if (op == QStringLiteral("I"))
                    data << pending[2];
                else if (op == QStringLiteral("M"))
                    data.remove(pending[2]), data << pending[3];
                else if (op == QStringLiteral("D"))
                    data.remove(pending[2]);
                else if (op == QStringLiteral("B"))
                    backup = data;
                else if (op == QStringLiteral("R"))
                    data = backup;
                pending.clear();
                ++operationsDone;
            } else {
                pending = line.split(QLatin1Char(' '));
            }
        }
        // the operation under way, had it finished
        Remarks dataIfDone = data;
        Remarks backupIfDone = backup;
        const QString op = pending.value(1);
        if (op == QStringLiteral("I"))
            dataIfDone << pending[2];
        else if (op == QStringLiteral("M"))
            dataIfDone.remove(pending[2]), dataIfDone << pending[3];
        else if (op == QStringLiteral("D"))
            dataIfDone.remove(pending[2]);
        else if (op == QStringLiteral("B"))
            backupIfDone = data;
        else if (op == QStringLiteral("R"))
            dataIfDone = backup;
        // A kill after "start" but before "done" counts as landing inside an operation.
        if (!pending.isEmpty())
            ++killedDuringAnOperation;

        QString problem;
        const Remarks gotData = remarksIn(db, &problem);
        const QByteArray where = QStringLiteral("round %1, killed during '%2'").arg(round).arg(pending.join(QLatin1Char(' '))).toUtf8();
        QVERIFY2(problem.isEmpty(), (where + ": database: " + problem.toUtf8()).constData());
        // The database holds every returned change, and the interrupted one either whole or not at
        // all.
        QVERIFY2(gotData == data || gotData == dataIfDone,
                 (where + ": database holds " + show(gotData).toUtf8() + ", expected " + show(data).toUtf8() +
                  (op.isEmpty() ? QByteArray() : " or " + show(dataIfDone).toUtf8())).constData());
        const Remarks gotBackup = remarksIn(bak, &problem);
        QVERIFY2(problem.isEmpty(), (where + ": backup: " + problem.toUtf8()).constData());
        // The backup is either the previous one or a complete new one taken from data.
        QVERIFY2(gotBackup == backup || gotBackup == backupIfDone,
                 (where + ": backup holds " + show(gotBackup).toUtf8() + ", expected " + show(backup).toUtf8()).constData());
        // nothing left beside the two files but a journal the engine handles
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
            QVERIFY2(f == QStringLiteral("house.mdb") || f == QStringLiteral("house.bak") || f.endsWith(QStringLiteral("-journal")) ||
                         f.startsWith(QStringLiteral("house.bak.")),
                     qPrintable(f));
    }
    qInfo("%d rounds: %d operations returned, %d kills inside an operation", rounds, operationsDone,
          killedDuringAnOperation);
    // the kills did land inside operations, and the child got work done
    QVERIFY(killedDuringAnOperation > 0);
    // More operations returned than rounds, i.e. on average over one per round.
    QVERIFY(operationsDone > rounds);
}

int main(int argc, char **argv)
{
    // Child mode needs exactly the flag, a folder and a seed; it runs without windows, so a
    // QCoreApplication suffices.
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toUInt());
    }
    QApplication app(argc, argv);
    TestKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_kill.moc"
