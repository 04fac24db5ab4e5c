// The spool: records written one after another read back in any order,
// whether held in memory or in its file, and its file never shows what the
// records hold.
#include "platform/spool.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <unistd.h>

namespace {
// Record i: a marker, then i bytes of a pattern; every fifth record empty.
QByteArray recordBytes(int i)
{
    if (i % 5 == 4)
        return QByteArray();
    QByteArray out = "身份证号440301199001011234-" + QByteArray::number(i) + '|';
    for (int k = 0; k < i; ++k)
        out += char('a' + (i + k) % 26);
    return out;
}

struct SizesFor {
    Spool::Sizes saved = Spool::sizes();
    SizesFor(qint64 memory, int block)
    {
        Spool::sizes().memoryBytes = memory;
        Spool::sizes().blockBytes = block;
    }
    ~SizesFor() { Spool::sizes() = saved; }
};

// The files in the temporary folder the process has open, by the paths
// that reach them (a spool's file may have no name of its own).
QStringList openTemporaryFiles()
{
    QStringList out;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char buf[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), buf, sizeof buf);
        const QString target = n > 0 ? QFile::decodeName(QByteArray(buf, n)) : QString();
        if (target.startsWith(QDir::tempPath() + QLatin1Char('/')))
            out << fds.filePath(fd);
    }
    return out;
}
}

class TestSpool : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readBack_data();
    void readBack();
    void fileHoldsNoText();
    void fields_data();
    void fields();
};

void TestSpool::readBack_data()
{
    QTest::addColumn<qint64>("memoryBytes");
    QTest::addColumn<int>("blockBytes");
    QTest::newRow("all in memory") << qint64(1 << 30) << (64 << 10);
    QTest::newRow("file, blocks smaller than a record") << qint64(0) << 16;
    QTest::newRow("file, blocks of many records") << qint64(0) << 4096;
    QTest::newRow("memory, then file") << qint64(50000) << 2048;
}

// Read back while written (the records not yet in a closed block too),
// after the end, and in random order across blocks.
void TestSpool::readBack()
{
    QFETCH(qint64, memoryBytes);
    QFETCH(int, blockBytes);
    const SizesFor sizes(memoryBytes, blockBytes);
    const int n = 600;
    Spool spool;
    for (int i = 0; i < n; ++i) {
        const QByteArray r = recordBytes(i);
        // written in two pieces
        spool.append(r.left(r.size() / 2));
        spool.append(r.mid(r.size() / 2));
        spool.endRecord();
        QCOMPARE(spool.record(uint32_t(i)).toByteArray(), r);
        if (i > 10)
            QCOMPARE(spool.record(uint32_t(i / 3)).toByteArray(), recordBytes(i / 3));
    }
    spool.finish();
    QCOMPARE(spool.records(), uint32_t(n));
    QRandomGenerator random(7);
    for (int k = 0; k < 2000; ++k) {
        const int i = int(random.bounded(n));
        QCOMPARE(spool.record(uint32_t(i)).toByteArray(), recordBytes(i));
    }
    // moved, it still reads
    Spool moved = std::move(spool);
    QCOMPARE(moved.record(uint32_t(n - 1)).toByteArray(), recordBytes(n - 1));
    QCOMPARE(moved.record(0).toByteArray(), recordBytes(0));
}

// The file of a spool that has gone to disk holds none of the records'
// bytes as they are, and is closed with the spool.
void TestSpool::fileHoldsNoText()
{
    const SizesFor sizes(0, 1024);
    const QStringList before = openTemporaryFiles();
    QStringList mine;
    {
        Spool spool;
        for (int i = 0; i < 300; ++i) {
            spool.append(recordBytes(i));
            spool.endRecord();
        }
        spool.finish();
        for (const QString &f : openTemporaryFiles())
            if (!before.contains(f))
                mine << f;
        QCOMPARE(mine.size(), 1);
        QFile file(mine.front());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > 300 * 30);
        QVERIFY(!bytes.contains("440301199001011234"));
        QVERIFY(!bytes.contains("abcdefgh"));
        QCOMPARE(spool.record(299).toByteArray(), recordBytes(299));
    }
    QVERIFY(!openTemporaryFiles().contains(mine.front()));
}


void TestSpool::fields_data()
{
    QTest::addColumn<QList<QByteArray>>("written");
    QTest::newRow("no field") << QList<QByteArray>{};
    QTest::newRow("one empty field") << QList<QByteArray>{QByteArray()};
    QTest::newRow("empty fields between texts")
        << QList<QByteArray>{"张三", QByteArray(), QByteArray(), "13800138000", QByteArray()};
    // bytes that look like a length, a zero byte, and a field larger than a block
    QTest::newRow("binary and long") << QList<QByteArray>{QByteArray("\x05\0\0\0ab", 6), QByteArray(3000, 'x'), "z"};
}

// Fields written into records come back in their order, one by one and by
// their index, from memory and from the file; past the last field a record
// reads as empty.
void TestSpool::fields()
{
    QFETCH(QList<QByteArray>, written);
    const SizesFor sizes(0, 256);
    Spool spool;
    for (int r = 0; r < 40; ++r) {
        spool.append(QByteArrayView());   // a record may start with nothing added
        for (const QByteArray &f : written)
            spool.appendField(f + (f.isEmpty() ? QByteArray() : QByteArray::number(r)));
        spool.endRecord();
    }
    spool.finish();
    for (int r : {0, 39, 17}) {
        const auto expected = [&](int i) {
            const QByteArray &f = written[i];
            return f + (f.isEmpty() ? QByteArray() : QByteArray::number(r));
        };
        Spool::Fields one(spool.record(uint32_t(r)));
        for (int i = 0; i < written.size(); ++i)
            QCOMPARE(one.next().toByteArray(), expected(i));
        QVERIFY(one.next().isEmpty());
        for (int i = written.size() - 1; i >= 0; --i)
            QCOMPARE(Spool::Fields(spool.record(uint32_t(r))).skipTo(i).toByteArray(), expected(i));
        QVERIFY(Spool::Fields(spool.record(uint32_t(r))).skipTo(int(written.size()) + 2).isEmpty());
    }
}

QTEST_MAIN(TestSpool)
#include "tst_spool.moc"
