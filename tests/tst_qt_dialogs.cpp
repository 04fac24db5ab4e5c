// Qt's own dialogs in the program speak Chinese: the locale in force after
// the start-up, and the texts and dates of the file, print, page set-up and
// calendar dialogs as the user sees them.
#include "platform/file_dialogs.h"
#include "platform/language.h"
#include "tests/support/startup_run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {
// Runs `look` on the next modal dialog once it shows, then closes it.
void inspectNextDialog(std::function<void(QDialog *)> look)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        poll->stop();
        poll->deleteLater();
        look(dlg);
        dlg->reject();
    });
    poll->start();
}

// The texts a dialog shows that are written in Latin letters: words of
// three letters or more (units such as "mm", names such as "A4" or "PDF" and
// what the printers say of themselves aside).
QStringList englishTexts(QWidget *dialog)
{
    QStringList printerTexts;
    for (const QPrinterInfo &p : QPrinterInfo::availablePrinters())
        printerTexts << p.printerName() << p.makeAndModel() << p.description() << p.location();
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    static const QStringList names{QStringLiteral("PDF"), QStringLiteral("CUPS"), QStringLiteral("VelmoriaPDF"),
                                   QStringLiteral("Letter"), QStringLiteral("Legal"), QStringLiteral("Executive"),
                                   QStringLiteral("Tabloid"), QStringLiteral("Ledger")};
    QStringList out;
    auto check = [&](QWidget *w, const QString &text) {
        if (!w->isVisibleTo(dialog) || text.isEmpty())
            return;
        QString t = text;
        for (const QString &n : printerTexts)
            if (!n.isEmpty())
                t.remove(n);
        for (const QString &n : names)
            t.remove(n);
        if (t.contains(word))
            out << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text);
    };
    check(dialog, dialog->windowTitle());
    for (QLabel *l : dialog->findChildren<QLabel *>())
        check(l, l->text());
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        check(b, b->text());
    for (QGroupBox *g : dialog->findChildren<QGroupBox *>())
        check(g, g->title());
    for (QTabWidget *t : dialog->findChildren<QTabWidget *>())
        for (int i = 0; i < t->count(); ++i)
            check(t, t->tabText(i));
    return out;
}
}

class TestQtDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_run.reset(); }
    void chineseLocaleInForce();
    void fileDialog();
    void printAndPageSetupDialogs();
    void calendar();

private:
    std::unique_ptr<StartupRun> m_run;
};

void TestQtDialogs::initTestCase()
{
    m_run = std::make_unique<StartupRun>();
    QVERIFY(m_run->run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }));
}

void TestQtDialogs::chineseLocaleInForce()
{
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    QCOMPARE(QLocale::system().name(), QStringLiteral("zh_CN"));
    QVERIFY2(QByteArray(processLocaleName()).startsWith("zh_CN"), processLocaleName());
}

// The file dialog: its own texts, a folder's kind and a file's date, in
// Chinese.
void TestQtDialogs::fileDialog()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("子文件夹")));
    QFile f(dir.filePath(QStringLiteral("a.pdf")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QStringList english;
    QString kind, date;
    inspectNextDialog([&](QDialog *dlg) {
        auto *fd = qobject_cast<QFileDialog *>(dlg);
        QVERIFY(fd);
        auto *model = fd->findChild<QFileSystemModel *>();
        QVERIFY(model);
        QTRY_VERIFY(model->index(dir.filePath(QStringLiteral("a.pdf"))).isValid() &&
                    !model->data(model->index(dir.filePath(QStringLiteral("a.pdf"))).siblingAtColumn(3)).toString().isEmpty());
        kind = model->data(model->index(dir.filePath(QStringLiteral("子文件夹"))).siblingAtColumn(2)).toString();
        date = model->data(model->index(dir.filePath(QStringLiteral("a.pdf"))).siblingAtColumn(3)).toString();
        english = englishTexts(dlg);
    });
    filedialog::saveFileName(nullptr, QStringLiteral("导出PDF"), dir.filePath(QStringLiteral("报表.pdf")),
                             QStringLiteral("PDF 文件 (*.pdf)"));
    QCOMPARE(kind, QStringLiteral("文件夹"));
    const QDateTime modified = QFileInfo(dir.filePath(QStringLiteral("a.pdf"))).lastModified();
    QCOMPARE(date, QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('\n'))));
}

// The print dialog, and the page set-up dialog where the machine has a
// printer of its own (Qt offers it for those only).
void TestQtDialogs::printAndPageSetupDialogs()
{
    QPrinter printer(QPrinter::HighResolution);
    QStringList english, seen;
    auto look = [&](QDialog *dlg) {
        seen << QString::fromLatin1(dlg->metaObject()->className());
        english << englishTexts(dlg);
    };
    inspectNextDialog(look);
    QPrintDialog print(&printer);
    print.exec();
    QStringList expected{QStringLiteral("QPrintDialog")};
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        inspectNextDialog(look);
        QPageSetupDialog setup(&printer);
        setup.exec();
        expected << QStringLiteral("QPageSetupDialog");
    }
    QCOMPARE(seen, expected);
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('\n'))));
    if (expected.size() == 1)
        QSKIP("no printer here: the page set-up dialog is offered for printers only (scripts/cups-queue.sh makes one)");
}

// The calendar of a date picker names its months and days in Chinese.
void TestQtDialogs::calendar()
{
    QDateEdit edit(QDate(2005, 3, 25));
    edit.setCalendarPopup(true);
    QCalendarWidget *cal = edit.calendarWidget();
    QVERIFY(cal);
    QCOMPARE(cal->locale().name(), QStringLiteral("zh_CN"));
    QCOMPARE(cal->locale().monthName(3), QStringLiteral("三月"));
    QCOMPARE(cal->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qt_dialogs.moc"
