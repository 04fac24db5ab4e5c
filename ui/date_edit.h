#pragma once
// A date picker (yyyy-M-d: year, month and day parts) that takes a date
// typed part by part or whole, as date pickers do everywhere:
// - a click on a part selects it; Tab into the picker selects the year;
// - digits typed replace the selected part, or the part holding the cursor,
//   and "-" goes on to the next part, so that a whole date typed over the
//   year (or over the whole text) fills the three parts: click the year and
//   type 2005, click the month and type 3, click the day and type 25, or
//   type 2005-3-25 at once; leading zeros are fine;
// - what was typed is taken on Enter, Tab, a click elsewhere, an arrow key
//   or leaving the picker. A year has four digits. A date that cannot
//   exist (2005-2-30, month 13) is refused where it was typed: the picker
//   keeps its date, turns red and says why. A month or a year typed alone
//   keeps the day where the month has it, else takes the month's last day.
// Escape drops what was typed; the calendar and the arrow keys work as in
// any date picker; Tab leaves the picker rather than stepping through its
// parts. While the picker shows its blank (a special value text), the parts
// not typed come from today's date.
#include <QDate>
#include <QDateTimeEdit>

class DateEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    // Whether the last typed date was refused (until the next change).
    bool lastRefused() const { return m_refused; }

Q_SIGNALS:
    // A typed text was refused as no date.
    void refused(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    // Takes what was typed, if anything; false when it was refused.
    bool commitTyped();

private:
    void beginTyping();
    void showTyped();
    // The date the typed parts give over the parts not typed; invalid when
    // they give none.
    QDate typedDate() const;
    // The part (0 year, 1 month, 2 day) a typing starts in.
    int partAtCursor() const;
    void selectPart(int part);
    bool showsBlank() const;
    void markRefused(bool refused);

    bool m_typing = false;
    bool m_refused = false;
    QString m_typed;
    int m_firstPart = 0;
    QDate m_base;
    const QValidator *m_validator = nullptr;
};
