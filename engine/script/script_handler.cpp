#include "engine/script/script_handler.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string_view>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_node.h"
#include "engine/script/internal/fields_object.h"
#include "engine/script/internal/system_text.h"
#include "platform/com/activation.h"
#include "platform/text/code_page.h"
#include "platform/text/utf.h"
#include "platform/vbscript/host_binding.h"
#include "platform/vbscript/interpreter.h"
#include "platform/vbscript/script_host.h"

namespace kado {

namespace {

// How an absent error source or description is written.
constexpr std::u16string_view kAbsent = u"(null)";

std::u16string orAbsent(std::u16string text) { return text.empty() ? std::u16string(kAbsent) : text; }

// What a failure says about itself: its code, and the source and description of its error.
struct Failure {
    HRESULT code = E_FAIL;
    std::u16string source;       // empty when absent
    std::u16string description;  // empty when absent
};

// A failed call on one of our objects: the details are in the thread's error object, if any.
Failure objectFailure(HRESULT hr)
{
    Failure f;
    f.code = hr;
    com::ErrorDetails details;
    if (com::takeError(details)) {
        f.source = details.source;
        f.description = details.description;
    }
    return f;
}

// A failed call on the script host: the details are in its last error.
Failure hostFailure(HRESULT hr, const vbs::ScriptHost& host)
{
    const vbs::ScriptError& e = host.lastError();
    Failure f;
    f.code = e.number != 0 ? e.number : hr;
    f.source = e.source;
    f.description = e.description;
    return f;
}

// Message 531 for a failure in `function`.
[[noreturn]] void raise531(const Failure& f, const char* function)
{
    throw KadoException(msg::kScriptError, function,
                        {static_cast<unsigned>(f.code), internal::systemErrorText(f.code), orAbsent(f.source),
                         orAbsent(f.description)});
}

// Message 541 for a failing statement.
[[noreturn]] void raise541(const Failure& f, const std::u16string& statement)
{
    throw KadoException(msg::kScriptFunctionError, "ScriptHandler::RunScript",
                        {static_cast<unsigned>(f.code), orAbsent(f.source), orAbsent(f.description), statement});
}

// Creates a registered class asking for interface I; 531 with `step` on failure.
template <class I>
com::ComPtr<I> create(REFCLSID clsid, const char* step)
{
    com::ComPtr<I> object;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::kIid, object.putVoid());
    if (FAILED(hr) || !object) raise531(objectFailure(FAILED(hr) ? hr : E_NOINTERFACE), step);
    return object;
}

}  // namespace

ScriptHandler::ScriptHandler()
{
    m_fields = create<IXMLCOM>(CLSID_XMLCOM, "ScriptHandler::ScriptHandler - Initiate xmlCom");

    constexpr const char* kResultStep = "ScriptHandler::ScriptHandler - Initiate resultCom";
    m_result = create<IResultCOM>(CLSID_ResultCOM, kResultStep);
    if (const HRESULT hr = m_result->Init(); FAILED(hr)) raise531(objectFailure(hr), kResultStep);
    m_ownResult = dynamic_cast<CResultCOM*>(m_result.get());

    m_strings = create<IStringList>(CLSID_StringList, "ScriptHandler::ScriptHandler - Initiate stringList");

    try {
        m_scriptControl = std::make_unique<vbs::ScriptHost>();
    } catch (const std::bad_alloc&) {
        raise531(Failure{E_OUTOFMEMORY, {}, {}}, "ScriptHandler::ScriptHandler - Initiate ScriptControl");
    }
    vbs::ScriptHost& host = *m_scriptControl;

    if (const HRESULT hr = host.setLanguage(u"VBScript"); FAILED(hr))
        raise531(hostFailure(hr, host), "ScriptHandler::ScriptHandler - Set language");

    // Members stay out of the global name space: scripts write FIELDS.FieldValue and so on.
    struct Binding {
        const char16_t* name;
        IDispatch* object;
        const char* step;
    };
    bindFields();
    const Binding bindings[] = {
        {u"RESULT", m_result.get(), "ScriptHandler::ScriptHandler - Add resultCom to scriptcontrol"},
        {u"STRINGS", m_strings.get(), "ScriptHandler::ScriptHandler - Add stringList to scriptcontrol"},
    };
    for (const Binding& b : bindings)
        if (const HRESULT hr = host.addObject(b.name, b.object, false); FAILED(hr))
            raise531(hostFailure(hr, host), b.step);
}

ScriptHandler::~ScriptHandler() = default;

