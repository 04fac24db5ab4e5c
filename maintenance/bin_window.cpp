/*
 * Shows the deleted records of one chosen register and lets the user put one back, or permanently
 * clear old bin entries or old modification history. The combo box stores each register's table
 * name as item data. reload uses it to query the bin table and stores each entry's content on the
 * grid's first cell; a change of selection makes showRecord decode that content as JSON, laid out
 * by the register's column list. Restoring goes through history::putBack and then afterChange,
 * which refreshes browsing queries on that table before reloading. The three clearing actions
 * check session permission and ask for confirmation first.
 */
#include "maintenance/bin_window.h"

#include "data/dm.h"
#include "data/history.h"
#include "data/schema.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/session.h"
#include "ui/list_table.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Pairs the caption shown in the combo box with the function that yields the register's table
// definition; the definition's name becomes the item data.
struct RegisterChoice {
    const char *caption;
    const TableDef &(*table)();
};
const RegisterChoice kRegisters[] = {
    {"出租房信息", &schema::rentals},
    {"出售房信息", &schema::sales},
    {"求租人信息", &schema::rentSeekers},
    {"求购人信息", &schema::buyers},
};

}  // namespace

Tform_recycle_bin::Tform_recycle_bin(QWidget *owner)
    : FormWindow(owner, QStringLiteral("form_recycle_bin"), QStringLiteral("回收站"), QSize(760, 460),
                 StayOnTop | CentreOnMain | CloseAndMinimiseOnly | ThemedFrame)
{
    auto *layout = new QVBoxLayout(content());
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("登记表：")));
    combo_register = new QComboBox;
    combo_register->setObjectName(QStringLiteral("combo_register"));
    // The item data is the table name, which reload binds as the "登记表" filter and showRecord
    // passes to history::registerOf.
    for (const RegisterChoice &r : kRegisters)
        combo_register->addItem(QString::fromUtf8(r.caption), QString::fromUtf8(r.table().name));
    top->addWidget(combo_register, 1);
    layout->addLayout(top);

    grid_bin = readOnlyList(QStringLiteral("grid_bin"), {QStringLiteral("编号"), QStringLiteral("记录号"),
                                                         QStringLiteral("删除时间"), QStringLiteral("工作站")});
    layout->addWidget(grid_bin, 3);

    memo_record = new QPlainTextEdit;
    memo_record->setObjectName(QStringLiteral("memo_record"));
    memo_record->setReadOnly(true);
    layout->addWidget(memo_record, 2);

    auto *foot = new QHBoxLayout;
    // Creates a button, gives it the object name used by the onClick calls below and appends it to
    // the footer. b is a reference to the member pointer, so each member gets set.
    const auto button = [&](QPushButton *&b, const char *name, const char *caption) {
        b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QString::fromLatin1(name));
        foot->addWidget(b);
    };
    button(button_restore, "button_restore", "恢复记录");
    button(button_empty, "button_empty", "清空回收站");
    // The cutoff date defaults to one month before today.
    date_before = new QDateEdit(QDate::currentDate().addMonths(-1));
    date_before->setObjectName(QStringLiteral("date_before"));
    date_before->setCalendarPopup(true);
    date_before->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    foot->addWidget(date_before);
    button(button_empty_before, "button_empty_before", "清除此日期前删除的记录");
    button(button_empty_history, "button_empty_history", "清除此日期前的修改记录");
    button(button_close, "button_close", "关闭");
    layout->addLayout(foot);

    using T = Tform_recycle_bin;
    onClick(QStringLiteral("button_restore"), &T::putBackClick);
    onClick(QStringLiteral("button_empty"), &T::emptyClick);
    onClick(QStringLiteral("button_empty_before"), &T::emptyBeforeClick);
    onClick(QStringLiteral("button_empty_history"), &T::emptyHistoryBeforeClick);
    connect(button_close, &QPushButton::clicked, this, [this] { close(); });
    connect(combo_register, &QComboBox::currentIndexChanged, this, guarded([this](int) { reload(); }));
    connect(grid_bin, &QTableWidget::itemSelectionChanged, this, guarded([this] { showRecord(); }));
}

void Tform_recycle_bin::showEvent(QShowEvent *e)
{
    FormWindow::showEvent(e);
    // Reloads on every show, so entries deleted while the window was hidden appear. It runs after
    // the base handler.
    runGuarded([this] { reload(); });
}

