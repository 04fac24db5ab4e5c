#pragma once
// The windows of the daily work: the follow-ups and viewings of a record
// (opened from its detail window), the small windows that add a follow-up,
// a viewing and a deal, the deals of a period, and the reminders shown after
// signing in. The four record windows are one implementation built from a
// kind table; each window class only names its handlers.
#include "ui/lazy_window.h"
#include "daily/store.h"
#include "data/dm.h"
#include "ui/screen.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>

class QCheckBox;
class QComboBox;
class DateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace daily {

// A read-only grid of rows of texts, one row chosen at a time.
class TextGrid : public QTableView {
    Q_OBJECT
public:
    TextGrid(const QStringList &titles, const QList<int> &widths);
    // Replaces the rows; the chosen row stays where it was, as far as there
    // are rows.
    void setRows(QList<QStringList> rows);
    // Rows read a page at a time: `page(offset)` gives the rows after the
    // first `offset`; a page shorter than `pageRows` is the last. The first
    // page is read at once, the others as the list is scrolled to them.
    using Pager = std::function<QList<QStringList>(int offset)>;
    void setPager(int pageRows, Pager page);
    // Reads every page not read yet.
    void readAll();
    int rowCount() const { return int(m_model.rows.size()); }
    QString text(int row, int column) const { return m_model.rows.value(row).value(column); }
    int currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
    void setCurrentRow(int row) { setCurrentIndex(m_model.index(row, 0)); }

private:
    struct Rows : QAbstractTableModel {
        QStringList titles;
        QList<QStringList> rows;
        int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(rows.size()); }
        int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(titles.size()); }
        QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
        QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
        void replace(QList<QStringList> r)
        {
            beginResetModel();
            rows = std::move(r);
            endResetModel();
        }
        int pageRows = 0;
        Pager page;
        bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && bool(page); }
        void fetchMore(const QModelIndex &parent) override;
    } m_model;
};

struct DailyKind {
    QString objectName, caption, strip;
    Subject subject;
    Query *TDM::*query;       // the register's table query
    QString detailWindow;     // the register's detail window
};
const DailyKind &dailyKind(Subject s);

// Shows a record in its register's detail window, the register's query
// narrowed to it.
void openRecord(Subject s, qint64 key);
// The follow-up, viewing and deal windows, the reminders and the register
// and matching windows show what the database now holds.
void dailyChanged();
// The desk's last 跟进人 / 陪同人 / 经办人, kept in option.ini.
QString rememberedClerk();
void rememberClerk(const QString &who);

// A record's follow-ups (newest first) and viewings.
class RecordDailyScreen : public ScreenWindow {
    Q_OBJECT
public:
    RecordDailyScreen(QWidget *owner, const DailyKind &kind);
    const DailyKind &kind() const { return m_kind; }
    qint64 record() const { return m_record; }
    // Reads the record's rows and shows the window.
    void showRecord(qint64 key);
    void reload();
    TextGrid *followUpGrid() const { return m_followUps; }
    TextGrid *viewingGrid() const { return m_viewings; }

    void button_xinzengClick();    // a new follow-up
    void button_xiugaiClick();     // correct the chosen one (administrator)
    void button_shanchuClick();    // remove the chosen one (administrator)
    void button_yibanClick();      // the chosen one done
    void button_kanfangClick();    // a new viewing
    void button_chengjiaoClick();  // a deal from the chosen viewing
    void button_dayinClick();
    void button_shuaxinClick() { reload(); }
    void button_cancelClick() { close(); }

private:
    qint64 chosenFollowUp() const;
    const DailyKind &m_kind;
    qint64 m_record = 0;
    QLabel *m_heading;
    TextGrid *m_followUps, *m_viewings;
    QList<FollowUp> m_followUpRows;
    QList<Viewing> m_viewingRows;
};

// A follow-up, new or corrected.
class FollowUpEditor : public ScreenWindow {
    Q_OBJECT
public:
    explicit FollowUpEditor(QWidget *owner);
    void openNew(Subject s, qint64 record);
    void openCorrection(const FollowUp &f);
    void button_baocunClick();
    void button_cancelClick() { close(); }

private:
    void fill(const FollowUp &f);
    FollowUp m_followUp;
    bool m_correcting = false;
    QLabel *m_heading;
    QDateTimeEdit *m_at;
    QLineEdit *m_who;
    QComboBox *m_how;
    QPlainTextEdit *m_text;
    QCheckBox *m_hasNext;
    DateEdit *m_next;
};

// A viewing of a pair given (from the matching window) or of a record with
// the other side chosen by number or name.
class ViewingEditor : public ScreenWindow {
    Q_OBJECT
public:
    explicit ViewingEditor(QWidget *owner);
    void openForPair(matching::Pair pair, qint64 house, qint64 client);
    void openForRecord(Subject s, qint64 record);
    void button_chazhaoClick();   // find the other side
    void button_baocunClick();
    void button_cancelClick() { close(); }

private:
    void open(const QString &heading);
    matching::Pair m_pair = matching::Pair::Rent;
    Subject m_subject = Subject::Rental;   // the side fixed when opened from a record
    qint64 m_house = 0, m_client = 0;
    bool m_pairGiven = false;
    QLabel *m_heading;
    QLineEdit *m_find;
    QComboBox *m_other;
    QDateTimeEdit *m_at;
    QLineEdit *m_with;
    QComboBox *m_verdict;
    QPlainTextEdit *m_remarks;
};

