// Matching houses and clients in the record database: both directions
// agree on every pair over generated records, the hard conditions leave out
// taken houses and housed clients, the matching windows open from the four
// detail windows with a ranked list, the funnel narrows and relaxes it, the
// marks "不合适" and "已推荐" are kept in the database (through a restart and
// a backup and restore), a database file made before the matching tables
// works, and the settings are the administrator's.
#include "data/backup.h"
#include "matching/match_windows.h"
#include "matching/store.h"
#include "register_fixture.h"
#include "registers/choices.h"
#include "tests/support/startup_run.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <map>

using namespace matching;

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }
using Columns = QList<QPair<QString, QVariant>>;

// The register kinds of the fixture for a pair and a side.
QString kindId(Pair pair, matching::Side side)
{
    if (pair == Pair::Rent)
        return side == matching::Side::Listing ? QStringLiteral("rental") : QStringLiteral("rentSeeker");
    return side == matching::Side::Listing ? QStringLiteral("sale") : QStringLiteral("buyer");
}

// A wish column or a house column for an attribute of a pair.
Columns attributeColumns(Pair pair, matching::Side side, int attribute, const QVariant &value, const QVariant &unit = {})
{
    const AttributeDef &a = attributes(pair)[attribute];
    Columns c{{side == matching::Side::Listing ? a.listingColumn : a.wishColumn, value}};
    const QString unitColumn = side == matching::Side::Listing ? a.listingUnit : a.wishUnit;
    if (!unitColumn.isEmpty())
        c << qMakePair(unitColumn, unit);
    return c;
}

// The rows of the grid, as the keys shown, top to bottom.
QList<qint64> shownKeys(MatchScreen *w)
{
    QList<qint64> out;
    for (int r = 0; r < w->model()->rowCount(); ++r)
        out << w->model()->data(w->model()->index(r, 1)).toLongLong();
    return out;
}

// Moves the grid to the row of `key`, as a click on it does.
bool selectKey(MatchScreen *w, qint64 key)
{
    auto *grid = child<QTableView>(w, QStringLiteral("Grid_peidui"));
    const int row = w->model()->rowOf(key);
    if (!grid || row < 0)
        return false;
    const QRect cell = grid->visualRect(w->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    return grid->currentIndex().row() == row;
}

QString cellText(MatchScreen *w, qint64 key, int column)
{
    return w->model()->data(w->model()->index(w->model()->rowOf(key), column)).toString();
}
int markColumn(MatchScreen *w) { return w->model()->columnCount() - 1; }

// Register windows and the matching windows, fresh databases.
struct MatchFixture : RegisterFixture {
    MatchFixture()
    {
        windows.emplace_back(new Tform_chuzufang_peidui);
        windows.emplace_back(new TForm_chushoufang_peidui);
        windows.emplace_back(new TForm_qiouzuren_peidui);
        windows.emplace_back(new TForm_qiougouren_peidui);
        windows.emplace_back(new TForm_peidui_shezhi);
    }
    MatchScreen *matchWindow(Pair pair, matching::Side side) const
    {
        const MatchKind &k = pair == Pair::Rent ? (side == matching::Side::Listing ? rentalMatch() : rentSeekerMatch())
                                                : (side == matching::Side::Listing ? saleMatch() : buyerMatch());
        return qobject_cast<MatchScreen *>(window(k.objectName));
    }
    // A record of a side with the given columns (its cross-reference 0
    // unless given).
    qlonglong add(Pair pair, matching::Side side, Columns columns) const
    {
        const RegisterKind &k = kindOf(kindId(pair, side));
        bool crossGiven = false;
        for (const auto &c : columns)
            crossGiven = crossGiven || c.first == k.crossReference;
        if (!crossGiven)
            columns << qMakePair(k.crossReference, QVariant(0));
        return insert(kindId(pair, side), columns);
    }
    // The detail window of a record shown as a lookup shows it, then its
    // matching button clicked; the matching window that opened.
    MatchScreen *openFromDetail(Pair pair, matching::Side side, qlonglong key)
    {
        const RegisterKind &k = kindOf(kindId(pair, side));
        query(kindId(pair, side))->requery(Selection::byKey(k.table, k.key, QStringLiteral("num"), true),
                                           {{QStringLiteral("num"), key}});
        FormWindow *d = detail(kindId(pair, side));
        d->showWindow();
        if (!tryClickButton(d, QStringLiteral("button_peidui")))
            return nullptr;
        MatchScreen *w = matchWindow(pair, side);
        return w && w->isVisible() ? w : nullptr;
    }
};

// The items of every attribute's list (a few streets for the street), and
// the rent units with the older "元/一年".
struct AttributeLists {
    std::array<QStringList, AttributeCount> items;
    QStringList units;
};
AttributeLists attributeLists(Pair p)
{
    using namespace registers::choices;
    return {{districts(), categories(), layouts(), areas(), floors(), decorations(), ownerships(),
             QStringList{u("人民路"), u("人民路12号"), u("解放路"), u("长江路3号")}, p == Pair::Rent ? rents() : prices()},
            rentUnits() << u("元/一年")};
}

// A random item of a list, or a blank, "不限" or an odd text now and then.
QVariant pick(QRandomGenerator &r, const QStringList &items)
{
    const int n = int(r.bounded(items.size() + 4));
    if (n < items.size())
        return items[n];
    switch (n - items.size()) {
    case 0: return QVariant();   // null
    case 1: return QString();
    case 2: return u("不限");
    default: return u("面议");
    }
}
}

