/*
 * Windows for the daily work on records: a follow-up and viewing screen for each of the four
 * subjects, editors for a follow-up, a viewing and a deal, a list of the deals in a period, and
 * the day's reminders. Their lists use TextGrid, a read-only table whose model can be filled at
 * once or read page by page on scrolling. Editors write through the store functions and then call
 * dailyChanged, which rereads every open daily window. Deals and their cancellation call
 * recordsChanged, which also refreshes the register queries and the matching lists. installHooks
 * lets the registers and the matching screen open these windows, and followOtherDesks rereads a
 * visible window when another desk writes a daily table.
 */
#include "daily/daily_windows.h"
#include "ui/date_edit.h"

#include "daily/daily_print.h"
#include "data/schema.h"
#include "data/sql_names.h"
#include "matching/match_screen.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/session.h"
#include "registers/screens.h"
#include "reportengine/preview.h"
#include "ui/art.h"
#include "ui/style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

LazyWindow<TForm_chuzufang_genjin> Form_chuzufang_genjin;
LazyWindow<TForm_chushoufang_genjin> Form_chushoufang_genjin;
LazyWindow<TForm_qiouzuren_genjin> Form_qiouzuren_genjin;
LazyWindow<TForm_qiougouren_genjin> Form_qiougouren_genjin;
LazyWindow<TForm_genjin_bianji> Form_genjin_bianji;
LazyWindow<TForm_kanfang_bianji> Form_kanfang_bianji;
LazyWindow<TForm_chengjiao_bianji> Form_chengjiao_bianji;
LazyWindow<TForm_chengjiao> Form_chengjiao;
LazyWindow<TForm_tixing> Form_tixing;

namespace daily {

using matching::Pair;
using matching::Side;

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }

// Example: "strip_1" becomes ":/art/strip_1.jpg". The art resources are registered first so the
// path resolves when the window loads its strip.
QString strip(const char *name)
{
    initArtResources();
    return u(":/art/") + QString::fromLatin1(name) + u(".jpg");
}

// Captions in entry columns start 12 pixels right of the window's side strip.
const int Left = ScreenWindow::StripWidth + 12;
// Follow-ups read per page; a shorter page tells TextGrid there are no more.
const int FollowUpPage = 50;
// Object names of the four record screens, in the order of AllSubjects. dailyKind indexes its
// table by int(s), which requires the subjects to map to 0 to 3 in this order.
const QString Subjects[] = {u("Form_chuzufang_genjin"), u("Form_chushoufang_genjin"), u("Form_qiouzuren_genjin"),
                            u("Form_qiougouren_genjin")};
const Subject AllSubjects[] = {Subject::Rental, Subject::Sale, Subject::RentSeeker, Subject::Buyer};

// Requires DM to exist; only followOtherDesks and showReminders check it.
Connection &db() { return *DM->ADOConnection1; }

TextGrid *makeGrid(ScreenWindow *w, QWidget *parent, const QString &name, const QRect &r, const QStringList &titles,
                   const QList<int> &widths)
{
    return w->place(new TextGrid(titles, widths), parent, name, r);
}

QString dateTimeText(const QDateTime &d) { return d.isValid() ? d.toString(u("yyyy-M-d H:mm")) : QString(); }
QString dateText(const QDate &d) { return d.isValid() ? d.toString(u("yyyy-M-d")) : QString(); }

// A caption left of a control, in a column of entries.
template <typename W>
W *entry(ScreenWindow *w, const QString &name, const QString &caption, W *control, int y, int width = 240)
{
    // The caption's name comes from the part after the first underscore, so "Edit_jine" gets
    // "Label_jine". DealEditor finds that label by this name to relabel it.
    w->addLabel(nullptr, u("Label_") + name.section(QLatin1Char('_'), 1), caption, QRect(Left, y, 96, 22));
    return w->place(control, nullptr, name, QRect(Left + 100, y, width, 24));
}

// Shows minutes but no seconds, with a calendar popup for the date.
QDateTimeEdit *dateTimeEntry()
{
    auto *e = new QDateTimeEdit;
    e->setDisplayFormat(u("yyyy-M-d H:mm"));
    e->setCalendarPopup(true);
    return e;
}

// The name shown for a record: its 所处路段 or 姓名.
QString recordName(Subject s, qint64 key)
{
    // Table and column names come from the subject helpers and are quoted into the SQL, while the
    // key is bound. An unknown key gives an empty name.
    Statement st(db(), u("SELECT \"%1\" FROM \"%2\" WHERE \"%3\" = $1").arg(nameColumnOf(s), tableOf(s), keyOf(s)));
    st.bind(1, key);
    return st.step() ? st.text(0) : QString();
}

// True on the first change in follow-ups, viewings or deals. An empty list gives false.
bool touchesDaily(const std::vector<engine::RemoteChange> &changes)
{
    for (const engine::RemoteChange &c : changes)
        for (const TableDef *t : {&schema::followUps(), &schema::viewings(), &schema::deals()})
            if (c.table == QString::fromUtf8(t->name))
                return true;
    return false;
}

// Follows the rows other desks write to the daily tables.
template <typename F>
void followOtherDesks(QObject *window, F reread)
{
    // Without a data module nothing is connected, and the window never follows other desks.
    if (!DM)
        return;
    // Using window as the context object drops the connection when the window is destroyed. Hidden
    // windows ignore the changes and read afresh when shown or reopened.
    QObject::connect(DM->ADOConnection1, &Connection::remoteChanges, window,
                     [window, reread](const std::vector<engine::RemoteChange> &changes) {
                         auto *w = qobject_cast<QWidget *>(window);
                         if (!w || !w->isVisible() || !touchesDaily(changes))
                             return;
                         // From the event loop, outside any handler: a failed
                         // read leaves the window as it was until the next.
                         try {
                             reread();
                         } catch (const VError &) {
                         }
                     });
}