// The deal of a pair.
class DealEditor : public ScreenWindow {
    Q_OBJECT
public:
    explicit DealEditor(QWidget *owner);
    void openForPair(matching::Pair pair, qint64 house, qint64 client);
    void button_baocunClick();
    void button_cancelClick() { close(); }

private:
    matching::Pair m_pair = matching::Pair::Rent;
    qint64 m_house = 0, m_client = 0;
    QLabel *m_heading;
    DateEdit *m_day, *m_start, *m_end;
    QLineEdit *m_amount, *m_houseFee, *m_clientFee, *m_clerk;
    QComboBox *m_unit;
};

// The deals of a period: cancellation (administrator), print-out with the
// commission total of every month, export to XLSX and CSV.
class DealsScreen : public ScreenWindow {
    Q_OBJECT
public:
    explicit DealsScreen(QWidget *owner);
    void setPeriod(const QDate &from, const QDate &to);
    const QList<Deal> &deals() const { return m_rows; }
    TextGrid *grid() const { return m_grid; }
    // Writes the period's deals to `path` (.csv or a workbook); the rows written.
    int exportTo(const QString &path);
    void button_chaxunClick();
    void button_quxiaoClick();
    void button_dayinClick();
    void button_daochuClick();
    void button_cancelClick() { close(); }

protected:
    void showEvent(QShowEvent *e) override;

private:
    DateEdit *m_from, *m_to;
    TextGrid *m_grid;
    QList<Deal> m_rows;
};

// Writes the rows of an open query to a file (set by the exchange layer).
using RowsExporter = std::function<int(const Query &query, const QString &path)>;
void setDealsExporter(RowsExporter exporter);

// Today's and overdue follow-ups, today's viewings and the leases that end
// within 30 days.
class RemindersScreen : public ScreenWindow {
    Q_OBJECT
public:
    explicit RemindersScreen(QWidget *owner);
    // Reads the reminders of `today`; their number.
    int reload(const QDate &today = QDate::currentDate());
    const QList<Reminder> &reminders() const { return m_rows; }
    TextGrid *grid() const { return m_grid; }
    void button_dakaiClick();   // the chosen reminder's record
    void button_yibanClick();   // the chosen follow-up done
    void button_cancelClick() { close(); }

private:
    QDate m_today;
    TextGrid *m_grid;
    QList<Reminder> m_rows;
};

// Shows the reminders window when there is something to show; returns
// whether it did. With `sayWhenEmpty` an empty day is told in a box.
bool showReminders(QWidget *asker, bool sayWhenEmpty);

// Gives the detail and matching windows their ways into the daily work
// (the follow-ups of a record, a viewing or a deal of a pair), which open
// the daily windows by name; the start-up does so before any is made.
void installHooks();
}

class TForm_chuzufang_genjin : public daily::RecordDailyScreen {
    Q_OBJECT
public:
    explicit TForm_chuzufang_genjin(QWidget *owner = nullptr);
};
class TForm_chushoufang_genjin : public daily::RecordDailyScreen {
    Q_OBJECT
public:
    explicit TForm_chushoufang_genjin(QWidget *owner = nullptr);
};
class TForm_qiouzuren_genjin : public daily::RecordDailyScreen {
    Q_OBJECT
public:
    explicit TForm_qiouzuren_genjin(QWidget *owner = nullptr);
};
class TForm_qiougouren_genjin : public daily::RecordDailyScreen {
    Q_OBJECT
public:
    explicit TForm_qiougouren_genjin(QWidget *owner = nullptr);
};
class TForm_genjin_bianji : public daily::FollowUpEditor {
    Q_OBJECT
public:
    explicit TForm_genjin_bianji(QWidget *owner = nullptr) : FollowUpEditor(owner) {}
};
class TForm_kanfang_bianji : public daily::ViewingEditor {
    Q_OBJECT
public:
    explicit TForm_kanfang_bianji(QWidget *owner = nullptr) : ViewingEditor(owner) {}
};
class TForm_chengjiao_bianji : public daily::DealEditor {
    Q_OBJECT
public:
    explicit TForm_chengjiao_bianji(QWidget *owner = nullptr) : DealEditor(owner) {}
};
class TForm_chengjiao : public daily::DealsScreen {
    Q_OBJECT
public:
    explicit TForm_chengjiao(QWidget *owner = nullptr) : DealsScreen(owner) {}
};
class TForm_tixing : public daily::RemindersScreen {
    Q_OBJECT
public:
    explicit TForm_tixing(QWidget *owner = nullptr) : RemindersScreen(owner) {}
};

extern LazyWindow<TForm_chuzufang_genjin> Form_chuzufang_genjin;
extern LazyWindow<TForm_chushoufang_genjin> Form_chushoufang_genjin;
extern LazyWindow<TForm_qiouzuren_genjin> Form_qiouzuren_genjin;
extern LazyWindow<TForm_qiougouren_genjin> Form_qiougouren_genjin;
extern LazyWindow<TForm_genjin_bianji> Form_genjin_bianji;
extern LazyWindow<TForm_kanfang_bianji> Form_kanfang_bianji;
extern LazyWindow<TForm_chengjiao_bianji> Form_chengjiao_bianji;
extern LazyWindow<TForm_chengjiao> Form_chengjiao;
extern LazyWindow<TForm_tixing> Form_tixing;
