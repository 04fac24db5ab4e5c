// The agency's daily work through its windows on the record file: follow-ups
// added from each register's detail window, listed newest first, reminded on
// their date and ticked off; viewings recorded from the matching window and
// from a record's window, shown on both sides and marked in the matching
// list; deals closing a rental and a sale pair (both links, the fee, one
// transaction that a failing write leaves undone) and cancelled again by the
// administrator; the deals of a month printed to PDF and exported; and the
// new tables carried by backup and restore and emptied with their registers.
#include "daily/daily_print.h"
#include "daily/daily_windows.h"
#include "data/backup.h"
#include "data/cleanup.h"
#include "data/schema.h"
#include "exchange/deals_export.h"
#include "exchange/sheet.h"
#include "matching/match_windows.h"
#include "register_fixture.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/startup_run.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDateTimeEdit>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>

using namespace daily;
using matching::Pair;

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }

// The register kinds of the fixture by subject.
QString kindId(Subject s)
{
    switch (s) {
    case Subject::Rental: return u("rental");
    case Subject::Sale: return u("sale");
    case Subject::RentSeeker: return u("rentSeeker");
    case Subject::Buyer: return u("buyer");
    }
    return {};
}
QString feeColumn(Pair p) { return p == Pair::Rent ? u("已收取中介费用(元)") : u("收取中介费用(元)"); }

// Types text into an edit or memo, what it held replaced; characters
// beyond ASCII come as key events carrying the character, as an input
// method delivers them.
bool enterText(QWidget *window, const QString &name, const QString &text)
{
    QWidget *w = window ? window->findChild<QWidget *>(name) : nullptr;
    if (!w) {
        QTest::qFail(qPrintable(uidriver::missing(window, name)), __FILE__, __LINE__);
        return false;
    }
    uidriver::replaceText(w, QString());
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    return true;
}

QStringList gridColumn(TextGrid *g, int column)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << g->text(r, column);
    return out;
}

// The register windows, the matching windows and the daily work's windows
// on a fresh record file.
struct DailyFixture : RegisterFixture {
    DailyFixture()
    {
        windows.emplace_back(new Tform_chuzufang_peidui);
        windows.emplace_back(new TForm_chushoufang_peidui);
        windows.emplace_back(new TForm_qiouzuren_peidui);
        windows.emplace_back(new TForm_qiougouren_peidui);
        windows.emplace_back(new TForm_peidui_shezhi);
        windows.emplace_back(new TForm_chuzufang_genjin);
        windows.emplace_back(new TForm_chushoufang_genjin);
        windows.emplace_back(new TForm_qiouzuren_genjin);
        windows.emplace_back(new TForm_qiougouren_genjin);
        windows.emplace_back(new TForm_genjin_bianji);
        windows.emplace_back(new TForm_kanfang_bianji);
        windows.emplace_back(new TForm_chengjiao_bianji);
        windows.emplace_back(new TForm_chengjiao);
        windows.emplace_back(new TForm_tixing);
    }
    RecordDailyScreen *dailyWindow(Subject s) const { return qobject_cast<RecordDailyScreen *>(window(dailyKind(s).objectName)); }
    RemindersScreen *reminders() const { return qobject_cast<RemindersScreen *>(window(u("Form_tixing"))); }
    DealsScreen *deals() const { return qobject_cast<DealsScreen *>(window(u("Form_chengjiao"))); }

    // A record of the register, free, with the seeded fee of 200.
    qlonglong add(Subject s, const QString &name = u("Chen")) const { return record(kindId(s), u("城东"), u("13800000000"), 0, name); }

    // The record shown in its detail window and the window's follow-up
    // button clicked: the record's daily window.
    RecordDailyScreen *openDaily(Subject s, qlonglong key)
    {
        const RegisterKind &k = kindOf(kindId(s));
        query(kindId(s))->requery(Selection::byKey(k.table, k.key, u("num"), true), {{u("num"), key}});
        FormWindow *d = detail(kindId(s));
        d->showWindow();
        if (!tryClickButton(d, u("button_genjin")))
            return nullptr;
        RecordDailyScreen *w = dailyWindow(s);
        return w && w->isVisible() && w->record() == key ? w : nullptr;
    }

