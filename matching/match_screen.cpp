/*
 * Ranks the records on the other side of a pair (listings or clients) against one record and lists
 * them with scores, per-attribute verdict signs and marks. matchCurrentRecord takes the key from
 * the kind's query, loads the settings and resets the attribute ticks when the record is new.
 * rankRecord reads the record's own values, its marks and its ranking, then showRows asks the
 * ranking which rows the ticks and the dismissed box let through and passes them to MatchModel,
 * which reads the candidates out of the ranking the screen holds. Every screen is kept in one
 * static list so that settingsChanged can refresh the visible ones. Remote database changes lead
 * to either a full re-rank or a reload of the marks, and one set of hooks shared by all screens
 * supplies viewings and deals.
 */
#include "matching/match_screen.h"

#include "matching/store.h"
#include "data/schema.h"
#include "platform/error.h"
#include "platform/msgbox.h"
#include "platform/session.h"
#include "ui/art.h"
#include "ui/style.h"

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>


namespace matching {

namespace {
// The room a check box has for its caption, right of its box.
int captionRoom(const QCheckBox *box)
{
    // The width the style gives the contents sub-element, which is the widget's width less the
    // indicator; fitCaption fits the counts caption into it.
    QStyleOptionButton opt;
    opt.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box).width();
}

QString stripPath(const QString &name)
{
    // The art resources are set up before a ":/art/<name>.jpg" path is handed to the window.
    initArtResources();
    return QStringLiteral(":/art/") + name + QStringLiteral(".jpg");
}

QList<MatchScreen *> &screens()
{
    // The constructor adds each screen to this list and the destructor removes it, so
    // settingsChanged never sees a destroyed screen.
    static QList<MatchScreen *> all;
    return all;
}

// Indexed by attribute, in the same order as m_ticks, so tickControl(a) is the object name of tick
// a.
const char *const TickNames[AttributeCount] = {"CheckBox_diyu",     "CheckBox_leibie", "CheckBox_taoxing",
                                               "CheckBox_mianji",   "CheckBox_louceng", "CheckBox_zhuangxiou",
                                               "CheckBox_quanshu",  "CheckBox_luduan", "CheckBox_jine"};

QColor signColour(Verdict v)
{
    switch (v) {
    case Verdict::Fits: return QColor(0, 128, 0);
    case Verdict::Near: return QColor(200, 120, 0);
    case Verdict::Misses: return QColor(200, 0, 0);
    case Verdict::Unknown: break;
    }
    // Verdict::Unknown, and any value outside the switch, is drawn grey.
    return QColor(110, 110, 110);
}

// Empty when the pair has no mark at all, which showReasons tests before adding the bracketed
// part; the date uses unpadded month and day.
QString markText(const Candidate &c)
{
    QStringList parts;
    if (c.viewed)
        parts << QStringLiteral("已看房");
    if (c.offered.isValid())
        parts << QStringLiteral("已推荐 ") + c.offered.toString(QStringLiteral("yyyy-M-d"));
    if (c.dismissed)
        parts << QStringLiteral("不合适");
    return parts.join(QStringLiteral("，"));
}

// Only the test is trimmed; non-blank text is returned as it was.
QString orQuestion(const QString &t) { return t.trimmed().isEmpty() ? QStringLiteral("（空）") : t; }
}

QString tickControl(int attribute) { return QString::fromLatin1(TickNames[attribute]); }

namespace {
PairHooks &pairHooks()
{
    // One set of hooks for all screens; each caller checks that the member it needs is set before
    // calling it.
    static PairHooks hooks;
    return hooks;
}
}

void setPairHooks(PairHooks hooks) { pairHooks() = std::move(hooks); }

void settingsChanged()
{
    // Hidden screens are skipped; matchCurrentRecord loads the settings again when one is next
    // opened.
    for (MatchScreen *s : screens())
        if (s->isVisible())
            runGuarded([s] { s->refresh(); });
}

// --- model ---------------------------------------------------------------------------------

void MatchModel::setRows(const Ranking *ranking, QVector<int> rows)
{
    // The reset tells the view to drop every index before the ranking pointer and the rows change.
    beginResetModel();
    m_ranking = ranking;
    m_rows = std::move(rows);
    endResetModel();
}

