/*
 * Shows the change history of the record the detail query stands on, newest first, and puts a
 * chosen field's earlier value back. showRecord captures the register and the key from the query,
 * and reload fills the grid from the change-history table. putBackClick checks that the query is
 * still on that key and browsing before it calls history::putValueBack and reloads.
 */
#include "registers/history_window.h"

#include "data/engine.h"
#include "data/history.h"
#include "data/query.h"
#include "data/schema.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "ui/list_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Same order as the SELECT's columns and the grid's headers, so one index serves both.
enum HistoryColumn { When, Desk, Action, Column, Before, After, HistoryColumns };
}

HistoryWindow::HistoryWindow(QWidget *owner, Query *query)
    : FormWindow(owner, QStringLiteral("form_history"), QStringLiteral("修改记录"), QSize(640, 380),
                 StayOnTop | CentreOnMain | CloseAndMinimiseOnly | ThemedFrame),
      m_query(query)
{
    auto *layout = new QVBoxLayout(content());
    label_record = new QLabel;
    label_record->setObjectName(QStringLiteral("label_record"));
    layout->addWidget(label_record);
    grid_history = readOnlyList(QStringLiteral("grid_history"),
                                {QStringLiteral("时间"), QStringLiteral("工作站"), QStringLiteral("操作"),
                                 QStringLiteral("字段"), QStringLiteral("原值"), QStringLiteral("新值")});
    layout->addWidget(grid_history, 1);
    auto *foot = new QHBoxLayout;
    foot->addStretch(1);
    button_put_back = new QPushButton(QStringLiteral("恢复为原值"));
    button_put_back->setObjectName(QStringLiteral("button_put_back"));
    foot->addWidget(button_put_back);
    button_close = new QPushButton(QStringLiteral("关闭"));
    button_close->setObjectName(QStringLiteral("button_close"));
    foot->addWidget(button_close);
    layout->addLayout(foot);
    onClick(QStringLiteral("button_put_back"), &HistoryWindow::putBackClick);
    connect(button_close, &QPushButton::clicked, this, [this] { close(); });
}

void HistoryWindow::showRecord()
{
    m_table = history::registerOf(m_query->tableName());
    // The key is captured once: later moves of the query change nothing here until showRecord runs
    // again.
    m_key = m_query->isOpen() ? m_query->currentKey() : QVariant();
    reload();
}

void HistoryWindow::reload()
{
    grid_history->setRowCount(0);
    // With no register or no current record, the grid and the label are left empty.
    if (!m_table || !m_key.isValid()) {
        label_record->clear();
        return;
    }
    label_record->setText(QStringLiteral("%1 %2 的修改记录（最新的在前）")
                              .arg(m_table->keyColumn(), m_key.toString()));
    Statement st(*m_query->connection(),
                 QStringLiteral("SELECT \"时间\", \"工作站\", \"操作\", \"字段\", \"原值\", \"新值\" FROM \"%1\" "
                                "WHERE \"登记表\" = $1 AND \"记录号\" = $2 ORDER BY \"编号\" DESC")
                     .arg(QString::fromUtf8(schema::changeHistory().name)));
    st.bind(1, QString::fromUtf8(m_table->name));
    // The key is bound as a 64-bit integer, so the lookup relies on numeric record keys.
    st.bind(2, QVariant(m_key.toLongLong()));
    while (st.step()) {
        const int row = grid_history->rowCount();
        grid_history->insertRow(row);
        for (int col = 0; col < HistoryColumns; ++col) {
            QString text = st.text(col);
            if (col == When)
                text = displayDateTime(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            auto *item = new QTableWidgetItem(text);
            // What the history holds, null apart from empty.
            if (col == Before)
                item->setData(Qt::UserRole + 1, st.isNull(col) ? QVariant() : QVariant(st.text(col)));
            grid_history->setItem(row, col, item);
        }
    }
    fitColumns(grid_history);
    // Row 0 is the newest change, given the descending 编号 order.
    if (grid_history->rowCount() > 0)
        grid_history->selectRow(0);
}

void HistoryWindow::putBackClick()
{
    const int row = grid_history->currentRow();
    const QTableWidgetItem *column = row >= 0 ? grid_history->item(row, Column) : nullptr;
    // Rows without a field name, and rows that record an earlier restore, are refused.
    if (!column || column->text().isEmpty() || grid_history->item(row, Action)->text() == history::restoredAction()) {
        notice(this, QStringLiteral("提示"), QStringLiteral("请选择一条修改了某个字段的记录。"));
        return;
    }
    // The query may have moved since showRecord; refusing here keeps the value off any other
    // record.
    if (!m_query->isOpen() || m_query->currentKey() != m_key) {
        notice(this, QStringLiteral("提示"), QStringLiteral("详细信息窗口已不在这条记录上，没有恢复。请回到该记录后再打开修改记录。"));
        return;
    }
    if (m_query->state() != QueryState::Browsing) {
        notice(this, QStringLiteral("提示"), QStringLiteral("请先提交或放弃正在进行的修改，再恢复原值。"));
        return;
    }
    const QVariant earlier = grid_history->item(row, Before)->data(Qt::UserRole + 1);
    if (!askYesNo(this, QStringLiteral("提示"),
                  QStringLiteral("将 %1 恢复为“%2”，是否继续？").arg(column->text(), earlier.toString())))
        return;
    history::putValueBack(*m_query, column->text(), earlier);
    reload();
    notice(this, QStringLiteral("提示"), QStringLiteral("已恢复。"));
}
