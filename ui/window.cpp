#include "ui/window.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

namespace {
QPointer<QWidget> g_main;
}

FormWindow *FormWindow::find(const QString &objectName)
{
    const QWidgetList tops = QApplication::allWidgets();
    for (QWidget *w : tops)
        if (w->objectName() == objectName)
            if (auto *f = qobject_cast<FormWindow *>(w))
                return f;
    return nullptr;
}

QWidget *FormWindow::mainWindow() { return g_main; }
void FormWindow::setMainWindow(QWidget *w) { g_main = w; }

FormWindow::FormWindow(QWidget *owner, const QString &objectName, const QString &caption, QSize clientSize,
                       int options)
    : QWidget(owner), m_options(options), m_frameArea(new QWidget(this)), m_content(new QWidget(this))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    m_frameArea->setObjectName(QStringLiteral("frame_area"));
    m_frameArea->hide();
    m_content->setObjectName(QStringLiteral("content_area"));
    Qt::WindowFlags f = (options & Dialog) ? Qt::Dialog : Qt::Window;
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (options & CloseAndMinimiseOnly)
        f |= Qt::WindowMinimizeButtonHint;
    else
        f |= Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint;
    setWindowFlags(f);
    resize(clientSize);
    m_content->setGeometry(0, 0, clientSize.width(), clientSize.height());
    if (options & FixedBorder)
        setFixedSize(clientSize);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void FormWindow::setFrameHeight(int pixels)
{
    const QSize client = clientSize();
    m_frameHeight = pixels;
    m_frameArea->setVisible(pixels > 0);
    const QSize whole(client.width(), client.height() + pixels);
    if (m_options & FixedBorder)
        setFixedSize(whole);
    else
        resize(whole);
    m_frameArea->setGeometry(0, 0, whole.width(), pixels);
    m_content->setGeometry(0, pixels, client.width(), client.height());
}

void FormWindow::resizeEvent(QResizeEvent *e)
{
    m_frameArea->setGeometry(0, 0, width(), m_frameHeight);
    m_content->setGeometry(0, m_frameHeight, width(), height() - m_frameHeight);
    QWidget::resizeEvent(e);
}

void FormWindow::showWindow()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void FormWindow::showEvent(QShowEvent *e)
{
    if (!m_placed) {
        m_placed = true;
        QRect area;
        if ((m_options & CentreOnMain) && g_main && g_main->isVisible())
            area = g_main->frameGeometry();
        else if ((m_options & (CentreOnMain | CentreOnScreen)) && screen())
            area = screen()->availableGeometry();
        if (area.isValid()) {
            QRect r = frameGeometry();
            r.moveCenter(area.center());
            move(r.topLeft());
        }
    }
    QWidget::showEvent(e);
}

void FormWindow::watchFocus(QWidget *w, std::function<void(QWidget *)> in, std::function<void(QWidget *)> out)
{
    m_focusIn[w] = std::move(in);
    m_focusOut[w] = std::move(out);
    w->installEventFilter(this);
}

bool FormWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto *w = qobject_cast<QWidget *>(watched);
        const auto &handlers = event->type() == QEvent::FocusIn ? m_focusIn : m_focusOut;
        const auto it = handlers.constFind(w);
        if (it != handlers.constEnd()) {
            const auto handler = it.value();
            runGuarded([&] { handler(w); });
        }
    }
    return QWidget::eventFilter(watched, event);
}