const Candidate *MatchModel::candidate(int row) const
{
    if (!m_ranking || row < 0 || row >= m_rows.size())
        return nullptr;
    // m_rows holds indices into the ranking's free vector, in display order; rows outside it give
    // null.
    return &m_ranking->free[size_t(m_rows[row])];
}

int MatchModel::rowOf(qint64 key) const
{
    // A linear scan; -1 when the key is not among the listed rows.
    for (int i = 0; i < m_rows.size(); ++i)
        if (candidate(i)->key == key)
            return i;
    return -1;
}

int MatchModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int MatchModel::columnCount(const QModelIndex &parent) const
{
    // Score, key, shown() columns from the other side, one sign per attribute, then the mark
    // column: with shown() of 3 the signs start at column 5 and the mark column is 5 +
    // AttributeCount.
    return parent.isValid() ? 0 : 2 + shown() + AttributeCount + 1;
}

QVariant MatchModel::data(const QModelIndex &index, int role) const
{
    const Candidate *c = candidate(index.row());
    if (!c)
        return {};
    const int col = index.column();
    const int first = 2 + shown();
    const bool isSign = col >= first && col < first + AttributeCount;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(col < 2 || isSign ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && isSign)
        return signColour(c->verdicts[col - first]);
    if (role == Qt::ToolTipRole && col >= first + AttributeCount)
        return markText(*c);
    // The reasons are computed again on each tooltip request, with default Settings, and the own
    // and candidate texts placed by the ranking's side.
    if (role == Qt::ToolTipRole && isSign) {
        const int a = col - first;
        const auto r = reasons(m_ranking->pair, Settings{}, m_ranking->side == Side::Listing ? m_ranking->own : m_ranking->texts(*c),
                               m_ranking->side == Side::Listing ? m_ranking->texts(*c) : m_ranking->own);
        return QStringLiteral("期望：%1\n房源：%2").arg(orQuestion(r[a].wish), orQuestion(r[a].listing));
    }
    if (role != Qt::DisplayRole)
        return {};
    if (col == 0)
        return c->score;
    if (col == 1)
        return QString::number(c->key);
    if (col < first)
        return m_ranking->shown(*c, col - 2);
    if (isSign)
        return verdictSign(c->verdicts[col - first]);
    return markText(*c);
}

QVariant MatchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_ranking)
        return {};
    // Vertical headers number the rows from 1, though the constructor hides that header.
    if (orientation == Qt::Vertical)
        return section + 1;
    const int first = 2 + shown();
    if (section == 0)
        return QStringLiteral("分数");
    // Column 1 holds the other side's key: client numbers on a listing's screen, house numbers on
    // a client's.
    if (section == 1)
        return m_ranking->side == Side::Listing ? QStringLiteral("客户号") : QStringLiteral("房号");
    if (section < first)
        return shownColumns(m_ranking->pair, m_ranking->side == Side::Listing ? Side::Client : Side::Listing)[section - 2];
    if (section < first + AttributeCount)
        return attributes(m_ranking->pair)[section - first].title;
    return QStringLiteral("标记");
}

// --- window --------------------------------------------------------------------------------