    // The matching window of a house opened from its detail window, every
    // criterion unticked, the client's row chosen.
    matching::MatchScreen *openPair(Pair p, qlonglong house, qlonglong client)
    {
        const Subject s = subjectOf(p, matching::Side::Listing);
        const RegisterKind &k = kindOf(kindId(s));
        query(kindId(s))->requery(Selection::byKey(k.table, k.key, u("num"), true), {{u("num"), house}});
        FormWindow *d = detail(kindId(s));
        d->showWindow();
        if (!tryClickButton(d, u("button_peidui")))
            return nullptr;
        auto *w = qobject_cast<matching::MatchScreen *>(window(p == Pair::Rent ? u("form_chuzufang_peidui") : u("Form_chushoufang_peidui")));
        if (!w || !w->isVisible())
            return nullptr;
        for (int a = 0; a < matching::AttributeCount; ++a)
            child<QCheckBox>(w, matching::tickControl(a))->setChecked(false);
        auto *grid = child<QTableView>(w, u("Grid_peidui"));
        const int row = w->model()->rowOf(client);
        if (row < 0)
            return nullptr;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(w->model()->index(row, 0)).center());
        return grid->currentIndex().row() == row ? w : nullptr;
    }

    // The deal window of a pair from its matching window, filled in.
    FormWindow *fillDeal(Pair p, qlonglong house, qlonglong client, const QString &amount, const QString &houseFee,
                         const QString &clientFee)
    {
        matching::MatchScreen *m = openPair(p, house, client);
        if (!m || !tryClickButton(m, u("button_chengjiao")))
            return nullptr;
        FormWindow *w = window(u("Form_chengjiao_bianji"));
        if (!w->isVisible() || !tryTypeInto(w, u("Edit_jine"), amount) || !tryTypeInto(w, u("Edit_fangfang"), houseFee) ||
            !tryTypeInto(w, u("Edit_kehu"), clientFee))
            return nullptr;
        return w;
    }

    QVariant link(Subject s, qlonglong key) const { return cell(kindId(s), key, kindOf(kindId(s)).crossReference); }
    QString fee(Pair p, qlonglong client) const
    {
        return cell(kindId(subjectOf(p, matching::Side::Client)), client, feeColumn(p)).toString();
    }
    int dealRows() const { return dbValue(db(), u("SELECT count(*) FROM 成交记录")).toInt(); }
};

Deal dealOf(Pair p, qlonglong house, qlonglong client, const QDate &day, double houseFee, double clientFee)
{
    Deal d;
    d.pair = p;
    d.house = house;
    d.client = client;
    d.day = day;
    d.amount = u("1500");
    d.unit = p == Pair::Rent ? u("元/月") : u("万元");
    d.leaseStart = day;
    d.leaseEnd = day.addYears(1);
    d.houseFee = houseFee;
    d.clientFee = clientFee;
    return d;
}
}

class TestDaily : public QObject {
    Q_OBJECT
    std::unique_ptr<DailyFixture> f;

private Q_SLOTS:
    void initTestCase() { registerFaultLayer(); }
    void init() { f = std::make_unique<DailyFixture>(); }
    void cleanup() { f.reset(); }

    void subjects_data()
    {
        QTest::addColumn<int>("subject");
        QTest::newRow("rental") << int(Subject::Rental);
        QTest::newRow("sale") << int(Subject::Sale);
        QTest::newRow("rent-seeker") << int(Subject::RentSeeker);
        QTest::newRow("buyer") << int(Subject::Buyer);
    }
    void pairs_data()
    {
        QTest::addColumn<int>("pair");
        QTest::newRow("rent") << int(Pair::Rent);
        QTest::newRow("sale") << int(Pair::Sale);
    }

