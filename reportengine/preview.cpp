/*
 * Shows a report one page at a time in a top-level window, with a toolbar for zoom, page moves,
 * page setup, printing, saving, loading and PDF export, and a status bar with the zoom and the
 * page number. A PageView inside a scroll area paints the current page at the zoom that updateView
 * works out from the zoom mode and the room in the viewport; resizes of the viewport work out the
 * fitting zooms again. While the report is not complete, a SnapshotGuard watches every event of
 * the application and reads the rest of the texts as soon as code outside the window would run, or
 * once the first page is painted. previewAndWait runs the window in a local event loop until it
 * closes and hands it to the hook set by setPreviewHook.
 */
#include "reportengine/preview.h"

#include "platform/file_dialogs.h"
#include "platform/guard.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QApplication>
#include <QWindow>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QGuiApplication>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace rpt {

namespace {
constexpr int paperGap = 12;   // grey border around the paper, in pixels

// The hook is a function-local static, so it exists on first use; it stays empty until
// setPreviewHook fills it, and previewAndWait reads it at each call.
std::function<void(PreviewWindow *)> &hook()
{
    static std::function<void(PreviewWindow *)> h;
    return h;
}
}

void setPreviewHook(std::function<void(PreviewWindow *)> h) { hook() = std::move(h); }

// While a report still reads its texts from its source, no code of the
// program may run that could change the source: before any timer, queued
// call or user input reaches an object outside the preview window, the rest
// of the texts are read. The window's own workings (its layout, its first
// paint) go on meanwhile.
class SnapshotGuard : public QObject {
public:
    // Installed on the application object, the filter sees every event of every object before
    // delivery, until complete removes it.
    SnapshotGuard(std::shared_ptr<Report> report, QWidget *window) : m_report(std::move(report)), m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Destroying the guard also reads the rest of the texts, so the texts are never left unread
    // when the window goes away.
    ~SnapshotGuard() override { complete(); }
    void complete()
    {
        if (!m_report)
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        // Moving the report out empties m_report first, so events delivered during
        // completeSnapshot pass the filter untouched and a second complete returns at once.
        auto r = std::move(m_report);
        // a text that cannot be kept (the disk is full) is told, and the
        // pages not read show as far as they can
        runGuarded([&] { r->completeSnapshot(); });
    }

protected:
    // A QWindow is not part of the widget tree: it is mapped to the top-level widget that owns it,
    // and a QWindow with no such widget counts as outside. Then the parent chain is walked up to
    // the preview window.
    bool inside(QObject *o) const
    {
        if (auto *win = qobject_cast<QWindow *>(o)) {
            o = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->windowHandle() == win) {
                    o = w;
                    break;
                }
        }
        for (; o; o = o->parent())
            if (o == m_window)
                return true;
        return false;
    }
    // Always returns false, so no event is held back; an event that triggers the guard is
    // delivered only after the texts are read. Paint, layout and resize events never trigger it.
    bool eventFilter(QObject *receiver, QEvent *e) override
    {
        if (!m_report)
            return false;
        switch (e->type()) {
        case QEvent::Timer:
        case QEvent::MetaCall:
        case QEvent::Close:
        case QEvent::Quit:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Drop:
        case QEvent::SockAct:
            if (!inside(receiver))
                complete();
            break;
        default:
            // Event types from QEvent::User up are the program's own custom events, so they count
            // like queued calls.
            if ((e->isInputEvent() || e->type() >= QEvent::User) && !inside(receiver))
                complete();
        }
        return false;
    }

private:
    std::shared_ptr<Report> m_report;
    QWidget *m_window;
};