class TestMatching : public QObject {
    Q_OBJECT
    std::unique_ptr<MatchFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<MatchFixture>(); }
    void cleanup() { f.reset(); }

    void pairs_data()
    {
        QTest::addColumn<int>("pair");
        QTest::newRow("rent") << int(Pair::Rent);
        QTest::newRow("sale") << int(Pair::Sale);
    }

    // Every house ranks every free client with the score and the verdicts
    // that the client gives the house, over generated records that hold
    // every item of the lists, blanks, "不限", odd texts, every rent unit
    // (the older "元/一年" too) and taken records; and both agree with the
    // judgement of the pair on its own.
    void symmetryOverGeneratedData_data() { pairs_data(); }
    void symmetryOverGeneratedData()
    {
        QFETCH(int, pair);
        const Pair p = Pair(pair);
        QRandomGenerator r(20261212u + uint(pair));
        const AttributeLists lists = attributeLists(p);
        QList<qlonglong> houses, clients;
        for (int i = 0; i < 50; ++i)
            for (matching::Side side : {matching::Side::Listing, matching::Side::Client}) {
                Columns c;
                for (int a = 0; a < AttributeCount; ++a)
                    c << attributeColumns(p, side, a, pick(r, lists.items[a]), pick(r, lists.units));
                // one in five has taken a house, or been taken
                c << qMakePair(kindOf(kindId(p, side)).crossReference, QVariant(r.bounded(5) == 0 ? 1 + i : 0));
                (side == matching::Side::Listing ? houses : clients) << f->add(p, side, c);
            }

        struct Seen {
            int score;
            std::array<Verdict, AttributeCount> verdicts;
        };
        std::map<std::pair<qint64, qint64>, Seen> fromHouses, fromClients;
        std::array<int, 4> kinds{};
        const Settings s;
        auto rankAll = [&](matching::Side side, const QList<qlonglong> &keys, auto &into) {
            for (qlonglong key : keys) {
                const QString table = side == matching::Side::Listing ? tables(p).listingTable : tables(p).clientTable;
                const QString keyColumn = side == matching::Side::Listing ? tables(p).listingKey : tables(p).clientKey;
                const QString taken = side == matching::Side::Listing ? tables(p).listingTaken : tables(p).clientTaken;
                Texts own;
                for (int a = 0; a < AttributeCount; ++a) {
                    const AttributeDef &d = attributes(p)[a];
                    const QString v = side == matching::Side::Listing ? d.listingColumn : d.wishColumn;
                    const QString un = side == matching::Side::Listing ? d.listingUnit : d.wishUnit;
                    own.value[a] = dbValue(f->db(), QStringLiteral("SELECT \"%1\" FROM %2 WHERE %3 = %4").arg(v, table, keyColumn).arg(key)).toString().toUtf8();
                    if (!un.isEmpty())
                        own.unit[a] = dbValue(f->db(), QStringLiteral("SELECT \"%1\" FROM %2 WHERE %3 = %4").arg(un, table, keyColumn).arg(key)).toString().toUtf8();
                }
                const QByteArray cross = dbValue(f->db(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(taken, table, keyColumn).arg(key)).toString().toUtf8();
                const Ranking rk = rank(f->db(), p, side, key, cross, own, s, {});
                QCOMPARE(rk.candidates, 50);
                if (rk.recordTaken)
                    continue;
                for (const Candidate &c : rk.free) {
                    const auto pairKey = side == matching::Side::Listing ? std::make_pair(key, c.key) : std::make_pair(c.key, key);
                    into[pairKey] = Seen{c.score, c.verdicts};
                    // the same as judging the pair on its own
                    const Texts other = rk.texts(c);
                    const Assessment a = side == matching::Side::Listing ? assess(p, s, own, other) : assess(p, s, other, own);
                    QCOMPARE(a.score, c.score);
                    QVERIFY(a.verdicts == c.verdicts);
                    for (Verdict v : c.verdicts)
                        ++kinds[int(v)];
                }
            }
        };
        rankAll(matching::Side::Listing, houses, fromHouses);
        rankAll(matching::Side::Client, clients, fromClients);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(fromHouses.size() > 500);
        QCOMPARE(fromHouses.size(), fromClients.size());
        for (const auto &[key, seen] : fromHouses) {
            const auto other = fromClients.find(key);
            QVERIFY2(other != fromClients.end(), qPrintable(QStringLiteral("house %1, client %2").arg(key.first).arg(key.second)));
            QCOMPARE(other->second.score, seen.score);
            QVERIFY(other->second.verdicts == seen.verdicts);
        }
        // the data reached every verdict
        for (int n : kinds)
            QVERIFY(n > 0);
    }

    // A taken house and a housed client are left out of every list; a
    // housed client's own list is empty, and the window says why.
    void hardConditions_data() { pairs_data(); }
    void hardConditions()
    {
        QFETCH(int, pair);
        const Pair p = Pair(pair);
        const RegisterKind &house = kindOf(kindId(p, matching::Side::Listing)), &client = kindOf(kindId(p, matching::Side::Client));
        const Columns district = attributeColumns(p, matching::Side::Listing, District, u("城东"));
        const Columns wish = attributeColumns(p, matching::Side::Client, District, u("城东"));
        const qlonglong free = f->add(p, matching::Side::Listing, district);
        const qlonglong taken = f->add(p, matching::Side::Listing, Columns(district) << qMakePair(house.crossReference, QVariant(7)));
        const qlonglong nobody = f->add(p, matching::Side::Listing, Columns(district) << qMakePair(house.crossReference, QVariant()));
        const qlonglong seeker = f->add(p, matching::Side::Client, wish);
        const qlonglong housed = f->add(p, matching::Side::Client, Columns(wish) << qMakePair(client.crossReference, QVariant(3)));

        MatchScreen *w = f->openFromDetail(p, matching::Side::Client, seeker);
        QVERIFY(w);
        QCOMPARE(w->funnel().candidates, 3);
        QCOMPARE(w->funnel().passing, 2);
        QCOMPARE(shownKeys(w), (QList<qint64>{free, nobody}));
        Q_UNUSED(taken);

        w = f->openFromDetail(p, matching::Side::Listing, free);
        QVERIFY(w);
        QCOMPARE(w->funnel().candidates, 2);
        QCOMPARE(shownKeys(w), QList<qint64>{seeker});

        w = f->openFromDetail(p, matching::Side::Client, housed);
        QVERIFY(w);
        QCOMPARE(w->funnel().passing, 0);
        QVERIFY(shownKeys(w).isEmpty());
        QCOMPARE(f->labelText(w, QStringLiteral("Label_count")), u("该客户已有房，不再配对"));
        QVERIFY(f->boxes.boxes.isEmpty());
    }

    // The button of each detail window opens the matching window of its
    // record: the counterparts ranked best first, with the reasons of the
    // chosen one; with no current record it says so.
    void detailButtonOpensRankedList_data()
    {
        QTest::addColumn<int>("pair");
        QTest::addColumn<int>("side");
        for (Pair p : {Pair::Rent, Pair::Sale})
            for (matching::Side s : {matching::Side::Listing, matching::Side::Client})
                QTest::addRow("%s", qPrintable(kindId(p, s))) << int(p) << int(s);
    }
    void detailButtonOpensRankedList()
    {
        QFETCH(int, pair);
        QFETCH(int, side);
        const Pair p = Pair(pair);
        const matching::Side me = matching::Side(side), other = me == matching::Side::Listing ? matching::Side::Client : matching::Side::Listing;
        const QVariant unit = p == Pair::Rent ? QVariant(u("元/月")) : QVariant();
        const QString money = p == Pair::Rent ? u("500-700") : u("20000-40000");
        auto record = [&](matching::Side s, const char *district, const char *layout, const QString &amount) {
            return attributeColumns(p, s, District, u(district)) + attributeColumns(p, s, Layout, u(layout)) +
                   attributeColumns(p, s, Money, amount, unit);
        };
        const qlonglong mine = f->add(p, me, record(me, "城东", "中套", money));
        const qlonglong best = f->add(p, other, record(other, "城东", "中套", money));
        const qlonglong near = f->add(p, other, record(other, "城东南", "大套", money));
        const qlonglong fewer = f->add(p, other, record(other, "城东", "", money));

        FormWindow *d = f->detail(kindId(p, me));
        auto *button = child<QPushButton>(d, QStringLiteral("button_peidui"));
        QVERIFY(button);
        QCOMPARE(button->text(), me == matching::Side::Listing ? u("配对客户 &M") : u("配对房源 &M"));

        // an empty selection: nothing to match
        const RegisterKind &k = kindOf(kindId(p, me));
        f->query(kindId(p, me))->requery(QStringLiteral("select * from %1 where %2 = -1").arg(k.table, k.key), {}, k.table);
        d->showWindow();
        clickButton(d, QStringLiteral("button_peidui"));
        QCOMPARE(f->boxes.boxes.size(), 1);
        QCOMPARE(f->boxes.boxes[0],
                 informationBox(d->objectName(), u("提示"), u("没有可配对的") + (p == Pair::Rent ? (me == matching::Side::Listing ? u("出租房") : u("求租人")) : (me == matching::Side::Listing ? u("出售房") : u("求购人"))) + u("！")));
        QVERIFY(!f->matchWindow(p, me)->isVisible());
        f->boxes.clear();

        MatchScreen *w = f->openFromDetail(p, me, mine);
        QVERIFY(w);
        QVERIFY(f->boxes.boxes.isEmpty());
        // best: three fits; fewer: the layout unknown; near: the district
        // near and the layout missing (the rent or price ticked, fitting)
        QCOMPARE(shownKeys(w), (QList<qint64>{best, fewer, near}));
        QCOMPARE(cellText(w, best, 0), QStringLiteral("75"));
        QCOMPARE(cellText(w, fewer, 0), QStringLiteral("70"));
        QCOMPARE(cellText(w, near, 0), QStringLiteral("60"));
        QCOMPARE(cellText(w, near, w->model()->attributeColumn(District)), u("≈"));
        QCOMPARE(cellText(w, near, w->model()->attributeColumn(Layout)), u("✗"));
        QCOMPARE(cellText(w, fewer, w->model()->attributeColumn(Layout)), u("?"));
        QCOMPARE(cellText(w, best, w->model()->attributeColumn(Money)), u("✓"));
        QVERIFY(f->labelText(w, QStringLiteral("Label_dangqian")).contains(QString::number(mine)));
        QCOMPARE(f->labelText(w, QStringLiteral("Label_count")),
                 u("共列出：3 个") + (p == Pair::Rent ? (me == matching::Side::Listing ? u("求租人") : u("出租房"))
                                                       : (me == matching::Side::Listing ? u("求购人") : u("出售房"))));
        // the reasons of the chosen pair, both texts side by side
        QVERIFY(selectKey(w, near));
        const QString why = child<QPlainTextEdit>(w, QStringLiteral("Memo_liyou"))->toPlainText();
        QVERIFY2(why.contains(u("≈ 地域  期望：城东  房源：城东南")) || why.contains(u("≈ 地域  期望：城东南  房源：城东")),
                 qPrintable(why));
        QVERIFY2(why.contains(u("✗ 套型")), qPrintable(why));
    }

    // The funnel counts the candidates, those passing the hard conditions
    // and those fitting each criterion; a ticked criterion leaves out the
    // pairs it does not fit, and unticking it brings them back at once.
    void funnelNarrowsAndRelaxes()
    {
        const Pair p = Pair::Rent;
        auto house = [&](const char *district, const char *rent) {
            return f->add(p, matching::Side::Listing, attributeColumns(p, matching::Side::Listing, District, u(district)) +
                                                attributeColumns(p, matching::Side::Listing, Money, u(rent), u("元/月")));
        };
        const qlonglong fits = house("城东", "500-700"), west = house("城西", "500-700"),
                        dear = house("城东", "3000-5000"), near = house("城东南", "500-700");
        f->add(p, matching::Side::Listing, Columns(attributeColumns(p, matching::Side::Listing, District, u("城东"))) << qMakePair(u("获租人"), QVariant(9)));
        const qlonglong seeker = f->add(p, matching::Side::Client, attributeColumns(p, matching::Side::Client, District, u("城东")) +
                                                             attributeColumns(p, matching::Side::Client, Money, u("500-700"), u("元/月")));
        MatchScreen *w = f->openFromDetail(p, matching::Side::Client, seeker);
        QVERIFY(w);
        auto *district = child<QCheckBox>(w, tickControl(District));
        auto *rent = child<QCheckBox>(w, tickControl(Money));
        // district and rent are ticked when the window opens
        QVERIFY(district->isChecked() && rent->isChecked());
        QCOMPARE(shownKeys(w), (QList<qint64>{fits, near}));
        QCOMPARE(w->funnel().candidates, 5);
        QCOMPARE(w->funnel().passing, 2);
        QCOMPARE(w->funnel().fits[District], 1);
        QCOMPARE(w->funnel().near[District], 1);
        QCOMPARE(w->funnel().fits[Money], 2);
        QCOMPARE(district->text(), u("地域  ✓1  ≈1"));
        QCOMPARE(f->labelText(w, QStringLiteral("Label_yingxing")), u("符合硬性条件：2"));

        QTest::mouseClick(district, Qt::LeftButton, {}, QPoint(8, district->height() / 2));
        QVERIFY(!district->isChecked());
        QCOMPARE(shownKeys(w), (QList<qint64>{fits, near, west}));
        QTest::mouseClick(rent, Qt::LeftButton, {}, QPoint(8, rent->height() / 2));
        QCOMPARE(shownKeys(w), (QList<qint64>{fits, near, west, dear}));
        QTest::mouseClick(district, Qt::LeftButton, {}, QPoint(8, district->height() / 2));
        QCOMPARE(shownKeys(w), (QList<qint64>{fits, near, dear}));
        QCOMPARE(f->labelText(w, QStringLiteral("Label_count")), u("共列出：3 个出租房"));
    }

    // Whatever is ticked, with the dismissed pairs shown or not, the funnel
    // counts the rows listed: "符合硬性条件" and the count line give their
    // number, each criterion's ✓ and ≈ how many of them show that sign. The
    // rows listed are the free counterparts, not dismissed unless shown,
    // that fail no ticked criterion (their signs as the list shows them
    // with nothing ticked).
    void funnelCountsAreTheRowsListed_data() { detailButtonOpensRankedList_data(); }
    void funnelCountsAreTheRowsListed()
    {
        QFETCH(int, pair);
        QFETCH(int, side);
        const Pair p = Pair(pair);
        const matching::Side me = matching::Side(side), other = me == matching::Side::Listing ? matching::Side::Client : matching::Side::Listing;
        const AttributeLists lists = attributeLists(p);
        Columns own;
        for (int a = 0; a < AttributeCount; ++a)
            own << attributeColumns(p, me, a, lists.items[a][1], u("元/月"));
        const qlonglong mine = f->add(p, me, own);
        QRandomGenerator r(4711u + uint(2 * pair + side));
        QList<qlonglong> free;
        for (int i = 0; i < 14; ++i) {
            Columns c;
            for (int a = 0; a < AttributeCount; ++a)
                c << attributeColumns(p, other, a, pick(r, lists.items[a]), pick(r, lists.units));
            free << f->add(p, other, c);
        }
        // one taken counterpart, never listed; one pair dismissed
        Columns taken;
        for (int a = 0; a < AttributeCount; ++a)
            taken << attributeColumns(p, other, a, lists.items[a][1], u("元/月"));
        f->add(p, other, taken << qMakePair(kindOf(kindId(p, other)).crossReference, QVariant(3)));
        const qlonglong dismissed = free[2];
        const qlonglong house = me == matching::Side::Listing ? mine : dismissed, client = me == matching::Side::Listing ? dismissed : mine;
        markDismissed(f->db(), p, house, client, true);

        MatchScreen *w = f->openFromDetail(p, me, mine);
        QVERIFY(w);
        std::array<QCheckBox *, AttributeCount> ticks{};
        for (int a = 0; a < AttributeCount; ++a) {
            ticks[a] = child<QCheckBox>(w, tickControl(a));
            QVERIFY(ticks[a]);
        }
        auto *showDismissed = child<QCheckBox>(w, QStringLiteral("CheckBox_buheshi"));
        for (QCheckBox *t : ticks)
            t->setChecked(false);
        showDismissed->setChecked(true);
        QList<qint64> all = shownKeys(w);
        std::sort(all.begin(), all.end());
        QCOMPARE(all, free);
        std::map<qint64, QStringList> signs;
        for (qint64 key : free)
            for (int a = 0; a < AttributeCount; ++a)
                signs[key] << cellText(w, key, w->model()->attributeColumn(a));

        const QString noun = p == Pair::Rent ? (other == matching::Side::Listing ? u("出租房") : u("求租人"))
                                             : (other == matching::Side::Listing ? u("出售房") : u("求购人"));
        const auto &attrs = attributes(p);
        int narrowed = 0;
        // every combination, in an order that changes one tick at a time
        for (bool shown : {false, true})
            for (int step = 0; step < (1 << AttributeCount); ++step) {
                const int ticked = step ^ (step >> 1);
                showDismissed->setChecked(shown);
                for (int a = 0; a < AttributeCount; ++a)
                    ticks[a]->setChecked(ticked & (1 << a));
                QList<qint64> expected;
                std::array<int, AttributeCount> fits{}, near{};
                for (qint64 key : free) {
                    bool kept = shown || key != dismissed;
                    for (int a = 0; a < AttributeCount; ++a)
                        kept = kept && !((ticked & (1 << a)) && signs[key][a] == u("✗"));
                    if (!kept)
                        continue;
                    expected << key;
                    for (int a = 0; a < AttributeCount; ++a) {
                        fits[a] += signs[key][a] == u("✓");
                        near[a] += signs[key][a] == u("≈");
                    }
                }
                QList<qint64> listed = shownKeys(w);
                std::sort(listed.begin(), listed.end());
                const QString where = QStringLiteral("ticks %1, dismissed %2").arg(ticked, AttributeCount, 2, QLatin1Char('0')).arg(shown ? "shown" : "hidden");
                QVERIFY2(listed == expected, qPrintable(where));
                const int n = int(listed.size());
                narrowed += n > 0 && n < int(free.size());
                QVERIFY2(f->labelText(w, QStringLiteral("Label_yingxing")) == u("符合硬性条件：%1").arg(n), qPrintable(where));
                QVERIFY2(f->labelText(w, QStringLiteral("Label_count")) == u("共列出：%1 个%2").arg(n).arg(noun), qPrintable(where));
                for (int a = 0; a < AttributeCount; ++a)
                    QVERIFY2(ticks[a]->text() == u("%1  ✓%2  ≈%3").arg(attrs[a].title).arg(fits[a]).arg(near[a]),
                             qPrintable(where + QStringLiteral(": ") + ticks[a]->text()));
            }
        // the fixture narrows the list in many ways, not only to nothing
        QVERIFY2(narrowed > 100, qPrintable(QString::number(narrowed)));
        QVERIFY(f->boxes.boxes.isEmpty());
    }

    // With six-figure counts every criterion of the funnel still shows its
    // title and both counts whole in its box, as do the counts above them.
    void funnelCountsReadableWithLargeData()
    {
        const Pair p = Pair::Rent;
        DM->ADOConnection1->exec(u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 123456) "
                                   "INSERT INTO 出租房信息表 (房产地域, 房产类别, 租金, 租金单位, 获租人, 联系人) "
                                   "SELECT CASE WHEN i % 7 = 0 THEN '城东南' ELSE '城东' END, '高层楼', '500-700', '元/月', 0, '王' FROM n"));
        const qlonglong seeker = f->add(p, matching::Side::Client,
                                        attributeColumns(p, matching::Side::Client, District, u("城东")) +
                                            attributeColumns(p, matching::Side::Client, Money, u("500-700"), u("元/月")));
        MatchScreen *w = f->openFromDetail(p, matching::Side::Client, seeker);
        QVERIFY(w);
        QStringList cut;
        for (QCheckBox *box : w->findChildren<QCheckBox *>()) {
            QStyleOptionButton opt;
            opt.initFrom(box);
            const int room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box).width();
            if (box->fontMetrics().horizontalAdvance(box->text()) > room)
                cut << box->text();
        }
        for (QLabel *label : w->findChildren<QLabel *>())
            if (label->isVisible() && label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
                cut << label->text();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY(child<QCheckBox>(w, tickControl(District))->text().contains(u("✓105820  ≈17636")));
    }

    // "不合适" takes the pair out of the list on both sides and keeps it in
    // the database; shown on request it carries its mark; cleared, it is an
    // ordinary pair again. "已推荐" shows its date.
    void marksOfAPair()
    {
        const Pair p = Pair::Sale;
        const Columns wish = attributeColumns(p, matching::Side::Client, District, u("城北"));
        const qlonglong buyer = f->add(p, matching::Side::Client, wish);
        const qlonglong a = f->add(p, matching::Side::Listing, attributeColumns(p, matching::Side::Listing, District, u("城北")));
        const qlonglong b = f->add(p, matching::Side::Listing, attributeColumns(p, matching::Side::Listing, District, u("城西北")));
        MatchScreen *w = f->openFromDetail(p, matching::Side::Client, buyer);
        QVERIFY(w);
        QCOMPARE(shownKeys(w), (QList<qint64>{a, b}));

        QVERIFY(selectKey(w, a));
        clickButton(w, QStringLiteral("button_buheshi"));
        QCOMPARE(shownKeys(w), QList<qint64>{b});
        QCOMPARE(markOf(f->db(), p, a, buyer), (Mark{QDate(), true}));
        // from the house's side the pair is gone as well
        MatchScreen *fromHouse = f->openFromDetail(p, matching::Side::Listing, a);
        QVERIFY(fromHouse);
        QVERIFY(shownKeys(fromHouse).isEmpty());
        fromHouse->close();

        auto *showDismissed = child<QCheckBox>(w, QStringLiteral("CheckBox_buheshi"));
        QTest::mouseClick(showDismissed, Qt::LeftButton, {}, QPoint(8, showDismissed->height() / 2));
        QCOMPARE(shownKeys(w), (QList<qint64>{a, b}));
        QCOMPARE(cellText(w, a, markColumn(w)), u("不合适"));

        QVERIFY(selectKey(w, b));
        clickButton(w, QStringLiteral("button_tuijian"));
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
        QCOMPARE(cellText(w, b, markColumn(w)), u("已推荐 ") + today);
        QCOMPARE(markOf(f->db(), p, b, buyer), (Mark{QDate::currentDate(), false}));

        QVERIFY(selectKey(w, a));
        clickButton(w, QStringLiteral("button_qingchu"));
        QCOMPARE(cellText(w, a, markColumn(w)), QString());
        QTest::mouseClick(showDismissed, Qt::LeftButton, {}, QPoint(8, showDismissed->height() / 2));
        QCOMPARE(shownKeys(w), (QList<qint64>{a, b}));
        QCOMPARE(markOf(f->db(), p, a, buyer), Mark{});
        QVERIFY(f->boxes.boxes.isEmpty());
    }

    // A row leads to the counterpart's detail window, its query narrowed to
    // that record as the lookups narrow it.
    void counterpartDetail()
    {
        const Pair p = Pair::Rent;
        const qlonglong house = f->add(p, matching::Side::Listing, attributeColumns(p, matching::Side::Listing, District, u("城南")));
        const qlonglong other = f->add(p, matching::Side::Client, attributeColumns(p, matching::Side::Client, District, u("城南")));
        f->add(p, matching::Side::Client, attributeColumns(p, matching::Side::Client, District, u("城北")));
        MatchScreen *w = f->openFromDetail(p, matching::Side::Listing, house);
        QVERIFY(w);
        QVERIFY(selectKey(w, other));
        clickButton(w, QStringLiteral("button_xiangxi"));
        Query *clients = f->query(QStringLiteral("rentSeeker"));
        QCOMPARE(clients->sql(), u("select * from 求租人信息表 where 求租人号=:num"));
        QCOMPARE(clients->rowCount(), 1);
        QCOMPARE(clients->column(u("求租人号")).toLongLong(), other);
        QVERIFY(f->detail(QStringLiteral("rentSeeker"))->isVisible());
    }

    // The shipped database file has the matching tables; a restore of a
    // backup made before them takes the marks away, the tables come back
    // empty when the database is connected again, and matching goes on.
    void databaseMadeBeforeMatching()
    {
        auto tableCount = [&] {
            return dbValue(f->db(), u("SELECT count(*) FROM sqlite_master WHERE name IN ('配对标记', '配对设置')")).toInt();
        };
        QCOMPARE(tableCount(), 2);
        const QString old = f->ws.folder() + QStringLiteral("old.mdb");
        QVERIFY(QFile::copy(f->ws.housePath(), old));
        {
            Connection before;
            before.setConnectionString(recordConnectionString(old));
            before.exec(u("DROP TABLE 配对标记; DROP TABLE 配对设置"));
        }

        const Pair p = Pair::Rent;
        const qlonglong house = f->add(p, matching::Side::Listing, attributeColumns(p, matching::Side::Listing, District, u("城南")));
        const qlonglong seeker = f->add(p, matching::Side::Client, attributeColumns(p, matching::Side::Client, District, u("城南")));
        MatchScreen *w = f->openFromDetail(p, matching::Side::Client, seeker);
        QVERIFY(w);
        QCOMPARE(tableCount(), 2);
        QVERIFY(selectKey(w, house));
        clickButton(w, QStringLiteral("button_tuijian"));
        QVERIFY(markOf(f->db(), p, house, seeker).offered.isValid());

        // the old file back, as a restore puts it
        w->close();
        QCOMPARE(replaceDatabaseFile(f->db(), old), QString());
        QCOMPARE(tableCount(), 2);
        QCOMPARE(dbValue(f->db(), u("SELECT count(*) FROM 配对标记")).toInt(), 0);
        const qlonglong again = f->add(p, matching::Side::Listing, attributeColumns(p, matching::Side::Listing, District, u("城南")));
        const qlonglong client = f->add(p, matching::Side::Client, attributeColumns(p, matching::Side::Client, District, u("城南")));
        w = f->openFromDetail(p, matching::Side::Client, client);
        QVERIFY(w);
        QCOMPARE(shownKeys(w), QList<qint64>{again});
        QCOMPARE(cellText(w, again, markColumn(w)), QString());
        QVERIFY(f->boxes.boxes.isEmpty());
    }

    // The weights, the ticks and the tolerances: the administrator's, kept
    // in the database; an ordinary user meets the permission gate.
    void settingsAreTheAdministrators()
    {
        const Pair p = Pair::Rent;
        const qlonglong house = f->add(p, matching::Side::Listing, attributeColumns(p, matching::Side::Listing, District, u("城东南")));
        const qlonglong seeker = f->add(p, matching::Side::Client, attributeColumns(p, matching::Side::Client, District, u("城东")));
        MatchScreen *w = f->openFromDetail(p, matching::Side::Client, seeker);
        QVERIFY(w);
        QCOMPARE(cellText(w, house, w->model()->attributeColumn(District)), u("≈"));

        session::setUserRole(2);
        clickButton(w, QStringLiteral("button_shezhi"));
        QCOMPARE(f->boxes.texts(), QStringList{u("你没有此操作的权限！如仍出现此情况,请与系统管理员联系。")});
        FormWindow *settings = f->window(QStringLiteral("Form_peidui_shezhi"));
        QVERIFY(!settings->isVisible());
        f->boxes.clear();

        session::setUserRole(1);
        clickButton(w, QStringLiteral("button_shezhi"));
        QVERIFY(settings->isVisible());
        QCOMPARE(child<QSpinBox>(settings, QStringLiteral("SpinBox_xiafu"))->value(), 20);
        child<QCheckBox>(settings, QStringLiteral("CheckBox_xianglin"))->setChecked(false);
        child<QSpinBox>(settings, QStringLiteral("SpinBox_quanzhong_0"))->setValue(40);
        child<QSpinBox>(settings, QStringLiteral("SpinBox_shangfu"))->setValue(12);
        child<QCheckBox>(settings, QStringLiteral("CheckBox_bixu_0"))->setChecked(false);
        clickButton(settings, QStringLiteral("button_baocun"));
        QCOMPARE(f->boxes.texts(), QStringList{u("配对设置保存成功！")});

        // the open window follows at once: with its district still ticked
        // the house now leaves the list, and comes back unticked
        QVERIFY(shownKeys(w).isEmpty());
        auto *district = child<QCheckBox>(w, tickControl(District));
        QTest::mouseClick(district, Qt::LeftButton, {}, QPoint(8, district->height() / 2));
        QCOMPARE(cellText(w, house, w->model()->attributeColumn(District)), u("✗"));
        // stored: another connection to the file reads them
        Connection other;
        other.setConnectionString(recordConnectionString(f->ws.housePath()));
        const Settings s = loadSettings(other);
        QCOMPARE(s.weights[District], 40);
        QCOMPARE(s.moneyAbovePercent, 12);
        QCOMPARE(s.neighbouringDistricts, false);
        QCOMPARE(s.required[District], false);
        QCOMPARE(s.moneyBelowPercent, 20);
    }
};

