/*
 * Provides the quick search bar: a line edit in a row, plus a result list laid over another
 * widget. Each change to the text restarts a 150 ms single-shot timer that runs searchNow, and
 * Enter searches at once and opens a result. A local file database needs an index first:
 * buildWhenNeeded starts a low-priority thread with its own Connection that builds it in steps.
 * The thread posts built back to the GUI thread, which joins it and repeats a visible search.
 * m_stop is shared with that thread, and the destructor sets it and waits.
 */
#include "app/quick_search.h"
#include "daily/daily_windows.h"
#include "daily/store.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/quick_index.h"
#include "data/schema.h"
#include "platform/guard.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Register number and record key are stored on column 0. Header and message rows carry no key,
// which is how open and Enter tell them apart.
constexpr int RegisterRole = Qt::UserRole;
constexpr int KeyRole = Qt::UserRole + 1;

// The field's text with the matched part marked 【like this】.
QString marked(const quick::Hit &h)
{
    // begin and end mark a half-open range. For text "abcdef" with begin 2 and end 4, the result
    // is "ab【cd】ef".
    return h.text.left(h.begin) + QStringLiteral("【") + h.text.mid(h.begin, h.end - h.begin) + QStringLiteral("】") +
           h.text.mid(h.end);
}

}  // namespace

