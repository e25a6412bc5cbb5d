// The script host: what the engine uses in place of the Script Control.
//
// One host holds one global VBScript namespace. Objects of the caller are made
// known by name (addObject), code is added once (addCode) and statements or
// expressions are run against it many times (executeStatement, eval). Every
// call returns S_OK or the HRESULT of the failure; lastError() then describes
// it the way the Script Control's Error object does.
//
//   vbs::ScriptHost host;
//   host.setLanguage(u"VBScript");
//   host.addObject(u"FIELDS", fields, false);          // scripts write FIELDS.FieldValue
//   if (FAILED(host.addCode(moduleText))) report(host.lastError());
//   if (FAILED(host.executeStatement(u"FIELDS.FieldValue = Trim(FIELDS.FieldValue)")))
//       report(host.lastError());                      // number, source, description, line
//
// Scripts get no files, processes, network or registry: CreateObject knows only
// "Scripting.Dictionary" (else error 429). A call running longer than timeout() stops
// with error 6000 "Script timed out"; recursion deeper than the interpreter allows
// stops with error 28 "Out of stack space". One host is used from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/variant.h"

namespace vbs {

class Interpreter;
class PreparedStatement;

// Description of the last failure of a ScriptHost call.
struct ScriptError {
    HRESULT number = 0;         // 0x800A0000 + VBScript error number, or the callee's code
    std::u16string source;      // "Microsoft VBScript runtime error", "Microsoft VBScript compilation error" or the host object's source
    std::u16string description; // e.g. "Type mismatch", "Expected 'End'"
    int line = 0;               // 1-based line in the text passed to the failing call, 0 when unknown
    int column = 0;             // 1-based column for compilation errors, 0 when unknown
    std::u16string text;        // the source line of a compilation error
};

// Stand-in for the Script Control with the VBScript language.
class ScriptHost {
public:
    // Default time-out of one call, in milliseconds.
    static constexpr long kDefaultTimeoutMs = 10000;
    // Value of setTimeout that switches the time-out off.
    static constexpr long kNoTimeout = -1;

    ScriptHost();
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Chooses the language; only "VBScript" (any letter case) is accepted. Must come before addCode etc.
    HRESULT setLanguage(const std::u16string& language);
    // The language set, empty before setLanguage.
    const std::u16string& language() const;

    // Makes obj known to scripts as name (the host keeps a reference). addMembers true also
    // puts the object's members into the global namespace; false: scripts write NAME.Member.
    HRESULT addObject(const std::u16string& name, IDispatch* obj, bool addMembers = false);
    // Adds declarations (Dim, Const, Function, Sub, Class) and runs its statements at global scope.
    HRESULT addCode(const std::u16string& code);
    // Runs one or more statements at global scope. Compiled once per distinct text and cached.
    HRESULT executeStatement(const std::u16string& statement);
    // The same for a text prepared once (interpreter.h), which then is not looked up again.
    HRESULT executeStatement(PreparedStatement& statement);
    // Evaluates an expression; result receives a new VARIANT (caller clears it). Cached like statements.
    HRESULT eval(const std::u16string& expression, VARIANT* result);
    // Drops all code, variables and added objects; the language stays.
    HRESULT reset();

    // Limit for one call (addCode, executeStatement, eval) in milliseconds; kNoTimeout for none.
    HRESULT setTimeout(long milliseconds);
    // The current time-out in milliseconds.
    long timeout() const;

    // Locale of conversions and formatting (as SetLocale); the default is 1053 (Swedish).
    HRESULT setLocale(uint32_t lcid);

    // The failure of the last call that failed; cleared (number 0) by each successful call.
    const ScriptError& lastError() const;

    // The interpreter behind the host (tests, benchmarks, and the engine's checks per statement).
    Interpreter& interpreter() { return *m_interp; }

private:
    std::unique_ptr<Interpreter> m_interp; // all script state
    std::u16string m_language;             // "VBScript" once set
    long m_timeoutMs = kDefaultTimeoutMs;  // per-call limit
    ScriptError m_error;                   // last failure
};

} // namespace vbs
