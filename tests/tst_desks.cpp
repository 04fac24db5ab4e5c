// Several desks on one server, each its own process: this binary started
// again with --desk is one desk (a data module on the server with the
// rent-seeker query open and a grid model over it, as the screens have
// them), taking one command per line on its input and answering one JSON
// object per line. The tests drive two to five desks and check the server's
// rows themselves: a registration seen elsewhere within a second, a stale
// modification or deletion refused with the record as it now stands, many
// desks at once losing nothing, a desk killed mid-post, and a server
// stopped and started under a running desk. Started with --window-desk, a
// desk has the rent-seeker windows instead and is driven by clicks and
// typing: a record deleted elsewhere while its detail window shows or
// edits it, and a modification walked away from.
#include "app/server_setup.h"
#include "clients/client_windows.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/server.h"
#include "data/transfer.h"
#include "data/query.h"
#include "data/schema.h"
#include "matching/match_windows.h"
#include "platform/error.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/session.h"
#include "tests/support/harness.h"
#include "tests/support/server_db.h"
#include "tests/support/ui_driver.h"
#include "ui/dbcontrols.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTableView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

const QString kTable = QStringLiteral("求租人信息表");
const QString kKey = QStringLiteral("求租人号");
const QString kName = QStringLiteral("姓名");
const QString kPhone = QStringLiteral("联系电话");
const QString kRemark = QStringLiteral("备注");

const QString kStale = QStringLiteral("该记录在您读取之后已经被其他工作站修改");
const QString kGone = QStringLiteral("该记录已经被其他工作站删除");

// A phone that belongs to a remark: a row whose two disagree was written
// by halves.
QString phoneFor(const QString &remark) { return QStringLiteral("p-") + remark; }

// ---- the desk ----------------------------------------------------------------------

class Desk : public QObject {
public:
    Desk(const QString &server, const QString &adminFile)
    {
        session::setDatabaseServer(server);
        // Without an administrator file beside this desk the server keeps its own.
        const QString none = QDir::tempPath() + QStringLiteral("/velmoria-desk-none/");
        session::setDatabasePaths(none + QStringLiteral("house.mdb"),
                                  adminFile.isEmpty() ? none + QStringLiteral("admin.mdb") : adminFile);
        m_dm = std::make_unique<TDM>();
        DM = m_dm.get();
        DM->DataModuleCreate();
        m_query = DM->Query_qiouzuren;
        m_query->open();
        m_model.setQuery(m_query);
        m_model.setColumns({{kKey, kKey, 60}, {kName, kName, 80}, {kRemark, kRemark, 200}});
        setBoxResponder([this](const BoxRecord &box) {
            m_boxes << box.text;
            return BoxAnswer::Ok;
        });
        // What the grid shows: a watched remark is seen when a row holding it
        // comes into the model or changes there.
        connect(&m_model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { look(first, last); });
        connect(&m_model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &a, const QModelIndex &b) { look(a.row(), b.row()); });
        connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { look(0, m_model.rowCount() - 1); });
        m_input = new QSocketNotifier(0, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
        connect(DM->ADOConnection1, &Connection::remoteChanges, this,
                [this](const std::vector<engine::RemoteChange> &c) { m_heard += qint64(c.size()); });
    }

private:
    void say(QJsonObject o)
    {
        if (!m_boxes.isEmpty()) {
            o[QStringLiteral("boxes")] = QJsonArray::fromStringList(m_boxes);
            m_boxes.clear();
        }
        const QByteArray b = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        if (::write(1, b.constData(), size_t(b.size())) != b.size())
            ::_exit(3);
    }

    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

    // One line of input, waiting for it (the event loop does not run).
    QString readLine()
    {
        for (;;) {
            const int nl = m_pending.indexOf('\n');
            if (nl >= 0) {
                const QString line = QString::fromUtf8(m_pending.left(nl));
                m_pending.remove(0, nl + 1);
                return line;
            }
            char buf[4096];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0)
                ::_exit(0);   // the test is gone
            m_pending.append(buf, n);
        }
    }

    void readInput()
    {
        char buf[4096];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            QCoreApplication::exit(0);
            m_input->setEnabled(false);
            return;
        }
        m_pending.append(buf, n);
        while (m_pending.contains('\n')) {
            const QString line = readLine();
            handle(line.split(QLatin1Char('\t')));
        }
    }

    int rowOf(qint64 key) const
    {
        const int k = m_query->columnIndex(kKey);
        for (int r = 0; r < m_query->rowCount(); ++r)
            if (m_query->value(r, k).toLongLong() == key)
                return r;
        return -1;
    }

    void moveToKey(qint64 key)
    {
        const int row = rowOf(key);
        if (row < 0)
            raiseError(QStringLiteral("desk: no row %1 held").arg(key));
        m_query->moveTo(row);
    }

    void look(int first, int last)
    {
        if (m_watched.isEmpty() || m_seenAt >= 0)
            return;
        for (int r = std::max(first, 0); r <= last && r < m_model.rowCount(); ++r)
            if (m_model.data(m_model.index(r, 2)).toString() == m_watched) {
                m_seenAt = now();
                return;
            }
    }

    // A guarded operation, as a screen's handler runs it; its boxes go with
    // the answer.
    void answer(const std::function<void(QJsonObject &)> &op)
    {
        QJsonObject o;
        const bool ok = runGuarded([&] { op(o); });
        o[QStringLiteral("ok")] = ok;
        o[QStringLiteral("at")] = now();
        say(o);
    }

    void setEntries(const QString &remark)
    {
        m_query->setColumn(kRemark, remark);
        m_query->setColumn(kPhone, phoneFor(remark));
    }

    void handle(const QStringList &c)
    {
        const QString cmd = c.value(0);
        if (cmd == QLatin1String("insert")) {
            answer([&](QJsonObject &o) {
                m_query->insert();
                m_query->setColumn(kName, QStringLiteral("n-") + c.value(1));
                setEntries(c.value(1));
                m_query->post();
                o[QStringLiteral("key")] = m_query->column(kKey).toLongLong();
            });
        } else if (cmd == QLatin1String("begin-insert")) {   // entries typed, not yet saved
            answer([&](QJsonObject &) {
                m_query->insert();
                m_query->setColumn(kName, QStringLiteral("n-") + c.value(1));
                setEntries(c.value(1));
            });
        } else if (cmd == QLatin1String("begin-edit")) {
            answer([&](QJsonObject &) {
                moveToKey(c.value(1).toLongLong());
                m_query->edit();
                m_query->setColumn(kRemark, c.value(2));
                if (c.size() > 3)
                    m_query->setColumn(kPhone, c.value(3));
            });
        } else if (cmd == QLatin1String("edit")) {
            answer([&](QJsonObject &) {
                moveToKey(c.value(1).toLongLong());
                m_query->edit();
                setEntries(c.value(2));
                m_query->post();
            });
        } else if (cmd == QLatin1String("post")) {
            answer([&](QJsonObject &o) {
                m_query->post();
                o[QStringLiteral("key")] = m_query->column(kKey).toLongLong();
            });
        } else if (cmd == QLatin1String("cancel")) {   // the user drops his entries
            answer([&](QJsonObject &) {
                if (m_query->state() != QueryState::Browsing)
                    m_query->cancel();
            });
        } else if (cmd == QLatin1String("remove")) {
            answer([&](QJsonObject &) {
                moveToKey(c.value(1).toLongLong());
                m_query->remove();
            });
        } else if (cmd == QLatin1String("remove-on-go")) {
            // The user presses Delete on the row he reads while another
            // desk's change of it is still on its way: the desk goes on only
            // at the test's "go", without having run its event loop.
            moveToKey(c.value(1).toLongLong());
            say({{QStringLiteral("waiting"), true}});
            readLine();
            answer([&](QJsonObject &) { m_query->remove(); });
        } else if (cmd == QLatin1String("show")) {
            // The row as the desk shows it: the buffer while it is edited.
            QJsonObject o;
            const int row = rowOf(c.value(1).toLongLong());
            o[QStringLiteral("found")] = row >= 0;
            o[QStringLiteral("state")] = int(m_query->state());
            if (row >= 0 && (row == m_query->cursor() || m_query->state() == QueryState::Browsing)) {
                if (row != m_query->cursor())
                    m_query->moveTo(row);
                o[QStringLiteral("remark")] = m_query->columnText(kRemark);
                o[QStringLiteral("phone")] = m_query->columnText(kPhone);
            }
            say(o);
        } else if (cmd == QLatin1String("pending")) {   // the entries of an insert under way
            say({{QStringLiteral("state"), int(m_query->state())},
                 {QStringLiteral("remark"), m_query->columnText(kRemark)}});
        } else if (cmd == QLatin1String("watch")) {
            m_watched = c.value(1);
            m_seenAt = -1;
            look(0, m_model.rowCount() - 1);
            say({{QStringLiteral("ok"), true}});
        } else if (cmd == QLatin1String("refresh")) {   // the user asks for the rows again
            answer([&](QJsonObject &o) {
                m_query->refresh();
                o[QStringLiteral("rows")] = m_query->rowCount();
            });
        } else if (cmd == QLatin1String("link")) {   // what the status bar says of the server
            say({{QStringLiteral("up"), DM->ADOConnection1->linkUp()}});
        } else if (cmd == QLatin1String("seen")) {
            say({{QStringLiteral("at"), m_seenAt}});
        } else if (cmd == QLatin1String("heard")) {   // changes of other desks taken in so far
            say({{QStringLiteral("heard"), m_heard}});
        } else if (cmd == QLatin1String("settle")) {
            QEventLoop wait;
            QTimer::singleShot(c.value(1).toInt(), &wait, &QEventLoop::quit);
            wait.exec();
            say({{QStringLiteral("ok"), true}});
        } else if (cmd == QLatin1String("dump")) {
            // Every row the desk holds and the grid's count.
            QJsonObject rows;
            const int k = m_query->columnIndex(kKey), rc = m_query->columnIndex(kRemark);
            for (int r = 0; r < m_query->rowCount(); ++r)
                rows[QString::number(m_query->value(r, k).toLongLong())] = m_query->value(r, rc).toString();
            say({{QStringLiteral("rows"), rows}, {QStringLiteral("grid"), m_model.rowCount()}});
        } else if (cmd == QLatin1String("match")) {
            // The rent-seeker's matching window, as its detail window's
            // button opens it.
            answer([&](QJsonObject &) {
                moveToKey(c.value(1).toLongLong());
                if (!m_matches)
                    m_matches = std::make_unique<TForm_qiouzuren_peidui>();
                m_matches->matchCurrentRecord();
            });
        } else if (cmd == QLatin1String("mark")) {
            // A house of the matching window chosen and one of its mark
            // buttons clicked.
            answer([&](QJsonObject &) {
                const int row = m_matches->model()->rowOf(c.value(1).toLongLong());
                if (row < 0)
                    raiseError(QStringLiteral("desk: house %1 is not listed").arg(c.value(1)));
                m_matches->findChild<QTableView *>(QStringLiteral("Grid_peidui"))->setCurrentIndex(m_matches->model()->index(row, 0));
                QTest::mouseClick(m_matches->findChild<QAbstractButton *>(c.value(2)), Qt::LeftButton);
            });
        } else if (cmd == QLatin1String("marked")) {   // the mark the window shows for a house
            const int row = m_matches ? m_matches->model()->rowOf(c.value(1).toLongLong()) : -1;
            say({{QStringLiteral("found"), row >= 0},
                 {QStringLiteral("mark"), row >= 0 ? m_matches->model()->data(m_matches->model()->index(row, m_matches->model()->columnCount() - 1)).toString()
                                                   : QString()}});
        } else if (cmd == QLatin1String("run")) {
            run(c.value(1).toDouble(), c.value(2).toUInt(), c.value(3));
        } else {
            say({{QStringLiteral("unknown"), cmd}});
        }
    }

    // Registers and modifies at random for `seconds`, announcing each post
    // before it starts and once it returned; announcements of the other
    // desks are taken between posts, as the event loop of a busy desk does.
    void run(double seconds, quint32 seed, const QString &tag)
    {
        QRandomGenerator rng(seed);
        QElapsedTimer t;
        t.start();
        for (int i = 0; t.elapsed() < seconds * 1000; ++i) {
            QCoreApplication::processEvents();
            const QString remark = QStringLiteral("%1-%2").arg(tag).arg(i);
            const int rows = m_query->rowCount();
            try {
                if (rows == 0 || rng.bounded(10) < 4) {
                    say({{QStringLiteral("ev"), QStringLiteral("start")}, {QStringLiteral("op"), QStringLiteral("I")},
                         {QStringLiteral("new"), remark}});
                    m_query->insert();
                    m_query->setColumn(kName, QStringLiteral("n-") + remark);
                    setEntries(remark);
                    m_query->post();
                    say({{QStringLiteral("ev"), QStringLiteral("done")}, {QStringLiteral("op"), QStringLiteral("I")},
                         {QStringLiteral("key"), m_query->column(kKey).toLongLong()}, {QStringLiteral("new"), remark}});
                } else {
                    m_query->moveTo(int(rng.bounded(rows)));
                    const qint64 key = m_query->column(kKey).toLongLong();
                    const QString old = m_query->columnText(kRemark);
                    say({{QStringLiteral("ev"), QStringLiteral("start")}, {QStringLiteral("op"), QStringLiteral("M")},
                         {QStringLiteral("key"), key}, {QStringLiteral("old"), old}, {QStringLiteral("new"), remark}});
                    m_query->edit();
                    setEntries(remark);
                    m_query->post();
                    say({{QStringLiteral("ev"), QStringLiteral("done")}, {QStringLiteral("op"), QStringLiteral("M")},
                         {QStringLiteral("key"), key}, {QStringLiteral("old"), old}, {QStringLiteral("new"), remark}});
                }
            } catch (const VError &e) {
                const bool stale = e.message().contains(kStale);
                if (m_query->state() != QueryState::Browsing)
                    m_query->cancel();
                say({{QStringLiteral("ev"), stale ? QStringLiteral("refused") : QStringLiteral("error")},
                     {QStringLiteral("text"), e.message()}});
            }
        }
        say({{QStringLiteral("ev"), QStringLiteral("end")}});
    }

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TForm_qiouzuren_peidui> m_matches;
    Query *m_query = nullptr;
    QueryModel m_model;
    QSocketNotifier *m_input = nullptr;
    QByteArray m_pending;
    QStringList m_boxes;
    QString m_watched;
    qint64 m_seenAt = -1;
    qint64 m_heard = 0;
};