    // From each register's detail window: two follow-ups added in the small
    // window (which opens with the cursor in the text), listed newest first
    // whatever the order they were entered in, the clerk remembered; the one
    // due today is reminded, opens its record and is ticked off, the one due
    // tomorrow waits for its day.
    void followUpsNewestFirstRemindedAndTickedOff_data() { subjects_data(); }
    void followUpsNewestFirstRemindedAndTickedOff()
    {
        QFETCH(int, subject);
        const Subject s = Subject(subject);
        f->add(s, u("Other"));
        const qlonglong key = f->add(s);
        RecordDailyScreen *w = f->openDaily(s, key);
        QVERIFY(w);
        QCOMPARE(w->followUpGrid()->rowCount(), 0);
        FormWindow *editor = f->window(u("Form_genjin_bianji"));
        const QDate today = QDate::currentDate();

        auto addOne = [&](const QDateTime &at, const QString &how, const QString &text, const QDate &next) {
            clickButton(w, u("button_xinzeng"));
            QVERIFY(editor->isVisible());
            QCOMPARE(editor->focusWidget(), child<QWidget>(editor, u("Memo_neirong")));
            child<QDateTimeEdit>(editor, u("DateTimeEdit_shijian"))->setDateTime(at);
            STEP(enterText(editor, u("Edit_genjinren"), u("小王")));
            choose(editor, u("ComboBox_fangshi"), how);
            STEP(enterText(editor, u("Memo_neirong"), text));
            child<QCheckBox>(editor, u("CheckBox_xiaci"))->setChecked(true);
            child<QDateTimeEdit>(editor, u("DateEdit_xiaci"))->setDate(next);
            clickButton(editor, u("button_baocun"));
            QVERIFY(!editor->isVisible());
        };
        // the later one entered first
        addOne(QDateTime(today, QTime(10, 30)), u("面谈"), u("看了房，嫌贵"), today);
        if (QTest::currentTestFailed())
            return;
        addOne(QDateTime(today.addDays(-1), QTime(9, 0)), u("电话"), u("约明天看房"), today.addDays(1));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(gridColumn(w->followUpGrid(), 3), (QStringList{u("看了房，嫌贵"), u("约明天看房")}));
        QCOMPARE(gridColumn(w->followUpGrid(), 2), (QStringList{u("面谈"), u("电话")}));
        QCOMPARE(dbValue(f->db(), u("SELECT count(*) FROM 跟进记录 WHERE 对象 = '%1' AND 记录号 = %2").arg(subjectName(s)).arg(key)).toInt(), 2);
        // the clerk is offered again
        clickButton(w, u("button_xinzeng"));
        QCOMPARE(child<QLineEdit>(editor, u("Edit_genjinren"))->text(), u("小王"));
        clickButton(editor, u("button_cancel"));

        // today's reminder: only the follow-up due today
        RemindersScreen *r = f->reminders();
        QVERIFY(showReminders(nullptr, false));
        QVERIFY(r->isVisible());
        QCOMPARE(r->reminders().size(), 1);
        QCOMPARE(r->reminders()[0].kind, Reminder::FollowUpDue);
        QCOMPARE(r->reminders()[0].record, key);
        QVERIFY(r->grid()->text(0, 2).contains(u("看了房，嫌贵")));
        // it opens its record's detail window
        f->detail(kindId(s))->hide();
        r->grid()->setCurrentRow(0);
        clickButton(r, u("button_dakai"));
        QVERIFY(f->detail(kindId(s))->isVisible());
        QCOMPARE(f->query(kindId(s))->currentKey().toLongLong(), key);
        // ticked off, it leaves the reminders and shows done in the record's window
        clickButton(r, u("button_yiban"));
        QCOMPARE(r->reminders().size(), 0);
        QCOMPARE(gridColumn(w->followUpGrid(), 5), (QStringList{u("✓"), QString()}));
        r->close();
        QVERIFY(!showReminders(nullptr, false));
        QVERIFY(!r->isVisible());
        // tomorrow the other one is due
        QCOMPARE(r->reload(today.addDays(1)), 1);
        QCOMPARE(r->reminders()[0].text.contains(u("约明天看房")), true);
        // the record's print-out lists both
        auto report = recordReport(f->db(), s, key);
        QStringList printed;
        for (int page = 0; page < report->pageCount(); ++page)
            for (const rpt::PageItem &item : report->pageItems(page))
                printed << item.text;
        QVERIFY(printed.contains(u("看了房，嫌贵")));
        QVERIFY(printed.contains(u("约明天看房")));
        QVERIFY(f->boxes.boxes.isEmpty());
    }

    // Years of follow-ups are read a page at a time as the list scrolls:
    // the first page at once, every one once scrolled to the end, newest
    // first across the pages.
    void manyFollowUpsListedPageByPage()
    {
        const qlonglong key = f->add(Subject::Buyer);
        const QDateTime start(QDate(2020, 1, 1), QTime(8, 0));
        for (int i = 0; i < 130; ++i) {
            FollowUp fu;
            fu.subject = Subject::Buyer;
            fu.record = key;
            fu.at = start.addSecs(qint64(i) * 3600 * 7);
            fu.text = QString::number(i);
            addFollowUp(f->db(), fu);
        }
        RecordDailyScreen *w = f->openDaily(Subject::Buyer, key);
        QVERIFY(w);
        QVERIFY(w->followUpGrid()->rowCount() < 130);
        QCOMPARE(w->followUpGrid()->text(0, 3), u("129"));
        w->followUpGrid()->scrollToBottom();
        w->followUpGrid()->readAll();
        QCOMPARE(w->followUpGrid()->rowCount(), 130);
        QStringList expected;
        for (int i = 129; i >= 0; --i)
            expected << QString::number(i);
        QCOMPARE(gridColumn(w->followUpGrid(), 3), expected);
        // the last one chosen is the oldest, ticked off by its key
        w->followUpGrid()->setCurrentRow(129);
        clickButton(w, u("button_yiban"));
        QCOMPARE(dbValue(f->db(), u("SELECT 内容 FROM 跟进记录 WHERE 已办 = 1")).toString(), u("0"));
    }