// The paper of the current page at the window's zoom.
class PageView : public QWidget {
public:
    // Created without a parent; setWidget in the preview constructor puts it into the scroll area.
    // Since paintEvent fills every pixel, Qt is told to skip erasing the background.
    explicit PageView(PreviewWindow *owner) : QWidget(nullptr), m_owner(owner)
    {
        setObjectName(QStringLiteral("PageView"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Zoom times logical dots per inch, over 25.4 mm per inch. Example: zoom 1.0 at 96 dpi gives
    // 3.78 px/mm, so a page 210 mm wide is 794 pixels.
    double pixelsPerMm() const { return m_owner->zoom() * logicalDpiX() / 25.4; }
    QSize paperPixels() const
    {
        const ReportDefinition &d = m_owner->report()->definition();
        return QSize(qRound(d.pageWidth * pixelsPerMm()), qRound(d.pageHeight * pixelsPerMm()));
    }
    QSize sizeHint() const override { return paperPixels() + QSize(2 * paperGap, 2 * paperGap); }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        const QSize paper = paperPixels();
        // The paper is centred in the view but kept at least paperGap from the left edge. Example:
        // width 1000 and paper 794 give x = 103.
        const int x = std::max(paperGap, (width() - paper.width()) / 2);
        const QRect sheet(QPoint(x, paperGap), paper);
        const QRect shadow = sheet.translated(3, 3);
        // Each pixel is filled once: the grey around the paper, the shadow's
        // strips beside and below it, the paper.
        for (const QRect &r : QRegion(e->rect()).subtracted(QRegion(sheet).united(shadow)))
            p.fillRect(r, QColor(128, 128, 128));
        for (const QRect &r : QRegion(shadow).subtracted(sheet))
            p.fillRect(r, QColor(64, 64, 64));
        p.fillRect(sheet, Qt::white);
        // The report draws from the paper's top-left corner in pixels, and the clip keeps its
        // drawing off the shadow and the grey.
        p.translate(sheet.topLeft());
        p.setClipRect(QRect(QPoint(0, 0), paper));
        // An exception cannot leave a paint event, so its message is raised from a zero-delay
        // timer after the paint. m_failed is never reset, so only the first failure of this view
        // is told.
        try {
            m_owner->report()->drawPage(p, m_owner->currentPage(), pixelsPerMm());
        } catch (const std::exception &e) {
            // told once, after the paint, through the error guard
            if (!m_failed) {
                m_failed = true;
                const QString reason = QString::fromUtf8(e.what());
                QTimer::singleShot(0, this, [reason] { runGuarded([&] { raiseError(reason); }); });
            }
        }
        // pagePainted runs even when drawing failed, so showFirstPage's wait still ends.
        p.end();
        m_owner->pagePainted();
    }

private:
    PreviewWindow *m_owner;
    bool m_failed = false;
};

PreviewWindow::PreviewWindow(std::shared_ptr<Report> report, QWidget *parent)
    : QWidget(parent, Qt::Window), m_report(std::move(report))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    // Closing only hides the window, so previewAndWait can keep it on the stack and the caller
    // still owns it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto addFn = [&](const char *name, const QString &text, const QKeySequence &key, std::function<void()> fn) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(text);
        if (!key.isEmpty())
            a->setShortcut(key);
        // Each action runs through the error guard, and its object name lets action() and
        // updateView find it.
        connect(a, &QAction::triggered, this, guarded([fn](bool) { fn(); }));
        return a;
    };
    addFn("action_fit", QStringLiteral("整页"), QKeySequence(), [this] { setZoomMode(Zoom::FitPage); });
    addFn("action_100", QStringLiteral("100%"), QKeySequence(), [this] { setZoomMode(Zoom::Actual); });
    addFn("action_width", QStringLiteral("页宽"), QKeySequence(), [this] { setZoomMode(Zoom::PageWidth); });
    bar->addSeparator();
    addFn("action_first", QStringLiteral("首页"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { goToPage(0); });
    // goToPage clamps, so Prior on the first page and Next on the last page leave the page
    // unchanged.
    addFn("action_prior", QStringLiteral("上一页"), QKeySequence(Qt::Key_PageUp), [this] { goToPage(m_page - 1); });
    addFn("action_next", QStringLiteral("下一页"), QKeySequence(Qt::Key_PageDown), [this] { goToPage(m_page + 1); });
    addFn("action_last", QStringLiteral("末页"), QKeySequence(Qt::CTRL | Qt::Key_End),
          [this] { goToPage(m_report->pageCount() - 1); });
    bar->addSeparator();
    addFn("action_setup", QStringLiteral("打印设置"), QKeySequence(), [this] { setupClicked(); });
    addFn("action_print", QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { printClicked(); });
    bar->addSeparator();
    addFn("action_save", QStringLiteral("保存"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { saveClicked(); });
    addFn("action_load", QStringLiteral("打开"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { loadClicked(); });
    addFn("action_pdf", QStringLiteral("导出PDF"), QKeySequence(), [this] { pdfClicked(); });
    bar->addSeparator();
    addFn("action_close", QStringLiteral("关闭"), QKeySequence(Qt::Key_Escape), [this] { close(); });

    m_view = new PageView(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrollArea"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setWidget(m_view);
    m_scroll->viewport()->installEventFilter(this);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    m_zoomLabel = new QLabel(status);
    m_zoomLabel->setObjectName(QStringLiteral("Label_zoom"));
    m_pageLabel = new QLabel(status);
    m_pageLabel->setObjectName(QStringLiteral("Label_page"));
    status->addWidget(m_zoomLabel);
    status->addWidget(m_pageLabel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(status);

    // The guard exists only while the report still has texts to read from its source.
    if (!m_report->isComplete())
        m_guard = std::make_unique<SnapshotGuard>(m_report, this);
    // A window about as tall as the screen allows, a little wider than the page.
    QScreen *screen = QGuiApplication::primaryScreen();
    // Example: with an available area of 1920x1040 the window is max(640, 780) = 780 wide and 936
    // tall. Without a screen, 1024x768 stands in.
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(std::min(avail.width(), std::max(640, avail.height() * 3 / 4)), avail.height() * 9 / 10);
    centreOnScreen();
    // The viewport has no final size yet; its resize events make the fitting zooms work again
    // later.
    updateView();
}

PreviewWindow::~PreviewWindow() = default;

QPrinter &PreviewWindow::printer()
{
    // Made on first use and then kept, so choices made in page setup carry over to printing;
    // loadFrom renames the document.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setDocName(m_report->definition().name);
    }
    return *m_printer;
}

void PreviewWindow::showFirstPage(int maxMs)
{
    show();
    centreOnScreen();
    raise();
    activateWindow();
    // Only the window system's and posted events: the first page is painted
    // before the program's timers tick again (a posted call to some other
    // object makes the guard read the rest of the texts first).
    QElapsedTimer t;
    t.start();
    while (!m_painted && isVisible() && t.elapsed() < maxMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
        if (!m_painted)
            QThread::yieldCurrentThread();
    }
}

// This runs after every paint, not only the first. After the first call complete returns at once,
// so later paints queue only empty calls. Queuing the call keeps the reading of texts out of the
// paint event.
void PreviewWindow::pagePainted()
{
    m_painted = true;
    Q_EMIT pageShown(m_page);
    // The first page is on the screen: now the rest of the texts.
    if (m_guard)
        QTimer::singleShot(0, this, [this] {
            if (m_guard)
                m_guard->complete();
        });
}

// The whole frame, decorations included, is centred on the available area of the window's own
// screen, falling back to the primary screen.
void PreviewWindow::centreOnScreen()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(avail.center());
    move(frame.topLeft());
}

// Returns null when no action has that name; updateView depends on the names set in the
// constructor.
QAction *PreviewWindow::action(const QString &objectName) const { return findChild<QAction *>(objectName); }

QString PreviewWindow::statusText() const { return m_zoomLabel->text() + QLatin1Char(' ') + m_pageLabel->text(); }

void PreviewWindow::setZoomMode(Zoom mode)
{
    m_mode = mode;
    updateView();
}

// A custom zoom is not changed by later resizes of the viewport.
void PreviewWindow::setZoom(double factor)
{
    m_mode = Zoom::Custom;
    m_zoom = std::clamp(factor, 0.1, 8.0);
    updateView();
}

void PreviewWindow::goToPage(int page)
{
    // An empty report clamps to page 0. When the page stays the same, no scroll reset and no
    // pageChanged signal happen.
    const int p = std::clamp(page, 0, std::max(0, m_report->pageCount() - 1));
    if (p == m_page)
        return;
    m_page = p;
    m_scroll->verticalScrollBar()->setValue(0);
    updateView();
    Q_EMIT pageChanged(m_page);
}

void PreviewWindow::updateView()
{
    // m_updating stays true while the view is resized, so resize events of the viewport caused
    // here (scroll bars coming or going) do not call updateView again; the rollback clears it on
    // every exit.
    const QScopedValueRollback<bool> busy(m_updating, true);
    const ReportDefinition &d = m_report->definition();
    const double dpmm = m_view->logicalDpiX() / 25.4;
    const QSize room = m_scroll->viewport()->size() - QSize(2 * paperGap, 2 * paperGap);
    switch (m_mode) {
    case Zoom::FitPage:
        // Example: room 736x880 at 96 dpi for a 210x297 mm page gives 736/793.7 = 0.93 and
        // 880/1122.5 = 0.78, so the zoom is 0.78.
        m_zoom = std::min(room.width() / (d.pageWidth * dpmm), room.height() / (d.pageHeight * dpmm));
        break;
    case Zoom::PageWidth: {
        // leave room for the vertical scroll bar the taller page will need
        const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
        // A visible scroll bar is already left out of the viewport; if it is hidden, its width is
        // set aside now.
        m_zoom = (room.width() - (m_scroll->verticalScrollBar()->isVisible() ? 0 : bar)) / (d.pageWidth * dpmm);
        break;
    }
    case Zoom::Actual:
        m_zoom = 1.0;
        break;
    case Zoom::Custom:
        break;
    }
    m_zoom = std::clamp(m_zoom, 0.1, 8.0);
    // The view is at least as wide as the viewport, so the paper is centred across the whole
    // visible width.
    m_view->resize(m_view->sizeHint().expandedTo(QSize(room.width() + 2 * paperGap, 0)));
    m_view->update();
    m_zoomLabel->setText(QStringLiteral("缩放 %1%").arg(qRound(m_zoom * 100)));
    m_pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(m_page + 1).arg(m_report->pageCount()));
    const bool any = m_report->pageCount() > 0;
    // First and Prior need a page before this one; Next and Last need one after it.
    action(QStringLiteral("action_first"))->setEnabled(any && m_page > 0);
    action(QStringLiteral("action_prior"))->setEnabled(any && m_page > 0);
    action(QStringLiteral("action_next"))->setEnabled(m_page + 1 < m_report->pageCount());
    action(QStringLiteral("action_last"))->setEnabled(m_page + 1 < m_report->pageCount());
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *e)
{
    // The fitting zooms follow the room the page has.
    if (watched == m_scroll->viewport() && e->type() == QEvent::Resize && !m_updating &&
        (m_mode == Zoom::FitPage || m_mode == Zoom::PageWidth))
        updateView();
    return QWidget::eventFilter(watched, e);
}

// closed is emitted only when the close was accepted; previewAndWait's loop ends on it.
void PreviewWindow::closeEvent(QCloseEvent *e)
{
    QWidget::closeEvent(e);
    if (e->isAccepted())
        Q_EMIT closed();
}

void PreviewWindow::tell(const QString &text) { notice(this, QStringLiteral("提示"), text); }

// On failure the report's error text is shown and false is returned.
bool PreviewWindow::saveTo(const QString &fileName)
{
    QString error;
    if (!m_report->save(fileName, &error)) {
        tell(error);
        return false;
    }
    return true;
}

bool PreviewWindow::loadFrom(const QString &fileName)
{
    QString error;
    auto r = Report::load(fileName, &error);
    // When loading fails, the current report and page stay as they were.
    if (!r) {
        tell(error);
        return false;
    }
    m_report = std::move(r);
    m_page = 0;
    if (m_printer)
        m_printer->setDocName(m_report->definition().name);
    updateView();
    Q_EMIT pageChanged(m_page);
    return true;
}

bool PreviewWindow::exportPdfTo(const QString &fileName)
{
    QString error;
    bool written = false;
    {
        // A long report takes a while: its progress shows, with a cancel.
        const int pages = m_report->pageCount();
        // A maximum of at least 1 avoids the 0-to-0 range, which QProgressDialog shows as a busy
        // bar.
        QProgressDialog progress(QStringLiteral("正在导出PDF…"), QStringLiteral("取消"), 0, std::max(pages, 1), this);
        progress.setObjectName(QStringLiteral("PdfProgress"));
        progress.setWindowTitle(QStringLiteral("提示"));
        progress.setWindowModality(Qt::WindowModal);
        // The dialog appears only when the export takes longer than 300 ms. With auto close and
        // auto reset off, reaching the maximum neither hides nor resets it.
        progress.setMinimumDuration(300);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        // what the closed file dialog covered is painted again first
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        written = m_report->exportPdf(fileName, &error, [&progress](int done, int total) {
            progress.setLabelText(QStringLiteral("正在导出PDF… 第 %1 页 / 共 %2 页").arg(done).arg(total));
            progress.setValue(done);
            // The callback reports false once the user has pressed cancel.
            return !progress.wasCanceled();
        });
    }
    // The dialog is gone by here, so the notice does not appear beside it; a failure without error
    // text shows no notice.
    if (!written && !error.isEmpty())
        tell(error);
    return written;
}

bool PreviewWindow::printTo(QPrinter &printer)
{
    QString error;
    if (!m_report->print(printer, &error)) {
        tell(error);
        return false;
    }
    return true;
}

namespace {
const QString fileFilter = QStringLiteral("报表文件 (*.vrp);;所有文件 (*)");
}

void PreviewWindow::saveClicked()
{
    const QString f = filedialog::saveFileName(this, QStringLiteral("保存报表"),
                                               m_report->definition().name + QStringLiteral(".vrp"), fileFilter);
    // An empty file name from the dialog leaves everything as it was.
    if (!f.isEmpty())
        saveTo(f);
}

void PreviewWindow::loadClicked()
{
    const QString f = filedialog::openFileName(this, QStringLiteral("打开报表"), fileFilter);
    if (!f.isEmpty())
        loadFrom(f);
}

void PreviewWindow::pdfClicked()
{
    const QString f = filedialog::saveFileName(this, QStringLiteral("导出PDF"),
                                               m_report->definition().name + QStringLiteral(".pdf"),
                                               QStringLiteral("PDF 文件 (*.pdf)"));
    if (!f.isEmpty())
        exportPdfTo(f);
}

void PreviewWindow::setupClicked()
{
    // The dialog edits the kept printer, so its settings apply to the next print.
    QPageSetupDialog dlg(&printer(), this);
    dlg.exec();
}

void PreviewWindow::printClicked()
{
    // With no pages there is nothing to print and no dialog opens. Otherwise the range is limited
    // to 1 to the page count and set to all pages.
    if (m_report->pageCount() == 0)
        return;
    QPrintDialog dlg(&printer(), this);
    dlg.setWindowTitle(QStringLiteral("打印"));
    dlg.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile |
                   QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    dlg.setMinMax(1, m_report->pageCount());
    dlg.setFromTo(1, m_report->pageCount());
    if (dlg.exec() == QDialog::Accepted)
        printTo(printer());
}

// The window lives on the caller's stack, and the caller is blocked in a local loop until the
// window's closed signal.
void previewAndWait(std::shared_ptr<Report> report, const QString &caption)
{
    PreviewWindow w(std::move(report));
    if (!caption.isEmpty())
        w.setWindowTitle(caption);
    QEventLoop loop;
    QObject::connect(&w, &PreviewWindow::closed, &loop, &QEventLoop::quit);
    w.showFirstPage();
    if (hook()) {
        // The hook is copied and queued with the window as context, so it runs inside loop.exec
        // with the first page shown. A hook set later does not affect this call.
        auto h = hook();
        QTimer::singleShot(0, &w, [h, &w] { h(&w); });
    }
    loop.exec();
}

}