template <typename D>
int runDesk(const QString &server, const QString &adminFile)
{
    std::unique_ptr<D> desk;
    try {
        desk = std::make_unique<D>(server, adminFile);
    } catch (const VError &e) {
        const QByteArray b = QJsonDocument(QJsonObject{{QStringLiteral("failed"), e.message()}}).toJson(QJsonDocument::Compact) + '\n';
        (void)!::write(1, b.constData(), size_t(b.size()));
        return 2;
    }
    const QByteArray ready = "{\"ready\":true}\n";
    (void)!::write(1, ready.constData(), size_t(ready.size()));
    return QCoreApplication::exec();
}

// ---- a desk with the rent-seeker windows -------------------------------------------------

// A desk as its user sees it: the rent-seeker browse, registration and
// detail windows on the server, driven by clicks and typing. Every command
// answers one JSON object with the boxes shown meanwhile; questions take
// the answers queued by "answer" (No or 取消 when none is queued).
class WindowDesk : public QObject {
public:
    explicit WindowDesk(const QString &server, const QString & = QString())
    {
        session::setDatabaseServer(server);
        const QString none = QDir::tempPath() + QStringLiteral("/velmoria-desk-none/");
        session::setDatabasePaths(none + QStringLiteral("house.mdb"), none + QStringLiteral("admin.mdb"));
        m_dm = std::make_unique<TDM>();
        DM = m_dm.get();
        DM->DataModuleCreate();
        session::setUserRole(1);   // the administrator
        m_browse = std::make_unique<TForm_qiouzurenxinxi>();
        m_registration = std::make_unique<TForm_add_qiouzuren>();
        m_detail = std::make_unique<TForm_qiouzuren_xiangxi>();
        m_query = DM->Query_qiouzuren;
        setBoxResponder([this](const BoxRecord &box) { return respond(box); });
        connect(DM->ADOConnection1, &Connection::remoteChanges, this,
                [this](const std::vector<engine::RemoteChange> &c) { m_heard += qint64(c.size()); });
        runGuarded([this] { m_browse->showWindow(); });
        m_input = new QSocketNotifier(0, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
    }

private:
    FormWindow *window(const QString &name) const
    {
        for (FormWindow *w : {static_cast<FormWindow *>(m_browse.get()), static_cast<FormWindow *>(m_registration.get()),
                              static_cast<FormWindow *>(m_detail.get())})
            if (w->objectName() == name)
                return w;
        raiseError(QStringLiteral("desk: no window %1").arg(name));
    }

    void say(const QJsonObject &o)
    {
        const QByteArray b = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        if (::write(1, b.constData(), size_t(b.size())) != b.size())
            ::_exit(3);
    }

    bool holds(qint64 key) const
    {
        if (!m_query->isOpen())
            return false;
        const int k = m_query->columnIndex(kKey);
        for (int r = 0; r < m_query->rowCount(); ++r)
            if (m_query->value(r, k).toLongLong() == key)
                return true;
        return false;
    }

    qint64 currentKey() const
    {
        const int c = m_query->cursor();
        return m_query->isOpen() && c >= 0 ? m_query->value(c, m_query->columnIndex(kKey)).toLongLong() : 0;
    }

    BoxAnswer respond(const BoxRecord &box)
    {
        m_boxes << box.text;
        if (box.buttons == BoxButtons::Ok)
            return BoxAnswer::Ok;
        if (m_answers.isEmpty())
            return declineAnswer(box.buttons);
        const QString a = m_answers.takeFirst();
        if (a.startsWith(QLatin1String("yes-when-gone:"))) {
            // The user reads the question while another desk deletes the
            // record: the test is told, and the answer comes once this
            // desk has taken the deletion in (the event loop runs meanwhile).
            const qint64 key = a.section(QLatin1Char(':'), 1).toLongLong();
            say({{QStringLiteral("asked"), box.text}});
            QElapsedTimer t;
            t.start();
            while (holds(key) && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::processEvents();
            return BoxAnswer::Yes;
        }
        static const QHash<QString, BoxAnswer> named{{QStringLiteral("yes"), BoxAnswer::Yes},
                                                     {QStringLiteral("no"), BoxAnswer::No},
                                                     {QStringLiteral("save"), BoxAnswer::Save},
                                                     {QStringLiteral("discard"), BoxAnswer::Discard},
                                                     {QStringLiteral("cancel"), BoxAnswer::Cancel}};
        return named.value(a, declineAnswer(box.buttons));
    }


    void readInput()
    {
        char buf[4096];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            m_input->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        m_pending.append(buf, n);
        for (int nl = m_pending.indexOf('\n'); nl >= 0; nl = m_pending.indexOf('\n')) {
            const QStringList c = QString::fromUtf8(m_pending.left(nl)).split(QLatin1Char('\t'));
            m_pending.remove(0, nl + 1);
            handle(c);
        }
    }

    void handle(const QStringList &c)
    {
        const QString cmd = c.value(0);
        QJsonObject o;
        o[QStringLiteral("ok")] = runGuarded([&] {
            if (cmd == QLatin1String("answer")) {
                m_answers = c.mid(1);
            } else if (cmd == QLatin1String("show-detail")) {
                // a click on the record's row of the browse grid, then on the details button
                const qint64 key = c.value(1).toLongLong();
                const int k = m_query->columnIndex(kKey);
                for (int r = 0; r < m_query->rowCount(); ++r)
                    if (m_query->value(r, k).toLongLong() == key)
                        m_query->moveTo(r);
                if (currentKey() != key)
                    raiseError(QStringLiteral("desk: no row %1 held").arg(key));
                m_browse->control<QAbstractButton>(QStringLiteral("button_chankanxiangxi"))->click();
            } else if (cmd == QLatin1String("click")) {
                window(c.value(1))->control<QAbstractButton>(c.value(2))->click();
            } else if (cmd == QLatin1String("type")) {
                uidriver::replaceText(window(c.value(1))->control<QWidget>(c.value(2)), c.value(3));
            } else if (cmd == QLatin1String("register")) {
                // a new rent-seeker typed into the registration form and submitted
                m_registration->showWindow();
                const QString r = c.value(1);
                uidriver::replaceText(m_registration->control<QWidget>(QStringLiteral("Edit_add_name")), QStringLiteral("n-") + r);
                uidriver::replaceText(m_registration->control<QWidget>(QStringLiteral("edit_add_lianxidianhua")), phoneFor(r));
                uidriver::replaceText(m_registration->control<QWidget>(QStringLiteral("memo_add_beizhu")), r);
                m_registration->control<QAbstractButton>(QStringLiteral("suiButton1"))->click();
            } else if (cmd == QLatin1String("refresh")) {
                auto *nav = m_browse->control<DBNavigator>(QStringLiteral("DBNavigator1"));
                nav->button(DBNavigator::Refresh)->click();
            } else if (cmd != QLatin1String("state") && cmd != QLatin1String("heard")) {
                raiseError(QStringLiteral("desk: unknown command ") + cmd);
            }
        });
        // what the desk shows now
        QJsonArray keys;
        if (m_query->isOpen()) {
            const int k = m_query->columnIndex(kKey);
            for (int r = 0; r < m_query->rowCount(); ++r)
                keys.append(m_query->value(r, k).toLongLong());
        }
        o[QStringLiteral("keys")] = keys;
        o[QStringLiteral("state")] = int(m_query->state());
        o[QStringLiteral("current")] = currentKey();
        o[QStringLiteral("detailShown")] = m_detail->isVisible();
        o[QStringLiteral("modifying")] = m_detail->modifying();
        o[QStringLiteral("keyBox")] = m_detail->control<QLineEdit>(QStringLiteral("DBEdit_qiouzurenhao"))->text();
        o[QStringLiteral("heard")] = m_heard;
        o[QStringLiteral("boxes")] = QJsonArray::fromStringList(m_boxes);
        m_boxes.clear();
        say(o);
    }

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TForm_qiouzurenxinxi> m_browse;
    std::unique_ptr<TForm_add_qiouzuren> m_registration;
    std::unique_ptr<TForm_qiouzuren_xiangxi> m_detail;
    Query *m_query = nullptr;
    QSocketNotifier *m_input = nullptr;
    QByteArray m_pending;
    QStringList m_boxes, m_answers;
    qint64 m_heard = 0;
};

// ---- the test's side ------------------------------------------------------------------

// One desk process, driven line by line.
class DeskProcess {
public:
    explicit DeskProcess(const QString &server, const QString &mode = QStringLiteral("--desk"))
        : DeskProcess(server, QString(), true, mode)
    {
    }
    // A desk with an administrator file of its own; `waitReady` false: the
    // caller takes the desk's first line (ready, or why it failed).
    DeskProcess(const QString &server, const QString &adminFile, bool waitReady, const QString &mode = QStringLiteral("--desk"))
    {
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{mode, server};
        if (!adminFile.isEmpty())
            args << adminFile;
        m_p.start(QCoreApplication::applicationFilePath(), args);
        if (!m_p.waitForStarted(10000)) {
            harnessFailure(QStringLiteral("a desk did not start"));
            return;
        }
        if (!waitReady)
            return;
        const QJsonObject o = next(20000);
        if (!o.value(QStringLiteral("ready")).toBool())
            harnessFailure(QStringLiteral("a desk did not come up: ") + QString::fromUtf8(QJsonDocument(o).toJson()));
    }
    ~DeskProcess()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.closeWriteChannel();
            if (!m_p.waitForFinished(5000)) {
                m_p.kill();
                m_p.waitForFinished(5000);
            }
        }
    }

