// The data-bound controls against a real table: what they show, how they
// follow the shared query, and what a user's change does to the database.
#include "tests/support/harness.h"
#include "ui/dbcontrols.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Chinese text arrives as an input method's committed string.
void typeChinese(QWidget *w, const QString &text)
{
    // The event carries only a commit string, so the control receives finished text with no key
    // presses, as after an input method; sendEvent delivers it at once.
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(w, &e);
}

const QString Key = QStringLiteral("出租房号");

// One window with one control of each kind, all on the same data source.
struct Screen {
    // Declared first, so it exists before the controls it parents and deletes them when the Screen
    // is destroyed.
    QWidget window;
    DBGrid *grid;
    DBEdit *edit;
    DBComboBox *combo;
    DBMemo *memo;
    DBDatePicker *picker;
    DBNavigator *nav;

    explicit Screen(DataSource *ds)
    {
        auto *box = new QVBoxLayout(&window);
        grid = new DBGrid(&window);
        // Column 1 of the grid is 联系人; clickRow and gridText rely on that position.
        grid->setColumns({{Key, Key, 60}, {QStringLiteral("联系人"), QStringLiteral("联系人"), 80},
                          {QStringLiteral("登记日期"), QStringLiteral("登记日期"), 140}});
        grid->bind(ds);
        edit = new DBEdit(&window);
        edit->bind(ds, QStringLiteral("联系人"));
        combo = new DBComboBox(&window);
        // The four items; 元/一年, stored in the second row, is not among them, and 元/月 is item 2.
        combo->setItems({QStringLiteral("不限"), QStringLiteral("元/天"), QStringLiteral("元/月"), QStringLiteral("元/年")});
        combo->bind(ds, QStringLiteral("租金单位"));
        memo = new DBMemo(&window);
        memo->bind(ds, QStringLiteral("备注"));
        picker = new DBDatePicker(&window);
        picker->bind(ds, QStringLiteral("登记日期"));
        nav = new DBNavigator(&window);
        // Buttons and hints are given in the same order, and the hint test below compares them in
        // this order.
        nav->setButtons({DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last, DBNavigator::Refresh},
                        {QStringLiteral("第一条记录"), QStringLiteral("上一条记录"), QStringLiteral("下一条记录"),
                         QStringLiteral("最后一条记录"), QStringLiteral("刷新数据")});
        nav->bind(ds);
        for (QWidget *w : {static_cast<QWidget *>(grid), static_cast<QWidget *>(edit), static_cast<QWidget *>(combo),
                           static_cast<QWidget *>(memo), static_cast<QWidget *>(picker), static_cast<QWidget *>(nav)})
            box->addWidget(w);
        // The size leaves grid rows visible, so clicks at a cell's centre reach the viewport.
        window.resize(420, 520);
        window.show();
    }

    // Clicks a grid row as a user would.
    void clickRow(int row)
    {
        const QModelIndex idx = grid->model()->index(row, 1);
        // Scrolling first matters: visualRect of a row out of view lies outside the viewport and
        // the click would miss it.
        grid->scrollTo(idx);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(idx).center());
    }
    int gridRow() const
    {
        const QModelIndex cur = grid->currentIndex();
        // A current index whose row is not selected also gives -1, so the tests see a row only
        // when the grid both holds and highlights it.
        return cur.isValid() && grid->selectionModel()->isRowSelected(cur.row(), QModelIndex()) ? cur.row() : -1;
    }
    QString gridText(int row, int col) const { return grid->model()->index(row, col).data().toString(); }
};

} // namespace

class TestDbControls : public QObject {
    Q_OBJECT

private:
    // Made anew in init and reset in cleanup, so every test starts from a fresh workspace, data
    // module and box script; cleanup drops the boxes before the workspace.
    std::unique_ptr<Workspace> ws;
    std::unique_ptr<BoxScript> boxes;
    Query *q = nullptr;
    DataSource *ds = nullptr;

    // Runs on the connection, bypassing the shared query, so the query and controls see such
    // changes only after a refresh or re-query.
    void exec(const QString &sql) { DM->ADOConnection1->exec(sql); }

