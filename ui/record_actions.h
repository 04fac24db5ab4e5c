#pragma once
// Record patterns shared by the browse, detail and search screens of every
// register: the guarded deletion, the running count with its "not taken"
// companion, the lock of bound controls and the focus highlight of free-text
// boxes.
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QLabel;
class QWidget;
class Query;

// Deletes the current record of `query` the way every screen does: the
// permission gate first, then the question, the empty check, the delete and
// the refresh. Boxes are owned by `owner`. When the record asked about is no
// longer the current one by the answer (another desk deleted it), nothing
// is deleted and the user is told.
void deleteCurrentRecord(QWidget *owner, Query *query);

// The untaken count of a query's result: the rows whose cross-reference
// column names nobody (null or 0), asked of the engine as one aggregate over
// the query's selection. It is asked again at the first reading after the
// query opened, closed, was refreshed or had a row inserted, removed,
// changed or put into or out of editing; the row being inserted or edited
// counts with its entries.
class UntakenCounter : public QObject {
    Q_OBJECT
public:
    UntakenCounter(Query *query, const QString &column, QObject *parent = nullptr);
    // The count (0 while the query is closed). When the engine cannot answer,
    // the last count stays and is asked again at the next reading.
    int count();
    static bool isUntaken(const QVariant &crossReference);

private:
    void stale() { m_stale = true; }

    Query *m_query;
    QString m_column;
    bool m_stale = true;
    qint64 m_asked = 0;    // the engine's figure, the pending row left out
    int m_rowsAsked = -1;  // the result's size when it was asked
};

// The running count: at every tick (the screen's count timer calls it),
// while the query is open, the count label shows the record count and the
// optional second label the untaken count; while it is closed both keep what
// they show.
class CountDisplay : public QObject {
    Q_OBJECT
public:
    CountDisplay(Query *query, QLabel *countLabel, QLabel *untakenLabel = nullptr,
                 const QString &crossReferenceColumn = QString(), QObject *parent = nullptr);
    void tick();

private:
    Query *m_query;
    QPointer<QLabel> m_count;
    QPointer<QLabel> m_untaken;
    UntakenCounter *m_counter = nullptr;
};

// Read-only (locked) or editable bound control: edits, memos and date
// pickers become read-only; drop-down lists ignore the mouse, the keys and
// the wheel while locked.
void setControlLocked(QWidget *control, bool locked);
bool isControlLocked(const QWidget *control);

// The focus highlight of free-text boxes: money green (C0DCC0) while the box
// has the focus, white otherwise.
void showFocusHighlight(QWidget *control, bool focused);