    void send(const QStringList &command)
    {
        m_p.write(command.join(QLatin1Char('\t')).toUtf8() + '\n');
        m_p.waitForBytesWritten(5000);
    }
    // The next line the desk says (an empty object when it says nothing in time).
    QJsonObject next(int timeoutMs = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (!m_p.canReadLine()) {
            const int left = timeoutMs - int(t.elapsed());
            if (left <= 0 || !m_p.waitForReadyRead(left))
                return QJsonObject();
        }
        return QJsonDocument::fromJson(m_p.readLine()).object();
    }
    // When the desk's grid first showed the row it was told to watch for
    // (its clock, in ms), asking for up to 3 s; -1 when it never did.
    qint64 seenAt()
    {
        qint64 at = -1;
        QElapsedTimer t;
        t.start();
        while (at < 0 && t.elapsed() < 3000) {
            at = ask({QStringLiteral("seen")}).value(QStringLiteral("at")).toInteger(-1);
            if (at < 0)
                QThread::msleep(20);
        }
        return at;
    }

    QJsonObject ask(const QStringList &command, int timeoutMs = 15000)
    {
        send(command);
        return next(timeoutMs);
    }
    qint64 pid() const { return m_p.processId(); }
    QProcess &process() { return m_p; }

private:
    QProcess m_p;
};

QStringList boxesOf(const QJsonObject &o)
{
    QStringList out;
    for (const QJsonValue &v : o.value(QStringLiteral("boxes")).toArray())
        out << v.toString();
    return out;
}

QByteArray shown(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Asks a desk again and again until its answer shows what the test waits
// for or `timeoutMs` passed: the last answer, with every box the desk
// reported meanwhile.
QJsonObject waitFor(DeskProcess &desk, const QStringList &command, const std::function<bool(const QJsonObject &)> &done,
                    int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    QJsonArray boxes;
    for (;;) {
        QJsonObject o = desk.ask(command);
        for (const QJsonValue &b : o.value(QStringLiteral("boxes")).toArray())
            boxes.append(b);
        o[QStringLiteral("boxes")] = boxes;
        if (done(o) || t.elapsed() > timeoutMs || o.isEmpty())
            return o;
        QThread::msleep(20);
    }
}

// The number of rows a plain desk's dump holds.
int heldRows(const QJsonObject &dump) { return int(dump.value(QStringLiteral("rows")).toObject().size()); }

// Waits until a plain desk holds `count` rows.
bool holdsRows(DeskProcess &desk, int count)
{
    return heldRows(waitFor(desk, {QStringLiteral("dump")}, [count](const QJsonObject &o) { return heldRows(o) == count; })) == count;
}

// Whether a window desk's answer lists the key among the rows it holds.
bool holdsKey(const QJsonObject &o, qint64 key) { return o.value(QStringLiteral("keys")).toArray().contains(QJsonValue(key)); }

// Waits until a desk has taken in at least `count` changes of other desks.
bool heardAtLeast(DeskProcess &desk, qint64 count)
{
    return waitFor(desk, {QStringLiteral("heard")}, [count](const QJsonObject &o) {
               return o.value(QStringLiteral("heard")).toInteger() >= count;
           }).value(QStringLiteral("heard")).toInteger() >= count;
}

struct ServerRow {
    QString name, phone, remark;
};

// The rent-seekers as the server holds them.
QHash<qint64, ServerRow> serverRows(const QString &server)
{
    Connection c;
    c.setConnectionString(serverConnectionString(server));
    Statement st(c, QStringLiteral("SELECT 求租人号, 姓名, 联系电话, 备注 FROM 求租人信息表"));
    QHash<qint64, ServerRow> out;
    while (st.step())
        out.insert(st.integer(0), {st.isNull(1) ? QString() : st.text(1), st.isNull(2) ? QString() : st.text(2),
                                   st.isNull(3) ? QString() : st.text(3)});
    return out;
}

// What a run's announced posts leave on the server. Every modification
// names the remark it read: as a post is written only over the version it
// read, the done modifications of one row form one chain from the remark it
// was registered with to the one the row now holds, none left out.
struct Ledger {
    QHash<qint64, QString> registered;            // key -> first remark
    QHash<qint64, QHash<QString, QString>> edits; // key -> old -> new
    QJsonObject inFlight;                          // started, not announced done
    int refused = 0;
    QStringList errors;

    void take(const QJsonObject &ev)
    {
        const QString kind = ev.value(QStringLiteral("ev")).toString();
        if (kind == QLatin1String("start")) {
            inFlight = ev;
        } else if (kind == QLatin1String("done")) {
            inFlight = QJsonObject();
            const qint64 key = ev.value(QStringLiteral("key")).toInteger();
            if (ev.value(QStringLiteral("op")).toString() == QLatin1String("I")) {
                if (registered.contains(key))
                    errors << QStringLiteral("key %1 handed out twice").arg(key);
                registered.insert(key, ev.value(QStringLiteral("new")).toString());
            } else {
                QHash<QString, QString> &chain = edits[key];
                const QString old = ev.value(QStringLiteral("old")).toString();
                if (chain.contains(old))
                    errors << QStringLiteral("row %1: two modifications both written over \"%2\"").arg(key).arg(old);
                chain.insert(old, ev.value(QStringLiteral("new")).toString());
            }
        } else if (kind == QLatin1String("refused")) {
            inFlight = QJsonObject();
            ++refused;
        } else if (kind == QLatin1String("error")) {
            inFlight = QJsonObject();
            errors << ev.value(QStringLiteral("text")).toString();
        }
    }

    // Problems found comparing with the server; `extra` is one started
    // post that may or may not have been written.
    QStringList check(const QHash<qint64, ServerRow> &rows, const QJsonObject &extra = {}) const
    {
        QStringList problems = errors;
        const QString extraOp = extra.value(QStringLiteral("op")).toString();
        const int expected = int(registered.size());
        const bool extraRow = extraOp == QLatin1String("I") && rows.size() == expected + 1;
        if (rows.size() != expected && !extraRow)
            problems << QStringLiteral("the server holds %1 rows, %2 registrations returned").arg(rows.size()).arg(expected);
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            const ServerRow &r = it.value();
            if (r.remark.isEmpty() || r.phone != phoneFor(r.remark) || !r.name.startsWith(QStringLiteral("n-")))
                problems << QStringLiteral("row %1 is not whole: %2 / %3 / %4").arg(it.key()).arg(r.name, r.phone, r.remark);
            if (!registered.contains(it.key())) {
                if (!(extraRow && r.name == QStringLiteral("n-") + extra.value(QStringLiteral("new")).toString()))
                    problems << QStringLiteral("row %1 (%2) was never reported").arg(it.key()).arg(r.remark);
                continue;
            }
            QHash<QString, QString> chain = edits.value(it.key());
            QString at = registered.value(it.key());
            while (chain.contains(at))
                at = chain.take(at);
            const bool extraHere = extraOp == QLatin1String("M") && extra.value(QStringLiteral("key")).toInteger() == it.key() &&
                                   extra.value(QStringLiteral("old")).toString() == at;
            if (!chain.isEmpty())
                problems << QStringLiteral("row %1: modifications lost: %2").arg(it.key()).arg(QStringList(chain.values()).join(QLatin1Char(',')));
            if (r.remark != at && !(extraHere && r.remark == extra.value(QStringLiteral("new")).toString()))
                problems << QStringLiteral("row %1 holds \"%2\", its last returned post wrote \"%3\"").arg(it.key()).arg(r.remark, at);
        }
        for (auto it = registered.begin(); it != registered.end(); ++it)
            if (!rows.contains(it.key()))
                problems << QStringLiteral("registration %1 (%2) is missing").arg(it.key()).arg(it.value());
        return problems;
    }
};