QuickSearch::QuickSearch(QWidget *parent, QWidget *resultsParent) : QWidget(parent), m_resultsParent(resultsParent)
{
    setObjectName(QStringLiteral("QuickSearchBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto *label = new QLabel(QStringLiteral("快速查找(Ctrl+F)"), this);
    m_box = new QLineEdit(this);
    m_box->setObjectName(QStringLiteral("QuickSearch"));
    m_box->setPlaceholderText(QStringLiteral("姓名、拼音首字母、电话、身份证号、路段或备注"));
    m_box->setClearButtonEnabled(true);
    row->addWidget(label);
    row->addWidget(m_box, 1);

    // The list is a child of resultsParent, not of this bar, so it can cover that widget.
    // Filtering both keeps it sized to it and catches keys.
    m_results = new QTreeWidget(resultsParent);
    m_results->setObjectName(QStringLiteral("QuickSearchResults"));
    m_results->setColumnCount(3);
    m_results->setHeaderLabels({QStringLiteral("记录"), QStringLiteral("姓名/联系人"), QStringLiteral("找到的内容")});
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_results->header()->setStretchLastSection(true);
    m_results->hide();
    m_results->installEventFilter(this);
    resultsParent->installEventFilter(this);

    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    // Each change restarts the timer, so a search runs 150 ms after the last keystroke.
    m_typing->setInterval(150);
    connect(m_typing, &QTimer::timeout, this, [this] { runGuarded([this] { searchNow(); }); });
    connect(m_box, &QLineEdit::textChanged, this, [this] { m_typing->start(); });
    // Searches synchronously, then opens the current row, or else the first row carrying a key;
    // header rows are skipped. When only a message line is shown, nothing opens.
    connect(m_box, &QLineEdit::returnPressed, this, guarded([this] {
        searchNow();
        QTreeWidgetItem *item = m_results->currentItem();
        for (int i = 0; !item && i < m_results->topLevelItemCount(); ++i)
            if (m_results->topLevelItem(i)->data(0, KeyRole).isValid())
                item = m_results->topLevelItem(i);
        if (item)
            open(item);
    }));
    connect(m_results, &QTreeWidget::itemActivated, this, guarded([this](QTreeWidgetItem *item, int) { open(item); }));
    m_box->installEventFilter(this);

    // Ctrl+F from any window of the program.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // Fires from whichever of the program's windows is active.
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { focusBox(); });

    // Deferred to the event loop, after construction. If DM is not made yet, buildWhenNeeded
    // returns, and a later searchNow calls it again.
    QTimer::singleShot(0, this, [this] { runGuarded([this] { buildWhenNeeded(); }); });
}

void QuickSearch::followConnection()
{
    // The main window, and this box, are made before the data module.
    if (!DM || !DM->ADOConnection1 || m_followed == DM->ADOConnection1)
        return;
    m_followed = DM->ADOConnection1;
    // What other desks write shows in the results as the connection learns
    // of it.
    connect(DM->ADOConnection1, &Connection::othersCommitted, this, [this] {
        // Refreshes only a visible list, and not while a typed search is still pending.
        if (m_results->isVisible() && !m_typing->isActive())
            m_typing->start();
    });
}

QuickSearch::~QuickSearch()
{
    if (m_builder) {
        // The build steps poll this flag; waiting is needed because the thread's code uses this
        // object.
        m_stop = true;
        m_builder->wait();
        delete m_builder;
    }
}

void QuickSearch::buildWhenNeeded()
{
    followConnection();
    // Skipped while a build runs, after any build failure, and without a connected database. A
    // recorded failure is not cleared here, so this object does not try again.
    if (m_builder || !m_buildFailure.isEmpty() || !DM || !DM->ADOConnection1 || !DM->ADOConnection1->connected())
        return;
    Connection &c = *DM->ADOConnection1;
    // Server connections and an index already built need no build here.
    if (c.onServer() || !quick::needsBuild(c))
        return;
    if (!QFileInfo(c.databasePath()).isWritable()) {
        // Connected for reading (the user has been told): the box says why
        // it cannot search.
        m_buildFailure = QStringLiteral("数据库文件不能写入，无法建立索引");
        return;
    }
    // Copied into the lambda, so the thread never touches the GUI thread's Connection.
    const QString description = c.connectionString();
    const QString layer = c.fileLayer();
    m_stop = false;
    m_builder = QThread::create([this, description, layer] {
        QString failure;
        try {
            // The thread's own connection, opened on the same database description and file layer.
            Connection own;
            own.setConnectionString(description);
            own.setFileLayer(layer);
            own.setRequiredTables(schema::recordDatabase());
            own.connect();
            // Steps of 2000 records (a fifth of a second at 100,000 records
            // a register): the program's writes wait at most for one of
            // them, and the pauses between them add about half the time.
            quick::buildInSteps(own, 2000, [this] { return m_stop.load(); });
        } catch (const VError &e) {
            // Every exception becomes failure text; none leaves the thread function.
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        // Queued with this as context, so built runs on the GUI thread.
        QMetaObject::invokeMethod(this, [this, failure] { built(failure); }, Qt::QueuedConnection);
    });
    m_builder->start(QThread::LowPriority);
}

void QuickSearch::built(const QString &failure)
{
    // built is posted at the end of the thread function, so this wait is short, and the thread has
    // finished before it is deleted.
    if (m_builder) {
        m_builder->wait();
        delete m_builder;
        m_builder = nullptr;
    }
    // Kept so later searches show why searching is unavailable; the error is also reported once
    // through the guard.
    if (!failure.isEmpty()) {
        m_buildFailure = failure;
        runGuarded([&] { raiseError(QStringLiteral("快速查找的索引未能建好：") + failure); });
    }
    // Repeats the search the user was waiting on while the preparing line was shown.
    if (m_results->isVisible())
        runGuarded([this] { searchNow(); });
}

void QuickSearch::focusBox()
{
    // Shows, raises and activates the window holding the bar, so Ctrl+F from another window
    // switches to it.
    QWidget *top = window();
    top->show();
    top->raise();
    top->activateWindow();
    m_box->setFocus(Qt::ShortcutFocusReason);
    m_box->selectAll();
}

void QuickSearch::clear()
{
    m_results->clear();
    m_results->hide();
}

void QuickSearch::searchNow()
{
    m_typing->stop();
    const quick::Request q = quick::request(m_box->text());
    // With nothing to search for, or no database, the list is hidden instead of showing a message.
    if (q.letters.isEmpty() || !DM || !DM->ADOConnection1) {
        clear();
        return;
    }
    followConnection();
    Connection &c = *DM->ADOConnection1;
    // A build failure is reported before any build is attempted again.
    if (!m_buildFailure.isEmpty()) {
        showLine(QStringLiteral("快速查找暂不可用：") + m_buildFailure);
        return;
    }
    // On a local database that is building, or still needs an index, a build is started if none
    // runs. A waiting line is shown, and built() repeats the search later.
    if (!c.onServer() && (m_builder || quick::needsBuild(c))) {
        buildWhenNeeded();
        showLine(QStringLiteral("正在准备快速查找的索引，准备好后即查找“%1”……").arg(q.typed));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<quick::Found> found;
    // The cursor is restored on both paths. On failure the list is hidden and the exception goes
    // on to the guarded caller.
    try {
        found = quick::search(c, m_box->text());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        clear();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // A whole register's best before the next register's.
    std::stable_sort(found.begin(), found.end(), [](const quick::Found &a, const quick::Found &b) {
        // Each register is keyed by the score of its first hit; lower scores come first. Registers
        // with no hits get 1 << 20 and sink to the end, and the stable sort keeps equal registers
        // in their order.
        const int sa = a.hits.empty() ? 1 << 20 : a.hits.front().score();
        const int sb = b.hits.empty() ? 1 << 20 : b.hits.front().score();
        return sa < sb;
    });
    m_results->clear();
    QTreeWidgetItem *first = nullptr;
    for (const quick::Found &f : found) {
        // Registers with nothing found get no header.
        if (f.total == 0)
            continue;
        auto *head = new QTreeWidgetItem(m_results);
        // Adds the second part only when more were found than are shown. For example, 57 found
        // with 20 hits gives "共 57 条，显示前 20 条".
        head->setText(0, QStringLiteral("%1（共 %2 条%3）")
                             .arg(QString::fromUtf8(f.reg->caption))
                             .arg(f.total)
                             .arg(f.total > qint64(f.hits.size()) ? QStringLiteral("，显示前 %1 条").arg(f.hits.size())
                                                                   : QString()));
        head->setFirstColumnSpanned(true);
        // Enabled but not selectable, and with no key, so it is never opened.
        head->setFlags(Qt::ItemIsEnabled);
        QFont bold = head->font(0);
        bold.setBold(true);
        head->setFont(0, bold);
        for (const quick::Hit &h : f.hits) {
            auto *item = new QTreeWidgetItem(m_results);
            item->setText(0, QStringLiteral("%1 %2").arg(QString::fromUtf8(f.reg->caption)).arg(h.key));
            item->setText(1, h.title);
            item->setText(2, h.column + QStringLiteral("：") + marked(h));
            item->setData(0, RegisterRole, f.reg->number);
            item->setData(0, KeyRole, h.key);
            if (!first)
                first = item;
        }
    }
    // No hit in any register: one message line replaces the list.
    if (!first) {
        showLine(QStringLiteral("没有找到“%1”").arg(q.typed));
        return;
    }
    // The first hit is current, so Enter and Down reach it directly.
    m_results->setCurrentItem(first);
    placeResults();
    m_results->show();
    m_results->raise();
}

void QuickSearch::showLine(const QString &text)
{
    m_results->clear();
    // A single spanning row with no key; open ignores it.
    auto *line = new QTreeWidgetItem(m_results);
    line->setText(0, text);
    line->setFirstColumnSpanned(true);
    line->setFlags(Qt::ItemIsEnabled);
    placeResults();
    m_results->show();
    m_results->raise();
}

void QuickSearch::open(QTreeWidgetItem *item)
{
    if (!item || !item->data(0, KeyRole).isValid())
        return;
    // The stored register number is converted to daily::Subject and the record is opened by its
    // key.
    const int reg = item->data(0, RegisterRole).toInt();
    const qint64 key = item->data(0, KeyRole).toLongLong();
    daily::openRecord(daily::Subject(reg), key);
}

void QuickSearch::placeResults()
{
    // The box stands right above the panel: the list covers the panel.
    m_results->setGeometry(m_resultsParent->rect());
}

bool QuickSearch::eventFilter(QObject *watched, QEvent *e)
{
    // A resize is handled here and then passes on, since it is not a key press.
    if (watched == m_resultsParent && e->type() == QEvent::Resize && m_results->isVisible())
        placeResults();
    if (e->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, e);
    auto *key = static_cast<QKeyEvent *>(e);
    // Escape in the box, the list or the panel clears the text, hides the list and returns focus
    // to the box.
    if (key->key() == Qt::Key_Escape) {
        m_box->clear();
        clear();
        m_box->setFocus();
        return true;
    }
    // Up and Down in the box only move focus to a visible list. The key is consumed, so the
    // current first result stays selected.
    if (watched == m_box && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && m_results->isVisible()) {
        // The first result is the current one already.
        m_results->setFocus();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