void ScriptHandler::bindFields()
{
    // Statements read and set FieldValue all the time: FIELDS is bound as an object of the
    // interpreter's own that does so by direct calls.
    constexpr const char* kStep = "ScriptHandler::ScriptHandler - Add xmlCom to scriptcontrol";
    vbs::Interpreter& interpreter = m_scriptControl->interpreter();
    try {
        vbs::ObjectRef viaDispatch = vbs::wrapDispatch(m_fields.get(), interpreter);
        interpreter.addNamedItem(u"FIELDS", std::make_shared<internal::FieldsObject>(m_fields, std::move(viaDispatch)),
                                 false);
    } catch (const vbs::ScriptException& e) {
        raise531(Failure{e.hresult, e.source, e.description}, kStep);
    } catch (const std::bad_alloc&) {
        raise531(Failure{E_OUTOFMEMORY, {}, {}}, kStep);
    }
}

void ScriptHandler::LoadModule(const std::string& path)
{
    // Reported with its full path, so that the message names the very file that was missing.
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) full = path;
    const std::u16string shownPath = lumora::text::fromUtf8(full.string());

    // Bytes as they are (no line-end translation); a folder or an unreadable file is "not opened".
    std::string bytes;
    bool readable = !std::filesystem::is_directory(full, ec);
    if (readable) {
        std::ifstream in(full, std::ios::binary);
        readable = static_cast<bool>(in);
        if (readable) {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            readable = !in.bad();
        }
    }
    if (!readable) throw KadoException(msg::kModuleOpen, "ScriptHandler::LoadModule", {shownPath});

    const std::u16string code = lumora::text::fromAnsi(bytes);
    if (const HRESULT hr = m_scriptControl->addCode(code); FAILED(hr))
        raise531(hostFailure(hr, *m_scriptControl), "ScriptHandler::LoadModule");
}

void ScriptHandler::LoadScript(const std::u16string& text)
{
    if (const HRESULT hr = m_scriptControl->addCode(text); FAILED(hr))
        raise531(hostFailure(hr, *m_scriptControl), "ScriptHandler::LoadScript");
}

namespace {

// Formats that only cut blanks off the field's own value, with the library function each names.
enum class Cut { None, Both, Left, Right };

Cut cutOf(std::u16string_view statement, std::u16string_view& function)
{
    struct Known {
        std::u16string_view text;
        Cut cut;
        std::u16string_view function;
    };
    static constexpr Known kCuts[] = {
        {u"FIELDS.FieldValue = Trim(FIELDS.FieldValue)", Cut::Both, u"Trim"},
        {u"FIELDS.FieldValue = LTrim(FIELDS.FieldValue)", Cut::Left, u"LTrim"},
        {u"FIELDS.FieldValue = RTrim(FIELDS.FieldValue)", Cut::Right, u"RTrim"},
    };
    for (const Known& known : kCuts) {
        // Byte comparison: the statements are long, and most that reach here match.
        if (statement.size() == known.text.size() &&
            std::memcmp(statement.data(), known.text.data(), known.text.size() * sizeof(char16_t)) == 0) {
            function = known.function;
            return known.cut;
        }
    }
    return Cut::None;
}

// Four blanks, as four UTF-16 units read at once.
constexpr std::uint64_t kFourBlanks = 0x0020002000200020ull;

std::uint64_t fourUnits(const char16_t* at)
{
    std::uint64_t units;
    std::memcpy(&units, at, sizeof(units));
    return units;
}

// The blanks that `text` (n units) starts with; fields are often padded with many, so they are
// counted four at a time.
std::size_t blanksFrom(const char16_t* text, std::size_t n)
{
    if (n == 0 || text[0] != u' ')
        return 0;
    std::size_t i = 0;
    while (i + 4 <= n && fourUnits(text + i) == kFourBlanks) i += 4;
    while (i < n && text[i] == u' ') ++i;
    return i;
}

// The blanks that `text` (n units) ends with.
std::size_t blanksBefore(const char16_t* text, std::size_t n)
{
    if (n == 0 || text[n - 1] != u' ')
        return 0;
    std::size_t end = n;
    while (end >= 4 && fourUnits(text + end - 4) == kFourBlanks) end -= 4;
    while (end > 0 && text[end - 1] == u' ') --end;
    return n - end;
}

}  // namespace

struct ScriptHandler::Prepared {
    explicit Prepared(const std::u16string& text) : statement(text) { cut = cutOf(text, function); }

    Cut cut = Cut::None;               // the trimming it is, if any
    std::u16string_view function;      // the library function that trimming names
    vbs::PreparedStatement statement;  // the text as the interpreter runs it
};