// A server of the test's own, to stop and start at will without disturbing
// the other tests on the shared one: a fresh cluster in a folder of its own,
// reached through a socket in that folder only.
class OwnServer {
public:
    OwnServer()
    {
        const QStringList found = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &v : found)
            if (QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v)))
                m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(v);
        if (m_bin.isEmpty()) {
            m_reason = QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql");
            return;
        }
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder");
            return;
        }
        // The server refuses to run as root: the folder then goes to postgres.
        if (::geteuid() == 0) {
            m_asUser = QStringLiteral("postgres");
            if (QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres:"), m_dir.path()}) != 0) {
                m_reason = QStringLiteral("cannot give the cluster's folder to postgres");
                return;
            }
        }
        m_reason = tool(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-A"), QStringLiteral("trust"),
                                                   QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
                                                   QStringLiteral("UTF8"), QStringLiteral("--no-sync")});
        if (m_reason.isEmpty())
            m_reason = start();
        m_running = m_reason.isEmpty();
    }
    ~OwnServer()
    {
        if (m_running)
            stop();
    }
    QString unavailableReason() const { return m_reason; }
    QString connectionString() const
    {
        return QStringLiteral("host=%1 port=5432 user=postgres dbname=postgres").arg(m_dir.path());
    }
    QString start()
    {
        const QString r = tool(QStringLiteral("pg_ctl"),
                               {QStringLiteral("-D"), data(), QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")),
                                QStringLiteral("-w"), QStringLiteral("-o"),
                                QStringLiteral("-p 5432 -k %1 -c listen_addresses= -c fsync=off").arg(m_dir.path()),
                                QStringLiteral("start")});
        m_running = r.isEmpty();
        return r;
    }
    QString stop()
    {
        m_running = false;
        return tool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("fast"),
                                                QStringLiteral("-w"), QStringLiteral("stop")});
    }

    // Sends `sig` to the postmaster and then to every process it started
    // (SIGSTOP: the server then answers nothing, as a hung machine).
    void signalServer(int sig)
    {
        QFile pidFile(m_dir.filePath(QStringLiteral("data/postmaster.pid")));
        if (!pidFile.open(QIODevice::ReadOnly))
            return;
        const qint64 master = QString::fromLatin1(pidFile.readLine()).trimmed().toLongLong();
        ::kill(pid_t(master), sig);
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ppid ...": the name may hold blanks.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (rest.size() > 1 && rest[1].toLongLong() == master)
                ::kill(pid_t(pid), sig);
        }
    }

private:
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    // Runs one of the server's programs; the reason it failed, or empty.
    QString tool(const QString &name, const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (m_asUser.isEmpty())
            p.start(m_bin + name, args);
        else
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), m_asUser, QStringLiteral("--"), m_bin + name} + args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return name + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed();
        return QString();
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_asUser;
    QString m_reason;
    bool m_running = false;
};

}  // namespace

class TestDesks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registrationShownAtTheOtherDesk();
    void sameRecordModifiedAtBothDesks();
    void deleteRacingModification_data();
    void deleteRacingModification();
    void fiveDesksAtOnce();
    void deskKilledWhilePosting();
    void serverStoppedAndStarted();
    void matchingMarksShownAtTheOtherDesk();
    void idleDeskAfterServerRestart();
    void pausedServer();
    void passwordNeverShown_data();
    void passwordNeverShown();
    void desksStartingTogetherOnEmptyServer();
    void deskRoleHasOnlyRowRights();
    void deletionElsewhereEndsTheEdit();
    void walkedAwayEditNeverWritten_data();
    void walkedAwayEditNeverWritten();
    void detailShowsRecordDeletedElsewhere_data();
    void detailShowsRecordDeletedElsewhere();
};

void TestDesks::registrationShownAtTheOtherDesk()
{
    SKIP_WITHOUT_SERVER();
    const QString server = freshServerDatabase();
    DeskProcess a(server), b(server);
    for (int i = 0; i < 3; ++i)   // rows already there at both desks
        QVERIFY(a.ask({QStringLiteral("insert"), QStringLiteral("old%1").arg(i)}).value(QStringLiteral("ok")).toBool());
    QVERIFY(holdsRows(b, 3));
    for (int round = 0; round < 3; ++round) {
        const QString remark = QStringLiteral("new%1").arg(round);
        QVERIFY(b.ask({QStringLiteral("watch"), remark}).value(QStringLiteral("ok")).toBool());
        const QJsonObject posted = a.ask({QStringLiteral("insert"), remark});
        QVERIFY2(posted.value(QStringLiteral("ok")).toBool(), shown(posted));
        const qint64 postedAt = posted.value(QStringLiteral("at")).toInteger();
        const qint64 seenAt = b.seenAt();
        QVERIFY2(seenAt >= 0, qPrintable(QStringLiteral("desk B's grid never showed %1").arg(remark)));
        QVERIFY2(seenAt - postedAt < 1000, qPrintable(QStringLiteral("shown after %1 ms").arg(seenAt - postedAt)));
        qInfo("%s shown at desk B %lld ms after the post returned at desk A", qPrintable(remark), seenAt - postedAt);
    }
    // B holds exactly what the server holds, the grid every row of it.
    const QJsonObject dump = b.ask({QStringLiteral("dump")});
    const QHash<qint64, ServerRow> rows = serverRows(server);
    QCOMPARE(dump.value(QStringLiteral("rows")).toObject().size(), rows.size());
    QCOMPARE(dump.value(QStringLiteral("grid")).toInt(), rows.size());
}

void TestDesks::sameRecordModifiedAtBothDesks()
{
    SKIP_WITHOUT_SERVER();
    const QString server = freshServerDatabase();
    DeskProcess a(server), b(server);
    const QJsonObject made = a.ask({QStringLiteral("insert"), QStringLiteral("first")});
    QVERIFY2(made.value(QStringLiteral("ok")).toBool(), shown(made));
    const QString key = QString::number(made.value(QStringLiteral("key")).toInteger());
    QVERIFY(holdsRows(b, 1));

    // B starts typing over the row; A saves its own change of it meanwhile,
    // and B takes the announcement in (its row keeps what it read).
    QVERIFY(b.ask({QStringLiteral("begin-edit"), key, QStringLiteral("from-b")}).value(QStringLiteral("ok")).toBool());
    QVERIFY(a.ask({QStringLiteral("edit"), key, QStringLiteral("from-a")}).value(QStringLiteral("ok")).toBool());
    QVERIFY(heardAtLeast(b, 2));

    const QJsonObject refused = b.ask({QStringLiteral("post")});
    QVERIFY2(!refused.value(QStringLiteral("ok")).toBool(), shown(refused));
    const QStringList boxes = boxesOf(refused);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].contains(kStale), qPrintable(boxes[0]));
    QVERIFY2(boxes[0].contains(QStringLiteral("from-a")), qPrintable(boxes[0]));   // what the row holds now
    // Nothing of B's was written.
    QCOMPARE(serverRows(server).value(key.toLongLong()).remark, QStringLiteral("from-a"));
    // B shows A's phone (a column it did not touch) under its own remark, still editing.
    const QJsonObject b1 = b.ask({QStringLiteral("show"), key});
    QCOMPARE(b1.value(QStringLiteral("state")).toInt(), int(QueryState::Editing));
    QCOMPARE(b1.value(QStringLiteral("remark")).toString(), QStringLiteral("from-b"));
    QCOMPARE(b1.value(QStringLiteral("phone")).toString(), phoneFor(QStringLiteral("from-a")));

    // Saving again applies B's entries to what A left.
    const QJsonObject again = b.ask({QStringLiteral("post")});
    QVERIFY2(again.value(QStringLiteral("ok")).toBool(), shown(again));
    const ServerRow row = serverRows(server).value(key.toLongLong());
    QCOMPARE(row.remark, QStringLiteral("from-b"));
    QCOMPARE(row.phone, phoneFor(QStringLiteral("from-a")));
    QCOMPARE(serverRows(server).size(), 1);
    // and A, in turn, shows it
    const QJsonObject atA = waitFor(a, {QStringLiteral("show"), key}, [](const QJsonObject &o) {
        return o.value(QStringLiteral("remark")).toString() == QLatin1String("from-b");
    });
    QCOMPARE(atA.value(QStringLiteral("remark")).toString(), QStringLiteral("from-b"));
}

void TestDesks::deleteRacingModification_data()
{
    QTest::addColumn<int>("race");
    QTest::newRow("deleted, then a modification saved") << 0;
    QTest::newRow("deleted while edited, the entries dropped") << 1;
    QTest::newRow("modified, then a deletion of the row as first read") << 2;
}

void TestDesks::deleteRacingModification()
{
    QFETCH(int, race);
    SKIP_WITHOUT_SERVER();
    const QString server = freshServerDatabase();
    DeskProcess a(server), b(server);
    const QJsonObject made = a.ask({QStringLiteral("insert"), QStringLiteral("first")});
    QVERIFY2(made.value(QStringLiteral("ok")).toBool(), shown(made));
    const QString key = QString::number(made.value(QStringLiteral("key")).toInteger());
    QVERIFY(a.ask({QStringLiteral("insert"), QStringLiteral("other")}).value(QStringLiteral("ok")).toBool());
    QVERIFY(holdsRows(b, 2));

    if (race < 2) {
        // B is typing when A deletes the row.
        QVERIFY(b.ask({QStringLiteral("begin-edit"), key, QStringLiteral("from-b")}).value(QStringLiteral("ok")).toBool());
        QVERIFY(a.ask({QStringLiteral("remove"), key}).value(QStringLiteral("ok")).toBool());
        QVERIFY(heardAtLeast(b, 3));
        if (race == 0) {
            const QJsonObject refused = b.ask({QStringLiteral("post")});
            QVERIFY2(!refused.value(QStringLiteral("ok")).toBool(), shown(refused));
            QCOMPARE(boxesOf(refused).size(), 1);
            QVERIFY2(boxesOf(refused)[0].contains(kGone), qPrintable(boxesOf(refused)[0]));
            QVERIFY(!serverRows(server).contains(key.toLongLong()));   // not brought back
        }
        // Once B drops its entries (if they are still there), B no longer shows the row.
        QVERIFY(b.ask({QStringLiteral("cancel")}).value(QStringLiteral("ok")).toBool());
        const QJsonObject gone = waitFor(b, {QStringLiteral("show"), key}, [](const QJsonObject &o) {
            return !o.value(QStringLiteral("found")).toBool();
        });
        QVERIFY2(!gone.value(QStringLiteral("found")).toBool(), shown(gone));
        QVERIFY(!serverRows(server).contains(key.toLongLong()));
    } else {
        // A deletes the row as it read it, B's change of it not yet arrived.
        QCOMPARE(a.ask({QStringLiteral("remove-on-go"), key}).value(QStringLiteral("waiting")).toBool(), true);
        QVERIFY(b.ask({QStringLiteral("edit"), key, QStringLiteral("from-b")}).value(QStringLiteral("ok")).toBool());
        a.send({QStringLiteral("go")});
        const QJsonObject refused = a.next();
        QVERIFY2(!refused.value(QStringLiteral("ok")).toBool(), shown(refused));
        QCOMPARE(boxesOf(refused).size(), 1);
        QVERIFY2(boxesOf(refused)[0].contains(kStale), qPrintable(boxesOf(refused)[0]));
        // B's change stands, and A now shows it.
        QCOMPARE(serverRows(server).value(key.toLongLong()).remark, QStringLiteral("from-b"));
        QCOMPARE(a.ask({QStringLiteral("show"), key}).value(QStringLiteral("remark")).toString(), QStringLiteral("from-b"));
        // Deleting what it now sees goes through.
        QVERIFY(a.ask({QStringLiteral("remove"), key}).value(QStringLiteral("ok")).toBool());
        QVERIFY(!serverRows(server).contains(key.toLongLong()));
    }
    // The other row is untouched at every desk.
    QCOMPARE(serverRows(server).size(), 1);
    QVERIFY(holdsRows(a, 1));
    QVERIFY(holdsRows(b, 1));
}

