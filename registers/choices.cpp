/*
 * Returns the fixed items of the registers' drop-down lists, building a new QStringList on each
 * call so a caller may prepend its own first item. The items are the texts themselves; nothing
 * here parses their numbers or ranges.
 */
#include "registers/choices.h"

namespace registers {

namespace choices {
QStringList districts()
{
    // Eight compass districts, then the centre and the suburbs: ten items in all.
    return {QStringLiteral("城东"), QStringLiteral("城西"), QStringLiteral("城南"), QStringLiteral("城北"),
            QStringLiteral("城东南"), QStringLiteral("城东北"), QStringLiteral("城西南"), QStringLiteral("城西北"),
            QStringLiteral("城市中心"), QStringLiteral("城郊区")};
}
QStringList categories()
{
    return {QStringLiteral("高层楼"), QStringLiteral("一般居民楼"), QStringLiteral("写字楼"), QStringLiteral("别墅"),
            QStringLiteral("商住综合"), QStringLiteral("门面房"), QStringLiteral("厂房仓库"), QStringLiteral("平房")};
}
QStringList layouts()
{
    return {QStringLiteral("单室套"), QStringLiteral("小套"), QStringLiteral("中套"), QStringLiteral("大套"),
            QStringLiteral("特大套"), QStringLiteral("跃层"), QStringLiteral("错层"), QStringLiteral("复式")};
}
QStringList areas()
{
    // Neighbouring items share their bounds as written, 50-70 and 70-90 for instance; the first
    // and last items are open-ended.
    return {QStringLiteral("50平方米以下"), QStringLiteral("50-70 平方米"), QStringLiteral("70-90 平方米"),
            QStringLiteral("90-110 平方米"), QStringLiteral("110-150 平方米"), QStringLiteral("150平方米以上")};
}
QStringList floors()
{
    // The last item gathers every floor above the eighth.
    return {QStringLiteral("1层"), QStringLiteral("2层"), QStringLiteral("3层"), QStringLiteral("4层"),
            QStringLiteral("5层"), QStringLiteral("6层"), QStringLiteral("7层"), QStringLiteral("8层"),
            QStringLiteral("8层以上")};
}
QStringList decorations()
{
    // Four grades, from ordinary to luxury.
    return {QStringLiteral("一般装修"), QStringLiteral("中等装修"), QStringLiteral("精致装修"), QStringLiteral("豪华装修")};
}
QStringList ownerships()
{
    return {QStringLiteral("个人产权"), QStringLiteral("单位产权"), QStringLiteral("集体产权"), QStringLiteral("房改房"),
            QStringLiteral("居住权")};
}
QStringList rents()
{
    // Eleven items, the last open-ended above 10000.
    return {QStringLiteral("100以下"), QStringLiteral("100-300"), QStringLiteral("300-500"),
            QStringLiteral("500-700"), QStringLiteral("700-1000"), QStringLiteral("1000-3000"),
            QStringLiteral("3000-5000"), QStringLiteral("5000-7000"), QStringLiteral("7000-9000"),
            QStringLiteral("9000-10000"), QStringLiteral("10000以上")};
}
// Every screen ends the unit list with "元/年", so that what a registration
// stores is what the search and detail windows offer.
QStringList rentUnits()
{
    // Four units, shortest period first: day, month, half year, year.
    return {QStringLiteral("元/天"), QStringLiteral("元/月"), QStringLiteral("元/半年"), QStringLiteral("元/年")};
}
QStringList prices()
{
    return {QStringLiteral("10000以下"), QStringLiteral("10000-20000"), QStringLiteral("20000-40000"),
            QStringLiteral("40000-60000"), QStringLiteral("60000-80000"), QStringLiteral("80000-100000"),
            QStringLiteral("100000以上")};
}
QStringList sexes() { return {QStringLiteral("男"), QStringLiteral("女")}; }
QStringList maritalStates() { return {QStringLiteral("已婚"), QStringLiteral("未婚")}; }
QStringList sharedRenting()
{
    // A single renter first, then counts 2 to 10, then more than ten.
    return {QStringLiteral("单人"), QStringLiteral("2人"), QStringLiteral("3人"), QStringLiteral("4人"),
            QStringLiteral("5人"), QStringLiteral("6人"), QStringLiteral("7人"), QStringLiteral("8人"),
            QStringLiteral("9人"), QStringLiteral("10人"), QStringLiteral("10人以上")};
}
}
}