    // The reminders of a day: follow-ups due then or overdue and not done,
    // that day's viewings, and the leases of deals not cancelled that end
    // within 30 days; nothing else.
    void remindersOfADay()
    {
        Connection &c = f->db();
        const QDate day(2026, 12, 13);
        const qlonglong seeker = f->add(Subject::RentSeeker), buyer = f->add(Subject::Buyer);
        auto followUp = [&](Subject s, qlonglong key, const QDate &next, bool done, const char *text) {
            FollowUp fu;
            fu.subject = s;
            fu.record = key;
            fu.at = QDateTime(day.addDays(-10), QTime(9, 0));
            fu.next = next;
            fu.done = done;
            fu.text = u(text);
            addFollowUp(c, fu);
        };
        followUp(Subject::RentSeeker, seeker, day.addDays(-3), false, "逾期的");
        followUp(Subject::Buyer, buyer, day, false, "今天的");
        followUp(Subject::Buyer, buyer, day, true, "已办的");
        followUp(Subject::Buyer, buyer, day.addDays(1), false, "明天的");
        followUp(Subject::Buyer, buyer, QDate(), false, "不用再跟的");
        const qlonglong house = f->add(Subject::Rental);
        auto viewing = [&](const QDateTime &at) {
            Viewing v;
            v.house = house;
            v.client = seeker;
            v.at = at;
            addViewing(c, v);
        };
        viewing(QDateTime(day, QTime(15, 30)));
        viewing(QDateTime(day.addDays(1), QTime(9, 0)));
        viewing(QDateTime(day.addDays(-1), QTime(23, 59)));
        QList<qlonglong> houses, seekers;
        for (int i = 0; i < 3; ++i) {
            houses << f->add(Subject::Rental);
            seekers << f->add(Subject::RentSeeker);
        }
        auto lease = [&](int i, const QDate &end) {
            Deal d = dealOf(Pair::Rent, houses[i], seekers[i], day.addYears(-1), 1, 1);
            d.leaseEnd = end;
            return makeDeal(c, d);
        };
        lease(0, day.addDays(30));
        lease(1, day.addDays(31));
        cancelDeal(c, lease(2, day.addDays(5)), u("admin"), day);

        RemindersScreen *r = f->reminders();
        QCOMPARE(r->reload(day), 4);
        QList<Reminder::Kind> kinds;
        QList<qlonglong> records;
        for (const Reminder &x : r->reminders()) {
            kinds << x.kind;
            records << x.record;
        }
        QCOMPARE(kinds, (QList<Reminder::Kind>{Reminder::FollowUpDue, Reminder::FollowUpDue, Reminder::ViewingToday,
                                                Reminder::LeaseEnding}));
        QCOMPARE(records, (QList<qlonglong>{seeker, buyer, seeker, houses[0]}));
        QCOMPARE(r->grid()->text(0, 1), u("2026-12-10 逾期"));
        QVERIFY(r->grid()->text(1, 2).contains(u("今天的")));
    }

    // After signing in the reminders open when there is something to show,
    // and not otherwise; the main window's item says when there is nothing.
    void remindersAfterSigningIn_data()
    {
        QTest::addColumn<bool>("due");
        QTest::newRow("a follow-up due") << true;
        QTest::newRow("nothing due") << false;
    }
    void remindersAfterSigningIn()
    {
        QFETCH(bool, due);
        f.reset();
        StartupRun run;
        BoxScript boxes;
        run.create();
        if (due) {
            FollowUp fu;
            fu.subject = Subject::Rental;
            fu.record = 1;
            fu.at = QDateTime::currentDateTime().addDays(-1);
            fu.next = QDate::currentDate();
            fu.text = u("回电话");
            addFollowUp(*DM->ADOConnection1, fu);
        }
        QVERIFY(run.start(loginAsOrdinaryUser));
        QCOMPARE(Form_tixing->isVisible(), due);
        QVERIFY(boxes.boxes.isEmpty());
        Form_tixing->close();
        Mainform->findChild<QAction *>(u("R1"))->trigger();
        QCOMPARE(Form_tixing->isVisible(), due);
        QCOMPARE(boxes.texts(), due ? QStringList() : QStringList{u("今天没有需要提醒的事项。")});
    }

    // Correcting and removing a follow-up is the administrator's: an
    // ordinary user is refused and nothing changes.
    void correctingAndRemovingNeedTheAdministrator()
    {
        const qlonglong key = f->add(Subject::RentSeeker);
        FollowUp one;
        one.subject = Subject::RentSeeker;
        one.record = key;
        one.at = QDateTime(QDate::currentDate(), QTime(9, 0));
        one.how = u("电话");
        one.text = u("第一次联系");
        addFollowUp(f->db(), one);
        RecordDailyScreen *w = f->openDaily(Subject::RentSeeker, key);
        QVERIFY(w);
        FormWindow *editor = f->window(u("Form_genjin_bianji"));
        const QString refused = u("你没有此操作的权限！如仍出现此情况,请与系统管理员联系。");

        session::setUserRole(2);
        clickButton(w, u("button_xiugai"));
        clickButton(w, u("button_shanchu"));
        QCOMPARE(f->boxes.texts(), (QStringList{refused, refused}));
        QVERIFY(!editor->isVisible());
        QCOMPARE(dbValue(f->db(), u("SELECT 内容 FROM 跟进记录")).toString(), u("第一次联系"));
        f->boxes.clear();

        session::setUserRole(1);
        clickButton(w, u("button_xiugai"));
        QVERIFY(editor->isVisible());
        QCOMPARE(child<QPlainTextEdit>(editor, u("Memo_neirong"))->toPlainText(), u("第一次联系"));
        STEP(enterText(editor, u("Memo_neirong"), u("第一次联系，已改")));
        clickButton(editor, u("button_baocun"));
        QCOMPARE(dbValue(f->db(), u("SELECT 内容 FROM 跟进记录")).toString(), u("第一次联系，已改"));
        QCOMPARE(gridColumn(w->followUpGrid(), 3), QStringList{u("第一次联系，已改")});
        f->boxes.answer(BoxAnswer::Yes);
        clickButton(w, u("button_shanchu"));
        QCOMPARE(dbValue(f->db(), u("SELECT count(*) FROM 跟进记录")).toInt(), 0);
        QCOMPARE(w->followUpGrid()->rowCount(), 0);
    }