void TestDesks::fiveDesksAtOnce()
{
    SKIP_WITHOUT_SERVER();
    const QString server = freshServerDatabase();
    std::vector<std::unique_ptr<DeskProcess>> desks;
    for (int i = 0; i < 5; ++i)
        desks.push_back(std::make_unique<DeskProcess>(server));
    for (int i = 0; i < 5; ++i)
        desks[size_t(i)]->send({QStringLiteral("run"), QStringLiteral("4"), QString::number(1000 + i), QStringLiteral("d%1").arg(i)});
    Ledger ledger;
    int done = 0;
    for (auto &d : desks) {
        for (;;) {
            const QJsonObject ev = d->next(20000);
            QVERIFY2(!ev.isEmpty(), "a desk stopped answering");
            if (ev.value(QStringLiteral("ev")).toString() == QLatin1String("end"))
                break;
            ledger.take(ev);
            done += ev.value(QStringLiteral("ev")).toString() == QLatin1String("done");
        }
    }
    qInfo("%d posts returned, %d stale modifications refused", done, ledger.refused);
    const QHash<qint64, ServerRow> rows = serverRows(server);
    const QStringList problems = ledger.check(rows);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(!ledger.edits.isEmpty());
    // Every desk ends up holding the server's rows as they are.
    for (auto &d : desks) {
        const QJsonObject dump = waitFor(*d, {QStringLiteral("dump")}, [&rows](const QJsonObject &o) {
            const QJsonObject held = o.value(QStringLiteral("rows")).toObject();
            if (held.size() != rows.size() || o.value(QStringLiteral("grid")).toInt() != rows.size())
                return false;
            for (auto it = rows.begin(); it != rows.end(); ++it)
                if (held.value(QString::number(it.key())).toString() != it.value().remark)
                    return false;
            return true;
        }, 10000);
        const QJsonObject held = dump.value(QStringLiteral("rows")).toObject();
        QCOMPARE(held.size(), rows.size());
        QCOMPARE(dump.value(QStringLiteral("grid")).toInt(), rows.size());
        for (auto it = rows.begin(); it != rows.end(); ++it)
            QCOMPARE(held.value(QString::number(it.key())).toString(), it.value().remark);
    }
}

void TestDesks::deskKilledWhilePosting()
{
    SKIP_WITHOUT_SERVER();
    QRandomGenerator rng(18);
    for (int round = 0; round < 3; ++round) {
        const QString server = freshServerDatabase();
        auto victim = std::make_unique<DeskProcess>(server);
        victim->send({QStringLiteral("run"), QStringLiteral("60"), QString::number(round), QStringLiteral("k%1").arg(round)});
        QThread::msleep(rng.bounded(300u, 1500u));
        ::kill(pid_t(victim->pid()), SIGKILL);
        QVERIFY(victim->process().waitForFinished(10000));
        Ledger ledger;
        while (victim->process().canReadLine()) {
            const QJsonObject ev = QJsonDocument::fromJson(victim->process().readLine()).object();
            ledger.take(ev);
        }
        QVERIFY2(!ledger.registered.isEmpty(), "the desk got nothing done before it was killed");
        const QStringList problems = ledger.check(serverRows(server), ledger.inFlight);
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("round %1, killed during %2:\n").arg(round).arg(QString::fromUtf8(shown(ledger.inFlight))) +
                                                problems.join(QLatin1Char('\n'))));
        // Nothing stays locked: another desk changes the row the dead one was at.
        DeskProcess next(server);
        const qint64 key = ledger.inFlight.value(QStringLiteral("key")).toInteger(ledger.registered.begin().key());
        if (serverRows(server).contains(key)) {
            const QJsonObject edited = next.ask({QStringLiteral("edit"), QString::number(key), QStringLiteral("after")}, 10000);
            QVERIFY2(edited.value(QStringLiteral("ok")).toBool(), shown(edited));
            QCOMPARE(serverRows(server).value(key).remark, QStringLiteral("after"));
        }
    }
}

void TestDesks::serverStoppedAndStarted()
{
    OwnServer own;
    if (!own.unavailableReason().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no server of our own to stop and start: ") + own.unavailableReason()));
    const QString server = own.connectionString();
    DeskProcess desk(server);
    const QJsonObject made = desk.ask({QStringLiteral("insert"), QStringLiteral("before")});
    QVERIFY2(made.value(QStringLiteral("ok")).toBool(), shown(made));
    const QString key = QString::number(made.value(QStringLiteral("key")).toInteger());

    // A modification, then a registration, each typed while the server is
    // away and saved once it is back.
    struct Step {
        QStringList begin;
        QString remark;
    };
    const Step steps[] = {{{QStringLiteral("begin-edit"), key, QStringLiteral("during"), phoneFor(QStringLiteral("during"))},
                           QStringLiteral("during")},
                          {{QStringLiteral("begin-insert"), QStringLiteral("typed")}, QStringLiteral("typed")}};
    for (const Step &step : steps) {
        const QJsonObject begun = desk.ask(step.begin);
        QVERIFY2(begun.value(QStringLiteral("ok")).toBool(), shown(begun));
        QCOMPARE(own.stop(), QString());
        // Idle meanwhile: the desk says nothing of the loss yet.
        const QJsonObject idle = desk.ask({QStringLiteral("settle"), QStringLiteral("1000")});
        QVERIFY2(boxesOf(idle).isEmpty(), shown(idle));
        // The save fails with one message in Chinese; the entries stay.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QJsonObject failed = desk.ask({QStringLiteral("post")}, 30000);
            QVERIFY2(!failed.value(QStringLiteral("ok")).toBool(), shown(failed));
            const QStringList boxes = boxesOf(failed);
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes[0].contains(QStringLiteral("数据库服务器")), qPrintable(boxes[0]));
            const QJsonObject kept = desk.ask({QStringLiteral("pending")});
            QVERIFY(kept.value(QStringLiteral("state")).toInt() != int(QueryState::Browsing));
            QCOMPARE(kept.value(QStringLiteral("remark")).toString(), step.remark);
        }
        QCOMPARE(own.start(), QString());
        const QJsonObject saved = desk.ask({QStringLiteral("post")}, 30000);
        QVERIFY2(saved.value(QStringLiteral("ok")).toBool(), shown(saved));
        QVERIFY2(boxesOf(saved).isEmpty(), shown(saved));
    }
    const QHash<qint64, ServerRow> rows = serverRows(server);
    QCOMPARE(rows.size(), 2);   // nothing posted twice
    QCOMPARE(rows.value(key.toLongLong()).remark, QStringLiteral("during"));
    QStringList remarks;
    for (const ServerRow &r : rows)
        remarks << r.remark;
    QVERIFY(remarks.contains(QStringLiteral("typed")));

    // Announcements reach the desk again after it reconnected.
    DeskProcess other(server);
    QVERIFY(desk.ask({QStringLiteral("watch"), QStringLiteral("later")}).value(QStringLiteral("ok")).toBool());
    const QJsonObject later = other.ask({QStringLiteral("insert"), QStringLiteral("later")});
    QVERIFY2(later.value(QStringLiteral("ok")).toBool(), shown(later));
    const qint64 seenAt = desk.seenAt();
    QVERIFY2(seenAt >= 0, "the desk no longer sees other desks' registrations");
    QVERIFY2(seenAt - later.value(QStringLiteral("at")).toInteger() < 1000, qPrintable(QString::number(seenAt - later.value(QStringLiteral("at")).toInteger())));
}

// A pair marked in the matching window at one desk shows in the same
// window at another, without a hand on it; so does the mark cleared.
void TestDesks::matchingMarksShownAtTheOtherDesk()
{
    SKIP_WITHOUT_SERVER();
    const QString server = freshServerDatabase();
    qint64 house = 0, seeker = 0;
    {
        Connection c;
        c.setConnectionString(serverConnectionString(server));
        c.setRequiredTables(schema::recordTables());
        Statement h(c, QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 联系人) VALUES ('城东', '王') RETURNING 出租房号"));
        QVERIFY(h.step());
        house = h.integer(0);
        Statement s(c, QStringLiteral("INSERT INTO 求租人信息表 (姓名, 期望房产地域) VALUES ('李', '城东') RETURNING 求租人号"));
        QVERIFY(s.step());
        seeker = s.integer(0);
    }
    DeskProcess a(server), b(server);
    for (DeskProcess *d : {&a, &b}) {
        const QJsonObject opened = d->ask({QStringLiteral("match"), QString::number(seeker)});
        QVERIFY2(opened.value(QStringLiteral("ok")).toBool(), shown(opened));
        QVERIFY(d->ask({QStringLiteral("marked"), QString::number(house)}).value(QStringLiteral("found")).toBool());
    }
    // What B's window shows for the house, asked until it is `expected` or 5 s went by.
    auto markAtB = [&](const QString &expected) {
        QJsonObject o;
        QElapsedTimer t;
        t.start();
        do {
            o = b.ask({QStringLiteral("marked"), QString::number(house)});
            if (o.value(QStringLiteral("mark")).toString() == expected)
                break;
            QThread::msleep(50);
        } while (t.elapsed() < 5000);
        return o.value(QStringLiteral("mark")).toString();
    };
    const QString offered = QStringLiteral("已推荐 ") + QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
    const QJsonObject marked = a.ask({QStringLiteral("mark"), QString::number(house), QStringLiteral("button_tuijian")});
    QVERIFY2(marked.value(QStringLiteral("ok")).toBool(), shown(marked));
    QCOMPARE(a.ask({QStringLiteral("marked"), QString::number(house)}).value(QStringLiteral("mark")).toString(), offered);
    QCOMPARE(markAtB(offered), offered);
    const QJsonObject cleared = a.ask({QStringLiteral("mark"), QString::number(house), QStringLiteral("button_qingchu")});
    QVERIFY2(cleared.value(QStringLiteral("ok")).toBool(), shown(cleared));
    QCOMPARE(markAtB(QString()), QString());
}

