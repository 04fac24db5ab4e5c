#pragma once
// The report preview: one page at a time at a chosen zoom (the whole page,
// 100 % or the page's width), page navigation, printer setup, printing
// through the print dialog, saving the laid-out report to a file and loading
// one back, export to PDF, and a status bar with the zoom and the page. Only
// the page on screen is drawn, from the report's page records.
#include "reportengine/report.h"

#include <QPrinter>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QScrollArea;

namespace rpt {

class PageView;
class SnapshotGuard;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    enum class Zoom { FitPage, Actual, PageWidth, Custom };

    explicit PreviewWindow(std::shared_ptr<Report> report, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    const std::shared_ptr<Report> &report() const { return m_report; }
    int currentPage() const { return m_page; }   // 0-based
    double zoom() const { return m_zoom; }         // 1.0 is the paper's real size
    Zoom zoomMode() const { return m_mode; }
    QString statusText() const;
    QAction *action(const QString &objectName) const;

    void setZoomMode(Zoom mode);
    void setZoom(double factor);
    void goToPage(int page);   // clamped to the report's pages

    // The file operations behind the toolbar, without their file dialogs;
    // failures are told in a message box owned by the preview.
    bool saveTo(const QString &fileName);
    bool loadFrom(const QString &fileName);
    bool exportPdfTo(const QString &fileName);
    bool printTo(QPrinter &printer);
    // The preview's printer, made when first needed (asking the print
    // system for its printers takes a while).
    QPrinter &printer();

    // Places the window in the middle of its screen.
    void centreOnScreen();
    // Shows the window, centred, and waits (at most `maxMs`) until its page
    // is on the screen, letting no timer of the program run meanwhile.
    void showFirstPage(int maxMs = 1000);
    bool pageOnScreen() const { return m_painted; }

Q_SIGNALS:
    void closed();
    void pageChanged(int page);
    // A page has been painted on the screen.
    void pageShown(int page);

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    friend class PageView;
    void pagePainted();
    void updateView();
    void saveClicked();
    void loadClicked();
    void pdfClicked();
    void setupClicked();
    void printClicked();
    void tell(const QString &text);

    std::shared_ptr<Report> m_report;
    int m_page = 0;
    double m_zoom = 1.0;
    Zoom m_mode = Zoom::FitPage;
    std::unique_ptr<QPrinter> m_printer;
    QScrollArea *m_scroll = nullptr;
    PageView *m_view = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QLabel *m_pageLabel = nullptr;
    bool m_updating = false;
    bool m_painted = false;
    std::unique_ptr<SnapshotGuard> m_guard;   // while the report reads its source
};

// Shows the report in a new preview window, centred on the screen, and runs
// a local event loop until the window is closed; the program's other windows
// stay usable meanwhile.
void previewAndWait(std::shared_ptr<Report> report, const QString &caption);

// Called with each preview window once it is shown (tests drive the window
// from here; the window closes when they close it).
void setPreviewHook(std::function<void(PreviewWindow *)> hook);

}