void Tform_recycle_bin::reload()
{
    grid_bin->setRowCount(0);
    memo_record->clear();
    Connection &c = *DM->ADOConnection1;
    // The bin table's name is spliced into the text, while the register name is bound as $1.
    // Newest deletions come first, and for equal times the higher 编号 comes first.
    Statement st(c, QStringLiteral("SELECT \"编号\", \"记录号\", \"删除时间\", \"工作站\", \"内容\" FROM \"%1\" "
                                   "WHERE \"登记表\" = $1 ORDER BY \"删除时间\" DESC, \"编号\" DESC")
                        .arg(QString::fromUtf8(schema::recycleBin().name)));
    st.bind(1, combo_register->currentData().toString());
    while (st.step()) {
        const int row = grid_bin->rowCount();
        grid_bin->insertRow(row);
        // Only the first four of the five selected columns are shown; column 4 (内容) is kept on the
        // first cell under Qt::UserRole + 1 for showRecord.
        for (int col = 0; col < 4; ++col) {
            QString text = st.text(col);
            // The deletion time arrives as "yyyy-MM-dd HH:mm:ss" text and is reformatted for
            // display.
            if (col == 2)
                text = displayDateTime(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            auto *item = new QTableWidgetItem(text);
            if (col == 0)
                item->setData(Qt::UserRole + 1, st.text(4));
            grid_bin->setItem(row, col, item);
        }
    }
    fitColumns(grid_bin);
    // Selecting the first row fires itemSelectionChanged, so the memo shows the newest entry
    // without a click.
    if (grid_bin->rowCount() > 0)
        grid_bin->selectRow(0);
}

void Tform_recycle_bin::showRecord()
{
    const int row = grid_bin->currentRow();
    memo_record->clear();
    if (row < 0 || !grid_bin->item(row, 0))
        return;
    // Content that is not a JSON object yields an empty object, so every column then prints with
    // an empty value.
    const QJsonObject o = QJsonDocument::fromJson(grid_bin->item(row, 0)->data(Qt::UserRole + 1).toString().toUtf8()).object();
    const TableDef *t = history::registerOf(combo_register->currentData().toString());
    QStringList lines;
    // Lines follow the register's column order; if registerOf finds no TableDef, the memo stays
    // empty.
    if (t)
        for (const ColumnDef &col : t->columns) {
            const QString name = QString::fromUtf8(col.name);
            const QJsonValue v = o.value(name);
            // Numbers print as whole integers, so 12.7 shows as 12; values that are neither
            // numbers nor strings print as empty.
            QString text = v.isDouble() ? QString::number(qint64(v.toDouble())) : v.toString();
            // Empty date values are left empty rather than parsed.
            if (col.kind == ColumnKind::Date && !text.isEmpty())
                text = displayDateTime(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            lines << name + QStringLiteral("：") + text;
        }
    memo_record->setPlainText(lines.join(QLatin1Char('\n')));
}

qint64 Tform_recycle_bin::chosenEntry() const
{
    const int row = grid_bin->currentRow();
    // Returns 0 when no row is current or the first cell does not parse as a number; putBackClick
    // treats 0 as nothing chosen.
    if (row < 0 || !grid_bin->item(row, 0))
        return 0;
    return grid_bin->item(row, 0)->text().toLongLong();
}

void Tform_recycle_bin::afterChange(const QString &table)
{
    // The register's shared query reads its selection again, so that the
    // record put back shows where it belongs; one with entries being made
    // is left to its window.
    for (Query *q : DM->tableQueries())
        if (q->state() == QueryState::Browsing && q->tableName().compare(table, Qt::CaseInsensitive) == 0) {
            // The current key is captured before close so the row can be found again after open;
            // if locate returns a negative row, the query stays where open left it.
            const QVariant key = q->currentKey();
            q->close();
            q->open();
            const int row = q->locate(key);
            if (row >= 0)
                q->moveTo(row);
        }
    // Reloading last drops the restored entry from this window's list.
    reload();
}

void Tform_recycle_bin::putBackClick()
{
    const qint64 entry = chosenEntry();
    if (entry == 0) {
        notice(this, QStringLiteral("提示"), QStringLiteral("请先选择要恢复的记录。"));
        return;
    }
    const history::PutBack done = history::putBack(*DM->ADOConnection1, entry);
    // renumbered means oldKey was already taken, so the message reports both oldKey and newKey.
    QString text = done.renumbered ? QStringLiteral("记录已恢复。原记录号 %1 已被占用，恢复后的记录号为 %2。")
                                         .arg(done.oldKey)
                                         .arg(done.newKey)
                                   : QStringLiteral("记录已恢复，记录号为 %1。").arg(done.newKey);
    // The names of references that pointed at missing records and were set to 0 are listed, joined
    // with 、.
    if (!done.clearedReferences.isEmpty())
        text += QStringLiteral("\n%1 所指的记录已不存在，已置为 0。").arg(done.clearedReferences.join(QStringLiteral("、")));
    // afterChange runs before the notice, so the affected lists are already refreshed when the
    // message shows.
    afterChange(done.table);
    notice(this, QStringLiteral("提示"), text);
}

void Tform_recycle_bin::emptyClick()
{
    if (!session::permitted(this))
        return;
    if (!askYesNo(this, QStringLiteral("提示"), QStringLiteral("注意！ 该操作将永久删除回收站中的全部记录,是否继续？")))
        return;
    // This call takes no cutoff, unlike the calls from emptyBefore; the returned count goes into
    // the message.
    const qint64 n = history::emptyBin(*DM->ADOConnection1);
    reload();
    notice(this, QStringLiteral("提示"), QStringLiteral("已从回收站永久删除 %1 条记录。").arg(n));
}

void Tform_recycle_bin::emptyBeforeClick()
{
    // This shares emptyBefore with the history button; the two strings fill the confirmation text
    // around the date.
    emptyBefore(QStringLiteral("回收站中"), QStringLiteral("删除的记录"), &history::emptyBin);
}

void Tform_recycle_bin::emptyHistoryBeforeClick()
{
    // where is left empty, so the confirmation text has no location word before the date.
    emptyBefore(QString(), QStringLiteral("的修改记录"), &history::emptyHistory);
}

void Tform_recycle_bin::emptyBefore(const QString &where, const QString &what,
                                    qint64 (*empty)(Connection &, const QDateTime &))
{
    if (!session::permitted(this))
        return;
    const QDate day = date_before->date();
    if (!askYesNo(this, QStringLiteral("提示"),
                  QStringLiteral("注意！ 该操作将永久删除%1 %2 以前%3,是否继续？").arg(where, shortDateText(day), what)))
        return;
    // The cutoff passed is the chosen day at 00:00, and the list is reloaded whichever function
    // ran.
    const qint64 n = empty(*DM->ADOConnection1, QDateTime(day, QTime(0, 0)));
    reload();
    notice(this, QStringLiteral("提示"), QStringLiteral("已永久删除 %1 条记录。").arg(n));
}
