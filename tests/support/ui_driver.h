#pragma once
// Drives windows as a user does: find controls by name, type, pick list
// items with the keyboard, click buttons; reads the database with SQL.
//
// The actions come in two forms:
//  - clickButton(w, name), typeInto(w, name, text), choose(w, name, item):
//    statements for a test function (or any function returning void). A
//    failed check inside them fails the test AND returns from the calling
//    function, so the test stops there, as after a failed QVERIFY.
//  - tryClickButton, tryTypeInto, tryChoose: the same as functions that
//    fail the test and return false; for helpers that return a value.
//    Their callers stop the test themselves, for example with
//    STEP(tryChoose(w, name, item)); or QVERIFY(tryChoose(...)).
#include "data/engine.h"
#include "platform/error.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include <functional>
#include <source_location>

#include <sqlcipher/sqlite3.h>

template <typename W = QWidget>
W *child(QWidget *window, const QString &name)
{
    W *w = window->findChild<W *>(name);
    if (!w)
        qWarning("no control %s in %s", qPrintable(name), qPrintable(window->objectName()));
    return w;
}

namespace uidriver {
// Fails the test at the caller's line.
inline bool check(bool ok, const QString &what, const std::source_location &where)
{
    if (!ok)
        QTest::qFail(qPrintable(what), where.file_name(), int(where.line()));
    return ok;
}
inline QString missing(QWidget *window, const QString &name)
{
    return QStringLiteral("no control %1 in %2").arg(name, window ? window->objectName() : QStringLiteral("<no window>"));
}
}

// Clicks a button of the window.
inline bool tryClickButton(QWidget *window, const QString &name,
                           std::source_location where = std::source_location::current())
{
    auto *b = window ? window->findChild<QAbstractButton *>(name) : nullptr;
    if (!uidriver::check(b, uidriver::missing(window, name), where))
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

namespace uidriver {
// Replaces the text of an edit or memo `w` by typing: what it held is
// selected and deleted, then `text` is typed.
inline void replaceText(QWidget *w, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        m->selectAll();
        QTest::keyClick(m, Qt::Key_Delete);
    }
    if (!text.isEmpty())
        QTest::keyClicks(w, text);
}
}  // namespace uidriver

// Replaces the text of an edit or memo by typing.
inline bool tryTypeInto(QWidget *window, const QString &name, const QString &text,
                        std::source_location where = std::source_location::current())
{
    QWidget *w = window ? window->findChild<QWidget *>(name) : nullptr;
    if (!uidriver::check(w, uidriver::missing(window, name), where))
        return false;
    uidriver::replaceText(w, text);
    return true;
}

// Picks an item of a drop-down list with the keyboard (Home, then Down).
inline bool tryChoose(QWidget *window, const QString &name, const QString &item,
                      std::source_location where = std::source_location::current())
{
    auto *box = window ? window->findChild<QComboBox *>(name) : nullptr;
    if (!uidriver::check(box, uidriver::missing(window, name), where))
        return false;
    const int index = box->findText(item, Qt::MatchExactly);
    if (!uidriver::check(index >= 0, QStringLiteral("no item \"%1\" in the list %2").arg(item, name), where))
        return false;
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    return uidriver::check(box->currentText() == item,
                           QStringLiteral("the list %1 shows \"%2\" instead of \"%3\"").arg(name, box->currentText(), item),
                           where);
}

// Runs a step and stops the calling function when it failed or when the test
// has failed meanwhile (an unexpected message box, say).
#define STEP(...)                                                        \
    do {                                                                 \
        if (!(__VA_ARGS__) || QTest::currentTestFailed())                \
            return;                                                      \
    } while (false)

#define clickButton(...) STEP(tryClickButton(__VA_ARGS__))
#define typeInto(...) STEP(tryTypeInto(__VA_ARGS__))
#define choose(...) STEP(tryChoose(__VA_ARGS__))

// One value straight from the database (null when no row).
// The message of the error f raises, or "<no error>".
inline QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const VError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

inline QVariant dbValue(Connection &c, const QString &sql)
{
    Statement st(c, sql);
    if (!st.step())
        return QVariant();
    switch (st.cell(0).kind) {
    case engine::Cell::Null: return QVariant();
    case engine::Cell::Integer: return QVariant(qlonglong(st.integer(0)));
    default: return QVariant(st.text(0));
    }
}

// The storage class of one value: "null", "integer", "text", ...
inline QString dbType(Connection &c, const QString &sql) { return dbValue(c, QStringLiteral("SELECT typeof((%1))").arg(sql)).toString(); }
