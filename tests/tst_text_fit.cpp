// Every value a window shows fits its box: each item of every drop-down list
// of every window of the program, and each title of every grid, at the
// window's own sizes and with the program's own fonts.
#include "tests/support/startup_run.h"

#include "ui/window.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QtTest>

namespace {
QString where(const QWidget *w)
{
    QStringList path;
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            path.prepend(p->objectName());
    return path.join(QLatin1Char('/'));
}

// The room a drop-down list has for the text of its chosen item.
int textRoom(const QComboBox *box)
{
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.frame = box->hasFrame();
    opt.subControls = QStyle::SC_All;
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
    // the label keeps a pixel clear on each side
    return field.width() - 2;
}

// The width a header section needs for its title.
int titleNeeds(const QHeaderView *header, int section)
{
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.section = section;
    opt.text = header->model()->headerData(section, header->orientation()).toString();
    // the title's own font where the grid gives one, as the header draws it
    const QVariant font = header->model()->headerData(section, header->orientation(), Qt::FontRole);
    opt.fontMetrics = font.isValid() ? QFontMetrics(font.value<QFont>()) : header->fontMetrics();
    opt.orientation = header->orientation();
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header).width();
}
}

class TestTextFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyListItemAndTitleFits();
};

void TestTextFit::everyListItemAndTitleFits()
{
    StartupRun run;
    QVERIFY(run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }));
    // every window, also those no command has opened yet
    makeEveryWindow();
    QStringList cut;
    int lists = 0, titles = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<FormWindow *>(top);
        if (!window)
            continue;
        for (QComboBox *box : window->findChildren<QComboBox *>()) {
            if (box->window() != window)
                continue;
            ++lists;
            const int room = textRoom(box);
            for (int i = 0; i < box->count(); ++i) {
                const int needs = box->fontMetrics().horizontalAdvance(box->itemText(i));
                if (needs > room)
                    cut << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(where(box), box->itemText(i)).arg(needs).arg(room);
            }
        }
        for (QTableView *grid : window->findChildren<QTableView *>()) {
            if (grid->window() != window)
                continue;
            QHeaderView *header = grid->horizontalHeader();
            for (int s = 0; s < header->count(); ++s) {
                if (header->isSectionHidden(s))
                    continue;
                ++titles;
                const int needs = titleNeeds(header, s);
                if (needs > header->sectionSize(s))
                    cut << QStringLiteral("%1: title \"%2\" needs %3 px, has %4")
                               .arg(where(grid), header->model()->headerData(s, Qt::Horizontal).toString())
                               .arg(needs)
                               .arg(header->sectionSize(s));
            }
        }
    }
    QVERIFY2(lists > 50 && titles > 30, qPrintable(QStringLiteral("%1 lists, %2 titles").arg(lists).arg(titles)));
    for (const QString &c : cut)
        qInfo().noquote() << c;
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 values cut (listed above)").arg(cut.size())));
}

QTEST_MAIN(TestTextFit)
#include "tst_text_fit.moc"
