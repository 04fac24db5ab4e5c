// The administrator password change: the checks and their messages, the
// stored hash form, the focus highlight and the edits emptied at closing.
#include "app/change_password.h"
#include "app/logon.h"
#include "data/password.h"
#include "platform/session.h"
#include "tests/support/harness.h"
#include "tests/support/startup_run.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <openssl/evp.h>

namespace {
const QString kChanged = QStringLiteral("密码修改成功,请牢记！");
const QString kWrongOld = QStringLiteral("密码不对！");
const QString kDiffer = QStringLiteral("两次输入密码不同！请小心仔细重新输入.");

// Each test builds its own fixture: a fresh Workspace with its data module, then the password
// dialog shown. Members are built in declaration order, so ws exists before dialog.
struct PasswordFixture {
    PasswordFixture()
    {
        // The data module must exist before any query below uses DM's connections.
        ws.makeDataModule();
        dialog.show();
    }
    // The stored value, read apart from the dialog's query.
    QVariant stored()
    {
        // A separate query on the admin connection, so reading the value leaves DM->ADOQuery_admin
        // as the dialog left it for change() to inspect.
        Query q(DM->connect_admin, QStringLiteral("select * from 管理员表 where 用户名='admin'"), QStringLiteral("管理员表"));
        q.open();
        return q.column(QStringLiteral("密码"));
    }
    void setStored(const QString &sqlValue)
    {
        // sqlValue goes into the statement as it stands, so callers pass a quoted literal or NULL;
        // craftedHashNeverMatches doubles inner quotes before calling.
        DM->connect_admin->exec(QStringLiteral("update 管理员表 set 密码=%1 where 用户名='admin'").arg(sqlValue));
    }
    void enter(const QString &old, const QString &n1, const QString &n2)
    {
        // Each edit is cleared before typing, so a second enter() replaces the text instead of
        // appending to it.
        dialog.edit_old_password->clear();
        dialog.edit_new_password->clear();
        dialog.edit_new_password2->clear();
        typeText(dialog.edit_old_password, old);
        typeText(dialog.edit_new_password, n1);
        typeText(dialog.edit_new_password2, n2);
    }
    void clickOk() { QTest::mouseClick(dialog.suiButton1, Qt::LeftButton); }
    // A login as administrator with this password on a fresh login dialog.
    bool adminLoginWorks(const QString &password)
    {
        // The BoxScript catches any message box the login raises, and a new logon dialog per call
        // keeps earlier attempts from leaving state in the form.
        BoxScript quiet;
        Tform_logon logon;
        logon.FormCreate();
        logon.show();
        loginAsAdministrator(&logon, password);
        // Success is judged by the session's role after the attempt, not by the dialog.
        return session::userRole() == 1;
    }
    Workspace ws;
    Tform_change_password dialog;
};
}

class TestPassword : public QObject {
    Q_OBJECT
private slots:
    void shippedPasswordIsHashed();
    void change_data();
    void change();
    void secondPressWithSameEntriesIsRefused();
    void emptyNewPasswordThenEmptyLogin();
    void failedWriteKeepsTheOldPassword();
    void closingEmptiesTheEdits_data();
    void closingEmptiesTheEdits();
    void focusHighlight_data();
    void focusHighlight();
    void everyEditMasked_data();
    void everyEditMasked();
    void controlsAndTabOrder();
    void craftedHashNeverMatches_data();
    void craftedHashNeverMatches();
};

// The shipped administrator row must already hold the hash form, with no trace of the plain
// password, yet still accept it.
void TestPassword::shippedPasswordIsHashed()
{
    PasswordFixture f;
    const QString s = f.stored().toString();
    QVERIFY(isPasswordHash(s));
    QVERIFY(!s.contains(firstAdminPassword()));
    QVERIFY(passwordMatches(s, firstAdminPassword()));
}

void TestPassword::change_data()
{
    QTest::addColumn<QString>("stored");   // SQL value; empty: the shipped hash
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("new1");
    QTest::addColumn<QString>("new2");
    QTest::addColumn<QString>("message");
    QTest::newRow("right old, same new") << "" << "velmoria" << "n3w-Pass" << "n3w-Pass" << kChanged;
    // The old password is compared with case: the right one in capitals is refused.
    QTest::newRow("old in other case") << "" << "VELMORIA" << "a" << "a" << kWrongOld;
    QTest::newRow("wrong old, new differ") << "" << "nope" << "a" << "b" << kWrongOld;
    QTest::newRow("right old, new differ") << "" << "velmoria" << "abc" << "abC" << kDiffer;
    // A plain-text value written by hand still counts when typed exactly, and change() checks that
    // success replaces it with a hash.
    QTest::newRow("plain text set by hand") << "'Secret'" << "Secret" << "next" << "next" << kChanged;
    QTest::newRow("plain text, other case") << "'Secret'" << "secret" << "next" << "next" << kWrongOld;
    // NULL is written literally into the update; an empty old password does not match a null
    // value.
    QTest::newRow("stored null") << "NULL" << "" << "x" << "x" << kWrongOld;
    // The marker "-" makes change() delete every administrator row, so there is no stored value to
    // match.
    QTest::newRow("no administrator row") << "-" << "" << "x" << "x" << kWrongOld;
    QTest::newRow("chinese new password") << "" << "velmoria" << "房屋中介" << "房屋中介" << kChanged;
}