MatchScreen::MatchScreen(QWidget *owner, const MatchKind &kind)
    : ScreenWindow(owner, kind.objectName, kind.caption, kind.size, stripPath(kind.strip)), m_kind(kind)
{
    screens() << this;
    // Without the data module no remote changes are followed.
    if (DM)
        connect(DM->ADOConnection1, &Connection::remoteChanges, this,
                [this](const std::vector<engine::RemoteChange> &changes) { followRemoteChanges(changes); });
    const int left = StripWidth + 10;
    const int width = kind.size.width() - left - 10;
    const int height = kind.size.height();

    m_heading = place(new QLabel, nullptr, QStringLiteral("Label_dangqian"), QRect(left, 6, width, 22));
    m_heading->setStyleSheet(style::heading());

    // The funnel above the list: every candidate, those meeting the hard
    // conditions (the rows listed), then each criterion with its counts
    // among them; a ticked one leaves out the pairs it does not fit.
    // Four criteria a row, so that each shows its counts whole up to six
    // figures.
    constexpr int TicksPerRow = 4;
    // Rounds up, so nine attributes would take three rows and the group grows 24 pixels for each
    // row.
    const int tickRows = (AttributeCount + TicksPerRow - 1) / TicksPerRow;
    QGroupBox *funnel = addGroup(QStringLiteral("GroupBox_shaixuan"), QStringLiteral("筛选条件"),
                                 QRect(left, 30, width, 46 + tickRows * 24));
    m_candidates = place(new QLabel, funnel, QStringLiteral("Label_houxuan"), QRect(10, 20, 150, 20));
    m_passing = place(new QLabel, funnel, QStringLiteral("Label_yingxing"), QRect(170, 20, 150, 20));
    m_showDismissed = place(new QCheckBox(QStringLiteral("显示不合适的配对 &H")), funnel, QStringLiteral("CheckBox_buheshi"),
                            QRect(width - 190, 20, 180, 20));
    connect(m_showDismissed, &QCheckBox::toggled, this, guarded([this](bool) { relist(); }));
    const int tickWidth = (width - 20) / TicksPerRow;
    for (int a = 0; a < AttributeCount; ++a) {
        // Attribute a goes in column a % 4 and row a / 4 of the funnel.
        m_ticks[a] = place(new QCheckBox, funnel, tickControl(a),
                           QRect(10 + (a % TicksPerRow) * tickWidth, 44 + (a / TicksPerRow) * 24, tickWidth - 4, 22));
        connect(m_ticks[a], &QCheckBox::toggled, this, guarded([this](bool) { relist(); }));
    }

    // The list, its count line and the reasons of the chosen pair.
    const int gridTop = 30 + funnel->height() + 6, gridHeight = height - gridTop - 24 - 106 - 62;
    m_model = new MatchModel(this);
    m_grid = place(new QTableView, nullptr, QStringLiteral("Grid_peidui"), QRect(left, gridTop, width, gridHeight));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setMinimumSectionSize(24);
    // The reasons follow the current row; a double click opens the counterpart's details.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded([this](auto &&...) { showReasons(); }));
    connect(m_grid, &QAbstractItemView::doubleClicked, this, guarded([this](auto &&...) { showCounterpart(); }));

    const int countTop = gridTop + gridHeight + 2;
    m_count = place(new QLabel, nullptr, QStringLiteral("Label_count"), QRect(left, countTop, width, 20));
    m_count->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_reasons = place(new QPlainTextEdit, nullptr, QStringLiteral("Memo_liyou"), QRect(left, countTop + 22, width, 102));
    m_reasons->setReadOnly(true);

    QGroupBox *group = addGroup(QStringLiteral("GroupBox1"), QStringLiteral("数据操作"), QRect(left, height - 60, width, 54));
    const QList<std::pair<const char *, const char *>> buttons{
        {"button_xiangxi", "详细资料 &V"},   {"button_tuijian", "已推荐 &R"}, {"button_buheshi", "不合适 &N"},
        {"button_qingchu", "清除标记 &U"}, {"button_kanfang", "看房 &K"},   {"button_chengjiao", "成交 &D"},
        {"button_shuaxin", "刷新 &F"},   {"button_shezhi", "配对设置 &S"}, {"button_cancel", "关闭 &C"}};
    const int step = (width - 16) / int(buttons.size());
    for (int i = 0; i < buttons.size(); ++i)
        addButton(group, QString::fromLatin1(buttons[i].first), QString::fromUtf8(buttons[i].second),
                  QRect(8 + i * step, 18, step - 6, 28));
}

MatchScreen::~MatchScreen() { screens().removeAll(this); }

// On a listing's screen the ranked record is the house and the candidate is the client, and the
// other way round on a client's screen.
qint64 MatchScreen::houseOf(const Candidate &c) const { return m_kind.side == Side::Listing ? m_ranking.key : c.key; }
qint64 MatchScreen::clientOf(const Candidate &c) const { return m_kind.side == Side::Listing ? c.key : m_ranking.key; }

const Candidate *MatchScreen::current() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? m_model->candidate(i.row()) : nullptr;
}

