#pragma once
// The quick search box of the main window: searches the four registers as
// the user types (from the second character), shows what it found grouped
// by register under the box, and opens the chosen record's detail window.
// Ctrl+F from any window of the program brings the box up.
#include <QWidget>

class QLineEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class QuickSearch : public QWidget {
    Q_OBJECT
public:
    // `resultsParent`, the widget right under the box, holds the list of
    // results over its whole area.
    QuickSearch(QWidget *parent, QWidget *resultsParent);

    QLineEdit *box() const { return m_box; }
    QTreeWidget *results() const { return m_results; }

    // Searches now for what the box holds.
    void searchNow();
    // Opens the detail window at the record of a result row.
    void open(QTreeWidgetItem *item);
    // Puts the cursor in the box, its text chosen.
    void focusBox();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void placeResults();
    void clear();

    QLineEdit *m_box;
    QTreeWidget *m_results;
    QTimer *m_typing;
    QWidget *m_resultsParent;
};
