#pragma once
// Base of the register screens: a FormWindow with the picture strip down its
// left side and helpers that place labelled controls at their layout
// positions in the content area.
#include "ui/window.h"

#include <QRect>

class QGroupBox;
class QLabel;
class QPushButton;

class ScreenWindow : public FormWindow {
    Q_OBJECT
public:
    // `strip`: the resource path of the picture down the left side.
    ScreenWindow(QWidget *owner, const QString &objectName, const QString &caption, QSize clientSize,
                 const QString &strip);

    // The width of the picture strip; screens place their controls right of it.
    static constexpr int StripWidth = 96;

    // Helpers placing controls at their layout positions, in the content
    // area unless a parent (a group box) is given.
    QLabel *addLabel(QWidget *parent, const QString &name, const QString &text, const QRect &r);
    QPushButton *addButton(QWidget *parent, const QString &name, const QString &caption, const QRect &r);
    QGroupBox *addGroup(const QString &name, const QString &caption, const QRect &r);
};