    // Three rentals, keys 1..3, with Chinese texts, one date with a time of day.
    void addRows()
    {
        // Row 1 has a time of day; row 2 holds 元/一年, which is not a list item; row 3 has NULL
        // date, memo and rent unit, so its controls show blank.
        exec(QStringLiteral(
            "INSERT INTO 出租房信息表 (所处路段, 联系人, 联系电话, 登记日期, 备注, 租金单位, 获租人) VALUES "
            "('人民路', '张三', '13800000001', '2005-03-07 21:39:24', '南北通透', '元/月', 0),"
            "('解放路', '李四', '13800000002', '2006-10-01 00:00:00', '近地铁', '元/一年', 0),"
            "('中山路', '王五', '13800000003', NULL, NULL, NULL, 0)"));
    }

    // A column of a row as the database holds it.
    QVariant stored(int key, const QString &column)
    {
        // A query of its own on the same connection, so it reads what is stored, not the shared
        // query's pending buffer; a missing key gives the marker "<no row>".
        Query probe(DM->ADOConnection1, QStringLiteral("select * from 出租房信息表 where 出租房号=:num"), QStringLiteral("出租房信息表"));
        probe.bind(QStringLiteral("num"), key);
        probe.open();
        return probe.isEmpty() ? QVariant(QStringLiteral("<no row>")) : probe.column(column);
    }

private Q_SLOTS:
    void init()
    {
        ws = std::make_unique<Workspace>();
        ws->makeDataModule();
        boxes = std::make_unique<BoxScript>();
        // q and ds point into the data module just made; they are used only between init and
        // cleanup.
        q = DM->Query_chuzufang;
        ds = DM->ds_chuzufang;
        addRows();
    }
    void cleanup()
    {
        boxes.reset();
        ws.reset();
    }

