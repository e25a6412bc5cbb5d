/*
 * Holds a fixed set of seven locales, built as constants and found by their numeric id.
 * makeSwedish and makeUs fill in a Locale from its defaults; makeUk starts from the US one and
 * makeEuropean from the Swedish one, then they replace what differs. A change to either base
 * therefore reaches the locales derived from it. Lookups return the shared constants themselves,
 * so nothing is copied or freed.
 */
#include "platform/vbscript/locale.h"

namespace vbs {

namespace {

// Also the base of makeEuropean. The fields not set here, such as the leading zeros and clock24,
// keep the defaults of Locale, and the derived locales inherit those too.
Locale makeSwedish() {
    Locale l;
    l.lcid = 1053;
    l.decimal = u',';
    l.thousands = u"\u00A0";
    l.dateSeparator = u'-';
    l.timeSeparator = u':';
    l.dateOrder = 'Y';
    l.currency = u"kr";
    l.currencyPositive = 3;
    l.currencyNegative = 8;
    // Monday. The day name lists still start with Sunday, here and in the other locales, so this
    // number does not change their order.
    l.firstDayOfWeek = 2;
    l.firstWeekOfYear = 2;
    l.monthNames = {u"januari", u"februari", u"mars",      u"april",   u"maj",      u"juni",
                    u"juli",    u"augusti",  u"september", u"oktober", u"november", u"december"};
    l.monthAbbrevs = {u"jan", u"feb", u"mar", u"apr", u"maj", u"jun",
                      u"jul", u"aug", u"sep", u"okt", u"nov", u"dec"};
    l.dayNames = {u"söndag", u"måndag", u"tisdag", u"onsdag", u"torsdag", u"fredag", u"lördag"};
    l.dayAbbrevs = {u"sö", u"må", u"ti", u"on", u"to", u"fr", u"lö"};
    // Text in single quotes is copied as it stands, so the d in "den" is not taken for the day:
    // "den 3 januari 2024".
    l.longDateFormat = u"'den 'd MMMM yyyy";
    return l;
}

// Sets the leading zero and clock fields explicitly, unlike makeSwedish, and supplies the AM and
// PM texts for its 12-hour clock.
Locale makeUs() {
    Locale l;
    l.lcid = 1033;
    l.decimal = u'.';
    l.thousands = u",";
    l.dateSeparator = u'/';
    l.timeSeparator = u':';
    l.dateOrder = 'M';
    l.dayLeadingZero = false;
    l.monthLeadingZero = false;
    l.clock24 = false;
    l.hourLeadingZero = false;
    l.am = u"AM";
    l.pm = u"PM";
    l.currency = u"$";
    l.currencyPositive = 0;
    l.currencyNegative = 0;
    l.firstDayOfWeek = 1;
    l.firstWeekOfYear = 1;
    l.monthNames = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                    u"July",    u"August",   u"September", u"October", u"November", u"December"};
    l.monthAbbrevs = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                      u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    l.dayNames = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
    l.dayAbbrevs = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    l.longDateFormat = u"dddd, MMMM d, yyyy";
    return l;
}

// Keeps the English names, the separators and the decimal point of makeUs. The settings of the
// 12-hour clock have to be undone one by one, and the AM and PM texts are emptied with them.
Locale makeUk() {
    Locale l = makeUs();
    l.lcid = 2057;
    l.dateOrder = 'D';
    l.dayLeadingZero = true;
    l.monthLeadingZero = true;
    l.clock24 = true;
    l.hourLeadingZero = true;
    l.am.clear();
    l.pm.clear();
    l.currency = u"\u00A3";
    l.currencyNegative = 1;
    l.firstDayOfWeek = 2;
    l.firstWeekOfYear = 2;
    l.longDateFormat = u"dd MMMM yyyy";
    return l;
}

// A Nordic or German locale: 24-hour clock, Monday first, ISO weeks.
Locale makeEuropean(uint32_t lcid, char16_t thousands, char order, char16_t sep, std::u16string currency,
                    int currencyPositive, std::array<std::u16string, 12> months,
                    std::array<std::u16string, 12> monthAbbrevs, std::array<std::u16string, 7> days,
                    std::array<std::u16string, 7> dayAbbrevs, std::u16string longDate) {
    // What has no parameter stays Swedish: the decimal comma, the colon in times,
    // currencyNegative, the first weekday and the week rule. A locale that differs in one of these
    // needs a further parameter or its own function.
    Locale l = makeSwedish();
    l.lcid = lcid;
    // The count comes first in this constructor: one copy of the character, so the separator here
    // is exactly one character long.
    l.thousands = std::u16string(1, thousands);
    l.dateOrder = order;
    l.dateSeparator = sep;
    l.currency = std::move(currency);
    l.currencyPositive = currencyPositive;
    l.monthNames = std::move(months);
    l.monthAbbrevs = std::move(monthAbbrevs);
    l.dayNames = std::move(days);
    l.dayAbbrevs = std::move(dayAbbrevs);
    l.longDateFormat = std::move(longDate);
    return l;
}

// Each constant is built by a function and not from another constant, so their order here does not
// matter.
const Locale kSwedish = makeSwedish();
const Locale kUs = makeUs();
const Locale kUk = makeUk();
const Locale kNorwegian = makeEuropean(
    1044, u'\u00A0', 'D', u'.', u"kr", 2,
    {u"januar", u"februar", u"mars", u"april", u"mai", u"juni", u"juli", u"august", u"september", u"oktober",
     u"november", u"desember"},
    {u"jan", u"feb", u"mar", u"apr", u"mai", u"jun", u"jul", u"aug", u"sep", u"okt", u"nov", u"des"},
    {u"søndag", u"mandag", u"tirsdag", u"onsdag", u"torsdag", u"fredag", u"lørdag"},
    {u"sø", u"ma", u"ti", u"on", u"to", u"fr", u"lø"}, u"d. MMMM yyyy");
const Locale kDanish = makeEuropean(
    1030, u'.', 'D', u'-', u"kr.", 2,
    {u"januar", u"februar", u"marts", u"april", u"maj", u"juni", u"juli", u"august", u"september", u"oktober",
     u"november", u"december"},
    {u"jan", u"feb", u"mar", u"apr", u"maj", u"jun", u"jul", u"aug", u"sep", u"okt", u"nov", u"dec"},
    {u"søndag", u"mandag", u"tirsdag", u"onsdag", u"torsdag", u"fredag", u"lørdag"},
    {u"sø", u"ma", u"ti", u"on", u"to", u"fr", u"lø"}, u"d. MMMM yyyy");
// The quoted ending in the long date is joined to the month name, which is stored without it:
// tammikuu is written as "3. tammikuuta 2024".
const Locale kFinnish = makeEuropean(
    1035, u'\u00A0', 'D', u'.', u"\u20AC", 3,
    {u"tammikuu", u"helmikuu", u"maaliskuu", u"huhtikuu", u"toukokuu", u"kesäkuu", u"heinäkuu", u"elokuu",
     u"syyskuu", u"lokakuu", u"marraskuu", u"joulukuu"},
    {u"tammi", u"helmi", u"maalis", u"huhti", u"touko", u"kesä", u"heinä", u"elo", u"syys", u"loka", u"marras",
     u"joulu"},
    {u"sunnuntai", u"maanantai", u"tiistai", u"keskiviikko", u"torstai", u"perjantai", u"lauantai"},
    {u"su", u"ma", u"ti", u"ke", u"to", u"pe", u"la"}, u"d. MMMM'ta 'yyyy");
const Locale kGerman = makeEuropean(
    1031, u'.', 'D', u'.', u"\u20AC", 3,
    {u"Januar", u"Februar", u"März", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September", u"Oktober",
     u"November", u"Dezember"},
    {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"},
    {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"},
    {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"}, u"dddd, d. MMMM yyyy");

} // namespace

// Gives null for an id that is not listed, so callers with an id from a script must check. The
// lexer's date literals use the result for 1033 without a check, so that case must stay. The
// pointer remains valid for the life of the program.
const Locale* findLocale(uint32_t lcid) {
    switch (lcid) {
    case 1053: return &kSwedish;
    case 1033: return &kUs;
    case 2057: return &kUk;
    case 1044: return &kNorwegian;
    case 1030: return &kDanish;
    case 1035: return &kFinnish;
    case 1031: return &kGerman;
    default: return nullptr;
    }
}

// Returned by reference, so unlike findLocale it needs no null check.
const Locale& defaultLocale() { return kSwedish; }

} // namespace vbs