// Empty until setDealsExporter gives it a function; exportTo raises an error while it is empty.
RowsExporter &dealsExporter()
{
    static RowsExporter e;
    return e;
}

// The clerk's name is kept per data folder in option.ini, under section daily and key clerk.
const QString ClerkSection = u("daily");
const QString ClerkKey = u("clerk");
QString settingsFile() { return dataFolder() + u("option.ini"); }
}

// Read-only grid selecting one whole row at a time, with fixed 22-pixel rows and the last column
// stretched. widths may be shorter than titles; the remaining columns keep their default width.
TextGrid::TextGrid(const QStringList &titles, const QList<int> &widths)
{
    m_model.titles = titles;
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < widths.size(); ++i)
        setColumnWidth(i, widths[i]);
}

// Empties the model, then reads the first page at once through fetchMore. The row index chosen
// before is kept if it still exists. Example: row 60 was chosen and the first page has 50 rows, so
// row 0 is chosen.
void TextGrid::setPager(int pageRows, Pager page)
{
    const int keep = currentRow();
    m_model.pageRows = pageRows;
    m_model.page = std::move(page);
    m_model.replace({});
    m_model.fetchMore({});
    if (rowCount() > 0)
        setCurrentRow(keep >= 0 && keep < rowCount() ? keep : 0);
}

// Reads page after page until fetchMore drops the pager after a short page or a failed read.
void TextGrid::readAll()
{
    while (m_model.canFetchMore({}))
        m_model.fetchMore({});
}

// The offset passed to the pager is the number of rows already held. Example: after a full page of
// 50, the next call asks from offset 50. If 12 rows come back, they are appended and the pager is
// dropped. With exactly 100 rows, a third read returns none and ends the paging.
void TextGrid::Rows::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !page)
        return;
    // Asked for by the view as it scrolls, outside any handler: a failed
    // read is shown and ends the paging.
    QList<QStringList> more;
    if (!runGuarded([&] { more = page(int(rows.size())); }) || more.size() < pageRows)
        page = nullptr;   // the last page
    // Nothing is inserted for an empty page, because an insert range of size zero would be
    // malformed.
    if (more.isEmpty())
        return;
    beginInsertRows({}, int(rows.size()), int(rows.size() + more.size()) - 1);
    rows += more;
    endInsertRows();
}

// Clearing the pager first stops any later scrolling from appending pages to the new rows.
void TextGrid::setRows(QList<QStringList> rows)
{
    m_model.page = nullptr;
    const int keep = currentRow();
    m_model.replace(std::move(rows));
    if (rowCount() > 0)
        setCurrentRow(keep >= 0 && keep < rowCount() ? keep : 0);
}

// Tooltips repeat the cell text so cut-off text can be read. Indexes past the data give empty text
// through value().
QVariant TextGrid::Rows::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return rows.value(index.row()).value(index.column());
}

QVariant TextGrid::Rows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Vertical headers count from 1, though the constructor hides them.
    return orientation == Qt::Horizontal ? QVariant(titles.value(section)) : QVariant(section + 1);
}

// Built once on first use. Each kind ties a screen's object name, caption and strip to its
// subject, the register query of that subject and the name of its detail window.
const DailyKind &dailyKind(Subject s)
{
    static const DailyKind kinds[] = {
        {Subjects[0], u("出租房跟进与看房"), u("strip_1"), Subject::Rental, &TDM::Query_chuzufang, u("form_chuzufang_xiangxi")},
        {Subjects[1], u("出售房跟进与看房"), u("strip_2"), Subject::Sale, &TDM::Query_chushoufang, u("Form_chushoufang_xiangxi")},
        {Subjects[2], u("求租人跟进与看房"), u("strip_3"), Subject::RentSeeker, &TDM::Query_qiouzuren, u("Form_qiouzuren_xiangxi")},
        {Subjects[3], u("求购人跟进与看房"), u("strip_4"), Subject::Buyer, &TDM::Query_qiougouren, u("Form_qiougouren_xiangxi")},
    };
    return kinds[int(s)];
}

QString rememberedClerk() { return readProfileString(settingsFile(), ClerkSection, ClerkKey, QString()); }
// Blank names are not stored, and an unchanged name is not written again.
void rememberClerk(const QString &who)
{
    if (!who.trimmed().isEmpty() && who != rememberedClerk())
        writeProfileString(settingsFile(), ClerkSection, ClerkKey, who.trimmed());
}

// Reopens the subject's register query restricted to the one key, closing it before the selection
// and binding change. Then it shows the register's detail window, not the daily screen.
void openRecord(Subject s, qint64 key)
{
    const DailyKind &k = dailyKind(s);
    Query *q = DM->*k.query;
    q->close();
    q->setSelection(Selection::byKey(tableOf(s), keyOf(s), u("num"), true));
    q->bind(u("num"), key);
    q->open();
    if (FormWindow *w = FormWindow::find(k.detailWindow))
        w->showWindow();
}

// Only windows that exist and are visible are reread, each guarded so one failed read does not
// stop the rest. The deals list reruns its query with the dates in its boxes.
void dailyChanged()
{
    for (Subject s : AllSubjects)
        if (auto *w = qobject_cast<RecordDailyScreen *>(FormWindow::existing(dailyKind(s).objectName)); w && w->isVisible())
            runGuarded([w] { w->reload(); });
    if (auto *w = qobject_cast<RemindersScreen *>(FormWindow::existing(u("Form_tixing"))); w && w->isVisible())
        runGuarded([w] { w->reload(); });
    if (auto *w = qobject_cast<DealsScreen *>(FormWindow::existing(u("Form_chengjiao"))); w && w->isVisible())
        runGuarded([w] { w->button_chaxunClick(); });
}

