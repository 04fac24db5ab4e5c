#include "ui/style.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace style {

void setBoxBackground(QWidget *box, const QColor &colour)
{
    if (!box)
        return;
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
}

void showFocusHighlight(QWidget *box, bool focused) { setBoxBackground(box, focused ? FocusColour : PlainColour); }

void maskPassword(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

namespace {
QFont simSun(int pixels)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixels);
    return f;
}
}

void warningMemo(QWidget *memo)
{
    memo->setFont(simSun(12));
    QPalette p = memo->palette();
    p.setColor(QPalette::Text, WarningColour);
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Light));
    memo->setPalette(p);
}

void waitMessage(QLabel *label)
{
    label->setFont(simSun(13));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    label->setAlignment(Qt::AlignCenter);
}

QString countFigure() { return QStringLiteral("color: #b00000; font-weight: bold; padding-right: 4px;"); }

QString heading() { return QStringLiteral("font-weight: bold;"); }

QString hintLine() { return QStringLiteral("color: #303080;"); }

QString mainMenu()
{
    return QStringLiteral(
        "QMenuBar { background: rgb(232,232,232); }"
        "QMenuBar::item { padding: 3px 8px; background: transparent; }"
        "QMenuBar::item:selected, QMenuBar::item:pressed { background: rgb(68,74,160); color: white; }"
        "QMenu { background: white; border: 1px solid black; padding: 0px; }"
        "QMenu::item { height: 21px; padding: 0px 24px 0px 8px; color: black;"
        " border-left: 26px solid rgb(214,211,206); }"
        "QMenu::item:selected { background: rgb(68,74,160); color: white; border: 1px solid rgb(68,74,160);"
        " border-left: 26px solid rgb(68,74,160); }"
        "QMenu::separator { height: 5px; margin: 0px; border-left: 26px solid rgb(214,211,206);"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:0.39 white,"
        " stop:0.4 rgb(132,130,132), stop:0.6 rgb(132,130,132), stop:0.61 white, stop:1 white); }");
}
}