    // A viewing recorded from the matching window for the chosen pair shows
    // in both records' windows and marks the pair in the matching list; one
    // recorded from the client's window finds the house by its number.
    void viewingShownOnBothSides_data() { pairs_data(); }
    void viewingShownOnBothSides()
    {
        QFETCH(int, pair);
        const Pair p = Pair(pair);
        const Subject houseSide = subjectOf(p, matching::Side::Listing), clientSide = subjectOf(p, matching::Side::Client);
        const qlonglong house = f->add(houseSide);
        const qlonglong client = f->add(clientSide, u("张三"));
        const qlonglong other = f->add(clientSide, u("李四"));
        matching::MatchScreen *m = f->openPair(p, house, client);
        QVERIFY(m);
        clickButton(m, u("button_kanfang"));
        FormWindow *editor = f->window(u("Form_kanfang_bianji"));
        QVERIFY(editor->isVisible());
        QVERIFY(!child<QComboBox>(editor, u("ComboBox_duifang"))->isEnabled());
        choose(editor, u("ComboBox_pingjia"), u("不满意"));
        STEP(enterText(editor, u("Memo_beizhu"), u("嫌租金高")));
        clickButton(editor, u("button_baocun"));
        QCOMPARE(dbValue(f->db(), u("SELECT count(*) FROM 看房记录 WHERE 配对 = '%1' AND 房号 = %2 AND 客户号 = %3")
                                      .arg(pairName(p)).arg(house).arg(client))
                     .toInt(),
                 1);
        // the matching list marks the viewed pair only
        const int marks = m->model()->columnCount() - 1;
        QVERIFY(m->model()->data(m->model()->index(m->model()->rowOf(client), marks)).toString().contains(u("已看房")));
        QVERIFY(!m->model()->data(m->model()->index(m->model()->rowOf(other), marks)).toString().contains(u("已看房")));

        RecordDailyScreen *h = f->openDaily(houseSide, house);
        QVERIFY(h);
        QCOMPARE(gridColumn(h->viewingGrid(), 1), QStringList{u("%1 张三").arg(client)});
        QCOMPARE(gridColumn(h->viewingGrid(), 3), QStringList{u("不满意")});
        RecordDailyScreen *c = f->openDaily(clientSide, client);
        QVERIFY(c);
        const QString road = f->cell(kindId(houseSide), house, u("所处路段")).toString();   // a house is named by its road
        QCOMPARE(gridColumn(c->viewingGrid(), 1), QStringList{u("%1 %2").arg(house).arg(road)});
        QCOMPARE(gridColumn(c->viewingGrid(), 4), QStringList{u("嫌租金高")});

        // from the other client's own window, the house chosen by number
        RecordDailyScreen *o = f->openDaily(clientSide, other);
        QVERIFY(o);
        clickButton(o, u("button_kanfang"));
        typeInto(editor, u("Edit_chazhao"), QString::number(house));
        clickButton(editor, u("button_chazhao"));
        auto *found = child<QComboBox>(editor, u("ComboBox_duifang"));
        QCOMPARE(found->count(), 1);
        QCOMPARE(found->currentData().toLongLong(), house);
        clickButton(editor, u("button_baocun"));
        QCOMPARE(gridColumn(o->viewingGrid(), 1), QStringList{u("%1 %2").arg(house).arg(road)});
        QCOMPARE(h->viewingGrid()->rowCount(), 2);   // the house's window follows
        QVERIFY(f->boxes.texts().isEmpty());
    }

