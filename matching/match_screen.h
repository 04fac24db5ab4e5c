#pragma once
// The matching window: the counterparts of one house or one client ranked
// by score, with the verdict of every attribute, the funnel of the criteria
// above the list (unticking one relaxes it at once), the reasons of the
// chosen pair, the marks "已推荐" and "不合适", and the way to the
// counterpart's detail window. One implementation for the four registers,
// built from a kind table.
#include "data/dm.h"
#include "data/register_selections.h"
#include "matching/rank.h"
#include "ui/screen.h"

#include <QAbstractTableModel>
#include <QSet>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTableView;

namespace matching {

struct MatchKind {
    QString objectName, caption;
    QSize size;
    QString strip;
    Pair pair;
    Side side;                      // the side of the record ranked
    Query *TDM::*query;             // its table query: the current record is ranked
    Query *TDM::*otherQuery;        // the other side's, narrowed to one record to show it
    QString otherDetailWindow;
    Selection lookup;               // narrows it to one record: its term's parameter takes the key
    QString recordNoun;             // "出租房", "求租人" ...
    QString otherNoun;              // what is ranked: "求租人", "出租房" ...
};

// The ranked pairs as a grid: score, the other record's key and shown
// columns, a sign per attribute, the marks.
class MatchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MatchModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void setRows(const Ranking *ranking, QVector<int> rows);
    const Candidate *candidate(int row) const;
    int rowOf(qint64 key) const;
    // The column of an attribute's sign.
    int attributeColumn(int attribute) const { return 2 + shown() + attribute; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int shown() const { return m_ranking ? m_ranking->shownColumns : 0; }
    const Ranking *m_ranking = nullptr;
    QVector<int> m_rows;
};

class MatchScreen : public ScreenWindow {
    Q_OBJECT
public:
    MatchScreen(QWidget *owner, const MatchKind &kind);
    ~MatchScreen() override;
    const MatchKind &kind() const { return m_kind; }
    const Ranking &ranking() const { return m_ranking; }
    const Funnel &funnel() const { return m_funnel; }
    MatchModel *model() const { return m_model; }

    // Ranks the current record of the kind's query and shows the window;
    // when there is no current record says so (in a box owned by `asker`)
    // and stays hidden.
    void matchCurrentRecord(QWidget *asker = nullptr);
    // The same record again, from the database, with the stored settings.
    void refresh();

protected:
    void showCounterpart();
    void markOffered();
    void markDismissed();
    void clearMarks();
    void openSettings();
    void recordViewing();
    void makeDeal();
    void closeWindow() { close(); }
    void relist();         // a tick of the funnel changed

private:
    void rankRecord(qint64 key);
    void showRows();
    void showReasons();
    const Candidate *current() const;
    qint64 houseOf(const Candidate &c) const;
    qint64 clientOf(const Candidate &c) const;
    void updateCandidate(qint64 key, const Mark &m);
    // Marks the ranked pairs whose client has seen the house.
    void markViewed();
    // Marks or settings another desk changed: shown as they now stand.
    void followRemoteChanges(const std::vector<engine::RemoteChange> &changes);

    const MatchKind &m_kind;
    Ranking m_ranking;
    Funnel m_funnel;
    Settings m_settings;
    MatchModel *m_model;
    QTableView *m_grid;
    QLabel *m_heading, *m_count, *m_candidates, *m_passing;
    std::array<QCheckBox *, AttributeCount> m_ticks{};
    QCheckBox *m_showDismissed;
    QPlainTextEdit *m_reasons;
    bool m_ranked = false;
};

// What the daily work above matching adds to the matching windows: the
// pairs whose client has been shown the house, and the viewing and the
// deal of the chosen pair. Set when the daily work's windows are made;
// until then no pair is marked viewed and the two buttons do nothing.
struct PairHooks {
    std::function<QSet<qint64>(Pair, Side, qint64 key)> viewed;   // the other side's keys
    std::function<void(QWidget *owner, Pair, qint64 house, qint64 client)> recordViewing, makeDeal;
    QString viewingsTable;   // announced changes of it mark the pairs again
};
void setPairHooks(PairHooks hooks);

// The names of a criterion's tick box, by attribute.
QString tickControl(int attribute);

// The matching windows of the program, re-ranked after the settings change.
void settingsChanged();
}