void TestPassword::change()
{
    QFETCH(QString, stored);
    QFETCH(QString, old);
    QFETCH(QString, new1);
    QFETCH(QString, new2);
    QFETCH(QString, message);
    PasswordFixture f;
    // The stored column picks the set-up: "-" deletes the rows, a non-empty value is written as
    // SQL, and an empty one keeps the shipped hash.
    if (stored == QLatin1String("-"))
        DM->connect_admin->exec(QStringLiteral("delete from 管理员表"));
    else if (!stored.isEmpty())
        f.setStored(stored);
    // Both the column value and the admin database file's bytes are kept, so a refused change can
    // be shown to have written nothing.
    const QVariant before = f.stored();
    const QByteArray adminFile = fileSnapshot(f.ws.adminPath());
    // Made after the fixture, so it holds only the boxes raised by the click.
    BoxScript boxes;
    f.enter(old, new1, new2);
    f.clickOk();
    // Exactly one box per press in every row.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0], informationBox(QStringLiteral("form_change_password"), QStringLiteral("提示"), message));
    // The edits keep their text after every outcome.
    QCOMPARE(f.dialog.edit_old_password->text(), old);
    QCOMPARE(f.dialog.edit_new_password->text(), new1);
    QCOMPARE(f.dialog.edit_new_password2->text(), new2);
    // The admin query stays open with the text and parameter of the read.
    QVERIFY(DM->ADOQuery_admin->isOpen());
    // The dialog reads the row through a parameterised query; the test pins its text and the
    // parameter value admin.
    QCOMPARE(DM->ADOQuery_admin->sql(), QStringLiteral("select * from 管理员表 where 用户名=:mima"));
    QCOMPARE(DM->ADOQuery_admin->parameterValue(QStringLiteral("mima")).toString(), QStringLiteral("admin"));
    if (message == kChanged) {
        const QString now = f.stored().toString();
        QVERIFY(isPasswordHash(now));
        QVERIFY(passwordMatches(now, new1));
        // The old password must no longer match the new hash.
        QVERIFY(!passwordMatches(now, old));
        // A real login shows that the logon path accepts the new hash too, not only
        // passwordMatches.
        QVERIFY(f.adminLoginWorks(new1));
    } else {
        QCOMPARE(f.stored(), before);
        QCOMPARE(fileSnapshot(f.ws.adminPath()), adminFile);
    }
}

void TestPassword::secondPressWithSameEntriesIsRefused()
{
    PasswordFixture f;
    BoxScript boxes;
    f.enter(QStringLiteral("velmoria"), QStringLiteral("other"), QStringLiteral("other"));
    f.clickOk();
    // The edits still hold the old password, which no longer matches after the first success, so
    // the second press reports a wrong old password.
    f.clickOk();
    QCOMPARE(boxes.texts(), (QStringList{kChanged, kWrongOld}));
    // The refused second press leaves the first change in place.
    QVERIFY(passwordMatches(f.stored(), QStringLiteral("other")));
}

void TestPassword::emptyNewPasswordThenEmptyLogin()
{
    PasswordFixture f;
    BoxScript boxes;
    // An empty new password is accepted; afterwards only an empty login works.
    f.enter(QStringLiteral("velmoria"), QString(), QString());
    f.clickOk();
    QCOMPARE(boxes.texts(), QStringList{kChanged});
    QVERIFY(passwordMatches(f.stored(), QString()));
    QVERIFY(f.adminLoginWorks(QString()));
    QVERIFY(!f.adminLoginWorks(QStringLiteral("velmoria")));
}

