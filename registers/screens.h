#pragma once
// The four screens of a register (browse, registration, detail, search),
// each one implementation for every register, built from its kind table.
// The window classes of the registers derive from these and only name their
// handlers.
#include "registers/kinds.h"
#include "platform/msgbox.h"
#include "ui/screen.h"

#include <functional>

class QLabel;
class QTimer;
class CountDisplay;
class HistoryWindow;

namespace registers {

class AfterPaint;

// Opens the matching window named by a detail window for its current
// record. The matching windows stand above the registers and set it when
// they are made; until then the button does nothing.
using MatchOpener = std::function<void(QWidget *detail, const QString &matchWindow)>;
void setMatchOpener(MatchOpener opener);
// Opens the follow-ups and viewings of a detail window's current record
// (the daily work, above the registers, sets it when its windows are made;
// until then the button does nothing). Given the detail window.
using DailyOpener = std::function<void(QWidget *detail)>;
void setDailyOpener(DailyOpener opener);

// Browse window: grid, current-record boxes, navigator, running count and
// the buttons leading to the other screens and to the other side.
class BrowseScreen : public ScreenWindow {
    Q_OBJECT
public:
    BrowseScreen(QWidget *owner, const BrowseKind &kind);
    const BrowseKind &kind() const { return m_kind; }
    Query *query() const { return m_query; }

    // Each show of the hidden window brings back the whole table.
    void FormShow();

protected:
    void viewAll();
    void registerNew();
    void showDetails();
    void lookupOtherSide();
    void showSearch();
    void countTick();
    void showEvent(QShowEvent *e) override;

private:
    const BrowseKind &m_kind;
    Query *m_query;
    Query *m_otherQuery;
    QTimer *m_timer;
    CountDisplay *m_count;
    AfterPaint *m_afterPaint;
};

// Registration form: fixed-choice lists, edits, date picker and memos; the
// submit appends one record through the shared table query.
class RegistrationScreen : public ScreenWindow {
    Q_OBJECT
public:
    RegistrationScreen(QWidget *owner, const RegistrationKind &kind);
    const RegistrationKind &kind() const { return m_kind; }

protected:
    void submit();
    void closeForm() { close(); }
    void highlight(QWidget *w, bool focused);
    void showEvent(QShowEvent *e) override;

private:
    void dateToday();
    const RegistrationKind &m_kind;
    Query *m_query;
    bool m_dated = false;
};

// Detail window: every column of the current record in bound controls,
// modified in two steps or deleted by the administrator.
class DetailScreen : public ScreenWindow {
    Q_OBJECT
public:
    DetailScreen(QWidget *owner, const DetailKind &kind);
    const DetailKind &kind() const { return m_kind; }
    bool modifying() const { return m_modifying; }

protected:
    void startModification();
    void submitModification();
    void deleteRecord();
    // Closing hides the window; entries not yet saved are first saved or
    // dropped as the user says, or the window stays open with them.
    void closeWindow() { close(); }
    void highlight(QWidget *w, bool focused);
    void showMatches();
    // The record's history of changes, newest first.
    void showHistory();
    void showDaily();
    void closeEvent(QCloseEvent *e) override;

private:
    void setMode(bool modifying);
    void queryStateChanged();
    QList<QWidget *> lockableControls() const;
    // The submit's steps up to its success message: the entries written to
    // the record and saved.
    void saveModification();
    // Asks whether to save entries not yet saved (保存 / 放弃 / 取消); Ok
    // when there are none to ask about.
    BoxAnswer askAboutEntries();
    // Another window's operation would write the entries: they are saved or
    // dropped as the user says, or the operation stops.
    void settleForAnotherWindow();
    void recordDeletedElsewhere();
    void tellRecordGone();

    const DetailKind &m_kind;
    Query *m_query;
    mutable QList<QWidget *> m_lockable;   // in the order they unlock, found once
    bool m_modifying = false;
    bool m_submitting = false;
    // The record the window showed was deleted at another desk, and the
    // user has not been told yet; the record being edited then, if any.
    bool m_recordGone = false;
    QVariant m_goneKey;
    ::HistoryWindow *m_history = nullptr;
};

// Search window: the criteria, the result grid bound to the shared query,
// view and delete of the found record.
class SearchScreen : public ScreenWindow {
    Q_OBJECT
public:
    SearchScreen(QWidget *owner, const SearchKind &kind);
    const SearchKind &kind() const { return m_kind; }

protected:
    void search();
    void view();
    void deleteRecord();
    void closeWindow() { close(); }

private:
    // The count label: the query's record count, or a text.
    void showFound();
    void showFound(const QString &text);
    const SearchKind &m_kind;
    Query *m_query;
    int m_searches = 0;
    AfterPaint *m_afterPaint;
};
}