    // A user's change stays in the row buffer until the cursor moves; the
    // move (a grid click) writes it, and only to its own row.
    void userChangePostedByCursorMove_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("edit") << "edit" << "联系人" << QVariant(QStringLiteral("张三丰"));
        QTest::newRow("memo") << "memo" << "备注" << QVariant(QStringLiteral("南北通透，带车位"));
        // Up in the list moves from 元/月, item 2, to 元/天, item 1.
        QTest::newRow("list") << "combo" << "租金单位" << QVariant(QStringLiteral("元/天"));
        // Up on the year section of 2005-03-07 21:39:24 gives 2006, and the time of day stays.
        QTest::newRow("date picker") << "picker" << "登记日期" << QVariant(QDateTime(QDate(2006, 3, 7), QTime(21, 39, 24)));
    }
    void userChangePostedByCursorMove()
    {
        QFETCH(QString, control);
        QFETCH(QString, column);
        QFETCH(QVariant, expected);
        Screen s(ds);
        q->open();
        const QVariant before = stored(1, column);
        const QByteArray file = fileSnapshot(ws->housePath());
        if (control == "edit") {
            s.edit->setFocus();
            // Moves the cursor to the end without selecting, so the commit appends: 张三 becomes
            // 张三丰.
            s.edit->end(false);
            typeChinese(s.edit, QStringLiteral("丰"));
        } else if (control == "memo") {
            // The memo also gets the text at its end: 南北通透 becomes 南北通透，带车位.
            s.memo->moveCursor(QTextCursor::End);
            typeChinese(s.memo, QStringLiteral("，带车位"));
        } else if (control == "combo") {
            // the user opens the list and takes "元/天"
            s.combo->setFocus();
            QTest::keyClick(s.combo, Qt::Key_Up);
        } else {
            // the year section is the first one; Up steps it by one
            s.picker->setFocus();
            s.picker->setCurrentSection(QDateTimeEdit::YearSection);
            QTest::keyClick(s.picker, Qt::Key_Up);
        }
        // The change lives only in the query's buffer: neither the stored value nor the file's
        // bytes have changed.
        QCOMPARE(q->state(), QueryState::Editing);
        QCOMPARE(q->column(column), expected);
        QCOMPARE(stored(1, column), before);   // not written yet
        QCOMPARE(fileSnapshot(ws->housePath()), file);

        // Row index 2 is key 3; the check on key 2 below proves the post went to key 1 only and
        // not to its neighbour.
        s.clickRow(2);
        QCOMPARE(q->cursor(), 2);
        QCOMPARE(q->state(), QueryState::Browsing);
        QCOMPARE(stored(1, column), expected);
        QCOMPARE(stored(2, column), QVariant(column == "租金单位" ? QStringLiteral("元/一年")
                                             : column == "联系人"  ? QStringLiteral("李四")
                                             : column == "备注"    ? QStringLiteral("近地铁")
                                                                   : QVariant(QDateTime(QDate(2006, 10, 1), QTime(0, 0)))));
        QVERIFY(boxes->boxes.isEmpty());
    }

    // Read-only controls never put the query into editing.
    void readOnlyControlsDoNotEdit()
    {
        Screen s(ds);
        q->open();
        const QByteArray file = fileSnapshot(ws->housePath());
        // All three are made read-only after binding, so the keys and the Up step below reach
        // read-only controls.
        s.edit->setReadOnly(true);
        s.memo->setReadOnly(true);
        s.picker->setReadOnly(true);
        QTest::keyClicks(s.edit, QStringLiteral("x"));
        QTest::keyClicks(s.memo, QStringLiteral("x"));
        s.picker->setCurrentSection(QDateTimeEdit::YearSection);
        QTest::keyClick(s.picker, Qt::Key_Up);
        QCOMPARE(q->state(), QueryState::Browsing);
        QCOMPARE(s.edit->text(), QStringLiteral("张三"));
        QCOMPARE(s.picker->text(), QStringLiteral("2005-3-7"));
        // Had any control started editing, this move would post; the unchanged file proves nothing
        // was written.
        s.clickRow(1);   // a move would post a change
        QCOMPARE(q->cursor(), 1);
        QCOMPARE(fileSnapshot(ws->housePath()), file);
    }

    // The same query in two windows: each follows what the other does.
    void twoWindowsFollowEachOther()
    {
        // Both screens share the data source, so either one's typing or clicking must show in the
        // other.
        Screen a(ds), b(ds);
        q->open();
        a.edit->end(false);
        typeChinese(a.edit, QStringLiteral("甲"));
        QCOMPARE(b.edit->text(), QStringLiteral("张三甲"));
        // b's memo cursor is still at the start, so the commit goes in front: 乙南北通透.
        typeChinese(b.memo, QStringLiteral("乙"));
        QCOMPARE(a.memo->toPlainText(), QStringLiteral("乙南北通透"));
        QCOMPARE(a.gridText(0, 1), QStringLiteral("张三甲"));   // the grid shows the pending row

        // Moving from row 0 posts both pending changes of key 1 at once; the list shows -1 because
        // 元/一年 is not an item.
        b.clickRow(1);
        QCOMPARE(q->cursor(), 1);
        QCOMPARE(a.gridRow(), 1);
        QCOMPARE(a.edit->text(), QStringLiteral("李四"));
        QCOMPARE(a.combo->currentIndex(), -1);
        QCOMPARE(a.picker->text(), QStringLiteral("2006-10-1"));
        QCOMPARE(stored(1, QStringLiteral("联系人")), QVariant(QStringLiteral("张三甲")));
        QCOMPARE(stored(1, QStringLiteral("备注")), QVariant(QStringLiteral("乙南北通透")));

        a.clickRow(2);
        QCOMPARE(b.gridRow(), 2);
        QCOMPARE(b.edit->text(), QStringLiteral("王五"));
    }

    // The grid's current row is the cursor, whoever moves it; a far move
    // scrolls the row into view.
    void gridRowIsCursor_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("row");
        QTest::newRow("last") << "last" << 199;
        QTest::newRow("moveTo") << "moveTo" << 150;
        QTest::newRow("first after last") << "first" << 0;
        QTest::newRow("next") << "next" << 1;
        QTest::newRow("prior at first") << "prior" << 0;
    }
    void gridRowIsCursor()
    {
        QFETCH(QString, move);
        QFETCH(int, row);
        // 197 new rows join the three from init, 200 in all, so "last" is index 199 and far out of
        // the first view.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 197) "
                            "INSERT INTO 出租房信息表 (联系人) SELECT '客户' || i FROM n"));
        Screen s(ds);
        q->open();
        QCOMPARE(s.gridRow(), 0);
        if (move == "last") q->last();
        if (move == "moveTo") q->moveTo(150);
        // First after last proves a jump back from the far end also scrolls and marks.
        if (move == "first") { q->last(); q->first(); }
        if (move == "next") q->next();
        if (move == "prior") q->prior();
        QCOMPARE(q->cursor(), row);
        QCOMPARE(s.gridRow(), row);
        const QRect cell = s.grid->visualRect(s.grid->model()->index(row, 0));
        QVERIFY2(s.grid->viewport()->rect().contains(cell.center()), "the current row is scrolled into view");
        // Only the current row's header label is QChar(0x25B6).
        QCOMPARE(s.grid->model()->headerData(row, Qt::Vertical).toString(), QString(QChar(0x25B6)));

        // and the other way: a click on a row moves the cursor there
        s.clickRow(row == 0 ? 1 : row - 1);
        QCOMPARE(q->cursor(), row == 0 ? 1 : row - 1);
        QCOMPARE(s.edit->text(), q->columnText(QStringLiteral("联系人")));

        // and so does a click on a row's label, in the rows' header, which
        // stands right beside the cells
        const int label = row < 2 ? row + 2 : row - 2;
        QHeaderView *rows = s.grid->verticalHeader();
        s.grid->scrollTo(s.grid->model()->index(label, 0));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                          QPoint(rows->width() / 2, rows->sectionViewportPosition(label) + rows->sectionSize(label) / 2));
        QCOMPARE(q->cursor(), label);
        // The header's right edge is one pixel left of the viewport's left edge, so the row labels
        // stand directly beside the cells.
        QCOMPARE(rows->geometry().right() + 1, s.grid->viewport()->geometry().left());
    }

    // A click below an untouched new row drops the new row and lands on the
    // row clicked; below a typed-in new row it posts it first.
    void clickBelowPendingNewRow_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");
        // Untouched: the new row is dropped, 王五 at view index 3 becomes index 2 of 3 rows. Typed:
        // it is posted as key 4, so 王五 stays at index 3 of 4.
        QTest::newRow("untouched") << false << 3 << 2;
        QTest::newRow("typed in") << true << 4 << 3;
    }
    void clickBelowPendingNewRow()
    {
        QFETCH(bool, typed);
        QFETCH(int, rows);
        QFETCH(int, current);
        Screen s(ds);
        q->open();
        q->next();
        // After next the cursor is 1, so the new row goes in at index 1 and 王五 is pushed down to
        // index 3.
        q->insert();
        if (typed)
            typeChinese(s.edit, QStringLiteral("赵六"));
        s.clickRow(3);   // 王五, below the new row
        QCOMPARE(q->state(), QueryState::Browsing);
        QCOMPARE(q->rowCount(), rows);
        QCOMPARE(q->cursor(), current);
        QCOMPARE(s.edit->text(), QStringLiteral("王五"));
        QCOMPARE(s.gridRow(), current);
        QCOMPARE(s.grid->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(s.grid->model()->rowCount(), rows);
        QCOMPARE(stored(4, QStringLiteral("联系人")), typed ? QVariant(QStringLiteral("赵六")) : QVariant(QStringLiteral("<no row>")));
    }

    // Inserts, deletes, refreshes, re-queries and closes show at once in the
    // grid and in every bound control.
    void queryChangesShowAtOnce_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("picker");
        // A picker text of a single space is the blank picker; isBlank is checked against it
        // below.
        QTest::newRow("insert") << "insert" << 4 << 1 << "" << "" << " ";
        // moveTo(3) on the four-row view lands on 王五; once the new row is dropped, 王五 is index 2.
        QTest::newRow("insert dropped by a move") << "insert+move" << 3 << 2 << "王五" << "" << " ";
        QTest::newRow("insert posted and refreshed") << "insert+post" << 4 << 1 << "赵六" << "" << " ";
        QTest::newRow("delete") << "delete" << 2 << 1 << "王五" << "" << " ";
        // Removing the last row (index 2) leaves the cursor on the new last row, 李四 at index 1.
        QTest::newRow("delete the last row") << "delete last" << 2 << 1 << "李四" << "近地铁" << "2006-10-1";
        QTest::newRow("refresh") << "refresh" << 3 << 1 << "李四（改）" << "近地铁" << "2007-1-2";
        // Only 王五 matches %王%, so one row at index 0.
        QTest::newRow("re-query") << "requery" << 1 << 0 << "王五" << "" << " ";
        QTest::newRow("close") << "close" << 0 << -1 << "" << "" << " ";
    }
    void queryChangesShowAtOnce()
    {
        QFETCH(QString, op);
        QFETCH(int, rows);
        QFETCH(int, current);
        QFETCH(QString, edit);
        QFETCH(QString, memo);
        QFETCH(QString, picker);
        Screen s(ds);
        q->open();
        // Every operation starts on row 1 except "delete last", which starts on the last row.
        q->moveTo(op == "delete last" ? 2 : 1);
        if (op == "insert") q->insert();
        if (op == "insert+move") { q->insert(); q->moveTo(3); }
        if (op == "insert+post") {
            q->insert();
            q->setColumn(QStringLiteral("联系人"), QStringLiteral("赵六"));
            q->post();
            // The refresh reads the posted row back with the key the database gave it, checked in
            // the grid below.
            q->refresh();
        }
        if (op == "delete" || op == "delete last") q->remove();
        if (op == "refresh") {
            exec(QStringLiteral("UPDATE 出租房信息表 SET 联系人='李四（改）', 登记日期='2007-01-02 08:00:00' WHERE 出租房号=2"));
            q->refresh();
        }
        if (op == "requery")
            q->requery(QStringLiteral("select * from 出租房信息表 where 联系人 like:n"), {{QStringLiteral("n"), QStringLiteral("%王%")}},
                       QStringLiteral("出租房信息表"));
        if (op == "close") q->close();

        // showing values never edits
        QCOMPARE(q->state(), op == "insert" ? QueryState::Inserting : op == "close" ? QueryState::Closed : QueryState::Browsing);
        QCOMPARE(s.grid->model()->rowCount(), rows);
        QCOMPARE(s.gridRow(), current);
        QCOMPARE(s.edit->text(), edit);
        QCOMPARE(s.memo->toPlainText(), memo);
        QCOMPARE(s.picker->text(), picker);
        // Blank exactly when the text is the single space, so a null date and a closed query
        // agree.
        QCOMPARE(s.picker->isBlank(), picker == " ");
        if (current >= 0)
            QCOMPARE(s.gridText(current, 1), edit);
        if (op == "insert+post")
            QCOMPARE(s.gridText(1, 0), QStringLiteral("4"));   // the key the database gave it
        if (op == "close")
            QCOMPARE(s.combo->currentIndex(), -1);
    }

    // A list shows its column's value only when it is one of its items; kept
    // foreign values show as they are and go back unchanged.
    void listShowsItemsOnly_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("keepForeign");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("entries");
        const QVariant null;
        // Items keep their index; values that are not items give -1 and empty text unless kept. A
        // kept foreign value is appended as entry 4, making five entries; null and empty text are
        // never appended.
        QTest::newRow("item") << QVariant(QStringLiteral("元/月")) << false << 2 << "元/月" << 4;
        QTest::newRow("not an item") << QVariant(QStringLiteral("元/一年")) << false << -1 << "" << 4;
        QTest::newRow("null") << null << false << -1 << "" << 4;
        QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << false << -1 << "" << 4;
        QTest::newRow("item, kept") << QVariant(QStringLiteral("元/月")) << true << 2 << "元/月" << 4;
        QTest::newRow("not an item, kept") << QVariant(QStringLiteral("元/一年")) << true << 4 << "元/一年" << 5;
        QTest::newRow("null, kept") << null << true << -1 << "" << 4;
    }
    void listShowsItemsOnly()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, keepForeign);
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(int, entries);
        Screen s(ds);
        s.combo->setKeepForeignValue(keepForeign);
        q->open();
        q->edit();
        // Written and posted on row 0 through the query itself, not through the list.
        q->setColumn(QStringLiteral("租金单位"), value);
        q->post();
        QVERIFY(!s.combo->isEditable());
        QCOMPARE(s.combo->currentIndex(), index);
        QCOMPARE(s.combo->currentText(), text);
        QCOMPARE(s.combo->count(), entries);
        // another row and back: the extra entry belongs to its row only
        q->next();
        // Row 2 holds 元/一年, so a kept foreign value adds its own entry there; row 3 is NULL and is
        // back to the four items.
        QCOMPARE(s.combo->count(), keepForeign ? 5 : 4);   // row 2 holds "元/一年"
        q->next();
        QCOMPARE(s.combo->count(), 4);
        q->first();
        QCOMPARE(s.combo->currentText(), text);
    }

    void keptForeignValueWrittenBackUnlessChanged()
    {
        Screen s(ds);
        s.combo->setKeepForeignValue(true);
        q->open();
        q->next();   // 元/一年
        QCOMPARE(s.combo->currentText(), QStringLiteral("元/一年"));
        // a submit writes the list's text: the stored value comes back unchanged
        q->edit();
        // Writing the list's current text, the appended entry, returns the stored value unchanged.
        q->setColumn(QStringLiteral("租金单位"), s.combo->currentText());
        q->post();
        QCOMPARE(stored(2, QStringLiteral("租金单位")), QVariant(QStringLiteral("元/一年")));
        // the user picks another item: that one is written
        s.combo->setFocus();
        // Home takes item 0, 不限; once the kept value is replaced the extra entry goes, leaving
        // four.
        QTest::keyClick(s.combo, Qt::Key_Home);   // "不限"
        QCOMPARE(q->column(QStringLiteral("租金单位")), QVariant(QStringLiteral("不限")));
        q->post();
        QCOMPARE(stored(2, QStringLiteral("租金单位")), QVariant(QStringLiteral("不限")));
        QCOMPARE(s.combo->count(), 4);
        QCOMPARE(s.combo->currentIndex(), 0);
    }

    // The picker shows the date, carries the time of day, and a picked date
    // keeps that time.
    void datePickerKeepsTimeOfDay()
    {
        Screen s(ds);
        QVERIFY(s.picker->isBlank());
        q->open();
        QCOMPARE(s.picker->text(), QStringLiteral("2005-3-7"));
        QCOMPARE(s.picker->value(), QDateTime(QDate(2005, 3, 7), QTime(21, 39, 24)));
        // a pick in the drop-down calendar
        QTest::mouseClick(s.picker, Qt::LeftButton, {}, QPoint(s.picker->width() - 6, s.picker->height() / 2));
        QCalendarWidget *cal = s.picker->calendarWidget();
        QVERIFY(cal);
        // Selecting a date in the calendar starts editing at once; the time 21:39:24 is carried
        // over to 2005-03-09.
        cal->setSelectedDate(QDate(2005, 3, 9));
        QCOMPARE(q->state(), QueryState::Editing);
        QCOMPARE(q->column(QStringLiteral("登记日期")), QVariant(QDateTime(QDate(2005, 3, 9), QTime(21, 39, 24))));
        q->post();
        QCOMPARE(stored(1, QStringLiteral("登记日期")), QVariant(QDateTime(QDate(2005, 3, 9), QTime(21, 39, 24))));
        QCOMPARE(s.picker->text(), QStringLiteral("2005-3-9"));
        // stepping a blank picker starts from today, at midnight
        q->last();
        QVERIFY(s.picker->isBlank());
        s.picker->setFocus();
        QTest::keyClick(s.picker, Qt::Key_Up);
        const QDateTime stepped = q->column(QStringLiteral("登记日期")).toDateTime();
        const QDate today = QDate::currentDate();
        // Which section Up steps on a blank picker is not fixed here, so a day, a month or a year
        // after today is each accepted.
        QVERIFY2(QList<QDate>({today.addDays(1), today.addMonths(1), today.addYears(1)}).contains(stepped.date()),
                 qPrintable(stepped.toString(Qt::ISODate)));
        QCOMPARE(stepped.time(), QTime(0, 0));
        // Cancelling drops the stepped date, so the last row reads NULL again below.
        q->cancel();
        // null shows blank, and so does a closed query
        q->last();
        QVERIFY(s.picker->isBlank());
        QVERIFY(!s.picker->value().isValid());
        QCOMPARE(s.picker->text().trimmed(), QString());
        q->first();
        QVERIFY(!s.picker->isBlank());
        q->close();
        QVERIFY(s.picker->isBlank());
        QCOMPARE(s.picker->text().trimmed(), QString());
    }

    // Navigator: its buttons move the cursor, are enabled where they can go,
    // and carry their hints.
    void navigatorMovesCursor_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("after");
        QTest::newRow("first") << 2 << int(DBNavigator::First) << 0;
        QTest::newRow("prior") << 2 << int(DBNavigator::Prior) << 1;
        QTest::newRow("next") << 0 << int(DBNavigator::Next) << 1;
        QTest::newRow("last") << 0 << int(DBNavigator::Last) << 2;
        // Refresh keeps the cursor on row 1, key 2, and shows the name changed behind the query's
        // back.
        QTest::newRow("refresh") << 1 << int(DBNavigator::Refresh) << 1;
    }
    void navigatorMovesCursor()
    {
        QFETCH(int, start);
        QFETCH(int, button);
        QFETCH(int, after);
        Screen s(ds);
        q->open();
        q->moveTo(start);
        // Changed after the cursor is placed and before the click, so only the Refresh row's
        // re-read can show it.
        exec(QStringLiteral("UPDATE 出租房信息表 SET 联系人='改过' WHERE 出租房号=2"));
        QToolButton *b = s.nav->button(DBNavigator::Button(button));
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(q->cursor(), after);
        QCOMPARE(s.gridRow(), after);
        if (button == DBNavigator::Refresh)
            QCOMPARE(s.edit->text(), QStringLiteral("改过"));
        QVERIFY(boxes->boxes.isEmpty());
    }

    void navigatorEnabledAndHints_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("enabled");   // first prior next last refresh, as 0/1
        QTest::newRow("closed") << "closed" << "00000";
        QTest::newRow("first row") << "first" << "00111";
        QTest::newRow("middle row") << "middle" << "11111";
        QTest::newRow("last row") << "last" << "11001";
        QTest::newRow("empty result") << "empty" << "00001";
        // One row, like an empty result, leaves only refresh enabled: there is nowhere to move.
        QTest::newRow("one row") << "one" << "00001";
    }
    void navigatorEnabledAndHints()
    {
        QFETCH(QString, where);
        QFETCH(QString, enabled);
        Screen s(ds);
        if (where != "closed") q->open();
        if (where == "middle") q->next();
        if (where == "last") q->last();
        if (where == "empty")
            q->requery(QStringLiteral("select * from 出租房信息表 where 出租房号=:num"), {{QStringLiteral("num"), 0}}, QStringLiteral("出租房信息表"));
        if (where == "one")
            q->requery(QStringLiteral("select * from 出租房信息表 where 出租房号=:num"), {{QStringLiteral("num"), 2}}, QStringLiteral("出租房信息表"));
        QString got;
        // The loops index the string and the hints by the button's value, so they rely on First
        // through Refresh being 0 to 4 in this order.
        for (int b = DBNavigator::First; b <= DBNavigator::Refresh; ++b)
            got += s.nav->button(DBNavigator::Button(b))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, enabled);
        const QStringList hints{QStringLiteral("第一条记录"), QStringLiteral("上一条记录"), QStringLiteral("下一条记录"),
                                QStringLiteral("最后一条记录"), QStringLiteral("刷新数据")};
        for (int b = DBNavigator::First; b <= DBNavigator::Refresh; ++b)
            QCOMPARE(s.nav->button(DBNavigator::Button(b))->toolTip(), hints[b]);
    }

    void navigatorShowsOnlyItsButtons()
    {
        DBNavigator nav;
        // Next is given before First and is laid out to its left; Last is not given and stays
        // hidden.
        nav.setButtons({DBNavigator::Next, DBNavigator::First}, {QStringLiteral("下"), QStringLiteral("首")});
        nav.show();
        QVERIFY(nav.button(DBNavigator::Next)->isVisible());
        QVERIFY(nav.button(DBNavigator::First)->isVisible());
        QVERIFY(!nav.button(DBNavigator::Last)->isVisible());
        QVERIFY(nav.button(DBNavigator::Next)->x() < nav.button(DBNavigator::First)->x());
        QCOMPARE(nav.button(DBNavigator::First)->toolTip(), QStringLiteral("首"));
    }

    // A control bound anew follows only its new query.
    void rebindFollowsOnlyNewSource()
    {
        Screen s(ds);
        // Edit, grid and navigator now follow the other data source; memo, list and picker stay on
        // the rentals.
        s.edit->bind(DM->ds_chushoufang, QStringLiteral("联系人"));
        s.grid->bind(DM->ds_chushoufang);
        s.nav->bind(DM->ds_chushoufang);
        q->open();
        // Opening the rentals query no longer reaches the rebound controls; the other query is
        // still closed, so its refresh button is disabled until it opens.
        QCOMPARE(s.edit->text(), QString());
        QCOMPARE(s.grid->model()->rowCount(), 0);
        QVERIFY(!s.nav->button(DBNavigator::Refresh)->isEnabled());
        QCOMPARE(s.memo->toPlainText(), QStringLiteral("南北通透"));   // still on the rentals
        DM->Query_chushoufang->open();
        QVERIFY(s.nav->button(DBNavigator::Refresh)->isEnabled());
    }

    // A failing write is shown in the default error box; nothing moves and
    // the controls show what the query holds.
    void errorsAreShown()
    {
        Screen s(ds);
        DBEdit tenant;
        tenant.bind(ds, QStringLiteral("获租人"));
        tenant.show();
        q->open();
        // The column holds 0 and the cursor is at the end, so the text becomes "0x", which the
        // database refuses for that column.
        QTest::keyClicks(&tenant, QStringLiteral("x"));   // "0x": not a whole number
        QCOMPARE(q->state(), QueryState::Editing);
        s.clickRow(1);   // the move posts, the database refuses
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->boxes[0].icon, BoxIcon::Stop);
        QVERIFY(boxes->boxes[0].text.contains(QStringLiteral("获租人")));
        // The cursor and grid stay on row 0 and the change stays pending, so the user can mend it;
        // the stored value is still 0.
        QCOMPARE(q->cursor(), 0);
        QTRY_COMPARE(s.gridRow(), 0);
        QCOMPARE(q->state(), QueryState::Editing);   // the change is still pending
        QCOMPARE(stored(1, QStringLiteral("获租人")), QVariant(qlonglong(0)));

        q->cancel();
        q->close();
        boxes->clear();
        // On a closed query the typed text is refused with the default box and the edit falls back
        // to showing nothing.
        typeChinese(s.edit, QStringLiteral("张"));
        QCOMPARE(boxes->texts(), QStringList{QStringLiteral("Cannot perform this operation on a closed dataset.")});
        QCOMPARE(s.edit->text(), QString());
    }
};

QTEST_MAIN(TestDbControls)
#include "tst_dbcontrols.moc"
