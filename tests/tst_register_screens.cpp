// What the windows of the four registers show: captions, frames, list
// items, grid columns, navigator hints, buttons in their groups, captions
// beside (or above) boxes.
#include "register_fixture.h"

#include <QGroupBox>
#include <QScreen>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

// Each data row gets its own RegisterFixture through init and cleanup, so windows are built fresh
// for every row.
class TestListingScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<RegisterFixture>(); }
    void cleanup() { f.reset(); }

    // Four windows per kind are checked: browse, registration, detail and search, each against its
    // caption.
    void frames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        for (const RegisterKind *k : builtKinds()) {
            QTest::addRow("%s browse", k->id) << k->browse << k->browseCaption;
            QTest::addRow("%s registration", k->id) << k->registration << k->registrationCaption;
            QTest::addRow("%s detail", k->id) << k->detail << k->detailCaption;
            QTest::addRow("%s search", k->id) << k->search << k->searchCaption;
        }
    }
    void frames()
    {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        FormWindow *w = f->window(window);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), caption);
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        // with no main window on the screen, it opens centred on the screen
        w->showWindow();
        // The frame's centre is compared with the centre of the screen's available area. A
        // Manhattan distance of up to 2 pixels absorbs rounding when an odd size is halved.
        const QPoint off = w->frameGeometry().center() - w->screen()->availableGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        // The window is hidden again once it has been placed. The remaining checks read only flags
        // and geometry.
        w->hide();
        // The title bar offers minimize but not maximize.
        QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        // the picture strip down the left side
        auto *strip = child<QLabel>(w, QStringLiteral("Image_strip"));
        QVERIFY(strip && !strip->pixmap().isNull());
        QCOMPARE(strip->geometry(), QRect(0, 0, strip->width(), w->content()->height()));
        // no control of the window or of its group boxes stands outside its
        // parent or over the strip
        for (QWidget *c : w->findChildren<QWidget *>()) {
            QWidget *p = c->parentWidget();
            if (c == strip || !(p == w->content() || qobject_cast<QGroupBox *>(p)))
                continue;
            // Geometry is in the parent's coordinates, so it must fit inside the parent's rect.
            // The failing widget's name is printed.
            QVERIFY2(p->rect().contains(c->geometry()), qPrintable(c->objectName()));
            // Only direct children of the content area must start right of the strip. Widgets
            // inside group boxes are checked only against their box.
            if (p == w->content())
                QVERIFY2(c->x() >= strip->width(), qPrintable(c->objectName()));
        }
    }

    // Registration and search lists start with an empty item, and detail lists start with 不限,
    // ahead of the shared item lists defined below.
    void listItems_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("items");
        const QStringList districts{"城东", "城西", "城南", "城北", "城东南", "城东北", "城西南", "城西北", "城市中心", "城郊区"};
        const QStringList categories{"高层楼", "一般居民楼", "写字楼", "别墅", "商住综合", "门面房", "厂房仓库", "平房"};
        const QStringList layouts{"单室套", "小套", "中套", "大套", "特大套", "跃层", "错层", "复式"};
        const QStringList areas{"50平方米以下", "50-70 平方米", "70-90 平方米", "90-110 平方米", "110-150 平方米", "150平方米以上"};
        const QStringList floors{"1层", "2层", "3层", "4层", "5层", "6层", "7层", "8层", "8层以上"};
        const QStringList decorations{"一般装修", "中等装修", "精致装修", "豪华装修"};
        const QStringList ownerships{"个人产权", "单位产权", "集体产权", "房改房", "居住权"};
        const QStringList rents{"100以下", "100-300", "300-500", "500-700", "700-1000", "1000-3000",
                                "3000-5000", "5000-7000", "7000-9000", "9000-10000", "10000以上"};
        const QStringList units{"元/天", "元/月", "元/半年", "元/年"};
        const QStringList prices{"10000以下", "10000-20000", "20000-40000", "40000-60000", "60000-80000", "80000-100000", "100000以上"};
        // Each row holds the window name, the control name and the full expected item list, with
        // the first item prepended.
        auto row = [](const char *name, const QString &window, const char *control, const QString &first, const QStringList &its) {
            QTest::newRow(name) << window << QString::fromLatin1(control) << (QStringList{first} + its);
        };
        const RegisterKind &rental = kindOf(QStringLiteral("rental")), &sale = kindOf(QStringLiteral("sale"));
        // e is an empty QString and serves as the empty first item.
        const QString e, any = QStringLiteral("不限");
        row("add rental district", rental.registration, "ComboBox_add_fangchandiyu", e, districts);
        row("add rental category", rental.registration, "ComboBox_add_fangchanleibie", e, categories);
        row("add rental layout", rental.registration, "ComboBox_add_fangjiantaoxing", e, layouts);
        row("add rental area", rental.registration, "ComboBox_add_fangwumianjie", e, areas);
        row("add rental floor", rental.registration, "ComboBox_add_fangjianlouceng", e, floors);
        row("add rental rent", rental.registration, "ComboBox1_zujing", e, rents);
        row("add rental unit", rental.registration, "ComboBox_add_zujing_shijian", e, units);
        row("add rental decoration", rental.registration, "ComboBox_add_zhuangxiouqingkuang", e, decorations);
        row("add rental ownership", rental.registration, "ComboBox_add_fangchanquanshu", e, ownerships);
        row("add sale category", sale.registration, "ComboBox_add_fangchanleixing", e, categories);
        row("add sale layout", sale.registration, "ComboBox_add_fangjianleixing", e, layouts);
        row("add sale area", sale.registration, "ComboBox_add_fangjianmianji", e, areas);
        row("add sale price", sale.registration, "ComboBox1", e, prices);
        row("rental detail district", rental.detail, "dbComboBox_diyu", any, districts);
        row("rental detail layout", rental.detail, "dbDBComboBox_fangjiantaoxing", any, layouts);
        row("rental detail unit", rental.detail, "DBComboBox_zujingdanwei", any, units);
        row("rental detail ownership", rental.detail, "dbComboBox_chanquan", any, ownerships);
        row("sale detail price", sale.detail, "DBComboBox_chushoujiage", any, prices);
        row("sale detail area", sale.detail, "DBComboBox_fangwumianji", any, areas);
        row("rental search unit", rental.search, "ComboBox_danwei", e, units);
        row("rental search rent", rental.search, "ComboBox_zujing", e, rents);
        row("rental search decoration", rental.search, "ComboBox_zhuangxiouqingkuang", e, decorations);
        row("sale search price", sale.search, "ComboBox_chushoujiage", e, prices);
        row("sale search layout", sale.search, "ComboBox_fangjiantaoxing", e, layouts);
        row("sale search floor", sale.search, "ComboBox_louceng", e, floors);
    }
    void listItems()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QStringList, items);
        auto *box = child<QComboBox>(f->window(window), control);
        QVERIFY(box);
        QStringList shown;
        // Every item text is collected in index order, so both order and count are compared.
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        QCOMPARE(shown, items);
        // A list that is not editable accepts only its own items.
        QVERIFY(!box->isEditable());
        QCOMPARE(box->currentIndex(), -1);   // nothing chosen at start
    }

    // Columns are "title:width" strings. Detail windows have no grid, so their empty list skips
    // the grid check.
    void gridsAndNavigators_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("columns");   // title:width
        QTest::addColumn<QStringList>("hints");
        QTest::addColumn<QString>("navigator");
        for (const RegisterKind *k : builtKinds()) {
            QTest::addRow("%s browse", k->id) << k->browse << k->browseGrid << k->browseHints << k->browseNavigator;
            QTest::addRow("%s search", k->id) << k->search << k->searchGrid << k->searchHints << k->searchNavigator;
            QTest::addRow("%s detail", k->id) << k->detail << QStringList{} << k->detailHints << k->detailNavigator;
        }
    }
    void gridsAndNavigators()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, hints);
        QFETCH(QString, navigator);
        FormWindow *w = f->window(window);
        if (!columns.isEmpty()) {
            auto *grid = child<QTableView>(w, QStringLiteral("DBGrid1"));
            QVERIFY(grid);
            QStringList shown;
            // Each model column contributes its header text and its pixel width, joined by a
            // colon.
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                shown << grid->model()->headerData(c, Qt::Horizontal).toString() + QLatin1Char(':') +
                             QString::number(grid->columnWidth(c));
            QCOMPARE(shown, columns);
        }
        auto *nav = child<QWidget>(w, navigator);
        QVERIFY(nav);
        QStringList shownHints;
        // Only tool buttons visible relative to the navigator count, and their tooltips are
        // compared in the order findChildren returns them.
        for (QToolButton *b : nav->findChildren<QToolButton *>())
            if (b->isVisibleTo(nav))
                shownHints << b->toolTip();
        QCOMPARE(shownHints, hints);
    }

    // Each row names a window, a group box title and the buttons expected in it as "name=caption".
    void buttonsInTheirGroups_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("group");   // empty: on the window itself
        QTest::addColumn<QStringList>("buttons");   // name=caption
        // One row is added per button group, named by the group's title or by "on the window" when
        // the title is empty.
        auto add = [](const RegisterKind *k, const char *screen, const QString &window, const QList<ButtonGroup> &groups) {
            for (const ButtonGroup &g : groups)
                QTest::addRow("%s %s, %s", k->id, screen, g.title.isEmpty() ? "on the window" : qPrintable(g.title))
                    << window << g.title << g.buttons;
        };
        for (const RegisterKind *k : builtKinds()) {
            add(k, "browse", k->browse, k->browseButtons);
            add(k, "registration", k->registration, k->registrationButtons);
            add(k, "detail", k->detail, k->detailButtons);
            add(k, "search", k->search, k->searchButtons);
        }
    }
    void buttonsInTheirGroups()
    {
        QFETCH(QString, window);
        QFETCH(QString, group);
        QFETCH(QStringList, buttons);
        FormWindow *w = f->window(window);
        for (const QString &b : buttons) {
            // The name is the part before the first '='. section from index 1 to the end gives the
            // caption, so a caption may itself contain '='.
            const QString name = b.section(QLatin1Char('='), 0, 0);
            auto *button = child<QAbstractButton>(w, name);
            QVERIFY2(button, qPrintable(name));
            QCOMPARE(button->text(), b.section(QLatin1Char('='), 1));
            // box is null when the button's parent is not a group box. The check fails then unless
            // the group is empty.
            auto *box = qobject_cast<QGroupBox *>(button->parentWidget());
            if (group.isEmpty())
                QCOMPARE(button->parentWidget(), w->content());
            else
                QVERIFY2(box && box->title() == group, qPrintable(name));
        }
    }

    // Placement is stored as an int in the data column and converted back in the test.
    void captionsBesideBoxes_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("placement");
        const RegisterKind &rental = kindOf(QStringLiteral("rental")), &sale = kindOf(QStringLiteral("sale"));
        const RegisterKind &seeker = kindOf(QStringLiteral("rentSeeker")), &buyer = kindOf(QStringLiteral("buyer"));
        // the browse windows as their kind places captions, the others beside
        auto row = [](const char *name, const RegisterKind &k, const QString &window, const char *control, const char *caption) {
            // On browse windows the kind chooses whether captions sit beside or above. Every other
            // window expects them beside.
            const Placement p = window == k.browse ? k.browseCaptionPlacement : Placement::Beside;
            QTest::newRow(name) << window << QString::fromLatin1(control) << QString::fromUtf8(caption) << int(p);
        };
        row("rental browse key", rental, rental.browse, "DBEdit_chuzufanghao", "出租房号：");
        row("sale browse road", sale, sale.browse, "DBEdit_suozailuduan", "所在路段：");
        row("sale browse buyer", sale, sale.browse, "DBEdit_goumairen", "购买人：");
        row("rental add area", rental, rental.registration, "ComboBox_add_fangwumianjie", "房间面积(m2)：");
        row("rental add date", rental, rental.registration, "DateTimePicker_add_dengjiriqi", "登记日期：");
        row("sale add price", sale, sale.registration, "ComboBox1", "出售价格(元)：");
        row("sale add memo", sale, sale.registration, "memo_add_beizhu", "备注：");
        row("rental detail tenant", rental, rental.detail, "DBEdit_huozuren", "获租人号：");
        row("rental detail area", rental, rental.detail, "dbComboBox_mianji", "房屋面积(m2)：");
        row("sale detail key", sale, sale.detail, "DBEdit_chushoufanghao", "出售房号：");
        row("rental search road", rental, rental.search, "Edit_luduan", "所在路段：");
        row("sale search road", sale, sale.search, "Edit_suochuluduan", "所处路段：");
        row("rent-seeker browse key", seeker, seeker.browse, "DBEdit_qiouzurenhao", "求租人号：");
        row("buyer browse house", buyer, buyer.browse, "DBEdit_goudefanghao", "现购得房号：");
        row("rent-seeker add name", seeker, seeker.registration, "Edit_add_name", "姓名：");
        row("rent-seeker add date", seeker, seeker.registration, "DateTimePicker_dengjishijian", "登记时间：");
        row("rent-seeker add wishes memo", seeker, seeker.registration, "memo_add_qiwang_beizhu", "备注：");
        row("buyer add wished road", buyer, buyer.registration, "edit_add_quwang_luduan", "期望所处路段：");
        row("rent-seeker detail identity", seeker, seeker.detail, "DBEdit_shengfengzheng", "身份证号：");
        row("rent-seeker detail wishes memo", seeker, seeker.detail, "DBMemo_qiwangbiezhu", "备注：");
        row("buyer detail house", buyer, buyer.detail, "DBEdit_goumaifanghao", "已购买房号：");
        row("buyer detail date", buyer, buyer.detail, "DBDateTimePicker_dengjishijian", "登记时间：");
        row("rent-seeker search work", seeker, seeker.search, "Edit_gongzuo", "工作：");
        row("buyer search identity", buyer, buyer.search, "Edit_shenfenzheng", "身份证号：");
    }
    // A caption stands just left of its box on the box's line, or, where
    // the kind places captions above, just above the box at its left edge.
    void captionsBesideBoxes()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, caption);
        QFETCH(int, placement);
        const bool above = Placement(placement) == Placement::Above;
        FormWindow *w = f->window(window);
        QWidget *box = child(w, control);
        QVERIFY(box);
        QLabel *found = nullptr;
        // A matching label must have the caption text and line up with the box: by left edge when
        // above, by top edge when beside. The last such label found wins.
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->text() == caption && (above ? l->geometry().left() == box->geometry().left()
                                               : l->geometry().top() == box->geometry().top()))
                found = l;
        QVERIFY2(found, qPrintable(caption));
        // QRect bottom and right are inclusive, so a strict < means label and box do not overlap,
        // and the gap must be under 12 pixels.
        if (above) {
            QVERIFY(found->geometry().bottom() < box->geometry().top());
            QVERIFY(box->geometry().top() - found->geometry().bottom() < 12);
        } else {
            QVERIFY(found->geometry().right() < box->geometry().left());
            QVERIFY(box->geometry().left() - found->geometry().right() < 12);
        }
    }

    // One row per kind, for its browse window's count timer and the interval it should have.
    void countTimers_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("timer");
        QTest::addColumn<int>("interval");
        for (const RegisterKind *k : builtKinds())
            QTest::addRow("%s browse", k->id) << k->browse << k->countTimer << k->countInterval;
    }
    // The count timer runs from creation on, before the window was ever shown.
    void countTimers()
    {
        QFETCH(QString, window);
        QFETCH(QString, timer);
        QFETCH(int, interval);
        FormWindow *w = f->window(window);
        // The window has never been shown, yet its timer must already be running at the kind's
        // interval.
        QVERIFY(!w->isVisible());
        auto *t = w->findChild<QTimer *>(timer);
        QVERIFY2(t, qPrintable(timer));
        QCOMPARE(t->interval(), interval);
        QVERIFY(t->isActive());
    }

    void countLines_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("line");
        for (const RegisterKind *k : builtKinds()) {
            QTest::addRow("%s browse", k->id) << k->browse << k->countLine;
            QTest::addRow("%s search", k->id) << k->search << k->searchCountLine;
        }
    }
    // The count line reads left to right on one row.
    void countLines()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, line);
        FormWindow *w = f->window(window);
        QList<QLabel *> row;
        // The lambda is invoked at once and returns the first label whose text equals the line's
        // first entry, or null.
        auto *first = [&]() -> QLabel * {
            for (QLabel *l : w->findChildren<QLabel *>())
                if (l->text() == line.first())
                    return l;
            return nullptr;
        }();
        QVERIFY(first);
        // Every label on the content area whose top equals that label's top is collected, the
        // label itself included.
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->parentWidget() == w->content() && l->geometry().top() == first->geometry().top())
                row << l;
        // Sorting by x gives left-to-right order. The whole row is compared, so any extra label on
        // that line also fails the test.
        std::sort(row.begin(), row.end(), [](QLabel *a, QLabel *b) { return a->x() < b->x(); });
        QStringList texts;
        for (QLabel *l : row)
            texts << l->text();
        QCOMPARE(texts, line);
    }
};

QTEST_MAIN(TestListingScreens)
#include "tst_register_screens.moc"