    // A deal from the matching window links both records, adds the client's
    // commission to the fee and takes both out of the matching lists; the
    // administrator cancels it and both records are as they were, the deal
    // kept as cancelled. An ordinary user may not cancel.
    void dealClosesThePairAndIsCancelled_data() { pairs_data(); }
    void dealClosesThePairAndIsCancelled()
    {
        QFETCH(int, pair);
        const Pair p = Pair(pair);
        const Subject houseSide = subjectOf(p, matching::Side::Listing), clientSide = subjectOf(p, matching::Side::Client);
        const qlonglong house = f->add(houseSide);
        const qlonglong client = f->add(clientSide);
        FormWindow *w = f->fillDeal(p, house, client, u("1500"), u("800"), u("700.5"));
        QVERIFY(w);
        clickButton(w, u("button_baocun"));
        QCOMPARE(f->boxes.texts(), QStringList{u("成交已保存！")});
        f->boxes.clear();
        QVERIFY(!w->isVisible());
        QCOMPARE(f->link(houseSide, house).toLongLong(), client);
        QCOMPARE(f->link(clientSide, client).toLongLong(), house);
        QCOMPARE(f->fee(p, client), u("900.50"));
        QCOMPARE(f->dealRows(), 1);
        // the house left the matching list of its own window
        auto *m = qobject_cast<matching::MatchScreen *>(f->window(p == Pair::Rent ? u("form_chuzufang_peidui") : u("Form_chushoufang_peidui")));
        QVERIFY(m->ranking().recordTaken);
        QCOMPARE(m->model()->rowCount(), 0);
        // the register's query shows the new link
        QCOMPARE(f->query(kindId(houseSide))->column(kindOf(kindId(houseSide)).crossReference).toLongLong(), client);

        DealsScreen *d = f->deals();
        d->showWindow();
        d->setPeriod(QDate::currentDate(), QDate::currentDate());
        QCOMPARE(d->deals().size(), 1);
        QCOMPARE(d->grid()->text(0, 8), u("700.50"));
        d->grid()->setCurrentRow(0);
        session::setUserRole(2);
        clickButton(d, u("button_quxiao"));
        QCOMPARE(f->boxes.texts(), QStringList{u("你没有此操作的权限！如仍出现此情况,请与系统管理员联系。")});
        QCOMPARE(f->link(houseSide, house).toLongLong(), client);
        f->boxes.clear();

        session::setUserRole(1);
        f->boxes.answer(BoxAnswer::Yes);
        clickButton(d, u("button_quxiao"));
        QCOMPARE(f->link(houseSide, house).toLongLong(), 0);
        QCOMPARE(f->link(clientSide, client).toLongLong(), 0);
        QCOMPARE(f->fee(p, client), u("200"));
        QCOMPARE(f->dealRows(), 1);
        QCOMPARE(dbValue(f->db(), u("SELECT 已取消 FROM 成交记录")).toInt(), 1);
        QVERIFY(d->grid()->text(0, 10).startsWith(u("已取消")));
        // cancelled once only
        QCOMPARE(errorOf([&] { cancelDeal(f->db(), d->deals()[0].key, u("admin"), QDate::currentDate()); }),
                 u("成交记录 %1 已经取消过了。").arg(d->deals()[0].key));
        QCOMPARE(f->fee(p, client), u("200"));
    }

    // A deal that cannot be written writes nothing: the house taken at
    // another desk while the deal window was open, or the engine refusing
    // the deal's own row (the last write of the transaction) leave both
    // records and their fee as they were, and the clerk is told.
    void refusedDealLeavesBothRecords_data()
    {
        QTest::addColumn<int>("pair");
        QTest::addColumn<bool>("takenElsewhere");
        QTest::addColumn<QString>("told");
        QTest::newRow("rent, house taken meanwhile") << int(Pair::Rent) << true << u("已经成交");
        QTest::newRow("sale, house taken meanwhile") << int(Pair::Sale) << true << u("已经成交");
        QTest::newRow("rent, the deal's row refused") << int(Pair::Rent) << false << u("deal refused");
        QTest::newRow("sale, the deal's row refused") << int(Pair::Sale) << false << u("deal refused");
    }
    void refusedDealLeavesBothRecords()
    {
        QFETCH(int, pair);
        QFETCH(bool, takenElsewhere);
        QFETCH(QString, told);
        const Pair p = Pair(pair);
        const Subject houseSide = subjectOf(p, matching::Side::Listing), clientSide = subjectOf(p, matching::Side::Client);
        const qlonglong house = f->add(houseSide);
        const qlonglong client = f->add(clientSide);
        FormWindow *w = f->fillDeal(p, house, client, u("1500"), u("800"), u("700"));
        QVERIFY(w);
        const QString table = kindOf(kindId(houseSide)).table, key = kindOf(kindId(houseSide)).key;
        if (takenElsewhere)
            f->exec(u("UPDATE %1 SET %2 = 999 WHERE %3 = %4").arg(table, kindOf(kindId(houseSide)).crossReference, key).arg(house));
        else
            f->exec(u("CREATE TRIGGER refuse BEFORE INSERT ON 成交记录 BEGIN SELECT RAISE(ABORT, 'deal refused'); END"));
        clickButton(w, u("button_baocun"));
        QCOMPARE(f->boxes.boxes.size(), 1);
        QVERIFY2(f->boxes.boxes[0].text.contains(told), qPrintable(f->boxes.boxes[0].text));
        QCOMPARE(f->link(houseSide, house).toLongLong(), takenElsewhere ? 999 : 0);
        QCOMPARE(f->link(clientSide, client).toLongLong(), 0);
        QCOMPARE(f->fee(p, client), u("200"));
        QCOMPARE(f->dealRows(), 0);
        QVERIFY(w->isVisible());   // the entries stay for another try
    }

