/*
 * Describes the fixed tables of the record database and turns each description into SQL, then adds
 * the text helpers for dates and whole numbers. Every table is a function-local static built on
 * its first call, so the references and column pointers handed out stay valid for the rest of the
 * program. createSql and indexSql read a TableDef's columns, composite key and index lists and
 * give the engine's statements for one table. recordTables gives the four registers and
 * recordDatabase the eleven tables of the record database, leaving out the administrators' table,
 * which findColumn still searches. The date helpers write dates without zero padding, which
 * registrationDateInteger then packs into one integer.
 */
#include "data/schema.h"
#include "platform/error.h"

using K = ColumnKind;

// Answers the first column of kind Key or TextKey. A table keyed only by a composite key, such as
// matchMarks, answers an empty string.
QString TableDef::keyColumn() const
{
    for (const ColumnDef &c : columns)
        if (c.kind == K::Key || c.kind == K::TextKey)
            return QString::fromUtf8(c.name);
    return QString();
}

// Names come back in definition order, which is the column order createSql writes.
QStringList TableDef::columnNames() const
{
    QStringList out;
    for (const ColumnDef &c : columns)
        out << QString::fromUtf8(c.name);
    return out;
}

// The composite key is gathered before the columns so that the default branch can mark its text
// columns NOT NULL. Both lists hold names quoted the same way, which lets key.contains(n) compare
// them directly.
QString TableDef::createSql() const
{
    QStringList cols;
    QStringList key;
    for (const char *k : compositeKey)
        key << QStringLiteral("\"%1\"").arg(QString::fromUtf8(k));
    for (const ColumnDef &c : columns) {
        const QString n = QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.name));
        switch (c.kind) {
        case K::Key:
            // Keys come from the engine, start at 1 and are never reused.
            cols << n + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
            break;
        // The engine lets a non-integer PRIMARY KEY column hold NULL, so NOT NULL is written out
        // here.
        case K::TextKey:
            cols << n + QStringLiteral(" TEXT PRIMARY KEY NOT NULL");
            break;
        case K::Date:
            cols << n + QStringLiteral(" DATETIME");
            break;
        case K::DateInteger:
            // Named, so that the engine's refusal names the column.
            cols << n + QStringLiteral(" INTEGER CONSTRAINT \"%2 must be a 32-bit whole number\" CHECK (%1 IS NULL OR (typeof(%1) = 'integer' AND %1 BETWEEN -2147483648 AND 2147483647))")
                            .arg(n, QString::fromUtf8(c.name));
            break;
        case K::CrossReference:
            // A number column: text that is no whole number is refused.
            cols << n + QStringLiteral(" INTEGER CONSTRAINT \"%2 must be a whole number\" CHECK (%1 IS NULL OR typeof(%1) = 'integer')")
                            .arg(n, QString::fromUtf8(c.name));
            break;
        // Rows inserted without this column get 0, and NULL is refused.
        case K::Number:
            cols << n + QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
            break;
        // Every other kind, Date aside, is stored as TEXT. For matchMarks, 配对 becomes TEXT NOT
        // NULL because it is part of the key; 房号 and 客户号 are Number columns and are already NOT
        // NULL.
        default:
            cols << n + (key.contains(n) ? QStringLiteral(" TEXT NOT NULL") : QStringLiteral(" TEXT"));
            break;
        }
    }
    // A table-level key is added only when there is a composite key. For matchMarks this adds
    // PRIMARY KEY ("配对", "房号", "客户号").
    if (!key.isEmpty())
        cols << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(QString::fromUtf8(name), cols.join(QStringLiteral(", ")));
}

// Gives one CREATE INDEX statement per index entry, all in one string separated by "; ", and an
// empty string when the table has none. Each entry is a comma-separated column list. For example,
// "登记表, 删除时间" is split and trimmed into "登记表" and "删除时间".
QString TableDef::indexSql() const
{
    QString sql;
    for (size_t i = 0; i < indexes.size(); ++i) {
        QStringList cols;
        for (const QString &c : QString::fromUtf8(indexes[i]).split(QLatin1Char(',')))
            cols << QStringLiteral("\"%1\"").arg(c.trimmed());
        sql += QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1\" ON \"%2\" (%3); ")
                   .arg(indexName(i), QString::fromUtf8(name), cols.join(QStringLiteral(", ")));
    }
    return sql;
}