namespace {
// The registers and the matching lists after a deal or its cancellation:
// both records changed.
void recordsChanged()
{
    // Only queries in browsing state are refreshed, so a query being edited keeps its pending
    // changes.
    for (Query *q : DM->tableQueries())
        if (q->state() == QueryState::Browsing)
            runGuarded([q] { q->refresh(); });
    matching::settingsChanged();
    dailyChanged();
}

// Opens the deal editor for the pair; its signature matches the matching hook makeDeal.
void openDeal(QWidget *, Pair pair, qint64 house, qint64 client)
{
    if (auto *w = qobject_cast<DealEditor *>(FormWindow::find(u("Form_chengjiao_bianji"))))
        w->openForPair(pair, house, client);
}

}

// The registers' opener matches the detail window that asks by object name. It takes the current
// key of that subject's register query. A closed query or one with no current row gives a null key
// and a notice instead of a screen. The matching hooks report viewed counterparts, open the
// viewing editor for a pair and open the deal editor.
void installHooks()
{
    registers::setDailyOpener([](QWidget *detail) {
        for (Subject s : AllSubjects) {
            const DailyKind &k = dailyKind(s);
            if (k.detailWindow != detail->objectName())
                continue;
            Query *q = DM->*k.query;
            // A cursor below zero means no current row.
            const QVariant key = q->isOpen() && q->cursor() >= 0 ? q->currentKey() : QVariant();
            if (key.isNull()) {
                notice(detail, u("提示"), u("没有可跟进的") + subjectName(s) + u("！"));
                return;
            }
            if (auto *w = qobject_cast<RecordDailyScreen *>(FormWindow::find(k.objectName)))
                w->showRecord(key.toLongLong());
        }
    });
    matching::PairHooks hooks;
    hooks.viewed = [](Pair pair, Side side, qint64 key) { return viewedCounterparts(db(), pair, side, key); };
    hooks.recordViewing = [](QWidget *, Pair pair, qint64 house, qint64 client) {
        if (auto *w = qobject_cast<ViewingEditor *>(FormWindow::find(u("Form_kanfang_bianji"))))
            w->openForPair(pair, house, client);
    };
    hooks.makeDeal = openDeal;
    hooks.viewingsTable = QString::fromUtf8(schema::viewings().name);
    matching::setPairHooks(hooks);
}

// --- a record's follow-ups and viewings ----------------------------------------------------------

RecordDailyScreen::RecordDailyScreen(QWidget *owner, const DailyKind &kind)
    : ScreenWindow(owner, kind.objectName, kind.caption, QSize(780, 560), strip(kind.strip.toLatin1().constData())),
      m_kind(kind)
{
    // Every record screen installs the hooks when it is built, so they are in place as soon as any
    // of the four exists.
    installHooks();
    const int left = StripWidth + 10, width = 780 - left - 10;
    m_heading = place(new QLabel, nullptr, u("Label_dangqian"), QRect(left, 6, width, 22));
    m_heading->setStyleSheet(style::heading());

    QGroupBox *follow = addGroup(u("GroupBox_genjin"), u("跟进记录"), QRect(left, 30, width, 236));
    m_followUps = makeGrid(this, follow, u("Grid_genjin"), QRect(10, 20, width - 20, 170),
                           {u("跟进时间"), u("跟进人"), u("方式"), u("内容"), u("下次跟进"), u("已办")}, {110, 60, 44, 250, 76, 40});
    const QList<std::pair<const char *, const char *>> followButtons{
        {"button_xinzeng", "新增跟进 &A"}, {"button_xiugai", "修改 &E"}, {"button_shanchu", "删除 &D"}, {"button_yiban", "已办 &T"}};
    for (int i = 0; i < followButtons.size(); ++i)
        addButton(follow, QString::fromLatin1(followButtons[i].first), u(followButtons[i].second), QRect(10 + i * 110, 198, 100, 28));

    QGroupBox *view = addGroup(u("GroupBox_kanfang"), u("看房记录"), QRect(left, 272, width, 206));
    // The second column names the other party: the client for a listing subject, the house for a
    // client subject.
    m_viewings = makeGrid(this, view, u("Grid_kanfang"), QRect(10, 20, width - 20, 140),
                          {u("看房时间"), sideOf(kind.subject) == Side::Listing ? u("客户") : u("房源"), u("陪同人"), u("评价"), u("备注")},
                          {110, 150, 60, 56, 200});
    addButton(view, u("button_kanfang"), u("新增看房 &K"), QRect(10, 168, 100, 28));
    addButton(view, u("button_chengjiao"), u("成交 &J"), QRect(120, 168, 100, 28));

    QGroupBox *group = addGroup(u("GroupBox1"), u("数据操作"), QRect(left, 560 - 74, width, 64));
    addButton(group, u("button_dayin"), u("打印 &P"), QRect(10, 22, 100, 30));
    addButton(group, u("button_shuaxin"), u("刷新 &F"), QRect(120, 22, 100, 30));
    addButton(group, u("button_cancel"), u("关闭 &C"), QRect(width - 110, 22, 100, 30));

    using T = RecordDailyScreen;
    onClick(u("button_xinzeng"), &T::button_xinzengClick);
    onClick(u("button_xiugai"), &T::button_xiugaiClick);
    onClick(u("button_shanchu"), &T::button_shanchuClick);
    onClick(u("button_yiban"), &T::button_yibanClick);
    onClick(u("button_kanfang"), &T::button_kanfangClick);
    onClick(u("button_chengjiao"), &T::button_chengjiaoClick);
    onClick(u("button_dayin"), &T::button_dayinClick);
    onClick(u("button_shuaxin"), &T::button_shuaxinClick);
    onClick(u("button_cancel"), &T::button_cancelClick);
    // Another desk's write to a daily table rereads this screen while it is visible.
    followOtherDesks(this, [this] { reload(); });
}

// The record is set and read before showing, so the window never appears with the previous record.
void RecordDailyScreen::showRecord(qint64 key)
{
    m_record = key;
    reload();
    showWindow();
}