// Asks the desk until `pred` holds of its answer or `ms` pass; the last answer.
QJsonObject pollDesk(DeskProcess &d, const QStringList &command, const std::function<bool(const QJsonObject &)> &pred,
                     int ms)
{
    QElapsedTimer t;
    t.start();
    QJsonObject o;
    do {
        o = d.ask(command);
        if (pred(o))
            return o;
        QThread::msleep(100);
    } while (t.elapsed() < ms);
    return o;
}

bool linkUp(const QJsonObject &o) { return o.value(QStringLiteral("up")).toBool(); }

void TestDesks::idleDeskAfterServerRestart()
{
    OwnServer own;
    if (!own.unavailableReason().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no server of our own to restart: ") + own.unavailableReason()));
    const QString server = own.connectionString();
    DeskProcess a(server), b(server);
    const QJsonObject made = a.ask({QStringLiteral("insert"), QStringLiteral("before")});
    QVERIFY2(made.value(QStringLiteral("ok")).toBool(), shown(made));
    const QString key = QString::number(made.value(QStringLiteral("key")).toInteger());
    QVERIFY(b.ask({QStringLiteral("settle"), QStringLiteral("300")}).value(QStringLiteral("ok")).toBool());
    QCOMPARE(b.ask({QStringLiteral("show"), key}).value(QStringLiteral("remark")).toString(), QStringLiteral("before"));
    QVERIFY(linkUp(b.ask({QStringLiteral("link")})));

    // The server restarts while B sits idle: B finds it gone by itself.
    QCOMPARE(own.stop(), QString());
    QVERIFY2(!linkUp(pollDesk(b, {QStringLiteral("link")}, [](const QJsonObject &o) { return !linkUp(o); }, 5000)),
             "the idle desk still says it is connected while the server is down");
    QCOMPARE(own.start(), QString());
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    QVERIFY(b.ask({QStringLiteral("watch"), QStringLiteral("after")}).value(QStringLiteral("ok")).toBool());
    const QJsonObject edited = a.ask({QStringLiteral("edit"), key, QStringLiteral("after")}, 30000);
    QVERIFY2(edited.value(QStringLiteral("ok")).toBool(), shown(edited));
    // B shows A's change within 5 s of the restart, nobody touching it.
    const QJsonObject seen = pollDesk(
        b, {QStringLiteral("seen")}, [](const QJsonObject &o) { return o.value(QStringLiteral("at")).toInteger(-1) >= 0; },
        6000);
    QVERIFY2(seen.value(QStringLiteral("at")).toInteger(-1) >= 0, "desk B never showed the change made after the restart");
    QVERIFY2(sinceRestart.elapsed() < 5000, qPrintable(QStringLiteral("shown %1 ms after the restart").arg(sinceRestart.elapsed())));
    QVERIFY(linkUp(pollDesk(b, {QStringLiteral("link")}, linkUp, 2000)));
    // Nothing was said in a box while idle; later changes keep arriving.
    const QJsonObject later = a.ask({QStringLiteral("insert"), QStringLiteral("later")});
    QVERIFY2(later.value(QStringLiteral("ok")).toBool(), shown(later));
    QVERIFY(b.ask({QStringLiteral("watch"), QStringLiteral("later")}).value(QStringLiteral("ok")).toBool());
    QVERIFY2(b.seenAt() >= 0, "the desk no longer hears of other desks' registrations");
}

void TestDesks::pausedServer()
{
    OwnServer own;
    if (!own.unavailableReason().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no server of our own to pause: ") + own.unavailableReason()));
    const QString server = own.connectionString();
    DeskProcess desk(server);
    const QJsonObject made = desk.ask({QStringLiteral("insert"), QStringLiteral("first")});
    QVERIFY2(made.value(QStringLiteral("ok")).toBool(), shown(made));

    // The server's processes stop answering, the connection staying open.
    own.signalServer(SIGSTOP);
    auto resume = qScopeGuard([&] { own.signalServer(SIGCONT); });
    // A refresh and a registration each answer within 10 s and say why.
    const QList<QStringList> actions{{QStringLiteral("refresh")}, {QStringLiteral("insert"), QStringLiteral("during")}};
    for (const QStringList &action : actions) {
        QElapsedTimer t;
        t.start();
        const QJsonObject o = desk.ask(action, 12000);
        const qint64 took = t.elapsed();
        QVERIFY2(!o.isEmpty(), qPrintable(QStringLiteral("%1: no answer after %2 ms").arg(action[0]).arg(took)));
        QVERIFY2(took < 10000, qPrintable(QStringLiteral("%1 held the desk for %2 ms").arg(action[0]).arg(took)));
        QVERIFY2(!o.value(QStringLiteral("ok")).toBool(), shown(o));
        const QStringList boxes = boxesOf(o);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(QStringLiteral("没有回应")), qPrintable(boxes[0]));
        qInfo("%s answered after %lld ms", qPrintable(action[0]), took);
    }
    // The idle desk says it is not connected.
    QVERIFY(!linkUp(pollDesk(desk, {QStringLiteral("link")}, [](const QJsonObject &o) { return !linkUp(o); }, 10000)));
    resume.dismiss();
    own.signalServer(SIGCONT);
    // Back by itself, and the registration typed again is saved once.
    QVERIFY(linkUp(pollDesk(desk, {QStringLiteral("link")}, linkUp, 10000)));
    const QJsonObject again = desk.ask({QStringLiteral("insert"), QStringLiteral("after")}, 30000);
    QVERIFY2(again.value(QStringLiteral("ok")).toBool(), shown(again));
    QStringList remarks;
    for (const ServerRow &r : serverRows(server))
        remarks << r.remark;
    remarks.sort();
    // The registration sent while paused may or may not have been written, never twice.
    QVERIFY2(remarks == QStringList({QStringLiteral("after"), QStringLiteral("first")}) ||
                 remarks == QStringList({QStringLiteral("after"), QStringLiteral("during"), QStringLiteral("first")}),
             qPrintable(remarks.join(QLatin1Char(','))));
}

void TestDesks::passwordNeverShown_data()
{
    // Each line holds a password; the pieces that must never be shown.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("secret");
    const QStringList s{QStringLiteral("Sesam"), QStringLiteral("Kuchen")};
    QTest::newRow("URI with password") << QStringLiteral("postgresql://velmoria:SesamKuchen@localhost/velmoria") << s;
    QTest::newRow("URI, password percent-encoded") << QStringLiteral("postgresql://velmoria:Ses%61mKuchen@localhost/velmoria") << s;
    QTest::newRow("URI, broken percent-encoding in the password")
        << QStringLiteral("postgresql://velmoria:Sesam%zzKuchen@localhost/velmoria") << s;
    QTest::newRow("URI, broken percent-encoding after it")
        << QStringLiteral("postgresql://velmoria:SesamKuchen@localhost/vel%zzmoria") << s;
    QTest::newRow("URI, unclosed IPv6 host") << QStringLiteral("postgresql://velmoria:SesamKuchen@[::1/velmoria") << s;
    QTest::newRow("URI, unknown parameter") << QStringLiteral("postgresql://velmoria:SesamKuchen@localhost/velmoria?nosuch=1") << s;
    QTest::newRow("URI, password as parameter") << QStringLiteral("postgresql://localhost/velmoria?password=SesamKuchen") << s;
    QTest::newRow("URI, password parameter then a broken one")
        << QStringLiteral("postgresql://localhost/velmoria?password=SesamKuchen&user") << s;
    QTest::newRow("URI, password with '@' in it") << QStringLiteral("postgresql://velmoria:Sesam@Kuchen@localhost/velmoria") << s;
    QTest::newRow("URI, bad port") << QStringLiteral("postgresql://velmoria:SesamKuchen@localhost:fuenf/velmoria") << s;
    QTest::newRow("key=value") << QStringLiteral("host=localhost dbname=velmoria password=SesamKuchen") << s;
    QTest::newRow("key=value, quoted") << QStringLiteral("host=localhost password='Sesam Kuchen' dbname=velmoria") << s;
    QTest::newRow("key=value, quoted with an escaped quote") << QStringLiteral("host=localhost password='Sesam\\'Kuchen'") << s;
    QTest::newRow("key=value, unterminated quote") << QStringLiteral("host=localhost password='Sesam Kuchen") << s;
    QTest::newRow("key=value, blank in the password") << QStringLiteral("host=localhost password=Sesam Kuchen") << s;
    QTest::newRow("key=value, stray word after it") << QStringLiteral("host=localhost password=SesamKuchen oops") << s;
    QTest::newRow("key=value, password without its key") << QStringLiteral("host=localhost SesamKuchen") << s;
    QTest::newRow("key=value, misspelt key") << QStringLiteral("host=localhost passwort=SesamKuchen") << s;
    QTest::newRow("key=value, doubled '='") << QStringLiteral("host=localhost password==SesamKuchen=") << s;
    QTest::newRow("service line with password") << QStringLiteral("service=velmoria password=SesamKuchen") << s;
    QTest::newRow("service line, broken") << QStringLiteral("service=velmoria password='SesamKuchen") << s;
    QTest::newRow("password only") << QStringLiteral("password=SesamKuchen") << s;
}

void TestDesks::passwordNeverShown()
{
    QFETCH(QString, line);
    QFETCH(QStringList, secret);
    // As a desk starts with the line: the box it shows, and its status line.
    BoxScript script;
    TDM dm;
    session::setDatabaseServer(line);
    const bool ok = runGuarded([&] { dm.connectServer(line); });
    session::setDatabaseServer(QString());
    QVERIFY(!ok);
    QCOMPARE(script.boxes.size(), 1);
    const QStringList shownTexts{script.boxes[0].text, script.boxes[0].caption, dm.ADOConnection1->location(),
                                 dm.connect_admin->location(), engine::serverStringProblem(line)};
    for (const QString &text : shownTexts)
        for (const QString &piece : secret)
            QVERIFY2(!text.contains(piece), qPrintable(QStringLiteral("shown: ") + text));
    QVERIFY2(script.boxes[0].text.contains(QStringLiteral("option.ini")), qPrintable(script.boxes[0].text));
}

void TestDesks::desksStartingTogetherOnEmptyServer()
{
    SKIP_WITHOUT_SERVER();
    // Each desk brings the administrators of its own file to the empty server.
    QTemporaryDir dir;
    const QString adminFile = dir.filePath(QStringLiteral("admin.mdb"));
    QVERIFY(QFile::copy(shippedDataFolder() + QStringLiteral("/admin.mdb"), adminFile));
    for (int round = 0; round < 2; ++round) {
        const QString server = freshServerDatabase();
        std::vector<std::unique_ptr<DeskProcess>> desks;
        for (int i = 0; i < 8; ++i)
            desks.push_back(std::make_unique<DeskProcess>(server, adminFile, false));
        for (auto &d : desks) {
            const QJsonObject first = d->next(30000);
            QVERIFY2(first.value(QStringLiteral("ready")).toBool(),
                     qPrintable(QStringLiteral("round %1: ").arg(round) + QString::fromUtf8(shown(first))));
        }
        Connection c;
        c.setConnectionString(serverConnectionString(server));
        QCOMPARE(rowCount(c, QStringLiteral("管理员表")), qint64(1));
        QVERIFY(serverAdministratorPasswordMatches(c, QStringLiteral("velmoria")));
        // and every desk works on the one schema
        for (auto &d : desks)
            QVERIFY(d->ask({QStringLiteral("insert"), QStringLiteral("r%1").arg(round)}).value(QStringLiteral("ok")).toBool());
        QCOMPARE(serverRows(server).size(), 8);
    }
}

namespace {
// A role of the test cluster, signing in with the password the environment
// gives (pg_virtualenv's), dropped at the end.
struct TestRole {
    explicit TestRole(const QString &name) : name(name)
    {
        const QString password = qEnvironmentVariable("PGPASSWORD");
        engine::serverAdminExec(QString(), QStringLiteral("CREATE ROLE \"%1\" LOGIN%2").arg(name, password.isEmpty() ? QString() : QStringLiteral(" PASSWORD '%1'").arg(password)));
    }
    ~TestRole()
    {
        try {
            engine::serverAdminExec(QString(), QStringLiteral("DROP OWNED BY \"%1\" CASCADE; DROP ROLE \"%1\"").arg(name));
        } catch (const VError &) {
        }
    }
    QString name;
};

// Runs a statement as the desk's role: the reason it was refused, or empty.
QString refusal(const QString &server, const QString &sql)
{
    Connection c;
    c.setConnectionString(serverConnectionString(server));
    try {
        c.exec(sql);
    } catch (const VError &e) {
        return e.message();
    }
    return QString();
}
}

void TestDesks::deskRoleHasOnlyRowRights()
{
    SKIP_WITHOUT_SERVER();
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    const TestRole owner(QStringLiteral("velmoria_owner_") + suffix), deskRole(QStringLiteral("velmoria_desk_") + suffix);
    const QString db = QStringLiteral("velmoria_roles_") + suffix;
    engine::serverAdminExec(QString(), QStringLiteral("CREATE DATABASE \"%1\" OWNER \"%2\"").arg(db, owner.name));
    auto drop = qScopeGuard([&] {
        try {
            engine::serverAdminExec(QString(), QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(db));
        } catch (const VError &) {
        }
    });
    const QString ownerLine = QStringLiteral("dbname=%1 user=%2").arg(db, owner.name);
    const QString deskLine = QStringLiteral("dbname=%1 user=%2").arg(db, deskRole.name);

    // Before the set-up the desk cannot start, and says what to do.
    {
        BoxScript script;
        TDM dm;
        QVERIFY(!runGuarded([&] { dm.connectServer(deskLine); }));
        QCOMPARE(script.boxes.size(), 1);
        QVERIFY2(script.boxes[0].text.contains(QStringLiteral("--setup-server")), qPrintable(script.boxes[0].text));
    }
    // A role that owns the database is refused as the desks' role.
    QVERIFY_THROWS_EXCEPTION(VError, setUpServer(ownerLine, owner.name, QString()));
    setUpServer(ownerLine, deskRole.name, shippedDataFolder() + QStringLiteral("/admin.mdb"));

    const QString rows = QStringLiteral("求租人信息表");
    const QStringList refused{
        QStringLiteral("DROP TABLE %1").arg(rows),
        QStringLiteral("ALTER TABLE %1 ADD COLUMN extra text").arg(rows),
        QStringLiteral("TRUNCATE %1").arg(rows),
        QStringLiteral("CREATE TABLE other (a integer)"),
        QStringLiteral("UPDATE 管理员表 SET 密码 = 'x'"),
        QStringLiteral("INSERT INTO 管理员表 (用户名, 密码) VALUES ('mallory', 'x')"),
        QStringLiteral("DELETE FROM 管理员表"),
        QStringLiteral("SELECT 密码 FROM 管理员表"),
        QStringLiteral("DROP FUNCTION velmoria_admin_verify(text, text)"),
        QStringLiteral("ALTER FUNCTION velmoria_admin_verify(text, text) OWNER TO CURRENT_USER"),
        QStringLiteral("INSERT INTO velmoria_schema VALUES (2)"),
    };
    for (const QString &sql : refused) {
        const QString why = refusal(deskLine, sql);
        QVERIFY2(why.contains(QStringLiteral("权限")), qPrintable(sql + QStringLiteral(" -> ") + why));
    }

    // The program works with the desk's role: registrations at two desks ...
    DeskProcess a(deskLine), b(deskLine);
    QVERIFY(b.ask({QStringLiteral("watch"), QStringLiteral("by-role")}).value(QStringLiteral("ok")).toBool());
    const QJsonObject made = a.ask({QStringLiteral("insert"), QStringLiteral("by-role")});
    QVERIFY2(made.value(QStringLiteral("ok")).toBool(), shown(made));
    QVERIFY(b.seenAt() >= 0);
    const QString key = QString::number(made.value(QStringLiteral("key")).toInteger());
    QVERIFY(b.ask({QStringLiteral("edit"), key, QStringLiteral("changed")}).value(QStringLiteral("ok")).toBool());
    const QJsonObject removed = b.ask({QStringLiteral("remove"), key});
    QVERIFY2(removed.value(QStringLiteral("ok")).toBool(), shown(removed));
    // ... the keys moved past rows written with keys of their own (a restore) ...
    Connection desk;
    desk.setConnectionString(serverConnectionString(deskLine));
    desk.exec(QStringLiteral("INSERT INTO %1 (求租人号, 姓名) VALUES (500, 'restored')").arg(rows));
    desk.engine().syncKeys(rows);
    QVERIFY(a.ask({QStringLiteral("insert"), QStringLiteral("next")}).value(QStringLiteral("key")).toInteger() > 500);
    // ... and the password checked and changed through the server alone.
    QVERIFY(serverAdministratorPasswordMatches(desk, QStringLiteral("velmoria")));
    QVERIFY(!serverAdministratorPasswordMatches(desk, QStringLiteral("wrong")));
    QVERIFY(!changeServerAdministratorPassword(desk, QStringLiteral("wrong"), QStringLiteral("mine")));
    QVERIFY(changeServerAdministratorPassword(desk, QStringLiteral("velmoria"), QStringLiteral("neu")));
    QVERIFY(serverAdministratorPasswordMatches(desk, QStringLiteral("neu")));
    QVERIFY(!serverAdministratorPasswordMatches(desk, QStringLiteral("velmoria")));
    // A table of the desk's own session cannot stand in for the administrators.
    QVERIFY(refusal(deskLine, QStringLiteral("CREATE TEMP TABLE 管理员表 (用户名 text, 密码 text); "
                                             "INSERT INTO 管理员表 VALUES ('admin', 'x'); "
                                             "SELECT velmoria_admin_set_password('admin', 'x', 'y')")).isEmpty());
    QVERIFY(serverAdministratorPasswordMatches(desk, QStringLiteral("neu")));
}

// ---- the rent-seeker windows of a desk against another desk's writes ---------------------

namespace {
const QString kDetail = QStringLiteral("Form_qiouzuren_xiangxi");
const QString kRegistered = QStringLiteral("新求租人添加成功！");
const QString kUnsaved = QStringLiteral("求租人详细信息中的修改还没有保存，是否保存？");

// A registration at a plain desk; its key (0 when it failed).
qint64 registered(DeskProcess &desk, const QString &remark)
{
    const QJsonObject o = desk.ask({QStringLiteral("insert"), remark});
    return o.value(QStringLiteral("ok")).toBool() ? o.value(QStringLiteral("key")).toInteger() : 0;
}

// Waits until a window desk holds every key.
bool holdsAll(DeskProcess &desk, const QList<qint64> &keys)
{
    const QJsonObject o = waitFor(desk, {QStringLiteral("state")}, [&keys](const QJsonObject &o) {
        return std::all_of(keys.begin(), keys.end(), [&o](qint64 k) { return holdsKey(o, k); });
    });
    return std::all_of(keys.begin(), keys.end(), [&o](qint64 k) { return holdsKey(o, k); });
}

// The boxes of several answers, in order.
QStringList boxesOfAll(std::initializer_list<QJsonObject> answers)
{
    QStringList out;
    for (const QJsonObject &o : answers)
        out += boxesOf(o);
    return out;
}

bool anyContains(const QStringList &texts, const QString &part)
{
    return std::any_of(texts.begin(), texts.end(), [&part](const QString &t) { return t.contains(part); });
}

bool succeeded(const QJsonObject &o) { return o.value(QStringLiteral("ok")).toBool(); }
}

// B modifies a record, A deletes it, B submits and closes: B is told, the
// edit ends, and B's register goes on registering and refreshing.
void TestDesks::deletionElsewhereEndsTheEdit()
{
    SKIP_WITHOUT_SERVER();
    const QString server = freshServerDatabase();
    DeskProcess a(server), b(server, QStringLiteral("--window-desk"));
    const qint64 x = registered(a, QStringLiteral("x")), y = registered(a, QStringLiteral("y"));
    QVERIFY(x > 0 && y > 0);
    QVERIFY(holdsAll(b, {x, y}));
    QVERIFY(succeeded(b.ask({QStringLiteral("show-detail"), QString::number(x)})));
    QVERIFY(succeeded(b.ask({QStringLiteral("click"), kDetail, QStringLiteral("suiButton1")})));
    const QJsonObject typed = b.ask({QStringLiteral("type"), kDetail, QStringLiteral("DBEdit_gongzuo"), QStringLiteral("from-b")});
    QVERIFY2(succeeded(typed) && typed.value(QStringLiteral("modifying")).toBool(), shown(typed));
    const qint64 heard = typed.value(QStringLiteral("heard")).toInteger();

    QVERIFY(succeeded(a.ask({QStringLiteral("remove"), QString::number(x)})));
    const QJsonObject told = waitFor(b, {QStringLiteral("state")}, [heard](const QJsonObject &o) {
        return o.value(QStringLiteral("heard")).toInteger() > heard;
    });
    QVERIFY2(told.value(QStringLiteral("heard")).toInteger() > heard, shown(told));
    // The user submits and closes, as he would; his entries have nowhere to go.
    const QJsonObject answering = b.ask({QStringLiteral("answer"), QStringLiteral("discard")});
    QVERIFY(succeeded(answering));
    const QJsonObject submitted = b.ask({QStringLiteral("click"), kDetail, QStringLiteral("button_tijiaoxiougai")});
    const QJsonObject closed = b.ask({QStringLiteral("click"), kDetail, QStringLiteral("suiButton4")});
    const QStringList boxes = boxesOfAll({told, answering, submitted, closed});
    QVERIFY2(anyContains(boxes, kGone), qPrintable(boxes.join(QLatin1Char('|'))));
    QVERIFY2(!anyContains(boxes, kUnsaved), qPrintable(boxes.join(QLatin1Char('|'))));
    QVERIFY2(!closed.value(QStringLiteral("detailShown")).toBool(), shown(closed));
    QVERIFY(!closed.value(QStringLiteral("modifying")).toBool());
    QCOMPARE(closed.value(QStringLiteral("state")).toInt(), int(QueryState::Browsing));
    QVERIFY2(!holdsKey(closed, x), shown(closed));

    // The register goes on working.
    const QJsonObject reg = b.ask({QStringLiteral("register"), QStringLiteral("after")});
    QVERIFY2(succeeded(reg), shown(reg));
    QCOMPARE(boxesOf(reg), QStringList{kRegistered});
    const QJsonObject refreshed = b.ask({QStringLiteral("refresh")});
    QVERIFY2(succeeded(refreshed) && boxesOf(refreshed).isEmpty(), shown(refreshed));
    const QHash<qint64, ServerRow> rows = serverRows(server);
    QCOMPARE(rows.size(), 2);
    QVERIFY(!rows.contains(x));
    QCOMPARE(rows.value(y).remark, QStringLiteral("y"));
    QCOMPARE(refreshed.value(QStringLiteral("keys")).toArray().size(), 2);
}

void TestDesks::walkedAwayEditNeverWritten_data()
{
    QTest::addColumn<int>("walk");
    QTest::newRow("saved elsewhere, refused here, closed with 放弃") << 0;
    QTest::newRow("closed with 放弃, then changed elsewhere") << 1;
    QTest::newRow("changed elsewhere, closed with 保存 and refused, 放弃 at the next registration") << 2;
}

// A modification B walked away from is never written: not by B's next
// registrations or refresh, not over A's change of the record.
void TestDesks::walkedAwayEditNeverWritten()
{
    QFETCH(int, walk);
    SKIP_WITHOUT_SERVER();
    const QString server = freshServerDatabase();
    DeskProcess a(server), b(server, QStringLiteral("--window-desk"));
    const qint64 x = registered(a, QStringLiteral("x"));
    QVERIFY(x > 0);
    QVERIFY(holdsAll(b, {x}));
    const QString key = QString::number(x);
    QVERIFY(succeeded(b.ask({QStringLiteral("show-detail"), key})));
    QVERIFY(succeeded(b.ask({QStringLiteral("click"), kDetail, QStringLiteral("suiButton1")})));
    const QJsonObject typed = b.ask({QStringLiteral("type"), kDetail, QStringLiteral("DBEdit_lianxidianhua"), QStringLiteral("b-phone")});
    QVERIFY2(succeeded(typed), shown(typed));
    const qint64 heard = typed.value(QStringLiteral("heard")).toInteger();
    auto changeAtA = [&] {
        QVERIFY(succeeded(a.ask({QStringLiteral("edit"), key, QStringLiteral("from-a")})));
        const QJsonObject o = waitFor(b, {QStringLiteral("heard")}, [heard](const QJsonObject &o) {
            return o.value(QStringLiteral("heard")).toInteger() > heard;
        });
        QVERIFY2(o.value(QStringLiteral("heard")).toInteger() > heard, shown(o));
    };

    QStringList nextAnswers;   // for the registration's question, if any
    if (walk == 0) {
        changeAtA();
        if (QTest::currentTestFailed())
            return;
        const QJsonObject refused = b.ask({QStringLiteral("click"), kDetail, QStringLiteral("button_tijiaoxiougai")});
        QVERIFY2(anyContains(boxesOf(refused), kStale), shown(refused));
        QVERIFY(refused.value(QStringLiteral("modifying")).toBool());
        QVERIFY(succeeded(b.ask({QStringLiteral("answer"), QStringLiteral("discard")})));
        const QJsonObject closed = b.ask({QStringLiteral("click"), kDetail, QStringLiteral("suiButton4")});
        QCOMPARE(boxesOf(closed), QStringList{kUnsaved});
        QVERIFY(!closed.value(QStringLiteral("detailShown")).toBool());
    } else if (walk == 1) {
        QVERIFY(succeeded(b.ask({QStringLiteral("answer"), QStringLiteral("discard")})));
        const QJsonObject closed = b.ask({QStringLiteral("click"), kDetail, QStringLiteral("suiButton4")});
        QCOMPARE(boxesOf(closed), QStringList{kUnsaved});
        QVERIFY(!closed.value(QStringLiteral("detailShown")).toBool());
        changeAtA();
        if (QTest::currentTestFailed())
            return;
    } else {
        changeAtA();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(succeeded(b.ask({QStringLiteral("answer"), QStringLiteral("save")})));
        const QJsonObject closed = b.ask({QStringLiteral("click"), kDetail, QStringLiteral("suiButton4")});
        const QStringList boxes = boxesOf(closed);
        QVERIFY2(boxes.size() == 2 && boxes[0] == kUnsaved && boxes[1].contains(kStale), shown(closed));
        // refused: the window stays open with the entries
        QVERIFY(closed.value(QStringLiteral("detailShown")).toBool());
        QVERIFY(closed.value(QStringLiteral("modifying")).toBool());
        QVERIFY(succeeded(b.ask({QStringLiteral("answer"), QStringLiteral("discard")})));
        nextAnswers << kUnsaved;
    }
    QCOMPARE(serverRows(server).value(x).phone, phoneFor(QStringLiteral("from-a")));

    for (int i = 0; i < 2; ++i) {
        const QJsonObject reg = b.ask({QStringLiteral("register"), QStringLiteral("new%1").arg(i)});
        QVERIFY2(succeeded(reg), shown(reg));
        QCOMPARE(boxesOf(reg), (i == 0 ? nextAnswers : QStringList()) << kRegistered);
    }
    const QJsonObject refreshed = b.ask({QStringLiteral("refresh")});
    QVERIFY2(succeeded(refreshed) && boxesOf(refreshed).isEmpty(), shown(refreshed));
    QVERIFY(!refreshed.value(QStringLiteral("modifying")).toBool());
    QCOMPARE(refreshed.value(QStringLiteral("state")).toInt(), int(QueryState::Browsing));
    // A's change stands; B's abandoned phone is nowhere.
    const QHash<qint64, ServerRow> rows = serverRows(server);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.value(x).remark, QStringLiteral("from-a"));
    QCOMPARE(rows.value(x).phone, phoneFor(QStringLiteral("from-a")));
    for (const ServerRow &r : rows)
        QVERIFY2(r.phone != QLatin1String("b-phone"), qPrintable(r.remark));
}

