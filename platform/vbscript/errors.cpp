/*
 * Keeps a table of error numbers with their English texts and turns a number into a
 * ScriptException. The one-argument throwError looks the text up and passes it to the two-argument
 * one, which packs the number into an HRESULT under kErrorBase and throws. ScriptException::number
 * undoes that packing, so a language error reads back as the number it was raised with, while an
 * HRESULT of another facility comes back whole.
 */
#include "platform/vbscript/errors.h"

namespace vbs {

namespace {

// One row of the table. The texts are literals, so a row owns nothing and the table can be
// constexpr.
struct ErrorEntry {
    int32_t number;
    const char16_t* text;
};

// The language's own texts; the library raises these numbers.
constexpr ErrorEntry kErrorTexts[] = {
    {5, u"Invalid procedure call or argument"},
    {6, u"Overflow"},
    {7, u"Out of memory"},
    {9, u"Subscript out of range"},
    {10, u"This array is fixed or temporarily locked"},
    {11, u"Division by zero"},
    {13, u"Type mismatch"},
    {14, u"Out of string space"},
    {17, u"Can't perform requested operation"},
    {28, u"Out of stack space"},
    {35, u"Sub or Function not defined"},
    {48, u"Error in loading DLL"},
    {51, u"Internal error"},
    {52, u"Bad file name or number"},
    {53, u"File not found"},
    {70, u"Permission denied"},
    {91, u"Object variable not set"},
    {92, u"For loop not initialized"},
    {94, u"Invalid use of Null"},
    {322, u"Can't create necessary temporary file"},
    {424, u"Object required"},
    {429, u"ActiveX component can't create object"},
    {430, u"Class doesn't support Automation"},
    {438, u"Object doesn't support this property or method"},
    {440, u"Automation error"},
    {445, u"Object doesn't support this action"},
    {446, u"Object doesn't support named arguments"},
    {447, u"Object doesn't support current locale setting"},
    {448, u"Named argument not found"},
    {449, u"Argument not optional"},
    {450, u"Wrong number of arguments or invalid property assignment"},
    {451, u"Object not a collection"},
    {457, u"This key is already associated with an element of this collection"},
    {458, u"Variable uses an Automation type not supported in VBScript"},
    {462, u"The remote server machine does not exist or is unavailable"},
    {481, u"Invalid picture"},
    {500, u"Variable is undefined"},
    {501, u"Illegal assignment"},
    {502, u"Object not safe for scripting"},
    {503, u"Object not safe for initializing"},
    {504, u"Object not safe for creating"},
    {505, u"Invalid or unqualified reference"},
    {506, u"Class not defined"},
    {507, u"An exception occurred"},
    {1001, u"Out of memory"},
    {1002, u"Syntax error"},
    {1003, u"Expected ':'"},
    {1005, u"Expected '('"},
    {1006, u"Expected ')'"},
    {1007, u"Expected ']'"},
    {1010, u"Expected identifier"},
    {1011, u"Expected '='"},
    {1012, u"Expected 'If'"},
    {1013, u"Expected 'To'"},
    {1014, u"Expected 'End'"},
    {1015, u"Expected 'Function'"},
    {1016, u"Expected 'Sub'"},
    {1017, u"Expected 'Then'"},
    {1018, u"Expected 'Wend'"},
    {1019, u"Expected 'Loop'"},
    {1020, u"Expected 'Next'"},
    {1021, u"Expected 'Case'"},
    {1022, u"Expected 'Select'"},
    {1023, u"Expected expression"},
    {1024, u"Expected statement"},
    {1025, u"Expected end of statement"},
    {1026, u"Expected integer constant"},
    {1027, u"Expected 'While' or 'Until'"},
    {1028, u"Expected 'While', 'Until' or end of statement"},
    {1029, u"Expected 'With'"},
    {1030, u"Identifier too long"},
    {1031, u"Invalid number"},
    {1032, u"Invalid character"},
    {1033, u"Unterminated string constant"},
    {1034, u"Unterminated comment"},
    {1037, u"Invalid use of 'Me' keyword"},
    {1038, u"'loop' without 'do'"},
    {1039, u"Invalid 'exit' statement"},
    {1040, u"Invalid 'for' loop control variable"},
    {1041, u"Name redefined"},
    {1042, u"Must be first statement on the line"},
    {1044, u"Cannot use parentheses when calling a Sub"},
    {1045, u"Expected literal constant"},
    {1046, u"Expected 'In'"},
    {1047, u"Expected 'Class'"},
    {1048, u"Must be defined inside a Class"},
    {1049, u"Expected Let or Set or Get in property declaration"},
    {1050, u"Expected 'Property'"},
    {1051, u"Number of arguments must be consistent across properties specification"},
    {1052, u"Cannot have multiple default property/method in a Class"},
    {1053, u"Class initialize or terminate do not have arguments"},
    {1054, u"Property set or let must have at least one argument"},
    {1055, u"Unexpected 'Next'"},
    {1057, u"'Default' specification must also specify 'Public'"},
    {1058, u"'Default' specification can only be on Property Get"},
    {5016, u"Function expected"},
    {5017, u"Syntax error in regular expression"},
    {5018, u"Unexpected quantifier"},
    {5019, u"Expected ']' in regular expression"},
    {5020, u"Expected ')' in regular expression"},
    {5021, u"Invalid range in character set"},
    {6000, u"Script timed out"},
    {32811, u"Element not found"},
};

} // namespace

// Walks the table from its start, which is enough as texts are looked up when an error is raised
// or reported. The rows are in ascending order but the search does not rely on it. The first row
// with the number would win if one were entered twice.
std::u16string errorText(int32_t number) {
    for (const auto& e : kErrorTexts) {
        if (e.number == number) return e.text;
    }
    // Numbers with no row end here, for example 1004 or 0. This function reports nothing itself,
    // so it can be used while another error is being handled.
    return u"Unknown runtime error";
}

// Compares the upper 16 bits with kErrorBase. 0x800A000D is a language error and gives 13;
// 0x80020009 has another upper half and is returned unchanged, as a negative int32_t.
int32_t ScriptException::number() const {
    if ((static_cast<uint32_t>(hresult) & 0xFFFF0000u) == kErrorBase) return hresult & 0xFFFF;
    return hresult;
}

// The text is built before the throw, so the exception carries a description of its own and nobody
// who catches it has to look the number up again.
void throwError(int32_t number) {
    throwError(number, errorText(number));
}

void throwError(int32_t number, std::u16string description) {
    ScriptException e;
    // Added as unsigned values, since kErrorBase does not fit a positive int32_t. The number has
    // to lie within 0 to 0xFFFF: 32811 gives 0x800A802B, but 70000 would carry into the upper half
    // and number() would no longer recognise it.
    e.hresult = static_cast<int32_t>(kErrorBase + static_cast<uint32_t>(number));
    e.description = std::move(description);
    throw e;
}

} // namespace vbs