void RecordDailyScreen::reload()
{
    const Subject s = m_kind.subject;
    // Also rereads the record's name, in case it changed since the last reading.
    m_heading->setText(u("%1 %2 %3").arg(subjectName(s)).arg(m_record).arg(recordName(s, m_record)));
    // A record may have years of follow-ups: they are read a page at a
    // time, the newest first, as the list is scrolled.
    m_followUpRows.clear();
    m_followUps->setPager(FollowUpPage, [this, s](int offset) {
        const QList<FollowUp> page = followUpsOf(db(), s, m_record, FollowUpPage, offset);
        // Cutting back to the offset before appending keeps the two aligned. When setPager
        // restarts at offset 0, the rows of the previous reading are dropped.
        m_followUpRows.resize(offset);
        m_followUpRows += page;
        QList<QStringList> rows;
        for (const FollowUp &f : page)
            rows << QStringList{dateTimeText(f.at), f.who, f.how, f.text.simplified(), dateText(f.next), f.done ? u("✓") : QString()};
        return rows;
    });

    // Viewings are read all at once. Each one then costs an extra query for the other party's
    // name.
    m_viewingRows = viewingsOf(db(), s, m_record);
    // The subject on the opposite side of the same pair, used to look up the other party's name.
    const Subject other = subjectOf(pairOf(s), sideOf(s) == Side::Listing ? Side::Client : Side::Listing);
    QList<QStringList> rows;
    for (const Viewing &v : m_viewingRows) {
        const qint64 key = sideOf(s) == Side::Listing ? v.client : v.house;
        rows << QStringList{dateTimeText(v.at), u("%1 %2").arg(key).arg(recordName(other, key)), v.with, v.verdict,
                            v.remarks.simplified()};
    }
    m_viewings->setRows(rows);
}

// Returns 0 when no row is chosen; callers take 0 to mean no follow-up.
qint64 RecordDailyScreen::chosenFollowUp() const
{
    const int r = m_followUps->currentRow();
    return r >= 0 && r < m_followUpRows.size() ? m_followUpRows[r].key : 0;
}

void RecordDailyScreen::button_xinzengClick()
{
    if (auto *w = qobject_cast<FollowUpEditor *>(FormWindow::find(u("Form_genjin_bianji"))))
        w->openNew(m_kind.subject, m_record);
}

void RecordDailyScreen::button_xiugaiClick()
{
    const int r = m_followUps->currentRow();
    if (r < 0 || r >= m_followUpRows.size())
        return;
    // Correcting needs permission, while adding a new follow-up does not.
    if (!session::permitted(this))
        return;
    if (auto *w = qobject_cast<FollowUpEditor *>(FormWindow::find(u("Form_genjin_bianji"))))
        w->openCorrection(m_followUpRows[r]);
}

void RecordDailyScreen::button_shanchuClick()
{
    const qint64 key = chosenFollowUp();
    // Deleting checks for a chosen row, then permission, then the user's confirmation, in that
    // order.
    if (!key || !session::permitted(this))
        return;
    if (!askYesNo(this, u("提示"), u("确实要删除这条跟进记录吗？")))
        return;
    removeFollowUp(db(), key);
    dailyChanged();
}

void RecordDailyScreen::button_yibanClick()
{
    // Marking done asks for neither permission nor confirmation.
    if (const qint64 key = chosenFollowUp()) {
        tickOffFollowUp(db(), key);
        dailyChanged();
    }
}

void RecordDailyScreen::button_kanfangClick()
{
    if (auto *w = qobject_cast<ViewingEditor *>(FormWindow::find(u("Form_kanfang_bianji"))))
        w->openForRecord(m_kind.subject, m_record);
}

void RecordDailyScreen::button_chengjiaoClick()
{
    const int r = m_viewings->currentRow();
    // A deal starts from a chosen viewing, which supplies the pair, house and client.
    if (r < 0 || r >= m_viewingRows.size()) {
        notice(this, u("提示"), u("请先选择一条看房记录！"));
        return;
    }
    const Viewing &v = m_viewingRows[r];
    openDeal(this, v.pair, v.house, v.client);
}

void RecordDailyScreen::button_dayinClick()
{
    // The report reads the database afresh rather than printing the grid.
    auto report = recordReport(db(), m_kind.subject, m_record);
    rpt::previewAndWait(report, report->definition().name);
}

// --- follow-up editor --------------------------------------------------------------------------

FollowUpEditor::FollowUpEditor(QWidget *owner)
    : ScreenWindow(owner, u("Form_genjin_bianji"), u("跟进记录"), QSize(470, 340), strip("strip_1"))
{
    m_heading = place(new QLabel, nullptr, u("Label_dangqian"), QRect(Left, 6, 340, 22));
    m_heading->setStyleSheet(style::heading());
    m_at = entry(this, u("DateTimeEdit_shijian"), u("跟进时间："), dateTimeEntry(), 34, 160);
    m_who = entry(this, u("Edit_genjinren"), u("跟进人："), new QLineEdit, 64, 160);
    m_how = entry(this, u("ComboBox_fangshi"), u("方式："), new QComboBox, 94, 160);
    m_how->addItems(followUpWays());
    m_text = entry(this, u("Memo_neirong"), u("内容："), new QPlainTextEdit, 124);
    m_text->setFixedHeight(100);
    m_hasNext = place(new QCheckBox(u("下次跟进：")), nullptr, u("CheckBox_xiaci"), QRect(Left, 232, 96, 24));
    m_next = place(new DateEdit, nullptr, u("DateEdit_xiaci"), QRect(Left + 100, 232, 160, 24));
    // The next-date box is usable only while the check box is ticked; save ignores its date
    // otherwise.
    connect(m_hasNext, &QCheckBox::toggled, m_next, &QWidget::setEnabled);
    addButton(nullptr, u("button_baocun"), u("保存 &S"), QRect(Left + 60, 280, 100, 30));
    addButton(nullptr, u("button_cancel"), u("取消 &C"), QRect(Left + 190, 280, 100, 30));
    onClick(u("button_baocun"), &FollowUpEditor::button_baocunClick);
    onClick(u("button_cancel"), &FollowUpEditor::button_cancelClick);
    // First control for keyboard focus.
    setFirstControl(m_text);
}

