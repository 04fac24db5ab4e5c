// The recycle bin and the history as the windows show them: a record
// deleted from each register's detail window and search window is listed in
// the bin window under its register, shown whole, and put back whole under
// its number; the history button of a detail window lists the record's
// changes newest first and puts an earlier value back; emptying the bin is
// for the administrator only; the history prints and exports.
#include "data/history.h"
#include "exchange/export.h"
#include "maintenance/bin_window.h"
#include "register_fixture.h"
#include "registers/history_window.h"
#include "reports/history_report.h"

#include <QComboBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTableWidget>

class TestRecycleBinScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

    // Reads a record's stored content through the history module, using the register that history
    // pairs with the kind's table, and parses it as a JSON object. The tests rely on the result
    // being empty once the record is deleted and equal to the earlier snapshot once it is
    // restored.
    QJsonObject stored(const QString &kind, qlonglong key)
    {
        const TableDef *t = history::registerOf(kindOf(kind).table);
        return QJsonDocument::fromJson(history::recordContent(f->db(), *t, QVariant(key))).object();
    }
    // The bin window, showing the register of the kind.
    std::unique_ptr<Tform_recycle_bin> binWindow(const QString &kind)
    {
        auto bin = std::make_unique<Tform_recycle_bin>();
        bin->showWindow();
        // The combo's item data holds table names, so findData picks the register by its table.
        // reload runs after the selection so the grid lists that register's deleted rows before
        // any test reads them.
        const int index = bin->combo_register->findData(kindOf(kind).table);
        bin->combo_register->setCurrentIndex(index);
        bin->reload();
        return bin;
    }

    // A list's columns fill its width: the last takes what the others,
    // fitted to their texts, leave.
    static bool fillsWidth(QTableWidget *list)
    {
        // Header and layout sizes settle through queued events, so they are processed before the
        // header length is compared with the viewport width. A hidden list never counts as
        // filling.
        QCoreApplication::processEvents();
        return list->isVisible() && list->horizontalHeader()->length() == list->viewport()->width();
    }

