/*
 * Builds the base of the register screens: a fixed-border, stay-on-top, themed window centred on
 * the main window. Its background is the content colour, and a picture strip StripWidth pixels
 * wide runs down the left edge of the content area. Helpers create a label, button or group box
 * and hand it to place with its parent, name and rectangle. Strip pictures read from files are
 * cached by path and size for the whole run.
 */
#include "ui/screen.h"
#include "ui/style.h"

#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QLinearGradient>
#include <QPushButton>

namespace {
// The decorative strip down the left side of every screen: the given
// picture, or a painted one when it cannot be read.
// Screens of one kind share a strip: each picture is read and scaled once.
QPixmap stripPicture(const QString &path, QSize size)
{
    // The cache key combines path and size, e.g. "a.png@96x480"; only pictures read from a file
    // are kept, and the painted gradient is made afresh each time.
    static QHash<QString, QPixmap> made;
    const QString key = path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height());
    const auto it = made.constFind(key);
    if (it != made.constEnd())
        return it.value();
    // A path that cannot be read gives a null pixmap, and the code falls through to the gradient.
    QPixmap picture(path);
    if (!picture.isNull()) {
        // The picture is stretched to exactly the strip's size; its aspect ratio is ignored.
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        made.insert(key, picture);
        return picture;
    }
    QPixmap p(size);
    QPainter g(&p);
    QLinearGradient grad(0, 0, size.width(), size.height());
    grad.setColorAt(0, QColor(24, 54, 112));
    grad.setColorAt(1, QColor(92, 140, 196));
    g.fillRect(p.rect(), grad);
    return p;
}
}

ScreenWindow::ScreenWindow(QWidget *owner, const QString &objectName, const QString &caption, QSize clientSize,
                           const QString &strip)
    : FormWindow(owner, objectName, caption, clientSize, FixedBorder | StayOnTop | CentreOnMain | CloseAndMinimiseOnly | ThemedFrame)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, style::ContentColour);
    setPalette(pal);
    setAutoFillBackground(true);
    auto *image = new QLabel(content());
    image->setObjectName(QStringLiteral("Image_strip"));
    // The strip fills the whole client height from the top-left corner.
    image->setGeometry(0, 0, StripWidth, clientSize.height());
    image->setPixmap(stripPicture(strip, image->size()));
}

QLabel *ScreenWindow::addLabel(QWidget *parent, const QString &name, const QString &text, const QRect &r)
{
    auto *l = place(new QLabel(text), parent, name, r);
    // Right alignment makes the label's text end next to the control placed to its right.
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QPushButton *ScreenWindow::addButton(QWidget *parent, const QString &name, const QString &caption, const QRect &r)
{
    auto *b = place(new QPushButton(caption), parent, name, r);
    // With auto-default off, focusing the button does not make it the default button.
    b->setAutoDefault(false);
    return b;
}

QGroupBox *ScreenWindow::addGroup(const QString &name, const QString &caption, const QRect &r)
{
    return place(new QGroupBox(caption), content(), name, r);
}
