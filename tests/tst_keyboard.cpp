// The keyboard on the real windows of the four registers and on the login:
// Tab and Shift+Tab leave a memo (Ctrl+Tab types a tab), Enter presses the
// focused button as a click does, Alt+letter still presses its button, and a
// window opens with the focus on the first control of its tab order.
#include "app/logon.h"
#include "clients/client_windows.h"
#include "listings/listing_windows.h"
#include "platform/session.h"
#include "tests/support/harness.h"
#include "ui/date_edit.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Fresh databases, the data module and every window of the four registers.
struct Screens {
    Workspace ws;
    BoxScript boxes;
    TDM *dm = nullptr;
    std::vector<std::unique_ptr<FormWindow>> windows;

    Screens()
    {
        dm = ws.makeDataModule();
        session::setUserRole(1);
        windows.emplace_back(new Tform_chuzufang);
        windows.emplace_back(new TForm_chugoufangxinxi);
        windows.emplace_back(new Tform_add_chuzufang);
        windows.emplace_back(new Tform_chuzufang_xiangxi);
        windows.emplace_back(new Tform_find_chuzufang);
        windows.emplace_back(new TForm_add_chushoufang);
        windows.emplace_back(new TForm_chushoufang_xiangxi);
        windows.emplace_back(new TForm_find_chushoufang);
        windows.emplace_back(new TForm_qiouzurenxinxi);
        windows.emplace_back(new TForm_qiougourenxinxi);
        windows.emplace_back(new TForm_add_qiouzuren);
        windows.emplace_back(new Tform_add_qiougouren);
        windows.emplace_back(new TForm_qiouzuren_xiangxi);
        windows.emplace_back(new TForm_qiougouren_xiangxi);
        windows.emplace_back(new TForm_find_qiouzuren);
        windows.emplace_back(new TForm_find_qiougouren);
    }
    FormWindow *window(const QString &name) const
    {
        for (const auto &w : windows)
            if (w->objectName() == name)
                return w.get();
        return nullptr;
    }
};

// The registration, detail and search windows of each kind, and the search
// window's search button, which Enter in a criterion presses.
struct KindWindows {
    const char *kind, *registration, *detail, *search, *searchButton;
};
const KindWindows kKinds[] = {
    {"rental", "form_add_chuzufang", "form_chuzufang_xiangxi", "form_find_chuzufang", "Button_start"},
    {"sale", "Form_add_chushoufang", "Form_chushoufang_xiangxi", "Form_find_chushoufang", "Button_start"},
    {"rent-seeker", "Form_add_qiouzuren", "Form_qiouzuren_xiangxi", "Form_find_qiouzuren", "button_start"},
    {"buyer", "form_add_qiougouren", "Form_qiougouren_xiangxi", "Form_find_qiougouren", "button_start"},
};

// The button Enter in a box of the window presses: a search window's search
// button, none elsewhere.
QString enterButton(const QString &window)
{
    for (const KindWindows &k : kKinds)
        if (window == QLatin1String(k.search))
            return QString::fromLatin1(k.searchButton);
    return QString();
}

// Shows the window and makes it the active one, as a user's click does.
bool bringUp(FormWindow *w)
{
    w->showWindow();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

bool focusOn(QWidget *control)
{
    control->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == control;
}

QList<QPushButton *> buttonsOf(FormWindow *w)
{
    QList<QPushButton *> out;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->isVisibleTo(w) && b->isEnabled())
            out << b;
    return out;
}

void addWindowRows(std::initializer_list<const char *> roles)
{
    QTest::addColumn<QString>("window");
    for (const KindWindows &k : kKinds)
        for (const char *role : roles) {
            const char *name = QByteArray(role) == "registration" ? k.registration
                               : QByteArray(role) == "detail"     ? k.detail
                                                                  : k.search;
            QTest::newRow(QStringLiteral("%1 %2").arg(QLatin1String(k.kind), QLatin1String(role)).toUtf8())
                << QString::fromLatin1(name);
        }
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void loginOpensOnOkAndEnterSignsIn();
    void registrationOpensOnFirstControl_data();
    void registrationOpensOnFirstControl();
    void tabLeavesMemo_data();
    void tabLeavesMemo();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void altLetterPressesButton_data();
    void altLetterPressesButton();
    void typedDateOnRegistrationForm_data();
    void typedDateOnRegistrationForm();
};