private Q_SLOTS:
    // Each test gets a fresh RegisterFixture from init and loses it in cleanup, so no records, bin
    // rows, history rows or queued box answers carry over from one data row to the next.
    void init() { f = std::make_unique<RegisterFixture>(); }
    void cleanup() { f.reset(); }

    void deletedRecordIsPutBack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fromSearch");
        // Each built kind gets two rows: deletion from the detail window and deletion from the
        // search window. Both paths must land the record in the bin.
        for (const RegisterKind *k : builtKinds()) {
            QTest::addRow("%s detail", k->id) << QString::fromLatin1(k->id) << false;
            QTest::addRow("%s search", k->id) << QString::fromLatin1(k->id) << true;
        }
    }
    void deletedRecordIsPutBack()
    {
        QFETCH(QString, kind);
        QFETCH(bool, fromSearch);
        const RegisterKind &k = kindOf(kind);
        // Both records share the district, so a search on it finds both. The second one, named
        // Wang, is deleted. The first one shows that the restore leaves the other record alone.
        const qlonglong first = f->record(kind, QStringLiteral("城东"), QStringLiteral("111"));
        const qlonglong doomed = f->record(kind, QStringLiteral("城东"), QStringLiteral("222"), 0, QStringLiteral("Wang"));
        // A snapshot of the whole stored record, compared after the restore to prove that every
        // column came back.
        const QJsonObject whole = stored(kind, doomed);
        f->browse(kind)->showWindow();
        if (fromSearch) {
            FormWindow *search = f->search(kind);
            search->showWindow();
            f->enter(search, k.criterion(k.narrowColumn).control, QStringLiteral("城东"));
            clickButton(search, k.startSearchButton);
            // Moving to the last row makes the delete act on doomed rather than first. The Yes
            // answer is queued for the confirmation box that the delete raises.
            f->query(kind)->last();
            f->boxes.answer(BoxAnswer::Yes);
            clickButton(search, k.searchDeleteButton);
        } else {
            FormWindow *detail = f->detail(kind);
            detail->showWindow();
            f->query(kind)->last();
            f->boxes.answer(BoxAnswer::Yes);
            clickButton(detail, k.deleteButton);
        }
        QCOMPARE(f->rows(kind), 1);
        QVERIFY(stored(kind, doomed).isEmpty());

        auto bin = binWindow(kind);
        QCOMPARE(bin->grid_bin->rowCount(), 1);
        // Column 1 of the bin grid holds the deleted record's number.
        QCOMPARE(bin->grid_bin->item(0, 1)->text(), QString::number(doomed));
        QVERIFY(fillsWidth(bin->grid_bin));
        bin->grid_bin->selectRow(0);
        // Selecting the row fills the memo with the record as name and value lines joined by a
        // full-width colon. The name written at creation must appear there.
        QVERIFY(bin->memo_record->toPlainText().contains(k.nameColumn + QStringLiteral("：Wang")));
        // The delete confirmation is dropped, so texts() holds only the restore message, which
        // names the key.
        f->boxes.boxes.clear();
        clickButton(bin.get(), QStringLiteral("button_restore"));
        QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("记录已恢复，记录号为 %1。").arg(doomed)});
        QCOMPARE(stored(kind, doomed), whole);
        QCOMPARE(bin->grid_bin->rowCount(), 0);
        // The register's query holds it again.
        QCOMPARE(f->query(kind)->recordCount(), 2);
        QVERIFY(!stored(kind, first).isEmpty());
    }

    void historyWindowPutsAnEarlierValueBack_data() { addKindRows(); }
    void historyWindowPutsAnEarlierValueBack()
    {
        QFETCH(QString, kind);
        const RegisterKind &k = kindOf(kind);
        f->record(kind, QStringLiteral("城东"), QStringLiteral("111"));
        f->browse(kind)->showWindow();
        FormWindow *detail = f->detail(kind);
        detail->showWindow();
        Query *q = f->query(kind);
        // Two posted edits leave two history rows, 111 to 222 and then 222 to 333.
        q->edit();
        q->setColumn(k.phoneColumn, QStringLiteral("222"));
        q->post();
        q->edit();
        q->setColumn(k.phoneColumn, QStringLiteral("333"));
        q->post();
        clickButton(detail, QStringLiteral("button_history"));
        auto *history = detail->findChild<HistoryWindow *>();
        QVERIFY(history);
        QTableWidget *grid = history->grid_history;
        QCOMPARE(grid->rowCount(), 2);
        QVERIFY(fillsWidth(grid));
        // Newest first.
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("222"));
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("333"));
        // Column 3 names the changed column, column 4 holds the old value and column 5 the new
        // one. Row 1 is the oldest change, and its old value 111 is the one put back.
        QCOMPARE(grid->item(1, 3)->text(), k.phoneColumn);
        QCOMPARE(grid->item(1, 4)->text(), QStringLiteral("111"));
        grid->selectRow(1);
        f->boxes.answer(BoxAnswer::Yes);
        clickButton(history, QStringLiteral("button_put_back"));
        QCOMPARE(f->boxes.texts().last(), QStringLiteral("已恢复。"));
        QCOMPARE(q->columnText(k.phoneColumn), QStringLiteral("111"));
        QCOMPARE(f->cell(kind, q->currentKey().toLongLong(), k.phoneColumn).toString(), QStringLiteral("111"));
        // Putting a value back is itself a change, so a third row appears on top, going from 333
        // to 111.
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("333"));
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("111"));
    }

    // The print-out lists the history newest first, every column of a
    // change on it; the export writes the same rows.
    void historyPrintsAndExports()
    {
        const QString kind = QString::fromLatin1(builtKinds().first()->id);
        const RegisterKind &k = kindOf(kind);
        f->record(kind, QStringLiteral("城东"), QStringLiteral("111"));
        Query *q = f->query(kind);
        // An edit followed by a removal, both done through the query without any window, gives two
        // history rows: a modification and, newer, a deletion.
        q->open();
        q->edit();
        q->setColumn(k.phoneColumn, QStringLiteral("222"));
        q->post();
        q->remove();

        THistoryReport holder;
        // layoutReport builds the report. The texts of the detail band on page 0 are gathered in
        // order so their position and content can be checked.
        const auto report = holder.layoutReport();
        QCOMPARE(report->recordCount(), 2);
        QStringList detail;
        for (const rpt::PageItem &item : report->pageItems(0))
            if (item.band == rpt::BandType::Detail)
                detail << item.text;
        // The deletion is newer, so it must appear before the modification. indexOf returns -1
        // when a text is absent, which fails the check.
        const int deleted = int(detail.indexOf(QStringLiteral("删除")));
        const int modified = int(detail.indexOf(QStringLiteral("修改")));
        QVERIFY2(deleted >= 0 && modified > deleted, qPrintable(detail.join(QLatin1Char('|'))));
        for (const QString &text : {k.table, k.phoneColumn, QStringLiteral("111"), QStringLiteral("222")})
            QVERIFY2(detail.contains(text), qPrintable(text));

        // The same two rows are read straight from the history table, newest first by number.
        // exportRecords returns the number of rows it wrote.
        Query history(&f->db(), QStringLiteral("select * from 修改记录 order by 编号 desc"), QStringLiteral("修改记录"));
        history.open();
        const QString csv = f->ws.folder() + QStringLiteral("history.csv");
        QCOMPARE(exchange::exportRecords(history, csv, exchange::Format::Csv), 2);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Splitting on CRLF and dropping empty parts leaves a header line plus two data lines, so
        // 3.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[1].contains(QStringLiteral(",删除,")), qPrintable(lines[1]));
        // The modification line carries the column name, the old value and the new value, in that
        // order.
        QVERIFY2(lines[2].contains(QStringLiteral(",修改,%1,111,222").arg(k.phoneColumn)), qPrintable(lines[2]));
    }

    void emptyingIsForTheAdministrator_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("left");
        // Role 1 empties the bin, so no rows are left. Role 2 is refused, so the one row stays.
        QTest::newRow("administrator") << 1 << 0;
        QTest::newRow("ordinary user") << 2 << 1;
    }
    void emptyingIsForTheAdministrator()
    {
        QFETCH(int, role);
        QFETCH(int, left);
        const QString kind = QString::fromLatin1(builtKinds().first()->id);
        f->record(kind, QStringLiteral("城东"), QStringLiteral("111"));
        Query *q = f->query(kind);
        q->open();
        q->remove();
        session::setUserRole(role);
        auto bin = binWindow(kind);
        QCOMPARE(bin->grid_bin->rowCount(), 1);
        f->boxes.answer(BoxAnswer::Yes);
        clickButton(bin.get(), QStringLiteral("button_empty"));
        QCOMPARE(bin->grid_bin->rowCount(), left);
        // The caption of the first box tells the two outcomes apart: a notice for the
        // administrator, a permission refusal for anyone else.
        QCOMPARE(f->boxes.boxes.first().caption, role == 1 ? QStringLiteral("提示") : QStringLiteral("权限不够"));
    }
};

QTEST_MAIN(TestRecycleBinScreens)
#include "tst_recycle_bin_screens.moc"