namespace {

bool sameText(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

ScriptHandler::Prepared* ScriptHandler::preparedFor(const std::u16string& statement)
{
    // The same few places come again and again: each is found by comparing it with the one last
    // seen in its place of the table, without hashing.
    Recent& recent = m_recent[recentPlace(&statement)];
    if (recent.key != &statement) {
        auto it = m_prepared.find(&statement);
        if (it == m_prepared.end()) {
            if (m_prepared.size() >= kMostPrepared)
                return nullptr;
            it = m_prepared.emplace(&statement, nullptr).first;
        }
        recent = {&statement, it->second.get()};
    }
    if (recent.prepared) {
        if (sameText(recent.prepared->statement.text(), statement))
            return recent.prepared;
        // A caller's temporary took the place of another text. That one may be running (a
        // statement whose objects call back): it is replaced only when none runs.
        if (m_running > 0)
            return nullptr;
    }
    std::unique_ptr<Prepared>& owned = m_prepared[&statement];
    owned = std::make_unique<Prepared>(statement);
    recent.prepared = owned.get();
    return recent.prepared;
}

bool ScriptHandler::runDirectly(const Prepared& statement, XmlNode* node)
{
    const Cut cut = node ? statement.cut : Cut::None;
    if (cut == Cut::None)
        return false;
    const std::u16string_view function = statement.function;
    // A script that declares a name of its own for the function gets its own. The answer is
    // kept until the interpreter's declarations change.
    vbs::Interpreter& interpreter = m_scriptControl->interpreter();
    if (interpreter.declarationGeneration() != m_declaresGeneration) {
        m_declaresCut.fill(-1);
        m_declaresGeneration = interpreter.declarationGeneration();
    }
    signed char& declared = m_declaresCut[static_cast<std::size_t>(cut)];
    if (declared < 0)
        declared = interpreter.declares(function) ? 1 : 0;
    if (declared)
        return false;
    // The library's Trim, LTrim and RTrim cut blanks (U+0020) only.
    std::u16string& text = node->text;
    std::size_t end = text.size();
    std::size_t begin = 0;
    if (cut != Cut::Right)
        begin = blanksFrom(text.data(), end);
    if (cut != Cut::Left)
        end -= blanksBefore(text.data() + begin, end - begin);
    if (end < text.size())
        text.erase(end);
    if (begin > 0)
        text.erase(0, begin);
    // What the statement leaves in RESULT: reset to "" and 1 before it, untouched by it.
    m_lastText.clear();
    m_lastOk = true;
    return true;
}

void ScriptHandler::RunScript(const std::u16string& statement, XmlNode* node)
{
    // Nearly always the text last seen at its place of the table.
    const Recent& recent = m_recent[recentPlace(&statement)];
    Prepared* prepared = recent.prepared;
    if (recent.key != &statement || !prepared || !sameText(prepared->statement.text(), statement)) [[unlikely]] {
        prepared = preparedFor(statement);
        if (!prepared) {
            runOnce(statement, node);
            return;
        }
    }
    // The most common formats run here, giving the very text the script would.
    if (prepared->cut != Cut::None && runDirectly(*prepared, node))
        return;
    run(*prepared, node);
}

void ScriptHandler::runOnce(const std::u16string& statement, XmlNode* node)
{
    Prepared once(statement);
    if (once.cut != Cut::None && runDirectly(once, node))
        return;
    run(once, node);
}

void ScriptHandler::run(Prepared& prepared, XmlNode* node)
{
    const std::u16string& statement = prepared.statement.text();

    // FIELDS must not keep pointing into a record the writer is about to delete: it is taken
    // off the node whichever way the statement ends (every RunScript places it anew).
    struct Detach {
        IXMLCOM* fields;
        ~Detach() { fields->put_CurrentNode(0); }
    } detach{m_fields.get()};

    // RESULT starts as "" and 1; the engine's own RESULT is set and read without BSTRs.
    HRESULT hr = S_OK;
    if (m_ownResult) {
        hr = m_ownResult->Init();
    } else {
        if (!m_emptyText.get()) m_emptyText = com::Bstr(u"");
        hr = m_emptyText.get() ? m_result->put_StringVal(m_emptyText.get()) : E_OUTOFMEMORY;
        if (SUCCEEDED(hr)) hr = m_result->put_BoolVal(1);
    }
    if (SUCCEEDED(hr)) hr = m_fields->put_CurrentNode(nodeHandle(node));
    if (FAILED(hr)) raise541(objectFailure(hr), statement);

    {
        struct Running {
            int& count;
            ~Running() { --count; }
        } running{++m_running};
        hr = m_scriptControl->executeStatement(prepared.statement);
    }
    if (FAILED(hr)) raise541(hostFailure(hr, *m_scriptControl), statement);

    if (m_ownResult) {
        // Most statements leave RESULT.StringVal empty.
        const std::u16string& text = m_ownResult->stringVal();
        if (text.empty())
            m_lastText.clear();
        else
            m_lastText.assign(text);
        m_lastOk = m_ownResult->boolVal() != 0;
        return;
    }
    com::Bstr text;
    LONG ok = 1;
    hr = m_result->get_StringVal(text.put());
    if (SUCCEEDED(hr)) hr = m_result->get_BoolVal(&ok);
    if (FAILED(hr)) raise541(objectFailure(hr), statement);
    m_lastText = text.str();
    m_lastOk = ok != 0;
}

}  // namespace kado
