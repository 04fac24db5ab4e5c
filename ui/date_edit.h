#pragma once
// A date picker that takes a date typed whole. Digits and "-" typed into it
// replace what it shows; Enter, Tab or leaving the picker takes the typed
// date (yyyy-M-d, with or without leading zeros) exactly as typed. A date
// that cannot exist (2005-2-30) is refused where it was typed: the picker
// keeps its date, turns red and says why. The calendar, the arrow keys and
// Escape (which drops what was typed) work as in any date picker; Tab leaves
// the picker rather than stepping through its parts.
#include <QDateTimeEdit>

class DateEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    // The date a text names in the display form, or an invalid date.
    static QDate parseTyped(const QString &text);
    // Whether the last typed date was refused (until the next change).
    bool lastRefused() const { return m_refused; }

Q_SIGNALS:
    // A typed text was refused as no date.
    void refused(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    // Takes what was typed, if anything; false when it was refused.
    bool commitTyped();

private:
    void showTyped();
    void markRefused(bool refused);
    bool m_typing = false;
    bool m_refused = false;
    QString m_typed;
    const QValidator *m_validator = nullptr;
};
