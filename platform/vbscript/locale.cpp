#include "platform/vbscript/locale.h"

namespace vbs {

namespace {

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
    l.firstDayOfWeek = 2;
    l.firstWeekOfYear = 2;
    l.monthNames = {u"januari", u"februari", u"mars",      u"april",   u"maj",      u"juni",
                    u"juli",    u"augusti",  u"september", u"oktober", u"november", u"december"};
    l.monthAbbrevs = {u"jan", u"feb", u"mar", u"apr", u"maj", u"jun",
                      u"jul", u"aug", u"sep", u"okt", u"nov", u"dec"};
    l.dayNames = {u"söndag", u"måndag", u"tisdag", u"onsdag", u"torsdag", u"fredag", u"lördag"};
    l.dayAbbrevs = {u"sö", u"må", u"ti", u"on", u"to", u"fr", u"lö"};
    l.longDateFormat = u"'den 'd MMMM yyyy";
    return l;
}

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

const Locale kSwedish = makeSwedish();
const Locale kUs = makeUs();

} // namespace

const Locale* findLocale(uint32_t lcid) {
    switch (lcid) {
    case 1053: return &kSwedish;
    case 1033: return &kUs;
    default: return nullptr;
    }
}

const Locale& defaultLocale() { return kSwedish; }

} // namespace vbs