void TestDesks::detailShowsRecordDeletedElsewhere_data()
{
    QTest::addColumn<bool>("whileAsked");
    QTest::newRow("deleted while shown") << false;
    QTest::newRow("deleted while its deletion is asked") << true;
}

// A detail window whose record another desk deletes says so, and its next
// deletion never lands on a record its user did not see.
void TestDesks::detailShowsRecordDeletedElsewhere()
{
    QFETCH(bool, whileAsked);
    SKIP_WITHOUT_SERVER();
    const QString server = freshServerDatabase();
    DeskProcess a(server), b(server, QStringLiteral("--window-desk"));
    const qint64 x = registered(a, QStringLiteral("x")), y = registered(a, QStringLiteral("y")),
                 z = registered(a, QStringLiteral("z"));
    QVERIFY(x > 0 && y > 0 && z > 0);
    QVERIFY(holdsAll(b, {x, y, z}));
    const QJsonObject opened = b.ask({QStringLiteral("show-detail"), QString::number(x)});
    QVERIFY2(succeeded(opened) && opened.value(QStringLiteral("detailShown")).toBool(), shown(opened));
    QCOMPARE(opened.value(QStringLiteral("keyBox")).toString(), QString::number(x));

    if (whileAsked) {
        // B's user reads the deletion question about X while A deletes X.
        QVERIFY(succeeded(b.ask({QStringLiteral("answer"), QStringLiteral("yes-when-gone:%1").arg(x)})));
        b.send({QStringLiteral("click"), kDetail, QStringLiteral("suiButton3")});
        const QJsonObject asked = b.next();
        QVERIFY2(asked.value(QStringLiteral("asked")).toString().startsWith(QStringLiteral("注意！")), shown(asked));
        QVERIFY(succeeded(a.ask({QStringLiteral("remove"), QString::number(x)})));
        const QJsonObject answered = b.next(20000);
        QVERIFY2(!holdsKey(answered, x), shown(answered));
        QVERIFY2(anyContains(boxesOf(answered), QStringLiteral("没有删除任何记录")), shown(answered));
        // only A's deletion happened
        const QHash<qint64, ServerRow> rows = serverRows(server);
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.contains(y) && rows.contains(z));
        return;
    }
    QVERIFY(succeeded(a.ask({QStringLiteral("remove"), QString::number(x)})));
    const QJsonObject told = waitFor(b, {QStringLiteral("state")}, [x](const QJsonObject &o) {
        return !holdsKey(o, x) && anyContains(boxesOf(o), kGone);
    });
    QVERIFY2(!holdsKey(told, x), shown(told));
    QVERIFY2(anyContains(boxesOf(told), kGone), shown(told));
    // The window shows the record now current, and a deletion there takes
    // that one, which its user now sees, and no other.
    const QString now = told.value(QStringLiteral("keyBox")).toString();
    QVERIFY2(now != QString::number(x) && !now.isEmpty(), shown(told));
    QCOMPARE(now.toLongLong(), told.value(QStringLiteral("current")).toInteger());
    QVERIFY(succeeded(b.ask({QStringLiteral("answer"), QStringLiteral("yes")})));
    const QJsonObject deleted = b.ask({QStringLiteral("click"), kDetail, QStringLiteral("suiButton3")});
    QVERIFY2(succeeded(deleted), shown(deleted));
    const QHash<qint64, ServerRow> rows = serverRows(server);
    QCOMPARE(rows.size(), 1);
    QVERIFY(!rows.contains(now.toLongLong()));
}

int main(int argc, char **argv)
{
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], "--desk") == 0) {
        QApplication app(argc, argv);
        return runDesk<Desk>(QString::fromLocal8Bit(argv[2]), argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    }
    if (argc == 3 && qstrcmp(argv[1], "--window-desk") == 0) {
        QApplication app(argc, argv);
        return runDesk<WindowDesk>(QString::fromLocal8Bit(argv[2]), QString());
    }
    QApplication app(argc, argv);
    TestDesks t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_desks.moc"