    // Every write of a deal failing in turn (disk full at each write of the
    // transaction and its journal): the deal is either wholly made or not
    // at all, never one record linked without the other.
    void everyFailingWriteLeavesTheDealWholeOrUndone()
    {
        int faults = 0;
        for (int n = 1;; ++n) {
            QVERIFY2(n < 500, "the deal never ran through");
            QTemporaryDir dir;
            const QString path = dir.filePath(u("house.mdb"));
            QVERIFY(QFile::copy(shippedDataFolder() + u("/house.mdb"), path));
            QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            qlonglong house = 0, client = 0;
            {
                Connection c;
                c.setConnectionString(recordConnectionString(path));
                c.setRequiredTables(schema::recordDatabase());
                c.connect();
                c.exec(u("INSERT INTO 出租房信息表 (所处路段, 获租人) VALUES ('人民路', 0)"));
                house = c.engine().lastInsertKey();
                c.exec(u("INSERT INTO 求租人信息表 (姓名, \"已收取中介费用(元)\", 现租住房号) VALUES ('张三', '200', 0)"));
                client = c.engine().lastInsertKey();
            }
            QString error;
            bool fired = false;
            {
                Connection c;
                c.setConnectionString(recordConnectionString(path));
                c.setRequiredTables(schema::recordDatabase());
                c.setFileLayer(kFaultLayer);
                c.connect();
                armFault(FaultOn::Write, n, SQLITE_FULL);
                error = errorOf([&] { makeDeal(c, dealOf(Pair::Rent, house, client, QDate(2026, 11, 2), 100, 50)); });
                fired = disarmFault();
            }
            Connection check;
            check.setConnectionString(recordConnectionString(path));
            check.connect();
            const bool made = error == u("<no error>");
            QCOMPARE(dbValue(check, u("SELECT 获租人 FROM 出租房信息表")).toLongLong(), made ? client : 0);
            QCOMPARE(dbValue(check, u("SELECT 现租住房号 FROM 求租人信息表")).toLongLong(), made ? house : 0);
            QCOMPARE(dbValue(check, u("SELECT \"已收取中介费用(元)\" FROM 求租人信息表")).toString(), made ? u("250") : u("200"));
            QCOMPARE(dbValue(check, u("SELECT count(*) FROM 成交记录")).toInt(), made ? 1 : 0);
            if (!fired) {
                QVERIFY2(made, qPrintable(error));
                break;
            }
            ++faults;
        }
        QVERIFY(faults > 0);
    }