// m_followUp keeps the key, subject and record for save, which overwrites only the edited fields.
void FollowUpEditor::fill(const FollowUp &f)
{
    m_followUp = f;
    m_heading->setText(u("%1 %2 %3").arg(subjectName(f.subject)).arg(f.record).arg(recordName(f.subject, f.record)));
    m_at->setDateTime(QDateTime(f.at.date(), f.at.time()));   // the wall-clock time stored
    m_who->setText(f.who);
    // A way not in the list (findText gives -1) falls back to the first entry.
    m_how->setCurrentIndex(qMax(0, m_how->findText(f.how)));
    m_text->setPlainText(f.text);
    m_hasNext->setChecked(f.next.isValid());
    m_next->setEnabled(f.next.isValid());
    // Without a next date the box offers tomorrow, ready if the user ticks the check box.
    m_next->setDate(f.next.isValid() ? f.next : QDate::currentDate().addDays(1));
    showWindow();
    m_text->setFocus();
    m_text->moveCursor(QTextCursor::End);
}

void FollowUpEditor::openNew(Subject s, qint64 record)
{
    m_correcting = false;
    FollowUp f;
    f.subject = s;
    f.record = record;
    // Starts at the current time cut to the minute, matching the editor's display.
    f.at = QDateTime(QDate::currentDate(), QTime(QTime::currentTime().hour(), QTime::currentTime().minute()));
    f.who = rememberedClerk();
    f.how = followUpWays().first();
    fill(f);
}

void FollowUpEditor::openCorrection(const FollowUp &f)
{
    m_correcting = true;
    fill(f);
}

void FollowUpEditor::button_baocunClick()
{
    // An empty or blank text is refused before anything is written.
    if (m_text->toPlainText().trimmed().isEmpty()) {
        notice(this, u("提示"), u("请填写跟进的内容！"));
        return;
    }
    FollowUp f = m_followUp;
    f.at = m_at->dateTime();
    f.who = m_who->text().trimmed();
    f.how = m_how->currentText();
    f.text = m_text->toPlainText();
    f.next = m_hasNext->isChecked() ? m_next->date() : QDate();
    if (m_correcting) {
        // Permission is checked again at save, since this editor can be reached without the list's
        // check.
        if (!session::permitted(this))
            return;
        correctFollowUp(db(), f);
    } else {
        addFollowUp(db(), f);
    }
    // The clerk is remembered only after a successful write. The editor closes before the open
    // lists reread.
    rememberClerk(f.who);
    close();
    dailyChanged();
}

// --- viewing editor ------------------------------------------------------------------------------

ViewingEditor::ViewingEditor(QWidget *owner)
    : ScreenWindow(owner, u("Form_kanfang_bianji"), u("看房记录"), QSize(490, 370), strip("strip_3"))
{
    m_heading = place(new QLabel, nullptr, u("Label_dangqian"), QRect(Left, 6, 370, 22));
    m_heading->setStyleSheet(style::heading());
    m_find = entry(this, u("Edit_chazhao"), u("号码或名称："), new QLineEdit, 34, 160);
    addButton(nullptr, u("button_chazhao"), u("查找 &F"), QRect(Left + 270, 32, 80, 28));
    m_other = entry(this, u("ComboBox_duifang"), u("对方："), new QComboBox, 64, 250);
    m_at = entry(this, u("DateTimeEdit_shijian"), u("看房时间："), dateTimeEntry(), 94, 160);
    m_with = entry(this, u("Edit_peitong"), u("陪同人："), new QLineEdit, 124, 160);
    m_verdict = entry(this, u("ComboBox_pingjia"), u("客户评价："), new QComboBox, 154, 160);
    m_verdict->addItems(viewingVerdicts());
    m_remarks = entry(this, u("Memo_beizhu"), u("备注："), new QPlainTextEdit, 184);
    m_remarks->setFixedHeight(100);
    addButton(nullptr, u("button_baocun"), u("保存 &S"), QRect(Left + 60, 310, 100, 30));
    addButton(nullptr, u("button_cancel"), u("取消 &C"), QRect(Left + 190, 310, 100, 30));
    onClick(u("button_chazhao"), &ViewingEditor::button_chazhaoClick);
    onClick(u("button_baocun"), &ViewingEditor::button_baocunClick);
    onClick(u("button_cancel"), &ViewingEditor::button_cancelClick);
    // Enter in the search box runs the search, guarded like the button clicks.
    connect(m_find, &QLineEdit::returnPressed, this, guarded([this] { button_chazhaoClick(); }));
}

// m_pairGiven must be set before this call. With a given pair the other party is fixed, so the
// search is disabled and focus goes to the escort field.
void ViewingEditor::open(const QString &heading)
{
    m_heading->setText(heading);
    m_at->setDateTime(QDateTime(QDate::currentDate(), QTime(QTime::currentTime().hour(), QTime::currentTime().minute())));
    m_with->setText(rememberedClerk());
    m_verdict->setCurrentIndex(0);
    m_remarks->clear();
    m_find->clear();
    m_find->setEnabled(!m_pairGiven);
    findChild<QPushButton *>(u("button_chazhao"))->setEnabled(!m_pairGiven);
    m_other->setEnabled(!m_pairGiven);
    showWindow();
    (m_pairGiven ? static_cast<QWidget *>(m_with) : m_find)->setFocus();
}

void ViewingEditor::openForPair(Pair pair, qint64 house, qint64 client)
{
    m_pair = pair;
    m_house = house;
    m_client = client;
    m_pairGiven = true;
    const Subject h = subjectOf(pair, Side::Listing), c = subjectOf(pair, Side::Client);
    m_other->clear();
    // The only entry holds the client key as its data, so save finds an entry already chosen.
    m_other->addItem(u("%1 %2 %3").arg(subjectName(c)).arg(client).arg(recordName(c, client)), client);
    open(u("%1 %2 %3").arg(subjectName(h)).arg(house).arg(recordName(h, house)));
}

