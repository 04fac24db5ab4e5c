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
}