void TestPassword::failedWriteKeepsTheOldPassword()
{
    PasswordFixture f;
    // The engine refuses every change of the administrator row.
    DM->connect_admin->exec(QStringLiteral("create trigger refuse before update on 管理员表 "
                                           "begin select raise(abort, 'attempt to write a readonly database'); end"));
    const QVariant before = f.stored();
    const QByteArray adminFile = fileSnapshot(f.ws.adminPath());
    BoxScript boxes;
    f.enter(QStringLiteral("velmoria"), QStringLiteral("new"), QStringLiteral("new"));
    f.clickOk();
    QCOMPARE(fileSnapshot(f.ws.adminPath()), adminFile);
    QCOMPARE(boxes.boxes.size(), 1);
    // The failure shows as a stop box under the application title carrying the engine's text, not
    // as the dialog's information box.
    QCOMPARE(boxes.boxes[0].caption, applicationTitle());
    QCOMPARE(boxes.boxes[0].icon, BoxIcon::Stop);
    QVERIFY(boxes.boxes[0].text.contains(QStringLiteral("readonly")));
    QCOMPARE(f.stored(), before);
    // After the failed write the old password still logs in.
    QVERIFY(f.adminLoginWorks(QStringLiteral("velmoria")));
}

void TestPassword::closingEmptiesTheEdits_data()
{
    QTest::addColumn<bool>("withButton");
    QTest::newRow("关闭 button") << true;
    QTest::newRow("title bar") << false;
}

void TestPassword::closingEmptiesTheEdits()
{
    QFETCH(bool, withButton);
    PasswordFixture f;
    f.enter(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    if (withButton)
        QTest::mouseClick(f.dialog.suiButton2, Qt::LeftButton);
    else
        QVERIFY(f.dialog.close());
    QVERIFY(!f.dialog.isVisible());
    // Reopening must find all three edits empty, whichever route closed the dialog.
    f.dialog.showWindow();
    QVERIFY(f.dialog.edit_old_password->text().isEmpty());
    QVERIFY(f.dialog.edit_new_password->text().isEmpty());
    QVERIFY(f.dialog.edit_new_password2->text().isEmpty());
}

void TestPassword::focusHighlight_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("old") << "edit_old_password";
    QTest::newRow("new") << "edit_new_password";
    QTest::newRow("confirm") << "edit_new_password2";
}

void TestPassword::focusHighlight()
{
    QFETCH(QString, edit);
    PasswordFixture f;
    // Focus changes only reach the edits once the window is active, so the test waits for
    // activation before moving focus.
    f.dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
    auto *e = f.dialog.findChild<QLineEdit *>(edit);
    QVERIFY(e);
    const QColor green(0xC0, 0xDC, 0xC0), white(Qt::white);
    // Focus on suiButton2 first gives a known start where no edit has focus.
    f.dialog.suiButton2->setFocus(Qt::TabFocusReason);
    QCOMPARE(e->palette().color(QPalette::Base), white);
    e->setFocus(Qt::TabFocusReason);
    QCOMPARE(e->palette().color(QPalette::Base), green);
    // The other edits stay white; leaving turns it white again.
    for (QLineEdit *o : f.dialog.findChildren<QLineEdit *>())
        if (o != e)
            QCOMPARE(o->palette().color(QPalette::Base), white);
    f.dialog.suiButton1->setFocus(Qt::TabFocusReason);
    QCOMPARE(e->palette().color(QPalette::Base), white);
}

// Reuses the three edit names as rows.
void TestPassword::everyEditMasked_data() { focusHighlight_data(); }

// Every character typed into any of the three edits shows as "*" (the
// text the edit paints); the edit holds what was typed.
void TestPassword::everyEditMasked()
{
    QFETCH(QString, edit);
    PasswordFixture f;
    auto *e = f.dialog.findChild<QLineEdit *>(edit);
    QVERIFY(e);
    typeText(e, QStringLiteral("n3w密码"));
    QCOMPARE(e->text(), QStringLiteral("n3w密码"));
    QCOMPARE(e->echoMode(), QLineEdit::Password);
    // Five characters typed ("n3w" plus two Chinese characters) show as five asterisks: one per
    // character, not per byte.
    QCOMPARE(e->displayText(), QStringLiteral("*****"));
}

void TestPassword::controlsAndTabOrder()
{
    PasswordFixture f;
    Tform_change_password &d = f.dialog;
    QWidget *order[] = {d.edit_old_password, d.edit_new_password, d.edit_new_password2, d.suiButton1,
                        d.suiButton2};
    // Walks the focus chain from each widget, skipping NoFocus widgets such as labels. The next
    // focusable one must be the next entry in order: four steps for five widgets.
    for (int i = 0; i + 1 < 5; ++i) {
        QWidget *next = order[i]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, order[i + 1]);
    }
}

QTEST_MAIN(TestPassword)
#include "tst_password.moc"