    // The deals of two months printed to PDF: each month's commission total
    // and the period's, read back from the file, count the deals not
    // cancelled.
    void dealsOfAMonthPrintedToPdf()
    {
        QDir bin(QStringLiteral("/usr/bin"));
        if (!bin.exists(u("pdftotext")))
            QSKIP("pdftotext (poppler-utils) is not installed");
        Connection &c = f->db();
        QList<qlonglong> houses, clients;
        for (int i = 0; i < 4; ++i) {
            houses << f->add(Subject::Rental);
            clients << f->add(Subject::RentSeeker);
        }
        makeDeal(c, dealOf(Pair::Rent, houses[0], clients[0], QDate(2026, 11, 3), 400, 200));
        makeDeal(c, dealOf(Pair::Rent, houses[1], clients[1], QDate(2026, 11, 28), 300, 150.5));
        makeDeal(c, dealOf(Pair::Rent, houses[2], clients[2], QDate(2026, 12, 1), 100, 100));
        const qint64 cancelled = makeDeal(c, dealOf(Pair::Rent, houses[3], clients[3], QDate(2026, 12, 5), 5000, 5000));
        cancelDeal(c, cancelled, u("admin"), QDate(2026, 12, 6));
        // one deal outside the period
        const qlonglong late = f->add(Subject::Sale), buyer = f->add(Subject::Buyer);
        makeDeal(c, dealOf(Pair::Sale, late, buyer, QDate(2027, 1, 2), 9000, 9000));

        QTemporaryDir dir;
        const QString pdf = dir.filePath(u("deals.pdf"));
        auto report = dealsReport(c, QDate(2026, 11, 1), QDate(2026, 12, 31));
        QString error;
        QVERIFY2(report->exportPdf(pdf, &error), qPrintable(error));
        QProcess p;
        p.start(u("pdftotext"), {u("-layout"), pdf, u("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(QRegularExpression(u("2026年11月合计\\s+1050.50")).match(text).hasMatch(), qPrintable(text));
        QVERIFY2(QRegularExpression(u("2026年12月合计\\s+200(?!\\d)")).match(text).hasMatch(), qPrintable(text));
        QVERIFY2(text.contains(u("佣金总计：1250.50 元")), qPrintable(text));
        QVERIFY2(text.contains(u("共 4 笔成交")), qPrintable(text));
        QVERIFY(!text.contains(u("18000")));
    }

    // The deals of the period go out like a register: every column titled
    // with its name, one row a deal, to CSV and to a workbook.
    void dealsExportedLikeARegister_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("csv") << u("deals.csv");
        QTest::newRow("xlsx") << u("deals.xlsx");
    }
    void dealsExportedLikeARegister()
    {
        QFETCH(QString, file);
        exchange::installDealsExport();
        const qlonglong house = f->add(Subject::Sale), buyer = f->add(Subject::Buyer);
        makeDeal(f->db(), dealOf(Pair::Sale, house, buyer, QDate(2026, 10, 9), 3000, 2000));
        const qlonglong h2 = f->add(Subject::Rental), s2 = f->add(Subject::RentSeeker);
        makeDeal(f->db(), dealOf(Pair::Rent, h2, s2, QDate(2026, 9, 30), 10, 20));   // outside
        const qlonglong h3 = f->add(Subject::Rental), s3 = f->add(Subject::RentSeeker);
        makeDeal(f->db(), dealOf(Pair::Rent, h3, s3, QDate(2026, 10, 1), 30, 40));   // the period's first day
        DealsScreen *d = f->deals();
        d->setPeriod(QDate(2026, 10, 1), QDate(2026, 10, 31));
        QTemporaryDir dir;
        QCOMPARE(d->exportTo(dir.filePath(file)), 2);
        const exchange::Sheet sheet = exchange::readSheet(dir.filePath(file));
        QCOMPARE(sheet.header, schema::deals().columnNames());
        QCOMPARE(sheet.rows.size(), 2);
        QCOMPARE(sheet.rows[0].value(int(sheet.header.indexOf(u("房号")))), QString::number(h3));
        QCOMPARE(sheet.rows[1].value(int(sheet.header.indexOf(u("房号")))), QString::number(house));
        QCOMPARE(sheet.rows[1].value(int(sheet.header.indexOf(u("客户佣金")))), u("2000"));
    }

    // Backup and restore carry the new tables with the registers; emptying
    // a register takes the follow-ups, viewings and deals of its records.
    void backupRestoreAndCleanupCarryTheDailyRows()
    {
        Connection &c = f->db();
        const qlonglong house = f->add(Subject::Rental), client = f->add(Subject::RentSeeker);
        FollowUp fu;
        fu.subject = Subject::Rental;
        fu.record = house;
        fu.at = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
        fu.text = u("回访");
        addFollowUp(c, fu);
        Viewing v;
        v.house = house;
        v.client = client;
        v.at = QDateTime(QDate(2026, 12, 2), QTime(15, 0));
        addViewing(c, v);
        makeDeal(c, dealOf(Pair::Rent, house, client, QDate(2026, 12, 3), 1, 2));
        const qlonglong sale = f->add(Subject::Sale);
        fu.subject = Subject::Sale;
        fu.record = sale;
        addFollowUp(c, fu);

        auto counts = [&] {
            QList<int> n;
            for (const char *t : {"跟进记录", "看房记录", "成交记录"})
                n << dbValue(c, u("SELECT count(*) FROM ") + u(t)).toInt();
            return n;
        };
        QCOMPARE(counts(), (QList<int>{2, 1, 1}));
        QTemporaryDir dir;
        const QString bak = dir.filePath(u("house.bak"));
        backupDatabase(c, bak);
        c.exec(u("DELETE FROM 跟进记录; DELETE FROM 看房记录; DELETE FROM 成交记录"));
        QCOMPARE(counts(), (QList<int>{0, 0, 0}));
        QCOMPARE(replaceDatabaseFile(c, bak), QString());
        QCOMPARE(counts(), (QList<int>{2, 1, 1}));
        QCOMPARE(dbValue(c, u("SELECT 内容 FROM 跟进记录 WHERE 记录号 = %1").arg(house)).toString(), u("回访"));

        // the rentals emptied: their follow-up, viewing and deal go, the
        // sale's follow-up stays
        EmptyingPass pass({{f->query(u("rental")), Selection::of(u("出租房信息表"), QString())}});
        while (pass.step()) {
        }
        QCOMPARE(counts(), (QList<int>{1, 0, 0}));
        QCOMPARE(dbValue(c, u("SELECT 对象 FROM 跟进记录")).toString(), u("出售房"));
    }
};

QTEST_MAIN(TestDaily)
#include "tst_daily.moc"