void MatchScreen::matchCurrentRecord(QWidget *asker)
{
    Query *q = DM->*m_kind.query;
    const PairTables &t = tables(m_kind.pair);
    const QString keyColumn = m_kind.side == Side::Listing ? t.listingKey : t.clientKey;
    // A closed query or one with no current row gives a null key, which leads to the notice and
    // not to ranking.
    const QVariant key = q->isOpen() && q->cursor() >= 0 ? q->column(keyColumn) : QVariant();
    if (key.isNull()) {
        notice(asker ? asker : this, QStringLiteral("提示"),
               QStringLiteral("没有可配对的") + m_kind.recordNoun + QStringLiteral("！"));
        return;
    }
    m_settings = loadSettings(*DM->ADOConnection1);
    // The ticks are reset from the saved required flags only for the first ranking or a different
    // record, so matching the same record again keeps the user's ticks.
    if (!m_ranked || m_ranking.key != key.toLongLong())
        for (int a = 0; a < AttributeCount; ++a) {
            // Blocking signals stops each setChecked from running relist on the old ranking.
            const QSignalBlocker quiet(m_ticks[a]);
            m_ticks[a]->setChecked(m_settings.required[a]);
        }
    rankRecord(key.toLongLong());
    showWindow();
}

void MatchScreen::refresh()
{
    if (!m_ranked)
        return;
    // The ticks are left as they stand; only the settings and the ranking are new.
    m_settings = loadSettings(*DM->ADOConnection1);
    rankRecord(m_ranking.key);
}

// Reads the record from the database and ranks it.
void MatchScreen::rankRecord(qint64 key)
{
    Connection &c = *DM->ADOConnection1;
    const PairTables &t = tables(m_kind.pair);
    const auto &attrs = attributes(m_kind.pair);
    const bool house = m_kind.side == Side::Listing;
    // The taken column comes first, then a value and a unit column for each attribute. A missing
    // unit is the literal '', so attribute a always sits at 1 + 2a and 2 + 2a, for example 3 and 4
    // for a = 1.
    QStringList cols{QLatin1Char('"') + (house ? t.listingTaken : t.clientTaken) + QLatin1Char('"')};
    for (const AttributeDef &a : attrs) {
        cols << QLatin1Char('"') + (house ? a.listingColumn : a.wishColumn) + QLatin1Char('"');
        const QString unit = house ? a.listingUnit : a.wishUnit;
        cols << (unit.isEmpty() ? QStringLiteral("''") : QLatin1Char('"') + unit + QLatin1Char('"'));
    }
    Texts own;
    QByteArray taken;
    {
        Statement st(c, QStringLiteral("SELECT %1 FROM \"%2\" WHERE \"%3\" = $1")
                            .arg(cols.join(QStringLiteral(", ")), house ? t.listingTable : t.clientTable,
                                 house ? t.listingKey : t.clientKey));
        st.bind(1, key);
        // With no such row the notice is shown and the previous ranking stays.
        if (!st.step()) {
            notice(this, QStringLiteral("提示"), QStringLiteral("没有可配对的") + m_kind.recordNoun + QStringLiteral("！"));
            return;
        }
        auto text = [&](int i) { return st.bytes(i); };
        taken = text(0);
        for (int a = 0; a < AttributeCount; ++a) {
            own.value[a] = text(1 + 2 * a);
            own.unit[a] = text(2 + 2 * a);
        }
    }
    const QHash<qint64, Mark> marks = marksOf(c, m_kind.pair, m_kind.side, key);
    // The model drops its pointer before m_ranking is replaced, so the view never reads a ranking
    // that is being reassigned.
    m_model->setRows(nullptr, {});
    m_ranking = rank(c, m_kind.pair, m_kind.side, key, taken, own, m_settings, marks);
    m_ranked = true;
    // The viewed flags come from the hooks and not from rank, so they are set afterwards.
    markViewed();

    QStringList summary;
    for (int a = 0; a < AttributeCount; ++a) {
        const QString v = QString::fromUtf8(own.value[a]).trimmed();
        // Blank values are left out of the heading, and a unit follows its value only when it is
        // non-empty.
        if (!isBlank(own.value[a]))
            summary << (own.unit[a].isEmpty() ? v : v + QLatin1Char(' ') + QString::fromUtf8(own.unit[a]).trimmed());
    }
    m_heading->setText(QStringLiteral("%1 %2：%3")
                           .arg(m_kind.recordNoun)
                           .arg(key)
                           .arg(summary.isEmpty() ? QStringLiteral("没有填写任何条件") : summary.join(QStringLiteral(" · "))));
    showRows();
}