// Numbers indexes from 1 in the order they are listed. followUps' second index is therefore named
// 跟进记录_2.
QString TableDef::indexName(size_t i) const { return QStringLiteral("%1_%2").arg(QString::fromUtf8(name)).arg(i + 1); }

namespace schema {
// Each definition below is built once, on the first call. Its members are then read by createSql,
// indexSql, keyColumn and findColumn.
const TableDef &rentals()
{
    static const TableDef t{"出租房信息表",
                            {{"出租房号", K::Key},
                             {"房产地域", K::Label},
                             {"房产类别", K::Label},
                             {"房间套型", K::Label},
                             {"所处路段", K::Text},
                             {"房间面积", K::Label},
                             {"房间楼层", K::Label},
                             {"租金", K::Label},
                             {"租金单位", K::Label},
                             {"装修情况", K::Label},
                             {"房产权属", K::Label},
                             {"联系人", K::Text},
                             {"联系电话", K::Text},
                             {"登记日期", K::Date},
                             {"登记日期整数", K::DateInteger},
                             {"备注", K::LongText},
                             {"获租人", K::CrossReference}},
                            {},
                            false,
                            false,
                            {},
                            {"获租人"}};
    return t;
}

const TableDef &sales()
{
    static const TableDef t{"出售房信息表",
                            {{"出购房号", K::Key},
                             {"房产地域", K::Label},
                             {"房产类别", K::Label},
                             {"房间套型", K::Label},
                             {"所处路段", K::Text},
                             {"房间面积", K::Label},
                             {"出售价格", K::Label},
                             {"房间楼层", K::Label},
                             {"装修情况", K::Label},
                             {"房产权属", K::Label},
                             {"联系人", K::Text},
                             {"联系电话", K::Text},
                             {"登记日期", K::Date},
                             {"登记日期整数", K::DateInteger},
                             {"备注", K::LongText},
                             {"购买人", K::CrossReference}},
                            {},
                            false,
                            false,
                            {},
                            {"购买人"}};
    return t;
}

const TableDef &rentSeekers()
{
    static const TableDef t{"求租人信息表",
                            {{"求租人号", K::Key},
                             {"姓名", K::Text},
                             {"年龄", K::NumberText},
                             {"性别", K::Label},
                             {"籍贯", K::Text},
                             {"身份证号", K::Text},
                             {"已收取中介费用(元)", K::NumberText},
                             {"工作", K::Text},
                             {"联系电话", K::Text},
                             {"婚姻状况", K::Label},
                             {"合租情况", K::Label},
                             {"登记时间", K::Date},
                             {"登记日期整数", K::DateInteger},
                             {"备注", K::LongText},
                             {"现租住房号", K::CrossReference},
                             {"期望房产地域", K::Label},
                             {"期望房产类别", K::Label},
                             {"期望房间套型", K::Label},
                             {"期望房屋面积", K::Label},
                             {"期望租金", K::Label},
                             {"期望租金单位", K::Label},
                             {"期望房间楼层", K::Label},
                             {"期望装修情况", K::Label},
                             {"期望房产权属", K::Label},
                             {"期望所处路段", K::Text},
                             {"要求备注", K::LongText}},
                            {},
                            false,
                            false,
                            {},
                            {"现租住房号"}};
    return t;
}

const TableDef &buyers()
{
    static const TableDef t{"求购人信息表",
                            {{"求购人号", K::Key},
                             {"姓名", K::Text},
                             {"年龄", K::NumberText},
                             {"性别", K::Label},
                             {"籍贯", K::Text},
                             {"身份证", K::Text},
                             {"收取中介费用(元)", K::NumberText},
                             {"联系电话", K::Text},
                             {"登记时间", K::Date},
                             {"登记日期整数", K::DateInteger},
                             {"备注", K::LongText},
                             {"现已购买的房号", K::CrossReference},
                             {"期望房产区域", K::Label},
                             {"期望房产类别", K::Label},
                             {"期望房间类型", K::Label},
                             {"期望房屋面积", K::Label},
                             {"期望出售价格", K::Label},
                             {"期望房间楼层", K::Label},
                             {"期望装修情况", K::Label},
                             {"期望房产权属", K::Label},
                             {"期望所处路段", K::Text},
                             {"要求备注", K::LongText}},
                            {},
                            false,
                            false,
                            {},
                            {"现已购买的房号"}};
    return t;
}

// Only the name and columns are given here, so the other members keep their defaults. The table is
// not in recordDatabase, though findColumn finds its columns.
const TableDef &admins()
{
    // 用户名 identifies the row when the password is rewritten.
    static const TableDef t{"管理员表", {{"用户名", K::TextKey}, {"密码", K::Text}}};
    return t;
}

// There is no Key column, so keyColumn() answers empty here and rows are told apart by the
// three-name key. The four references say which table 房号 or 客户号 points into, chosen by the value
// of 配对.
const TableDef &matchMarks()
{
    // A pair is "出租" (a house for rent and a rent-seeker) or "出售" (a
    // house for sale and a buyer); 推荐日期 holds yyyy-MM-dd.
    static const TableDef t{"配对标记",
                            {{"配对", K::Text},
                             {"房号", K::Number},
                             {"客户号", K::Number},
                             {"推荐日期", K::Text},
                             {"不合适", K::Number}},
                            {"配对", "房号", "客户号"},
                            true,
                            true,
                            {{"房号", "出租房信息表", "配对", "出租"},
                             {"客户号", "求租人信息表", "配对", "出租"},
                             {"房号", "出售房信息表", "配对", "出售"},
                             {"客户号", "求购人信息表", "配对", "出售"}}};
    return t;
}

const TableDef &matchSettings()
{
    // There is one row per 项目, keyed by the text itself. 值 is a Number column, so it defaults to
    // 0.
    static const TableDef t{"配对设置", {{"项目", K::TextKey}, {"值", K::Number}}, {}, true, true};
    return t;
}

const TableDef &recycleBin()
{
    // 内容: the record's columns and values as a JSON object; 记录号 the
    // number it had in 登记表.
    static const TableDef t{"回收站",
                            {{"编号", K::Key},
                             {"登记表", K::Text},
                             {"记录号", K::Number},
                             {"删除时间", K::Date},
                             {"工作站", K::Text},
                             {"内容", K::LongText}},
                            {},
                            true,
                            false,
                            {},
                            {"登记表, 删除时间"}};
    return t;
}

const TableDef &changeHistory()
{
    // One row per column a change touched (a deletion: one row without a
    // column); 操作 is 登记, 修改, 删除, 恢复 or 导入.
    static const TableDef t{"修改记录",
                            {{"编号", K::Key},
                             {"时间", K::Date},
                             {"工作站", K::Text},
                             {"登记表", K::Text},
                             {"记录号", K::Number},
                             {"操作", K::Text},
                             {"字段", K::Text},
                             {"原值", K::LongText},
                             {"新值", K::LongText}},
                            {},
                            true,
                            false,
                            {},
                            // a record's history is read by its register and number
                            {"登记表, 记录号"}};
    return t;
}

// The records a row of the daily work is about: a house or a client of
// either pair.
const std::vector<RecordReference> &pairReferences()
{
    // These are the same four references matchMarks lists inline; viewings and deals share this
    // vector. Each one reads: the first column holds a record of the named table when the third
    // column equals the fourth value.
    static const std::vector<RecordReference> r{{"房号", "出租房信息表", "配对", "出租"},
                                                {"客户号", "求租人信息表", "配对", "出租"},
                                                {"房号", "出售房信息表", "配对", "出售"},
                                                {"客户号", "求购人信息表", "配对", "出售"}};
    return r;
}

const TableDef &followUps()
{
    // 对象 names the register (出租房, 出售房, 求租人, 求购人) and 记录号 its
    // record; 方式 is 电话, 面谈, 短信, 微信 or 其他; 已办 is 1 once done.
    static const TableDef t{"跟进记录",
                            {{"跟进号", K::Key},
                             {"对象", K::Text},
                             {"记录号", K::Number},
                             {"跟进时间", K::Date},
                             {"跟进人", K::Text},
                             {"方式", K::Text},
                             {"内容", K::LongText},
                             {"下次跟进日期", K::Date},
                             {"已办", K::Number}},
                            {},
                            true,
                            false,
                            {{"记录号", "出租房信息表", "对象", "出租房"},
                             {"记录号", "出售房信息表", "对象", "出售房"},
                             {"记录号", "求租人信息表", "对象", "求租人"},
                             {"记录号", "求购人信息表", "对象", "求购人"}},
                            {"对象, 记录号, 跟进时间", "已办, 下次跟进日期"}};
    return t;
}

const TableDef &viewings()
{
    // 评价 is 满意, 一般 or 不满意.
    static const TableDef t{"看房记录",
                            {{"看房号", K::Key},
                             {"配对", K::Text},
                             {"房号", K::Number},
                             {"客户号", K::Number},
                             {"看房时间", K::Date},
                             {"陪同人", K::Text},
                             {"评价", K::Text},
                             {"备注", K::LongText}},
                            {},
                            true,
                            false,
                            pairReferences(),
                            {"配对, 房号", "配对, 客户号", "看房时间"}};
    return t;
}

const TableDef &deals()
{
    // 成交金额 with 金额单位 is the agreed rent or price; the 原… columns keep
    // the links and the client's fee as they were before the deal, for its
    // cancellation.
    static const TableDef t{"成交记录",
                            {{"成交号", K::Key},
                             {"配对", K::Text},
                             {"房号", K::Number},
                             {"客户号", K::Number},
                             {"成交日期", K::Date},
                             {"成交金额", K::Text},
                             {"金额单位", K::Text},
                             {"租期开始", K::Date},
                             {"租期结束", K::Date},
                             {"房方佣金", K::Text},
                             {"客户佣金", K::Text},
                             {"经办人", K::Text},
                             {"原房方链接", K::Text},
                             {"原客户链接", K::Text},
                             {"原客户费用", K::Text},
                             {"已取消", K::Number},
                             {"取消日期", K::Date},
                             {"取消人", K::Text}},
                            {},
                            true,
                            false,
                            pairReferences(),
                            {"成交日期", "已取消, 租期结束"}};
    return t;
}

// Only the four registers whose records carry a Key number, CrossReference links and the
// registration date integer.
std::vector<const TableDef *> recordTables() { return {&rentals(), &sales(), &rentSeekers(), &buyers()}; }

// Eleven tables, the four registers first. The administrators' table is not among them.
std::vector<const TableDef *> recordDatabase()
{
    return {&rentals(), &sales(), &rentSeekers(), &buyers(), &matchMarks(), &matchSettings(), &recycleBin(), &changeHistory(),
            &followUps(), &viewings(), &deals()};
}

// The table name must match exactly, but the column name is compared without regard to case. The
// answer points into the static definition, so it never dangles. It is null when the table or the
// column is unknown.
const ColumnDef *findColumn(const QString &table, const QString &column)
{
    for (const TableDef *t : {&rentals(), &sales(), &rentSeekers(), &buyers(), &admins(), &matchMarks(), &matchSettings(),
                              &recycleBin(), &changeHistory(),
                              &followUps(), &viewings(), &deals()}) {
        if (table != QString::fromUtf8(t->name))
            continue;
        for (const ColumnDef &c : t->columns)
            if (column.compare(QString::fromUtf8(c.name), Qt::CaseInsensitive) == 0)
                return &c;
    }
    return nullptr;
}
}

