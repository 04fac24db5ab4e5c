/*
 * Shows modal message boxes, or hands each box to an installed responder instead. It also keeps
 * the application title used as the caption of error boxes. The default error box picks its owner
 * and adds a full stop to the message.
 */
#include "platform/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QWidget>

namespace {
BoxResponder &responder()
{
    static BoxResponder r;
    return r;
}
QString &titleStore()
{
    static QString t;
    return t;
}
}

void setBoxResponder(BoxResponder r) { responder() = std::move(r); }

QString applicationTitle()
{
    return titleStore().isEmpty() ? QCoreApplication::applicationName() : titleStore();
}

void setApplicationTitle(const QString &title)
{
    // Kept here only: as the application's display name the window system
    // would append it to every window caption ("登陆系统 — Velmoria").
    titleStore() = title;
}

BoxAnswer messageBox(QWidget *owner, const QString &caption, const QString &text, BoxIcon icon,
                     BoxButtons buttons)
{
    if (responder()) {
        // A responder receives the owner's objectName and the box's contents, and no QMessageBox
        // is made.
        BoxRecord rec{owner ? owner->objectName() : QString(), caption, text, icon, buttons};
        return responder()(rec);
    }
    QMessageBox::Icon qicon = QMessageBox::Information;
    switch (icon) {
    case BoxIcon::Information: qicon = QMessageBox::Information; break;
    case BoxIcon::Stop: qicon = QMessageBox::Critical; break;
    case BoxIcon::Warning: qicon = QMessageBox::Warning; break;
    case BoxIcon::Question: qicon = QMessageBox::Question; break;
    }
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == BoxButtons::YesNo)
        standard = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == BoxButtons::SaveDiscardCancel)
        standard = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    QMessageBox box(qicon, caption, text, standard, owner);
    // Gives the buttons Chinese texts. With Cancel as the escape button, Esc or closing the box
    // answers Cancel.
    if (buttons == BoxButtons::SaveDiscardCancel) {
        box.button(QMessageBox::Save)->setText(QStringLiteral("保存"));
        box.button(QMessageBox::Discard)->setText(QStringLiteral("放弃"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    box.setWindowModality(Qt::ApplicationModal);
    const int r = box.exec();
    // The answer is mapped from the button set, so a plain OK box reports Ok however it was
    // closed.
    switch (buttons) {
    case BoxButtons::Ok:
        return BoxAnswer::Ok;
    case BoxButtons::YesNo:
        return r == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
    case BoxButtons::SaveDiscardCancel:
        return r == QMessageBox::Save ? BoxAnswer::Save : r == QMessageBox::Discard ? BoxAnswer::Discard : BoxAnswer::Cancel;
    }
    return BoxAnswer::No;
}

// A message ending in a full stop, Latin, Chinese ("。") or full-width
// ("．"), keeps it; any other gets a "." added.
QString withFullStop(const QString &message)
{
    static const QString stops = QStringLiteral(".。．");
    // "保存失败" becomes "保存失败.", "完成。" stays as it is, and an empty message becomes ".".
    if (!message.isEmpty() && stops.contains(message.back()))
        return message;
    return message + QLatin1Char('.');
}

void showDefaultError(const QString &message)
{
    // A modal dialog that is open is preferred, so the box stays above it rather than behind it.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    messageBox(owner, applicationTitle(), withFullStop(message), BoxIcon::Stop, BoxButtons::Ok);
}
