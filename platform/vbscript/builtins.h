// Registration of the built-in library: functions, constants and classes the
// language offers without declaration. Each group lives in its own file and
// registers itself through one function below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/vbscript/object.h"
#include "platform/vbscript/value.h"

namespace vbs {

struct Locale;

// The services the library needs from the running interpreter.
class Context {
public:
    virtual ~Context() = default;
    // The script's current locale.
    virtual const Locale& locale() const = 0;
    // Changes the locale (SetLocale); false when the identifier is unknown.
    virtual bool setLocale(uint32_t lcid) = 0;
    // State of Rnd/Randomize.
    virtual uint32_t& randomSeed() = 0;
    // The value Rnd returned last (Rnd(0)).
    virtual float& lastRandom() = 0;
    // Creates an object of a registered class by name (New RegExp, CreateObject); null if unknown.
    virtual ObjectRef createObject(std::u16string_view className) = 0;
    // A flag that turns false when the context is destroyed (for objects that outlive it).
    virtual std::shared_ptr<bool> aliveFlag() const = 0;
    // Raises the time-out error when the running call is past its time; for long loops inside
    // built-ins (a regular expression's search), which never reach a statement boundary.
    virtual void checkDeadline() {}
};

// A built-in function: receives its evaluated arguments (missing optional ones are not in args).
using BuiltinFunction = Value (*)(Context& ctx, std::span<Value> args);
// The same function reading its arguments where they are (all given, none an object); used for
// calls whose arguments are literals, constants or local variables, so nothing is copied.
using DirectFunction = Value (*)(Context& ctx, const Value* const* args, size_t count);
// Makes a new object of a built-in class.
using ClassFactory = ObjectRef (*)();

// One entry of the function table.
struct BuiltinDef {
    std::u16string_view name; // as written in the language's reference (lookup ignores case)
    int8_t minArgs = 0;
    int8_t maxArgs = 0;       // -1: any number (Array)
    BuiltinFunction fn = nullptr;
    bool rawObjects = false;  // receives objects as they are (else their default values)
    // Only reads its arguments and never runs script code, so a variable's text may be lent to
    // it for the call instead of copied.
    bool lendable = false;
    DirectFunction direct = nullptr;
};

// The library's names: functions, constants and classes.
class BuiltinTable {
public:
    // Registers a function (replaces an earlier one of the same name).
    void addFunction(const BuiltinDef& def);
    // Registers a constant (vbCrLf, vbTextCompare ...).
    void addConstant(std::u16string_view name, Value value);
    // Registers a class for New (built-in classes such as RegExp).
    void addClass(std::u16string_view name, ClassFactory factory);
    // Registers a ProgID that CreateObject may create.
    void addProgId(std::u16string_view progId, ClassFactory factory);

    const BuiltinDef* findFunction(std::u16string_view name) const;
    const Value* findConstant(std::u16string_view name) const;
    ClassFactory findClass(std::u16string_view name) const;
    ClassFactory findProgId(std::u16string_view progId) const;

    // The complete library (every register* function below applied once, cached).
    static const BuiltinTable& standard();

private:
    std::unordered_map<std::u16string, BuiltinDef> m_functions; // keys in lower case
    std::unordered_map<std::u16string, Value> m_constants;
    std::unordered_map<std::u16string, ClassFactory> m_classes;
    std::unordered_map<std::u16string, ClassFactory> m_progIds;
};

// The groups of the library, one file each.
void registerStringBuiltins(BuiltinTable& table);     // builtins_strings.cpp: Len, Mid, InStr, Replace ...
void registerConversionBuiltins(BuiltinTable& table); // builtins_conversion.cpp: CStr, CLng, IsNumeric, TypeName, Array, UBound ...
void registerMathBuiltins(BuiltinTable& table);       // builtins_math.cpp: Abs, Round, Rnd, Sqr ...
void registerDateBuiltins(BuiltinTable& table);       // builtins_dates.cpp: Now, DateAdd, DatePart ...
void registerFormatBuiltins(BuiltinTable& table);     // builtins_format.cpp: FormatNumber, FormatDateTime ...
void registerConstants(BuiltinTable& table);          // builtins_constants.cpp: vb* constants
void registerRegExp(BuiltinTable& table);             // regexp.cpp: class RegExp
void registerDictionary(BuiltinTable& table);         // dictionary.cpp: ProgID Scripting.Dictionary
void registerScriptBuiltins(BuiltinTable& table);     // interpreter.cpp: Eval, Execute, ExecuteGlobal, CreateObject

// Lower-case copy of a name (ASCII letters and the Latin-1 letters), for case-insensitive tables.
std::u16string foldCase(std::u16string_view name);

} // namespace vbs