void ViewingEditor::openForRecord(Subject s, qint64 record)
{
    m_pair = pairOf(s);
    m_subject = s;
    m_pairGiven = false;
    (sideOf(s) == Side::Listing ? m_house : m_client) = record;
    m_other->clear();
    open(u("%1 %2 %3").arg(subjectName(s)).arg(record).arg(recordName(s, record)));
}

void ViewingEditor::button_chazhaoClick()
{
    // Searches the opposite side of the pair for the record this editor was opened on.
    const Subject other = subjectOf(m_pair, sideOf(m_subject) == Side::Listing ? Side::Client : Side::Listing);
    const QString typed = m_find->text().trimmed();
    bool number = false;
    const qint64 key = typed.toLongLong(&number);
    const engine::Backend &e = db().engine();
    Statement st(db(), engine::Sql{u("SELECT %1, %2 FROM %3 WHERE %1 = %4 OR %5 ORDER BY %1 LIMIT 50")
                                       .arg(quotedName(keyOf(other)), quotedName(nameColumnOf(other)), quotedName(tableOf(other)),
                                            e.marker(1), e.likeSql(quotedName(nameColumnOf(other)), e.marker(2))),
                                   {QString(), QString()}});
    // A number matches a key directly or a name containing it. Text that is not a number binds -1
    // in place of the key, so matches come from the name pattern.
    st.bind(1, number ? key : -1);
    st.bind(2, u("%") + typed + u("%"));
    m_other->clear();
    while (st.step())
        m_other->addItem(u("%1 %2 %3").arg(subjectName(other)).arg(st.integer(0)).arg(st.text(1)), st.integer(0));
    if (m_other->count() == 0)
        notice(this, u("提示"), u("没有找到号码或名称为“%1”的%2！").arg(typed, subjectName(other)));
}

void ViewingEditor::button_baocunClick()
{
    if (m_other->currentIndex() < 0) {
        notice(this, u("提示"), u("请先查找并选择看房的另一方！"));
        return;
    }
    Viewing v;
    v.pair = m_pair;
    v.house = m_house;
    v.client = m_client;
    if (!m_pairGiven)
        (sideOf(m_subject) == Side::Listing ? v.client : v.house) = m_other->currentData().toLongLong();
    v.at = m_at->dateTime();
    v.with = m_with->text().trimmed();
    v.verdict = m_verdict->currentText();
    v.remarks = m_remarks->toPlainText();
    addViewing(db(), v);
    rememberClerk(v.with);
    close();
    dailyChanged();
    // The matching lists are refreshed too, since hooks.viewed reads the viewings.
    matching::settingsChanged();
}

// --- deal editor ---------------------------------------------------------------------------------

DealEditor::DealEditor(QWidget *owner)
    : ScreenWindow(owner, u("Form_chengjiao_bianji"), u("成交"), QSize(490, 380), strip("strip_2"))
{
    m_heading = place(new QLabel, nullptr, u("Label_dangqian"), QRect(Left, 6, 370, 40));
    m_heading->setStyleSheet(style::heading());
    // The heading names both records and can wrap onto a second line.
    m_heading->setWordWrap(true);
    m_day = entry(this, u("DateEdit_riqi"), u("成交日期："), new DateEdit, 50, 140);
    m_amount = entry(this, u("Edit_jine"), u("成交金额："), new QLineEdit, 80, 140);
    // Unit choice beside the amount, without a caption of its own.
    m_unit = place(new QComboBox, nullptr, u("ComboBox_danwei"), QRect(Left + 250, 80, 110, 24));
    m_start = entry(this, u("DateEdit_kaishi"), u("租期开始："), new DateEdit, 110, 140);
    m_end = entry(this, u("DateEdit_jieshu"), u("租期结束："), new DateEdit, 140, 140);
    m_houseFee = entry(this, u("Edit_fangfang"), u("房方佣金(元)："), new QLineEdit, 170, 140);
    m_clientFee = entry(this, u("Edit_kehu"), u("客户佣金(元)："), new QLineEdit, 200, 140);
    m_clerk = entry(this, u("Edit_jingban"), u("经办人："), new QLineEdit, 230, 140);
    addButton(nullptr, u("button_baocun"), u("成交 &S"), QRect(Left + 60, 300, 100, 30));
    addButton(nullptr, u("button_cancel"), u("取消 &C"), QRect(Left + 190, 300, 100, 30));
    onClick(u("button_baocun"), &DealEditor::button_baocunClick);
    onClick(u("button_cancel"), &DealEditor::button_cancelClick);
}

void DealEditor::openForPair(Pair pair, qint64 house, qint64 client)
{
    m_pair = pair;
    m_house = house;
    m_client = client;
    const Subject h = subjectOf(pair, Side::Listing), c = subjectOf(pair, Side::Client);
    m_heading->setText(u("%1 %2 %3 与 %4 %5 %6")
                           .arg(subjectName(h)).arg(house).arg(recordName(h, house))
                           .arg(subjectName(c)).arg(client).arg(recordName(c, client)));
    const bool rent = pair == Pair::Rent;
    // Found through the caption entry created for "Edit_jine".
    findChild<QLabel *>(u("Label_jine"))->setText(rent ? u("成交租金：") : u("成交价格："));
    m_unit->clear();
    m_unit->addItems(rent ? QStringList{u("元/月"), u("元/季度"), u("元/半年"), u("元/年")} : QStringList{u("万元"), u("元")});
    m_day->setDate(QDate::currentDate());
    m_start->setDate(QDate::currentDate());
    // A one-year lease by default, ending the day before the same date next year.
    m_end->setDate(QDate::currentDate().addYears(1).addDays(-1));
    // Lease dates can be entered only for a rent pair; save reads them only then.
    for (QWidget *w : {static_cast<QWidget *>(m_start), static_cast<QWidget *>(m_end)})
        w->setEnabled(rent);
    m_amount->clear();
    m_houseFee->clear();
    m_clientFee->clear();
    m_clerk->setText(rememberedClerk());
    showWindow();
    m_amount->setFocus();
}

