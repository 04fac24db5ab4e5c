#pragma once
// The themed title bar of a framed window: the theme's left, middle and
// right pieces, the caption and the title-bar buttons. It moves the window
// through the window system's own move, and its buttons maximise, minimise
// and close the window.
#include "ui/theme.h"

#include <QPoint>
#include <QWidget>

class FormWindow;

// A title-bar button: normal, mouse-over and pressed pictures; its action
// runs when the left button is released over it.
class TitleButton : public QWidget {
    Q_OBJECT
public:
    TitleButton(theme::Part part, theme::Theme t, QWidget *parent);
    theme::Part part() const { return m_part; }
    void setPart(theme::Part part);
    // The picture state shown now (theme::Normal, MouseOver or Pressed).
    int state() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    theme::Part m_part;
    theme::Theme m_theme;
    bool m_over = false;
    bool m_held = false;
};

class TitleBar : public QWidget {
    Q_OBJECT
public:
    // The buttons follow the window's flags: close, maximise, minimise and
    // (with the system menu) the control box.
    TitleBar(FormWindow *window, theme::Theme t);

    // The button of a kind; null when the window has none.
    TitleButton *button(theme::Part part) const;
    // The caption as the bar shows it now.
    QString shownCaption() const;
    // Where the caption starts and the room it has before the buttons.
    int captionLeft() const;
    int captionRoom() const;
    // Follows a change of the window's state (maximised, active, caption).
    void windowChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void layoutButtons();
    QFont captionFont() const;

    FormWindow *m_window;
    theme::Theme m_theme;
    TitleButton *m_close = nullptr;
    TitleButton *m_maximise = nullptr;
    TitleButton *m_minimise = nullptr;
    TitleButton *m_controlBox = nullptr;
    // A drag that the window system could not take over moves the window
    // here; `m_pressAt` is the press in global coordinates.
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressAt;
    QPoint m_windowAt;
};
