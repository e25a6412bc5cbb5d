// Error numbers and texts of the language, and the exception that carries a
// runtime or compilation error through the interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vbs {

// Facility of language errors: HRESULT = kErrorBase + number.
constexpr uint32_t kErrorBase = 0x800A0000u;

// Runtime error numbers used by the interpreter and its library.
enum RuntimeError : int32_t {
    kErrInvalidCall = 5,         // Invalid procedure call or argument
    kErrOverflow = 6,            // Overflow
    kErrOutOfMemory = 7,         // Out of memory
    kErrSubscript = 9,           // Subscript out of range
    kErrArrayFixed = 10,         // This array is fixed or temporarily locked
    kErrDivByZero = 11,          // Division by zero
    kErrTypeMismatch = 13,       // Type mismatch
    kErrOutOfStack = 28,         // Out of stack space
    kErrNotDefined = 35,         // Sub or Function not defined
    kErrInternal = 51,           // Internal error
    kErrObjectNotSet = 91,       // Object variable not set
    kErrForNotInit = 92,         // For loop not initialized
    kErrInvalidNull = 94,        // Invalid use of Null
    kErrObjectRequired = 424,    // Object required
    kErrCannotCreate = 429,      // ActiveX component can't create object
    kErrNoMember = 438,          // Object doesn't support this property or method
    kErrAutomation = 440,        // Automation error
    kErrWrongArgs = 450,         // Wrong number of arguments or invalid property assignment
    kErrNotCollection = 451,     // Object not a collection
    kErrKeyExists = 457,         // This key is already associated with an element of this collection
    kErrUndefinedVar = 500,      // Variable is undefined
    kErrIllegalAssign = 501,     // Illegal assignment
    kErrClassNotDefined = 506,   // Class not defined
    kErrTimeout = 6000,          // Script ran longer than the host allows (ours)
    kErrRegexSyntax = 5017,      // Syntax error in regular expression
    kErrRegexParen = 5020,       // Expected ')' in regular expression
    kErrRegexQuantifier = 5018,  // Unexpected quantifier
    kErrRegexBracket = 5019,     // Expected ']' in regular expression
    kErrElementNotFound = 32811, // Element not found
};

// Compilation error numbers.
enum CompileError : int32_t {
    kErrSyntax = 1002,             // Syntax error
    kErrExpectedColon = 1003,      // Expected ':'
    kErrExpectedLParen = 1005,     // Expected '('
    kErrExpectedRParen = 1006,     // Expected ')'
    kErrExpectedIdent = 1010,      // Expected identifier
    kErrExpectedEqual = 1011,      // Expected '='
    kErrExpectedIf = 1012,         // Expected 'If'
    kErrExpectedTo = 1013,         // Expected 'To'
    kErrExpectedEnd = 1014,        // Expected 'End'
    kErrExpectedFunction = 1015,   // Expected 'Function'
    kErrExpectedSub = 1016,        // Expected 'Sub'
    kErrExpectedThen = 1017,       // Expected 'Then'
    kErrExpectedWend = 1018,       // Expected 'Wend'
    kErrExpectedLoop = 1019,       // Expected 'Loop'
    kErrExpectedNext = 1020,       // Expected 'Next'
    kErrExpectedCase = 1021,       // Expected 'Case'
    kErrExpectedSelect = 1022,     // Expected 'Select'
    kErrExpectedExpr = 1023,       // Expected expression
    kErrExpectedStatement = 1024,  // Expected statement
    kErrExpectedEos = 1025,        // Expected end of statement
    kErrExpectedInteger = 1026,    // Expected integer constant
    kErrExpectedWhileUntil = 1027, // Expected 'While' or 'Until'
    kErrExpectedWith = 1029,       // Expected 'With'
    kErrInvalidNumber = 1031,      // Invalid number
    kErrInvalidChar = 1032,        // Invalid character
    kErrUnterminatedString = 1033, // Unterminated string constant
    kErrInvalidMe = 1037,          // Invalid use of 'Me' keyword
    kErrLoopWithoutDo = 1038,      // 'loop' without 'do'
    kErrInvalidExit = 1039,        // Invalid 'exit' statement
    kErrInvalidForVar = 1040,      // Invalid 'for' loop control variable
    kErrNameRedefined = 1041,      // Name redefined
    kErrParensOnSub = 1044,        // Cannot use parentheses when calling a Sub
    kErrExpectedLiteral = 1045,    // Expected literal constant
    kErrExpectedIn = 1046,         // Expected 'In'
    kErrExpectedClass = 1047,      // Expected 'Class'
    kErrInsideClass = 1048,        // Must be defined inside a Class
    kErrExpectedLetSetGet = 1049,  // Expected Let or Set or Get in property declaration
    kErrExpectedProperty = 1050,   // Expected 'Property'
    kErrInitNoArgs = 1053,         // Class initialize or terminate do not have arguments
    kErrUnexpectedNext = 1055,     // Unexpected 'Next'
};

// The standard English text of a language error number ("Unknown runtime error" when unknown).
std::u16string errorText(int32_t number);

// Source texts of language errors.
inline constexpr std::u16string_view kRuntimeSource = u"Microsoft VBScript runtime error";
inline constexpr std::u16string_view kCompileSource = u"Microsoft VBScript compilation error";

// An error raised while compiling or running; caught by On Error, the host, or Err.
struct ScriptException {
    int32_t hresult = 0;         // full HRESULT (kErrorBase + number for language errors)
    std::u16string source;       // empty: filled in with the runtime source when reported
    std::u16string description;  // empty: errorText(number)
    int line = 0;                // 1-based line, 0 unknown
    int column = 0;              // 1-based column (compilation errors)
    bool compile = false;        // a compilation error
    bool fatal = false;          // stops the script even under On Error Resume Next (time-out)

    // The language error number: the low word for our facility, else the HRESULT itself.
    int32_t number() const;
};

// Throws the runtime error with its standard text.
[[noreturn]] void throwError(int32_t number);
// Throws the runtime error with a text of its own (e.g. "Type mismatch: 'Foo'").
[[noreturn]] void throwError(int32_t number, std::u16string description);

} // namespace vbs
