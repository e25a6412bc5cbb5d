// The vb* constants.
#include "platform/vbscript/builtins.h"

namespace vbs {

// Fills the table through two helpers that also fix the script type of each constant. The values
// must match what the other builtins accept.
void registerConstants(BuiltinTable& t) {
    auto str = [&](std::u16string_view n, std::u16string s) { t.addConstant(n, Value::string(std::move(s))); };
    auto num = [&](std::u16string_view n, int32_t v) {
        // A value that fits 16 bits becomes an Integer, a larger one a Long: vbRed (255) is an
        // Integer, vbGreen (65280) a Long.
        t.addConstant(n, v >= -32768 && v <= 32767 ? Value::integer(static_cast<int16_t>(v)) : Value::longValue(v));
    };
    str(u"vbCrLf", u"\r\n");
    str(u"vbNewLine", u"\r\n");
    str(u"vbCr", u"\r");
    str(u"vbLf", u"\n");
    str(u"vbTab", u"\t");
    str(u"vbNullString", u"");
    // Built by length, because a plain literal would end at its first null and give a string
    // without characters.
    str(u"vbNullChar", std::u16string(1, u'\0'));
    str(u"vbFormFeed", u"\f");
    str(u"vbVerticalTab", u"\v");
    str(u"vbBack", u"\b");
    num(u"vbBinaryCompare", 0);
    num(u"vbTextCompare", 1);
    num(u"vbDatabaseCompare", 2);
    // triState takes this as a request for its fallback.
    num(u"vbUseDefault", -2);
    num(u"vbTrue", -1);
    num(u"vbFalse", 0);
    num(u"vbEmpty", 0);
    num(u"vbNull", 1);
    num(u"vbInteger", 2);
    num(u"vbLong", 3);
    num(u"vbSingle", 4);
    num(u"vbDouble", 5);
    num(u"vbCurrency", 6);
    num(u"vbDate", 7);
    num(u"vbString", 8);
    num(u"vbObject", 9);
    num(u"vbError", 10);
    num(u"vbBoolean", 11);
    num(u"vbVariant", 12);
    num(u"vbDataObject", 13);
    num(u"vbDecimal", 14);
    num(u"vbByte", 17);
    // A flag added to the element type: 8192 + 12 stands for an array of Variant.
    num(u"vbArray", 8192);
    // firstDayArg turns 0 into the locale's first day, while 1 to 7 name the day itself.
    num(u"vbUseSystemDayOfWeek", 0);
    num(u"vbSunday", 1);
    num(u"vbMonday", 2);
    num(u"vbTuesday", 3);
    num(u"vbWednesday", 4);
    num(u"vbThursday", 5);
    num(u"vbFriday", 6);
    num(u"vbSaturday", 7);
    // firstWeekArg turns 0 into the locale's rule; 1 to 3 pick a rule in firstWeekStart.
    num(u"vbUseSystem", 0);
    num(u"vbFirstJan1", 1);
    num(u"vbFirstFourDays", 2);
    num(u"vbFirstFullWeek", 3);
    num(u"vbGeneralDate", 0);
    num(u"vbLongDate", 1);
    num(u"vbShortDate", 2);
    num(u"vbLongTime", 3);
    num(u"vbShortTime", 4);
    // The cast keeps the bit pattern and gives -2147221504, stored as a Long.
    num(u"vbObjectError", static_cast<int32_t>(0x80040000u));
    num(u"vbOKOnly", 0);
    num(u"vbOKCancel", 1);
    num(u"vbAbortRetryIgnore", 2);
    num(u"vbYesNoCancel", 3);
    num(u"vbYesNo", 4);
    num(u"vbRetryCancel", 5);
    // Icons are multiples of 16, so one can be added to a button set: vbYesNo + vbQuestion is 36.
    num(u"vbCritical", 16);
    num(u"vbQuestion", 32);
    num(u"vbExclamation", 48);
    num(u"vbInformation", 64);
    num(u"vbOK", 1);
    num(u"vbCancel", 2);
    num(u"vbAbort", 3);
    num(u"vbRetry", 4);
    num(u"vbIgnore", 5);
    num(u"vbYes", 6);
    num(u"vbNo", 7);
    num(u"vbBlack", 0);
    num(u"vbRed", 0xFF);
    num(u"vbGreen", 0xFF00);
    num(u"vbYellow", 0xFFFF);
    num(u"vbBlue", 0xFF0000);
    num(u"vbMagenta", 0xFF00FF);
    num(u"vbCyan", 0xFFFF00);
    num(u"vbWhite", 0xFFFFFF);
}

} // namespace vbs