void DealEditor::button_baocunClick()
{
    Deal d;
    d.pair = m_pair;
    d.house = m_house;
    d.client = m_client;
    d.day = m_day->date();
    d.amount = m_amount->text().trimmed();
    d.unit = m_unit->currentText();
    if (m_pair == Pair::Rent) {
        d.leaseStart = m_start->date();
        d.leaseEnd = m_end->date();
    }
    bool okHouse = true, okClient = true;
    d.houseFee = moneyValue(m_houseFee->text(), &okHouse);
    d.clientFee = moneyValue(m_clientFee->text(), &okClient);
    // Either fee failing to parse stops the save before anything is written.
    if (!okHouse || !okClient) {
        notice(this, u("提示"), u("佣金必须是数字！"));
        return;
    }
    d.clerk = m_clerk->text().trimmed();
    try {
        makeDeal(db(), d);
    } catch (const VError &e) {
        // Refused (the house taken at another desk meanwhile, say): nothing
        // was written; the lists show how things now stand.
        notice(this, u("提示"), e.message());
        // Even a refused deal refreshes the lists so they show the state the store now holds.
        recordsChanged();
        return;
    }
    rememberClerk(d.clerk);
    close();
    recordsChanged();
    // The notice goes to the main window because this editor has already closed.
    notice(FormWindow::mainWindow(), u("提示"), u("成交已保存！"));
}

// --- deals of a period ---------------------------------------------------------------------------

void setDealsExporter(RowsExporter exporter) { dealsExporter() = std::move(exporter); }