// Through the real start-up: an offered pair keeps its date when the data
// module connects again, and a backup taken with it brings it back after
// the mark was cleared.
class TestMatchingStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offeredDateSurvivesRestartAndRestore()
    {
        StartupRun run;
        run.setBackupChoice(QString());
        BoxScript boxes;
        QVERIFY(run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }));
        Connection &db = *DM->ADOConnection1;
        db.exec(u("INSERT INTO 出租房信息表 (房产地域, 获租人, 联系人) VALUES ('城西', 0, '王')"));
        const qint64 house = sqlite3_last_insert_rowid(db.handle());
        db.exec(u("INSERT INTO 求租人信息表 (期望房产地域, 现租住房号, 姓名) VALUES ('城西', 0, '李')"));
        const qint64 seeker = sqlite3_last_insert_rowid(db.handle());

        auto open = [&] {
            DM->Query_qiouzuren->requery(u("select * from 求租人信息表 where 求租人号 =:num"), {{u("num"), seeker}});
            Form_qiouzuren_xiangxi->showWindow();
            QTest::mouseClick(Form_qiouzuren_xiangxi->findChild<QPushButton *>(u("button_peidui")), Qt::LeftButton);
            return Form_qiouzuren_peidui->isVisible();
        };
        QVERIFY(open());
        QVERIFY(selectKey(Form_qiouzuren_peidui, house));
        clickButton(Form_qiouzuren_peidui, QStringLiteral("button_tuijian"));
        const QString marked = u("已推荐 ") + QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
        QCOMPARE(cellText(Form_qiouzuren_peidui, house, markColumn(Form_qiouzuren_peidui)), marked);

        // connected again, as at the next start
        Form_qiouzuren_peidui->close();
        DM->DataModuleCreate();
        DM->connect_admin->finishConnecting();
        QVERIFY(open());
        QCOMPARE(cellText(Form_qiouzuren_peidui, house, markColumn(Form_qiouzuren_peidui)), marked);

        // backed up with the mark, cleared, restored
        form_db_bak->showWindow();
        clickButton(form_db_bak, QStringLiteral("button_beifen"));
        QVERIFY(selectKey(Form_qiouzuren_peidui, house));
        clickButton(Form_qiouzuren_peidui, QStringLiteral("button_qingchu"));
        QCOMPARE(markOf(db, Pair::Rent, house, seeker), Mark{});
        boxes.answer(BoxAnswer::Yes);
        clickButton(form_db_bak, QStringLiteral("suiButton1"));
        QCOMPARE(boxes.texts(), (QStringList{u("数据库备份成功!"), u("注意！该操作将替换原有的数据库文件,是否继续？"),
                                             u("数据库已经成功恢复!")}));
        QCOMPARE(markOf(db, Pair::Rent, house, seeker), (Mark{QDate::currentDate(), false}));
        clickButton(Form_qiouzuren_peidui, QStringLiteral("button_shuaxin"));
        QCOMPARE(cellText(Form_qiouzuren_peidui, house, markColumn(Form_qiouzuren_peidui)), marked);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestMatching t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestMatchingStartup t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
#include "tst_matching.moc"