void TestPassword::craftedHashNeverMatches_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    // the hash of "secret" with a salt of 16 zero bytes, written as the program writes it
    const QByteArray salt(16, '\0');
    QByteArray hash(32, '\0');
    // PBKDF2-HMAC-SHA256 over the 6 bytes of "secret" with a 16-byte salt and 120000 iterations,
    // giving 32 bytes. The QVERIFY fails the data function unless OpenSSL returns 1.
    QVERIFY(PKCS5_PBKDF2_HMAC("secret", 6, reinterpret_cast<const unsigned char *>(salt.constData()), 16, 120000,
                              EVP_sha256(), 32, reinterpret_cast<unsigned char *>(hash.data())) == 1);
    // Builds the four-field text name$iterations$salt$hash, with both byte strings in Base64; each
    // row below varies one part of it.
    const auto form = [](const QString &iterations, const QByteArray &s, const QByteArray &h) {
        return QStringLiteral("pbkdf2-sha256$%1$%2$%3").arg(iterations, QString::fromLatin1(s.toBase64()), QString::fromLatin1(h.toBase64()));
    };
    const QString good = form(QStringLiteral("120000"), salt, hash);
    QTest::newRow("as written: right password") << good << QStringLiteral("secret") << true;
    QTest::newRow("as written: wrong password") << good << QStringLiteral("Secret") << false;
    // a hash cut to its first byte: one in 256 typed passwords would match it
    QTest::newRow("1-byte hash of the typed text") << form(QStringLiteral("120000"), salt, hash.left(1)) << QStringLiteral("secret") << false;
    QTest::newRow("31-byte hash") << form(QStringLiteral("120000"), salt, hash.left(31)) << QStringLiteral("secret") << false;
    QTest::newRow("8-byte salt") << form(QStringLiteral("120000"), salt.left(8), hash) << QStringLiteral("secret") << false;
    QTest::newRow("empty salt") << form(QStringLiteral("120000"), QByteArray(), hash) << QStringLiteral("secret") << false;
    QTest::newRow("2147483647 iterations") << form(QStringLiteral("2147483647"), salt, hash) << QStringLiteral("secret") << false;
    QTest::newRow("1 iteration") << form(QStringLiteral("1"), salt, hash) << QStringLiteral("secret") << false;
    QTest::newRow("negative iterations") << form(QStringLiteral("-120000"), salt, hash) << QStringLiteral("secret") << false;
    QTest::newRow("iterations with a leading zero") << form(QStringLiteral("0120000"), salt, hash) << QStringLiteral("secret") << false;
    QTest::newRow("iterations with a blank") << form(QStringLiteral(" 120000"), salt, hash) << QStringLiteral("secret") << false;
    // Padding is there to remove: 16 bytes encode to 24 Base64 characters ending "==", and 32
    // bytes to 44 ending "=".
    QString noPadding = good;
    noPadding.remove(QLatin1Char('='));
    QTest::newRow("base64 without padding") << noPadding << QStringLiteral("secret") << false;
    // Inserts '!' after the first two characters of the last field, inside the hash's Base64 text.
    QTest::newRow("base64 with a stray character") << QString(good).insert(good.lastIndexOf(QLatin1Char('$')) + 3, QLatin1Char('!'))
                                                  << QStringLiteral("secret") << false;
    // not the form: a plain password, which its own text matches
    const QString sha1 = QString(good).replace(QStringLiteral("sha256"), QStringLiteral("sha1"));
    // With sha1 the value is not the hash form, so it is a plain password, and typing the stored
    // text itself matches.
    QTest::newRow("another algorithm") << sha1 << sha1 << true;
    QTest::newRow("a fifth field") << good + QStringLiteral("$x") << QStringLiteral("secret") << false;
    // The bare name and a single '$' are refused even when typed exactly.
    QTest::newRow("form name alone") << QStringLiteral("pbkdf2-sha256$") << QStringLiteral("pbkdf2-sha256$") << false;
}

// A stored value in the hash form counts only with the parameters the
// program writes; any other value of that form refuses every password at
// once, whatever is typed, even the stored text itself. ("pbkdf2-sha1..." is
// not the form: it is a plain password, compared as it stands.)
void TestPassword::craftedHashNeverMatches()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    PasswordFixture f;
    // Wraps the value in single quotes, doubling any inner quote, so setStored gets an SQL string
    // literal.
    f.setStored(QLatin1Char('\'') + QString(stored).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
    // (an iteration count beyond the range would hold the login for hours:
    // the test's time limit ends it)
    QCOMPARE(f.adminLoginWorks(typed), matches);
    // For refused values, typing the stored text must fail as well, so a malformed hash does not
    // fall back to a plain-text comparison.
    if (!matches)
        QCOMPARE(f.adminLoginWorks(stored), false);
}