// Month and day are not zero-padded, so 2024-03-05 gives "2024-3-5".
QString shortDateText(const QDate &d) { return d.toString(QStringLiteral("yyyy-M-d")); }

// An invalid value gives an empty string. A time of exactly midnight is left off, so 2024-03-05
// 00:00:00 shows as "2024-3-5" while 2024-03-05 09:07:00 shows as "2024-3-5 9:07:00".
QString displayDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return QString();
    QString s = shortDateText(dt.date());
    if (dt.time() != QTime(0, 0))
        s += QLatin1Char(' ') + dt.time().toString(QStringLiteral("H:mm:ss"));
    return s;
}

// Surrounding blanks are ignored and only base 10 is read. Empty text, text that is no number, or
// a number outside int's range makes toInt fail, and raiseError is then called with the text as
// given.
int textToInteger(const QString &text)
{
    bool ok = false;
    const QString t = text.trimmed();
    const int v = t.toInt(&ok, 10);
    if (!ok || t.isEmpty())
        raiseError(msg::notInteger(text));
    return v;
}

// Each '-' of the unpadded date becomes '0' before parsing. 2024-3-5 gives "20240305", which is
// 20240305, while 2024-12-25 gives "2024012025", which is 2024012025.
int registrationDateInteger(const QDate &d)
{
    QString s = shortDateText(d);
    s.replace(QLatin1Char('-'), QLatin1Char('0'));
    return textToInteger(s);
}
