#pragma once
// The quick search box of the main window: searches the four registers as
// the user types (from the second character), shows what it found grouped
// by register under the box, and opens the chosen record's detail window.
// Ctrl+F from any window of the program brings the box up.
//
// On the file the index is built, when it is missing, by a worker thread
// with a connection of its own while the program goes on; the box says so
// and searches once it is ready.
#include <QPointer>
#include <QWidget>

#include <atomic>

class QLineEdit;
class QThread;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class QuickSearch : public QWidget {
    Q_OBJECT
public:
    // `resultsParent`, the widget right under the box, holds the list of
    // results over its whole area.
    QuickSearch(QWidget *parent, QWidget *resultsParent);
    ~QuickSearch() override;

    QLineEdit *box() const { return m_box; }
    QTreeWidget *results() const { return m_results; }

    // Searches now for what the box holds.
    void searchNow();
    // Opens the detail window at the record of a result row.
    void open(QTreeWidgetItem *item);
    // Puts the cursor in the box, its text chosen.
    void focusBox();
    // Whether the file's index is being built beside the program.
    bool building() const { return m_builder != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void placeResults();
    void clear();
    void showLine(const QString &text);
    // Follows the announcements of the data module's connection.
    void followConnection();
    // Starts building the file's index beside the program when it is to be built.
    void buildWhenNeeded();
    void built(const QString &failure);

    QLineEdit *m_box;
    QTreeWidget *m_results;
    QTimer *m_typing;
    QWidget *m_resultsParent;
    QPointer<QObject> m_followed;
    QThread *m_builder = nullptr;
    std::atomic<bool> m_stop{false};
    QString m_buildFailure;
};