void MatchScreen::relist()
{
    if (m_ranked)
        showRows();
}

void MatchScreen::showRows()
{
    // The current candidate's key is kept so that the same pair stays selected after the rows
    // change.
    const qint64 keep = current() ? current()->key : -1;
    std::array<bool, AttributeCount> ticked{};
    for (int a = 0; a < AttributeCount; ++a)
        ticked[a] = m_ticks[a]->isChecked();
    // listed also fills m_funnel, whose counts the labels and tick captions below show.
    const QVector<int> rows = m_ranking.listed(ticked, m_showDismissed->isChecked(), &m_funnel);
    m_model->setRows(&m_ranking, rows);

    const auto &attrs = attributes(m_kind.pair);
    m_candidates->setText(QStringLiteral("候选%1：%2").arg(m_kind.otherNoun).arg(m_funnel.candidates));
    m_passing->setText(QStringLiteral("符合硬性条件：%1").arg(m_funnel.passing));
    for (int a = 0; a < AttributeCount; ++a)
        style::fitCaption(m_ticks[a], QStringLiteral("%1  ✓%2  ≈%3").arg(attrs[a].title).arg(m_funnel.fits[a]).arg(m_funnel.near[a]),
                          captionRoom(m_ticks[a]));
    QString count = QStringLiteral("共列出：%1 个%2").arg(m_funnel.passing).arg(m_kind.otherNoun);
    // A record that is already taken replaces the count line with a notice that no more matching
    // is done.
    if (m_ranking.recordTaken)
        count = m_kind.side == Side::Listing ? QStringLiteral("该房已有客户，不再配对")
                                             : QStringLiteral("该客户已有房，不再配对");
    m_count->setText(count);

    m_grid->setColumnWidth(0, 36);
    m_grid->setColumnWidth(1, 42);
    for (int i = 0; i < m_ranking.shownColumns; ++i)
        m_grid->setColumnWidth(2 + i, i == 0 ? 76 : i == 1 ? 58 : 82);
    for (int a = 0; a < AttributeCount; ++a)
        m_grid->setColumnWidth(m_model->attributeColumn(a), 28);
    m_grid->setColumnWidth(m_model->columnCount() - 1, 112);
    const int row = keep >= 0 ? m_model->rowOf(keep) : -1;
    // Falls back to the first row when the kept pair is gone; with no rows nothing is current and
    // showReasons clears the memo.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(row >= 0 ? row : 0, 0));
    showReasons();
}

void MatchScreen::showReasons()
{
    const Candidate *c = current();
    if (!c) {
        m_reasons->setPlainText(QString());
        return;
    }
    const bool house = m_kind.side == Side::Listing;
    // Unlike the model's tooltip, this uses the screen's loaded settings.
    const Texts other = m_ranking.texts(*c);
    const auto r = reasons(m_kind.pair, m_settings, house ? m_ranking.own : other, house ? other : m_ranking.own);
    QStringList lines;
    lines << QStringLiteral("%1 %2 与 %3 %4：%5 分%6")
                 .arg(m_kind.recordNoun)
                 .arg(m_ranking.key)
                 .arg(m_kind.otherNoun)
                 .arg(c->key)
                 .arg(c->score)
                 .arg(markText(*c).isEmpty() ? QString() : QStringLiteral("（") + markText(*c) + QStringLiteral("）"));
    const auto &attrs = attributes(m_kind.pair);
    for (int a = 0; a < AttributeCount; ++a)
        lines << QStringLiteral("%1 %2  期望：%3  房源：%4")
                     .arg(verdictSign(r[a].verdict), attrs[a].title, orQuestion(r[a].wish), orQuestion(r[a].listing));
    m_reasons->setPlainText(lines.join(QLatin1Char('\n')));
}

void MatchScreen::showCounterpart()
{
    const Candidate *c = current();
    if (!c)
        return;
    Query *other = DM->*m_kind.otherQuery;
    // The other side's query is closed, given the lookup selection, bound on its first term's
    // parameter to the candidate key, and opened again before its detail window is shown.
    other->close();
    other->setSelection(m_kind.lookup);
    other->bind(m_kind.lookup.terms.first().parameter, c->key);
    other->open();
    if (FormWindow *w = FormWindow::find(m_kind.otherDetailWindow))
        w->showWindow();
}

