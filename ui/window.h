#pragma once
// Base of the system's windows: created once at start-up, shown without
// modality, hidden (never destroyed) when closed. The options give the frame:
// fixed border, kept on top of the main window, centred on the main window or
// on the screen, close and minimise buttons only.
//
// A window is a frame area on top (the themed title bar, empty while the
// native frame serves) and a content area below it; every control is placed
// in the content area, at its position within the window's client area. A
// window in the themed frame has no native border or caption: a one-pixel
// black border runs round it and the title bar (ui/frame.h) draws the
// caption and the title-bar buttons. The base also wires controls to the
// window's named handlers, each run through the guard.
#include "platform/guard.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class TitleBar;

class FormWindow : public QWidget {
    Q_OBJECT
public:
    enum Option {
        FixedBorder = 1,
        StayOnTop = 2,          // above the main window (owned by it)
        CentreOnMain = 4,
        CentreOnScreen = 8,
        CloseAndMinimiseOnly = 16,
        Dialog = 32,            // dialog border
        ThemedFrame = 64,       // the themed frame instead of the native one
    };
    FormWindow(QWidget *owner, const QString &objectName, const QString &caption, QSize clientSize,
               int options);

    // Shows the window without modality and brings it to the front; a window
    // already visible is only brought to the front.
    void showWindow();
    int options() const { return m_options; }

    // Where the controls go: the client area below the frame area.
    QWidget *content() const { return m_content; }
    // The strip above the content that the themed title bar occupies; zero
    // pixels high while the window system draws the frame.
    QSize clientSize() const { return m_content->size(); }
    // The themed title bar; null while the window system draws the frame.
    TitleBar *titleBar() const;

    // The title-bar buttons' actions. Maximising fills the desktop work
    // area (the window's own size limits give way while it is maximised);
    // the second click restores the size and place it had.
    void toggleMaximised();
    // The main window takes the whole application down with it; any other
    // window goes alone.
    void minimiseByFrame();
    void closeByFrame() { close(); }

    // A control of this window by its name; fails when it has none.
    template <typename W>
    W *control(const QString &name) const
    {
        W *w = findChild<W *>(name);
        if (!w)
            raiseError(QStringLiteral("Control '%1' not found").arg(name));
        return w;
    }

    // The first control of the window's tab order that can take the focus;
    // every opening of the window starts there.
    QWidget *firstControl() const;
    // Names the first control where the tab order is a ring that Qt's
    // focus chain enters elsewhere.
    void setFirstControl(QWidget *control) { m_firstControl = control; }

    // Places a control at its position in the client area: in the content
    // area, or in `parent` (a group box) when one is given.
    template <typename W>
    W *place(W *w, QWidget *parent, const QString &name, const QRect &r)
    {
        w->setParent(parent && parent != this ? parent : content());
        w->setObjectName(name);
        w->setGeometry(r);
        return w;
    }

    // A window of the system by its instance name, wherever it was created;
    // a window the start-up makes on first need is made now.
    static FormWindow *find(const QString &objectName);
    // The same, only when the window is already there (never makes it).
    static FormWindow *existing(const QString &objectName);
    // How find() makes a window that is not there yet (the start-up's
    // makers); clearMakers() forgets them all at the end of the run.
    static void setMaker(const QString &objectName, std::function<FormWindow *()> maker);
    static void clearMakers();
    // The instance names that have a maker, in the order they were given.
    static QStringList makerNames();

    // The main window, owner of the windows kept on top of it.
    static QWidget *mainWindow();
    static void setMainWindow(QWidget *w);

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Connects a button's click to a handler of the window, guarded.
    template <typename T>
    void onClick(const QString &button, void (T::*handler)())
    {
        T *self = static_cast<T *>(this);
        connect(control<QAbstractButton>(button), &QAbstractButton::clicked, this,
                guarded([self, handler](auto &&...) { (self->*handler)(); }));
    }
    // Connects a timer of the window to a handler, guarded.
    template <typename T>
    void onTimer(const QString &timer, void (T::*handler)())
    {
        T *self = static_cast<T *>(this);
        connect(control<QTimer>(timer), &QTimer::timeout, this,
                guarded([self, handler](auto &&...) { (self->*handler)(); }));
    }
    // Connects focus in and out of the controls to a handler pair taking the
    // control (the sender), guarded.
    template <typename T>
    void onFocus(const QStringList &controls, void (T::*enter)(QWidget *), void (T::*exit)(QWidget *))
    {
        T *self = static_cast<T *>(this);
        for (const QString &name : controls)
            watchFocus(control<QWidget>(name), [self, enter](QWidget *s) { (self->*enter)(s); },
                       [self, exit](QWidget *s) { (self->*exit)(s); });
    }
    // The same for handlers that know their control.
    template <typename T>
    void onFocus(QWidget *control, void (T::*enter)(), void (T::*exit)())
    {
        T *self = static_cast<T *>(this);
        watchFocus(control, [self, enter](QWidget *) { (self->*enter)(); },
                   [self, exit](QWidget *) { (self->*exit)(); });
    }

private:
    // A window kept on top of the main window is owned by it in the window
    // system, which then keeps it in front whatever the user clicks.
    void holdAboveMain();
    void focusFirstControl();
    void watchFocus(QWidget *w, std::function<void(QWidget *)> in, std::function<void(QWidget *)> out);
    // The frame's size limits: at least 125 x 50, at most the work area.
    void applyFrameLimits();
    void layoutFrame();

    int m_options;
    QPointer<QWidget> m_firstControl;
    QPointer<QObject> m_ownerWatched;
    bool m_ownerPending = false;
    bool m_placed = false;
    int m_frameHeight = 0;
    int m_border = 0;
    QSize m_ownMaximum;          // the window's own limit, given way while maximised
    QRect m_normalGeometry;      // where a maximised window goes back to
    QList<QPointer<QWidget>> m_minimisedWith;  // minimised with the main window
    QWidget *m_frameArea;
    QWidget *m_content;
    QHash<QWidget *, std::function<void(QWidget *)>> m_focusIn, m_focusOut;
};
