/*
 * Describes the four registers for export and, per register, how each column of its table is
 * filled. rules() joins the table's column definitions with the registration's input fields and
 * write steps. From these it derives a fill kind, the column's captions, its list items and
 * whether a blank stays empty text. allRegisters holds the fixed list, and registerOfTable looks
 * one up by its table name.
 */
#include "exchange/exchange_kinds.h"

#include "clients/client_kinds.h"
#include "listings/listing_kinds.h"
#include "registers/choices.h"

namespace exchange {

// Appended in rules() to list items equal to the rent units, so this unit is still accepted as a
// list value.
QString olderYearlyUnit() { return QStringLiteral("元/一年"); }

namespace {
QString withoutColon(QString caption)
{
    caption = caption.trimmed();
    // Strips any number of trailing full-width or ASCII colons with surrounding spaces: " Name：: "
    // gives "Name".
    while (caption.endsWith(QChar(0xFF1A)) || caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption.trimmed();
}
}

QVector<ColumnRule> Register::rules() const
{
    QVector<ColumnRule> out;
    for (const ColumnDef &c : table->columns) {
        ColumnRule r;
        r.column = QString::fromUtf8(c.name);
        // Key columns are skipped; a kind not listed here is treated as plain text.
        switch (c.kind) {
        case ColumnKind::Key:
        case ColumnKind::TextKey:
            r.fill = Fill::Skip;
            break;
        case ColumnKind::DateInteger:
            r.fill = Fill::Computed;
            break;
        case ColumnKind::Date:
            r.fill = Fill::Date;
            break;
        case ColumnKind::CrossReference:
            r.fill = Fill::WholeNumber;
            break;
        case ColumnKind::Label:
            r.fill = Fill::List;
            break;
        default:
            r.fill = Fill::Text;
            break;
        }
        // Each input field bound to the column adds its caption, so two fields give two captions;
        // for a list column the last matching field's items win.
        for (const registers::Field &f : registration->inputs) {
            if (f.column != r.column)
                continue;
            const QString caption = withoutColon(f.caption);
            if (!caption.isEmpty())
                r.captions << caption;
            if (r.fill == Fill::List) {
                r.items = f.items;
                // Whole-list equality: only a field offering exactly the rent units gets the extra
                // unit.
                if (f.items == registers::choices::rentUnits())
                    r.items << olderYearlyUnit();
            }
        }
        // A Text write step on the column means a blank is kept as empty text.
        for (const registers::WriteStep &s : registration->writes)
            if (s.column == r.column && s.write == registers::Write::Text)
                r.blankIsEmptyText = true;
        out << r;
    }
    return out;
}

QString Register::dateColumn() const
{
    // First Date column wins; a table without one gives empty text.
    for (const ColumnDef &c : table->columns)
        if (c.kind == ColumnKind::Date)
            return QString::fromUtf8(c.name);
    return QString();
}

const QVector<Register> &allRegisters()
{
    // Built once on first call; the returned reference and the addresses registerOfTable hands out
    // stay valid for the program's life.
    static const QVector<Register> all{
        {QStringLiteral("出租房信息"), QStringLiteral("出租房"), &schema::rentals(), &TDM::Query_chuzufang,
         &listing::rentalRegistration(), QStringLiteral("导出出租房信息…")},
        {QStringLiteral("出售房信息"), QStringLiteral("出售房"), &schema::sales(), &TDM::Query_chushoufang,
         &listing::saleRegistration(), QStringLiteral("导出出售房信息…")},
        {QStringLiteral("求租人信息"), QStringLiteral("求租人"), &schema::rentSeekers(), &TDM::Query_qiouzuren,
         &client::rentSeekerRegistration(), QStringLiteral("导出求租人信息…")},
        {QStringLiteral("求购人信息"), QStringLiteral("求购人"), &schema::buyers(), &TDM::Query_qiougouren,
         &client::buyerRegistration(), QStringLiteral("导出求购人信息…")},
    };
    return all;
}

const Register *registerOfTable(const QString &table)
{
    // First register whose table name matches exactly, or null when none does.
    for (const Register &r : allRegisters())
        if (r.tableName() == table)
            return &r;
    return nullptr;
}

}  // namespace exchange