void TestKeyboard::loginOpensOnOkAndEnterSignsIn()
{
    Workspace ws;
    ws.makeDataModule();
    BoxScript boxes;
    Tform_logon logon;
    logon.FormCreate();

    logon.showWindow();
    QCOMPARE(logon.focusWidget(), logon.Button_ok);

    // Tab walks the designed order from there, round to "确定" again.
    QVERIFY(bringUp(&logon));
    const QList<QWidget *> order{logon.button_cancel, logon.edit_password, logon.ComboBox_user, logon.Button_ok};
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    // Enter on the focused "确定" signs in as a click does.
    logon.ComboBox_user->setCurrentIndex(1);
    QCOMPARE(QApplication::focusWidget(), logon.Button_ok);
    QTest::keyClick(logon.Button_ok, Qt::Key_Return);
    QCOMPARE(session::userRole(), 2);
    QVERIFY(!logon.isVisible());

    // Every opening starts there again, wherever the focus was left.
    logon.showWindow();
    logon.ComboBox_user->setFocus();
    QCOMPARE(logon.focusWidget(), logon.ComboBox_user);
    logon.hide();
    logon.showWindow();
    QCOMPARE(logon.focusWidget(), logon.Button_ok);
    QVERIFY(boxes.boxes.isEmpty());
}

void TestKeyboard::registrationOpensOnFirstControl_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("first");
    QTest::newRow("rental") << "form_add_chuzufang" << "ComboBox_add_fangchandiyu";
    QTest::newRow("sale") << "Form_add_chushoufang" << "ComboBox_add_fangchandiyu";
    QTest::newRow("rent-seeker") << "Form_add_qiouzuren" << "Edit_add_name";
    QTest::newRow("buyer") << "form_add_qiougouren" << "edit_name";
}

void TestKeyboard::registrationOpensOnFirstControl()
{
    QFETCH(QString, window);
    QFETCH(QString, first);
    Screens s;
    FormWindow *w = s.window(window);
    QVERIFY(w);
    QVERIFY(bringUp(w));
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), first);

    // Left on the last control and closed, the form opens on the first again.
    QList<QPlainTextEdit *> memos = w->findChildren<QPlainTextEdit *>();
    QVERIFY(!memos.isEmpty());
    QVERIFY(focusOn(memos.last()));
    w->close();
    QVERIFY(bringUp(w));
    QCOMPARE(QApplication::focusWidget()->objectName(), first);
}

void TestKeyboard::tabLeavesMemo_data() { addWindowRows({"registration", "detail"}); }

