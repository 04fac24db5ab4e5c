/*
 * Builds the about box: a frameless, fixed-size modal window whose picture is stretched over its
 * whole 420 by 239 area, with white text labels laid over it. The constructor installs the window
 * as event filter on the picture and on every label. A press on any of them, or on the bare window
 * through mousePressEvent, goes to Label9Click, which closes the box.
 */
#include "app/about.h"

#include "platform/guard.h"
#include "platform/paths.h"
#include "ui/art.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

LazyWindow<TForm_about> Form_about;

namespace {
// Sized in pixels rather than points, so the text fits the fixed label geometry below at any
// screen DPI.
QFont simHei(int px)
{
    QFont f(QStringLiteral("黑体"));
    f.setPixelSize(px);
    return f;
}
}

TForm_about::TForm_about(QWidget *owner)
    : ModalWindow(owner, QStringLiteral("Form_about"), QStringLiteral("关于本系统"), QSize(420, 239),
                  FixedBorder | StayOnTop | CentreOnScreen)
{
    // With no title bar or close button, the press handlers below are the way to close the box.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    Image1 = new QLabel(content());
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 420, 239);
    Image1->setScaledContents(true);
    Image1->setPixmap(artPicture(QStringLiteral("about")));

    Label1 = new QLabel(QStringLiteral("Velmoria"), content());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(simHei(29));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(0, 26, 420, 44);

    Label2 = new QLabel(QStringLiteral("VER 1.0"), content());
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(simHei(20));
    Label2->setGeometry(262, 78, 130, 30);

    // Installed for the whole system, the box says where this user's files are.
    Label3 = new QLabel(content());
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(simHei(12));
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setWordWrap(true);
    Label3->setGeometry(10, 108, 400, 34);
    // Visibility and text both follow dataInUserFolder(); otherwise the label stays empty and
    // hidden.
    Label3->setVisible(dataInUserFolder());
    if (dataInUserFolder())
        Label3->setText(QStringLiteral("本用户的数据文件夹：%1").arg(QDir::toNativeSeparators(dataFolder())));

    // White text on a translucent background keeps the labels readable over the picture.
    for (QLabel *l : {Label1, Label2, Label3}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(pal);
        l->setAttribute(Qt::WA_TranslucentBackground);
    }
    // Filtering each child catches the press before the child handles it, so the box closes
    // whichever part is clicked.
    for (QLabel *l : {Image1, Label1, Label2, Label3})
        l->installEventFilter(this);
}

void TForm_about::Label9Click() { close(); }

bool TForm_about::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        runGuarded([&] { Label9Click(); });
        // Returning true stops the press from reaching the child after the box has closed.
        return true;
    }
    return ModalWindow::eventFilter(watched, event);
}

// Presses on the window itself, outside every child, close the box the same way.
void TForm_about::mousePressEvent(QMouseEvent *e)
{
    runGuarded([&] { Label9Click(); });
    e->accept();
}
