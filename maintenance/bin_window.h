#pragma once
// The recycle bin window (回收站): the deleted records of one register at a
// time, each shown whole, put back under its own number (or a new one where
// that is taken), and the bin emptied, wholly or before a date, by the
// administrator.
#include "ui/window.h"

#include <QDateTime>

class Connection;
class QComboBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class Tform_recycle_bin : public FormWindow {
    Q_OBJECT
public:
    explicit Tform_recycle_bin(QWidget *owner = nullptr);

    // Reads the bin's entries of the register chosen.
    void reload();
    void putBackClick();
    void emptyClick();
    void emptyBeforeClick();
    // The history of changes before the date chosen.
    void emptyHistoryBeforeClick();

    QComboBox *combo_register;
    QTableWidget *grid_bin;
    QPlainTextEdit *memo_record;
    QPushButton *button_restore;
    QPushButton *button_empty;
    QDateEdit *date_before;
    QPushButton *button_empty_before;
    QPushButton *button_empty_history;
    QPushButton *button_close;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void showRecord();
    qint64 chosenEntry() const;
    void afterChange(const QString &table);
    void emptyBefore(const QString &where, const QString &what, qint64 (*empty)(Connection &, const QDateTime &));
};
