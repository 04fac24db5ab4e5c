#pragma once
// The about box: no border, kept on top, centred on the screen; a stretched
// picture with the title and version over it (and, installed for the whole
// system, the user's data folder). Any click closes it.
#include "ui/lazy_window.h"
#include "app/modal.h"

class QLabel;

class TForm_about : public ModalWindow {
    Q_OBJECT
public:
    explicit TForm_about(QWidget *owner = nullptr);

    void Label9Click();

    QLabel *Image1;
    QLabel *Label1;   // title
    QLabel *Label2;   // version
    QLabel *Label3;   // the user's data folder, shown where the program is installed for the whole system

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *e) override;
};

extern LazyWindow<TForm_about> Form_about;