DealsScreen::DealsScreen(QWidget *owner)
    : ScreenWindow(owner, u("Form_chengjiao"), u("成交记录"), QSize(800, 520), strip("strip_2"))
{
    const int left = StripWidth + 10, width = 800 - left - 10;
    addLabel(nullptr, u("Label_cong"), u("成交日期从："), QRect(left, 10, 80, 22));
    m_from = place(new DateEdit, nullptr, u("DateEdit_cong"), QRect(left + 84, 8, 120, 24));
    addLabel(nullptr, u("Label_dao"), u("到："), QRect(left + 214, 10, 30, 22));
    m_to = place(new DateEdit, nullptr, u("DateEdit_dao"), QRect(left + 244, 8, 120, 24));
    addButton(nullptr, u("button_chaxun"), u("查询 &Q"), QRect(left + 380, 6, 90, 28));
    m_grid = makeGrid(this, nullptr, u("Grid_chengjiao"), QRect(left, 40, width, 390),
                      {u("成交号"), u("成交日期"), u("类别"), u("房号"), u("客户号"), u("成交金额"), u("租期"), u("房方佣金"),
                       u("客户佣金"), u("经办人"), u("状态")},
                      {46, 70, 40, 40, 46, 90, 140, 56, 56, 50, 80});
    QGroupBox *group = addGroup(u("GroupBox1"), u("数据操作"), QRect(left, 520 - 74, width, 64));
    addButton(group, u("button_quxiao"), u("取消成交 &X"), QRect(10, 22, 110, 30));
    addButton(group, u("button_dayin"), u("打印 &P"), QRect(130, 22, 100, 30));
    addButton(group, u("button_daochu"), u("导出 &E"), QRect(240, 22, 100, 30));
    addButton(group, u("button_cancel"), u("关闭 &C"), QRect(width - 110, 22, 100, 30));
    using T = DealsScreen;
    onClick(u("button_chaxun"), &T::button_chaxunClick);
    onClick(u("button_quxiao"), &T::button_quxiaoClick);
    onClick(u("button_dayin"), &T::button_dayinClick);
    onClick(u("button_daochu"), &T::button_daochuClick);
    onClick(u("button_cancel"), &T::button_cancelClick);
    const QDate today = QDate::currentDate();
    // By default the period is the current month, from its first day to its last.
    m_from->setDate(QDate(today.year(), today.month(), 1));
    m_to->setDate(QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
    // Another desk's write to a daily table reruns the query while the list is visible.
    followOtherDesks(this, [this] { button_chaxunClick(); });
}

void DealsScreen::showEvent(QShowEvent *e)
{
    ScreenWindow::showEvent(e);
    // Only a show requested by the program rereads. A spontaneous show from the window system,
    // such as restoring from minimized, keeps the current rows.
    if (!e->spontaneous())
        runGuarded([this] { button_chaxunClick(); });
}

void DealsScreen::setPeriod(const QDate &from, const QDate &to)
{
    m_from->setDate(from);
    m_to->setDate(to);
    button_chaxunClick();
}

void DealsScreen::button_chaxunClick()
{
    // m_rows matches the grid row for row; cancelling looks up the chosen deal in it by index.
    m_rows = dealsBetween(db(), m_from->date(), m_to->date());
    QList<QStringList> rows;
    for (const Deal &d : m_rows)
        rows << QStringList{QString::number(d.key), dateText(d.day), pairName(d.pair), QString::number(d.house),
                            QString::number(d.client), d.amount + d.unit,
                            d.leaseStart.isValid() ? dateText(d.leaseStart) + u("至") + dateText(d.leaseEnd) : QString(),
                            moneyText(d.houseFee), moneyText(d.clientFee), d.clerk,
                            d.cancelled ? u("已取消 ") + dateText(d.cancelledOn) : u("有效")};
    m_grid->setRows(rows);
}

void DealsScreen::button_quxiaoClick()
{
    const int r = m_grid->currentRow();
    if (r < 0 || r >= m_rows.size())
        return;
    if (!session::permitted(this))
        return;
    const Deal &d = m_rows[r];
    if (!askYesNo(this, u("提示"), u("确实要取消成交 %1 吗？两条记录的链接和中介费用将恢复原样。").arg(d.key)))
        return;
    // Records 管理员 as the canceller when the session role is 1, otherwise the remembered clerk,
    // with today as the cancellation date.
    cancelDeal(db(), d.key, session::userRole() == 1 ? u("管理员") : rememberedClerk(), QDate::currentDate());
    recordsChanged();
}

void DealsScreen::button_dayinClick()
{
    auto report = dealsReport(db(), m_from->date(), m_to->date());
    rpt::previewAndWait(report, report->definition().name);
}

int DealsScreen::exportTo(const QString &path)
{
    // raiseError is called when no exporter is set, so nothing is queried or written.
    if (!dealsExporter())
        raiseError(u("The export was not set up"));
    Query q(DM->ADOConnection1, QString());
    // The end bound is 23:59:59, so deals on the last day of the period are included. Rows are
    // ordered by date, then deal number.
    q.requeryRows(u("成交记录"), engine::Sql{u("成交日期 >= $1 and 成交日期 <= $2"), {u("cong"), u("dao")}, {}},
                  {{u("cong"), QDateTime(m_from->date(), QTime(0, 0))}, {u("dao"), QDateTime(m_to->date(), QTime(23, 59, 59))}},
                  u("成交日期, 成交号"));
    return dealsExporter()(q, path);
}

void DealsScreen::button_daochuClick()
{
    QString filter;
    const QString path = filedialog::saveFileName(this, u("导出成交记录"), u("成交记录.xlsx"),
                                                  u("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"), &filter);
    if (path.isEmpty())
        return;
    const int n = exportTo(path);
    // A negative count from the exporter shows no notice.
    if (n >= 0)
        notice(this, u("提示"), u("已导出 %1 条成交记录。").arg(n));
}

// --- reminders -----------------------------------------------------------------------------------

RemindersScreen::RemindersScreen(QWidget *owner)
    : ScreenWindow(owner, u("Form_tixing"), u("今日提醒"), QSize(720, 420), strip("strip_4"))
{
    const int left = StripWidth + 10, width = 720 - left - 10;
    m_grid = makeGrid(this, nullptr, u("Grid_tixing"), QRect(left, 10, width, 320), {u("类别"), u("日期"), u("事项")}, {70, 120, 400});
    QGroupBox *group = addGroup(u("GroupBox1"), u("数据操作"), QRect(left, 420 - 74, width, 64));
    addButton(group, u("button_dakai"), u("打开记录 &O"), QRect(10, 22, 110, 30));
    addButton(group, u("button_yiban"), u("已办 &T"), QRect(130, 22, 100, 30));
    addButton(group, u("button_cancel"), u("关闭 &C"), QRect(width - 110, 22, 100, 30));
    onClick(u("button_dakai"), &RemindersScreen::button_dakaiClick);
    onClick(u("button_yiban"), &RemindersScreen::button_yibanClick);
    onClick(u("button_cancel"), &RemindersScreen::button_cancelClick);
    // A double-click opens the record, like the open button.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, guarded([this](auto &&...) { button_dakaiClick(); }));
    // Rereads for the day the list was last loaded for, not the current date.
    followOtherDesks(this, [this] { reload(m_today); });
}

int RemindersScreen::reload(const QDate &today)
{
    m_today = today;
    m_rows = remindersFor(db(), today);
    QList<QStringList> rows;
    for (const Reminder &r : m_rows)
        rows << QStringList{reminderKindName(r.kind), dateText(r.day) + (r.kind == Reminder::FollowUpDue && r.day < today ? u(" 逾期") : QString()),
                            r.text};
    m_grid->setRows(rows);
    // The count lets showReminders decide whether to show the window.
    return int(m_rows.size());
}

void RemindersScreen::button_dakaiClick()
{
    const int r = m_grid->currentRow();
    // Opens the record's register detail window through openRecord.
    if (r >= 0 && r < m_rows.size())
        openRecord(m_rows[r].subject, m_rows[r].record);
}

void RemindersScreen::button_yibanClick()
{
    const int r = m_grid->currentRow();
    if (r < 0 || r >= m_rows.size())
        return;
    // Only follow-up reminders can be ticked off; other kinds get a notice.
    if (m_rows[r].kind != Reminder::FollowUpDue) {
        notice(this, u("提示"), u("只有跟进可以标为已办！"));
        return;
    }
    tickOffFollowUp(db(), m_rows[r].key);
    dailyChanged();
}

// Returns true only when there is something to show. With nothing due the window is hidden, and
// sayWhenEmpty decides whether the user is told.
bool showReminders(QWidget *asker, bool sayWhenEmpty)
{
    auto *w = qobject_cast<RemindersScreen *>(FormWindow::find(u("Form_tixing")));
    if (!w || !DM)
        return false;
    if (w->reload() == 0) {
        w->hide();
        if (sayWhenEmpty)
            notice(asker, u("提示"), u("今天没有需要提醒的事项。"));
        return false;
    }
    w->showWindow();
    return true;
}
}

using namespace daily;

// Each of the four screen classes is a record screen bound to its subject's kind.
TForm_chuzufang_genjin::TForm_chuzufang_genjin(QWidget *owner) : RecordDailyScreen(owner, dailyKind(Subject::Rental)) {}
TForm_chushoufang_genjin::TForm_chushoufang_genjin(QWidget *owner) : RecordDailyScreen(owner, dailyKind(Subject::Sale)) {}
TForm_qiouzuren_genjin::TForm_qiouzuren_genjin(QWidget *owner) : RecordDailyScreen(owner, dailyKind(Subject::RentSeeker)) {}
TForm_qiougouren_genjin::TForm_qiougouren_genjin(QWidget *owner) : RecordDailyScreen(owner, dailyKind(Subject::Buyer)) {}
