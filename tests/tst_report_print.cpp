// The real print path: a print-out sent through Qt's native printing to a
// CUPS queue with the cups-pdf back end, and the PDF that CUPS writes read
// back with pdftotext. The test runs scripts/cups-queue.sh of its source
// tree to make the queue when it is missing; where cupsd cannot run the test
// is skipped with the reason.
#include "reports/report_holders.h"
#include "reportengine/report.h"
#include "tests/report_pdf.h"
#include "tests/support/harness.h"

#include "data/engine.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QtTest>

namespace {
const QString queue = QStringLiteral("VelmoriaPDF");

// Where cups-pdf puts its files: the "Out" folder of its configuration (for
// the job's user) and the folder of anonymous jobs.
QStringList cupsPdfFolders()
{
    QString out = QStringLiteral("${HOME}/PDF");
    QString anon = QStringLiteral("/var/spool/cups-pdf/ANONYMOUS");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : conf.readAll().split('\n')) {
            const QString l = QString::fromUtf8(raw).trimmed();
            if (l.startsWith(QLatin1String("Out ")))
                out = l.mid(4).trimmed();
            if (l.startsWith(QLatin1String("AnonDirName ")))
                anon = l.mid(12).trimmed();
        }
    }
    out.replace(QLatin1String("${HOME}"), QDir::homePath());
    out.replace(QLatin1String("${USER}"), qEnvironmentVariable("USER", QStringLiteral("root")));
    return {out, anon};
}

// A PDF file is complete when it ends with its end-of-file mark and
// pdfinfo reads its pages.
bool completePdf(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 16)
        return false;
    f.seek(f.size() - 16);
    return f.read(16).trimmed().endsWith("%%EOF") && pdfPages(file) > 0;
}

// The PDF that cups-pdf writes for the job, once complete; empty when it
// is not there within `waitMs` (inside the 30 s a test function may take).
QString findPrinted(const QString &docName, int waitMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < waitMs) {
        for (const QString &folder : cupsPdfFolders()) {
            QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = it.next();
                // cups-pdf names the file after the job's title
                if (QFileInfo(f).fileName().contains(docName) && completePdf(f))
                    return f;
            }
        }
        QTest::qWait(200);
    }
    return QString();
}
}

class TestReportPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void printsThroughCups();

private:
    QString m_skipReason;
};

void TestReportPrint::initTestCase()
{
    if (QPrinterInfo::availablePrinterNames().contains(queue))
        return;
    const QString script = QStringLiteral(VELMORIA_SOURCE_DIR "/scripts/cups-queue.sh");
    QProcess p;
    p.start(QStringLiteral("bash"), {script, queue});
    p.waitForFinished(60000);
    const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    if (p.exitCode() != 0 || !QPrinterInfo::availablePrinterNames().contains(queue))
        m_skipReason = QStringLiteral("no CUPS queue %1: %2").arg(queue, said.isEmpty() ? QStringLiteral("the queue script failed") : said);
}

void TestReportPrint::printsThroughCups()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    if (!popplerInstalled())
        QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh installs it");

    Workspace ws;
    BoxScript boxes;
    TDM *dm = ws.makeDataModule();
    for (const char *district : {"城东区", "城西区", "南山区"}) {
        Statement st(*dm->ADOConnection1,
                     QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 联系人, 所处路段, 获租人) VALUES ($1, '陈先生', '解放路', 0)"));
        st.bind(1, QString::fromUtf8(district));
        st.step();
    }
    TForm_out_chuzufang holder;
    auto report = holder.layoutReport();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(queue);
    QVERIFY2(printer.isValid(), "the queue is not a valid printer");
    const QString docName = QStringLiteral("velmoria-print-%1-%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
    printer.setDocName(docName);
    QString error;
    QVERIFY2(report->print(printer, &error), qPrintable(error));

    const QString pdf = findPrinted(docName, 25000);
    QVERIFY2(!pdf.isEmpty(), qPrintable(QStringLiteral("CUPS wrote no PDF for %1 in %2").arg(docName, cupsPdfFolders().join(QStringLiteral(", ")))));
    const QString text = foldRadicals(extractedText(pdf));
    QFile::remove(pdf);
    for (const QString &w : {QStringLiteral("出租房信息表"), QStringLiteral("出租房号："), QStringLiteral("房产地域："),
                             QStringLiteral("城东区"), QStringLiteral("南山区"), QStringLiteral("陈先生"),
                             QStringLiteral("获租人号："), QStringLiteral("共有3个出租房"), QStringLiteral("第1页")})
        QVERIFY2(text.contains(w), qPrintable(w + QStringLiteral(" missing from the printed PDF:\n") + text.left(500)));
}

QTEST_MAIN(TestReportPrint)
#include "tst_report_print.moc"