void TestKeyboard::tabLeavesMemo()
{
    QFETCH(QString, window);
    Screens s;
    FormWindow *w = s.window(window);
    QVERIFY(w);
    QVERIFY(bringUp(w));
    const QList<QPlainTextEdit *> memos = w->findChildren<QPlainTextEdit *>();
    QVERIFY(!memos.isEmpty());
    for (QPlainTextEdit *memo : memos) {
        const QString name = memo->objectName();
        QVERIFY2(focusOn(memo), qPrintable(name));
        const QString before = memo->toPlainText();

        QTest::keyClick(memo, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        QVERIFY2(next && next != memo, qPrintable(name + QStringLiteral(": Tab stayed in the memo")));
        QCOMPARE(memo->toPlainText(), before);

        QVERIFY(focusOn(memo));
        QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget *previous = QApplication::focusWidget();
        QVERIFY2(previous && previous != memo, qPrintable(name + QStringLiteral(": Shift+Tab stayed in the memo")));
        QVERIFY2(previous != next, qPrintable(name + QStringLiteral(": Shift+Tab went forward")));
        QCOMPARE(memo->toPlainText(), before);

        // Ctrl+Tab types the tab where the memo takes typing.
        QVERIFY(focusOn(memo));
        if (!memo->isReadOnly()) {
            memo->moveCursor(QTextCursor::End);
            QTest::keyClick(memo, Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(QApplication::focusWidget(), memo);
            QCOMPARE(memo->toPlainText(), before + QLatin1Char('\t'));
        }
    }
    QVERIFY2(s.boxes.boxes.isEmpty(), qPrintable(s.boxes.texts().join(QLatin1Char('|'))));
}

void TestKeyboard::enterPressesFocusedButton_data() { addWindowRows({"registration", "detail", "search"}); }

void TestKeyboard::enterPressesFocusedButton()
{
    QFETCH(QString, window);
    Screens s;
    FormWindow *w = s.window(window);
    QVERIFY(w);
    QVERIFY(bringUp(w));
    const QList<QPushButton *> buttons = buttonsOf(w);
    QVERIFY(buttons.size() >= 2);
    for (QPushButton *b : buttons) {
        const QString name = b->objectName();
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        // The handler may hide the window or bring up another: each key
        // starts from the window shown and the button focused.
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                                   {Qt::Key_Enter, Qt::KeypadModifier}};
        int expected = 0;
        for (const auto &[key, mods] : keys) {
            QVERIFY2(bringUp(w), qPrintable(name));
            if (!b->isEnabled())
                break;
            QVERIFY2(focusOn(b), qPrintable(name + QStringLiteral(" takes no focus")));
            QTest::keyClick(b, key, mods);
            ++expected;
            QVERIFY2(clicked.count() == expected, qPrintable(name + QStringLiteral(": Enter did not press it")));
        }
    }
    // Enter on a box that is not a button presses nothing, but in a search
    // criterion the search button.
    w->close();
    QVERIFY(bringUp(w));
    QWidget *first = QApplication::focusWidget();
    QVERIFY(first && !qobject_cast<QPushButton *>(first));
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
    for (QPushButton *b : buttonsOf(w))
        spies.emplace_back(b->objectName(), new QSignalSpy(b, &QAbstractButton::clicked));
    QTest::keyClick(first, Qt::Key_Return);
    for (const auto &[name, spy] : spies)
        QVERIFY2(spy->count() == (name == enterButton(window) ? 1 : 0), qPrintable(name));
}

void TestKeyboard::altLetterPressesButton_data() { addWindowRows({"registration", "detail", "search"}); }

void TestKeyboard::altLetterPressesButton()
{
    QFETCH(QString, window);
    Screens s;
    FormWindow *w = s.window(window);
    QVERIFY(w);
    static const QRegularExpression mnemonic(QStringLiteral("&([A-Za-z])"));
    int pressed = 0;
    for (QPushButton *b : buttonsOf(w)) {
        const QRegularExpressionMatch m = mnemonic.match(b->text());
        if (!m.hasMatch())
            continue;
        QVERIFY(bringUp(w));
        if (!b->isEnabled())
            continue;
        QVERIFY(QApplication::focusWidget());
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        const Qt::Key key = Qt::Key(Qt::Key_A + (m.captured(1).toUpper().at(0).unicode() - 'A'));
        // Sent to the window as the window system delivers keys, so that the
        // application's shortcut handling sees it.
        QTest::keyClick(w->windowHandle(), key, Qt::AltModifier);
        // A mnemonic presses the button visibly: the click follows shortly.
        QTRY_VERIFY2(clicked.count() == 1, qPrintable(b->objectName() + QStringLiteral(" ") + b->text()));
        ++pressed;
    }
    QVERIFY(pressed >= 2);
}

void TestKeyboard::typedDateOnRegistrationForm_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("taken"); // invalid: refused, the date stays
    for (const KindWindows &k : kKinds) {
        const QString w = QString::fromLatin1(k.registration);
        const auto row = [&](const char *typed) { return QStringLiteral("%1 %2").arg(QLatin1String(k.kind), QLatin1String(typed)).toUtf8(); };
        QTest::newRow(row("2024-3-15")) << w << "2024-3-15" << QDate(2024, 3, 15);
        QTest::newRow(row("2024-03-15")) << w << "2024-03-15" << QDate(2024, 3, 15);
        QTest::newRow(row("2005-12-25")) << w << "2005-12-25" << QDate(2005, 12, 25);
        QTest::newRow(row("2005-2-30")) << w << "2005-2-30" << QDate();
    }
}

// A date typed whole into the registration form's picker, then Tab: taken
// as typed, or refused with the picker's date kept and the focus moved on.
void TestKeyboard::typedDateOnRegistrationForm()
{
    QFETCH(QString, window);
    QFETCH(QString, typed);
    QFETCH(QDate, taken);
    Screens s;
    FormWindow *w = s.window(window);
    QVERIFY(w);
    QVERIFY(bringUp(w));
    const QList<DateEdit *> pickers = w->findChildren<DateEdit *>();
    QCOMPARE(pickers.size(), 1);
    DateEdit *picker = pickers.first();
    picker->setDate(QDate(2004, 2, 2));
    QVERIFY(focusOn(picker));
    QTest::keyClicks(picker, typed);
    QTest::keyClick(picker, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != picker);
    QCOMPARE(picker->date(), taken.isValid() ? taken : QDate(2004, 2, 2));
    QCOMPARE(picker->lastRefused(), !taken.isValid());
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