void MatchScreen::markViewed()
{
    // Without a viewed hook every candidate is marked as not viewed.
    const QSet<qint64> viewed = pairHooks().viewed ? pairHooks().viewed(m_kind.pair, m_kind.side, m_ranking.key) : QSet<qint64>();
    for (Candidate &c : m_ranking.free)
        c.viewed = viewed.contains(c.key);
}

void MatchScreen::updateCandidate(qint64 key, const Mark &m)
{
    // Only the marks in memory change, with no new ranking; showRows then lists again with the
    // dismissed box as it stands.
    for (Candidate &c : m_ranking.free)
        if (c.key == key) {
            c.offered = m.offered;
            c.dismissed = m.dismissed;
        }
    showRows();
}

void MatchScreen::followRemoteChanges(const std::vector<engine::RemoteChange> &changes)
{
    if (!m_ranked || !isVisible())
        return;   // ranked again, with what is stored, when next shown
    const QString marksTable = QString::fromUtf8(schema::matchMarks().name);
    const QString settingsTable = QString::fromUtf8(schema::matchSettings().name);
    bool marks = false, settings = false;
    for (const engine::RemoteChange &c : changes) {
        // The viewings table counts as a marks change only when the hooks name one.
        marks = marks || c.table == marksTable || (!pairHooks().viewingsTable.isEmpty() && c.table == pairHooks().viewingsTable);
        settings = settings || c.table == settingsTable;
    }
    // They arrive from the event loop, outside any handler: a failed read
    // leaves the list as it was until the next refresh.
    try {
        // A settings change re-ranks everything and so covers any marks change in the same batch.
        if (settings) {
            refresh();
        } else if (marks) {
            // Only the marks are read again; scores and order stay as ranked.
            const QHash<qint64, Mark> now = marksOf(*DM->ADOConnection1, m_kind.pair, m_kind.side, m_ranking.key);
            for (Candidate &c : m_ranking.free) {
                const Mark m = now.value(c.key);
                c.offered = m.offered;
                c.dismissed = m.dismissed;
            }
            markViewed();
            showRows();
        }
    } catch (const VError &) {
    }
}

void MatchScreen::markOffered()
{
    const Candidate *c = current();
    if (!c)
        return;
    const qint64 key = c->key, house = houseOf(*c), client = clientOf(*c);
    // The mark is read back from the database so that the row shows what was stored.
    matching::markOffered(*DM->ADOConnection1, m_kind.pair, house, client, QDate::currentDate());
    updateCandidate(key, markOf(*DM->ADOConnection1, m_kind.pair, house, client));
}

void MatchScreen::markDismissed()
{
    const Candidate *c = current();
    if (!c)
        return;
    const qint64 key = c->key, house = houseOf(*c), client = clientOf(*c);
    matching::markDismissed(*DM->ADOConnection1, m_kind.pair, house, client, true);
    updateCandidate(key, markOf(*DM->ADOConnection1, m_kind.pair, house, client));
}

void MatchScreen::clearMarks()
{
    const Candidate *c = current();
    if (!c)
        return;
    const qint64 key = c->key, house = houseOf(*c), client = clientOf(*c);
    clearMark(*DM->ADOConnection1, m_kind.pair, house, client);
    // Cleared locally to an empty Mark without reading it back.
    updateCandidate(key, Mark{});
}

void MatchScreen::recordViewing()
{
    const Candidate *c = current();
    if (c && pairHooks().recordViewing)
        pairHooks().recordViewing(this, m_kind.pair, houseOf(*c), clientOf(*c));
}

void MatchScreen::makeDeal()
{
    const Candidate *c = current();
    if (c && pairHooks().makeDeal)
        pairHooks().makeDeal(this, m_kind.pair, houseOf(*c), clientOf(*c));
}

void MatchScreen::openSettings()
{
    // Without the session's permission the settings window is not opened.
    if (!session::permitted(this))
        return;
    if (FormWindow *w = FormWindow::find(QStringLiteral("Form_peidui_shezhi")))
        w->showWindow();
}
}
