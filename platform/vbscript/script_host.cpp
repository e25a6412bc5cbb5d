/*
 * Runs scripts through an interpreter and turns their failures into HRESULTs with a description
 * kept in m_error. Adding objects, adding code, executing and evaluating hand their work as a
 * lambda to run, which refuses it until a language is set, converts script exceptions and clears
 * m_error on success. Source text that is added or executed also passes through withLine, which
 * fetches the offending line after a compilation error. A caller therefore sets the language first
 * and reads the error before its next call overwrites it.
 */
#include "platform/vbscript/script_host.h"

#include "platform/vbscript/errors.h"
#include "platform/vbscript/host_binding.h"
#include "platform/vbscript/interpreter.h"

namespace vbs {

namespace {

// HRESULT of the Script Control when a call comes before the language is chosen.
constexpr HRESULT kNoLanguage = static_cast<HRESULT>(0x800A0000u + 6000u + 1u);

} // namespace

ScriptHost::ScriptHost() : m_interp(std::make_unique<Interpreter>()) {}

// Defined here, where Interpreter is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
ScriptHost::~ScriptHost() = default;

// A refused name leaves m_language as it was, so a language chosen earlier stays in force.
HRESULT ScriptHost::setLanguage(const std::u16string& language) {
    if (foldCase(language) != u"vbscript") {
        m_error = {};
        m_error.number = E_INVALIDARG;
        m_error.source = u"ScriptControl";
        m_error.description = u"Unsupported script language '" + language + u"'; only VBScript is available";
        return m_error.number;
    }
    m_language = u"VBScript";
    m_error = {};
    return S_OK;
}

const std::u16string& ScriptHost::language() const { return m_language; }

namespace {

// What a call made before the language is chosen leaves in error.
[[gnu::noinline]] HRESULT noLanguage(ScriptError& error) {
    error = {};
    error.number = kNoLanguage;
    error.source = u"ScriptControl";
    error.description = u"The language property is not set";
    return error.number;
}

// What a script failure leaves in error.
[[gnu::noinline]] HRESULT scriptFailed(ScriptError& error, const ScriptException& e) {
    // Starts from an empty record, so the source text of an earlier compilation error cannot
    // remain beside this failure.
    error = {};
    error.number = e.hresult;
    error.source = !e.source.empty() ? e.source : std::u16string(e.compile ? kCompileSource : kRuntimeSource);
    error.description = !e.description.empty() ? e.description : errorText(e.number());
    error.line = e.line;
    error.column = e.column;
    // A failure carrying an HRESULT of 0 would read as S_OK, so E_FAIL goes back instead.
    return error.number ? error.number : E_FAIL;
}

// What running out of memory leaves in error.
[[gnu::noinline]] HRESULT outOfMemory(ScriptError& error) {
    error = {};
    error.number = static_cast<HRESULT>(kErrorBase + kErrOutOfMemory);
    error.source = kRuntimeSource;
    error.description = errorText(kErrOutOfMemory);
    return error.number;
}

// Runs f, recording how it failed in error. Inline: a statement per field comes through here,
// and the failures are handled out of line.
template <class F>
[[gnu::always_inline]] inline HRESULT run(ScriptError& error, const std::u16string& language, F&& f) {
    if (language.empty()) [[unlikely]]
        return noLanguage(error);
    try {
        f();
    } catch (const ScriptException& e) {
        return scriptFailed(error, e);
    } catch (const std::bad_alloc&) {
        return outOfMemory(error);
    }
    // Most calls follow one that succeeded: nothing to clear then.
    if (error.number != 0 || error.line != 0 || error.column != 0 || !error.source.empty() ||
        !error.description.empty() || !error.text.empty()) [[unlikely]]
        error = {};
    return S_OK;
}

} // namespace

HRESULT ScriptHost::addObject(const std::u16string& name, IDispatch* obj, bool addMembers) {
    if (!obj) {
        m_error = {};
        m_error.number = E_POINTER;
        m_error.description = u"No object given for '" + name + u"'";
        return E_POINTER;
    }
    if (name.empty()) {
        m_error = {};
        m_error.number = E_INVALIDARG;
        m_error.description = u"An object needs a name";
        return E_INVALIDARG;
    }
    return run(m_error, m_language, [&] { m_interp->addNamedItem(name, wrapDispatch(obj, *m_interp), addMembers); });
}

namespace {

// The text of line (1-based) of code, for the report of a compilation error.
std::u16string lineOf(const std::u16string& code, int line) {
    size_t start = 0;
    for (int i = 1; i < line; ++i) {
        size_t nl = code.find(u'\n', start);
        if (nl == std::u16string::npos) return {};
        start = nl + 1;
    }
    size_t end = code.find_first_of(u"\r\n", start);
    return code.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

// hr comes from run, which has filled error by the time this body starts. Runtime failures keep
// text empty.
inline HRESULT withLine(HRESULT hr, ScriptError& error, const std::u16string& code) {
    if (FAILED(hr)) [[unlikely]] {
        if (error.source == kCompileSource && error.line > 0) error.text = lineOf(code, error.line);
    }
    return hr;
}

} // namespace

HRESULT ScriptHost::addCode(const std::u16string& code) {
    return withLine(run(m_error, m_language, [&] { m_interp->addCode(code); }), m_error, code);
}

HRESULT ScriptHost::executeStatement(const std::u16string& statement) {
    return withLine(run(m_error, m_language, [&] { m_interp->executeStatement(statement); }), m_error, statement);
}

HRESULT ScriptHost::executeStatement(PreparedStatement& statement) {
    return withLine(run(m_error, m_language, [&] { m_interp->executeStatement(statement); }), m_error,
                    statement.text());
}

HRESULT ScriptHost::eval(const std::u16string& expression, VARIANT* result) {
    if (!result) return E_POINTER;
    // Done before the script can fail, so the caller may clear result whatever comes back. What
    // result held before is not freed.
    VariantInit(result);
    return run(m_error, m_language, [&] {
        Value v = m_interp->eval(expression);
        toVariant(v, result, *m_interp);
    });
}

HRESULT ScriptHost::reset() {
    m_interp->reset();
    m_error = {};
    return S_OK;
}

HRESULT ScriptHost::setTimeout(long milliseconds) {
    // -1 and 0 both reach the interpreter as 0, while timeout() gives back the value as it was
    // passed; -2 and below are refused and change nothing.
    if (milliseconds < kNoTimeout) return E_INVALIDARG;
    m_timeoutMs = milliseconds;
    m_interp->setTimeout(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
    return S_OK;
}

long ScriptHost::timeout() const { return m_timeoutMs; }

HRESULT ScriptHost::setLocale(uint32_t lcid) {
    if (!m_interp->setLocale(lcid)) return E_INVALIDARG;
    return S_OK;
}

const ScriptError& ScriptHost::lastError() const { return m_error; }


} // namespace vbs
