// ScriptHandler: runs a rule book's VBScript with the objects FIELDS, RESULT and STRINGS.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/com/result_com.h"
#include "engine/com/string_list.h"
#include "engine/com/xml_com.h"
#include "platform/com/bstr.h"

namespace vbs {
class ScriptHost;
}

namespace kado {

struct XmlNode;

// One script host per rule book in use: its modules and scripts are loaded once, then one
// statement runs per field. Every failure is a KadoException (531, 532, 541). The thread must
// have initialised the component runtime, and the classes StringList, XMLCOM and ResultCOM must
// be creatable (a registered server, or InProcessClasses).
class ScriptHandler {
public:
    // Creates FIELDS, RESULT (initialised), STRINGS and the script host, in that order; 531 naming
    // the step that failed.
    ScriptHandler();
    ~ScriptHandler();
    ScriptHandler(const ScriptHandler&) = delete;
    ScriptHandler& operator=(const ScriptHandler&) = delete;

    // Adds the code of a module file (UTF-8 path; content in the ANSI code page): 532 with the
    // full path when it cannot be read, 531 when the code is rejected.
    void LoadModule(const std::string& path);
    // Adds a piece of code (declarations run at once): 531 when rejected.
    void LoadScript(const std::u16string& text);
    // Runs one statement with FIELDS on `node` (a field of a record tree, may be null), RESULT
    // reset beforehand; afterwards lastOk/lastText hold RESULT. 541 naming the statement.
    void RunScript(const std::u16string& statement, XmlNode* node);

    // RESULT.BoolVal after the last statement was not 0.
    bool lastOk() const { return m_lastOk; }
    // RESULT.StringVal after the last statement.
    const std::u16string& lastText() const { return m_lastText; }

    // STRINGS, for callers that look at what scripts keep there.
    IStringList* strings() const { return m_strings.get(); }

private:
    // A statement text made ready once: how it may run without the interpreter, and the
    // interpreter's prepared form of it.
    struct Prepared;
    // Most statement texts kept prepared; others are prepared at each run.
    static constexpr std::size_t kMostPrepared = 4096;
    // Places of the table of texts last found in m_prepared.
    static constexpr std::size_t kRecentPlaces = 1024;
    // A text last found in m_prepared, by the place of the caller's text.
    struct Recent {
        const std::u16string* key = nullptr;
        Prepared* prepared = nullptr;
    };

    // Place of a text's address in m_recent.
    static std::size_t recentPlace(const std::u16string* text)
    {
        // The top ten bits of a multiplicative hash of the address.
        static_assert(kRecentPlaces == 1024);
        return static_cast<std::size_t>(((reinterpret_cast<std::uintptr_t>(text) >> 4) * 0x9E3779B97F4A7C15ull) >> 54);
    }
    // Makes FIELDS known to the scripts (531 on failure).
    void bindFields();
    // The prepared form of the text held at `statement`'s place (the rule book's own), made at
    // its first run there; null when too many are kept, or that place's other text is running.
    Prepared* preparedFor(const std::u16string& statement);
    // Runs a statement that only trims the field's value without the interpreter; false when
    // the statement is no such one.
    [[gnu::noinline]] bool runDirectly(const Prepared& statement, XmlNode* node);
    // RunScript for one of too many texts, or one at the place of a text that is running:
    // prepared for this run alone (out of line, so that the usual run needs no room for it).
    [[gnu::noinline]] void runOnce(const std::u16string& statement, XmlNode* node);
    // RunScript once the statement is prepared and found to need the interpreter.
    void run(Prepared& statement, XmlNode* node);

    com::ComPtr<IXMLCOM> m_fields;                 // FIELDS
    com::ComPtr<IResultCOM> m_result;              // RESULT
    CResultCOM* m_ownResult = nullptr;             // RESULT when it is the engine's own class
    com::ComPtr<IStringList> m_strings;            // STRINGS, kept from one statement to the next
    std::unique_ptr<vbs::ScriptHost> m_scriptControl;  // the VBScript host
    // Statements prepared so far, by the place of their text (texts of the rule book stay put).
    std::unordered_map<const std::u16string*, std::unique_ptr<Prepared>> m_prepared;
    std::array<Recent, kRecentPlaces> m_recent{};  // found without hashing, by a place of the key
    int m_running = 0;                             // statements running in the interpreter
    // Per trimming format (by its Cut): whether the scripts declare that function themselves;
    // -1 when not yet asked since the interpreter's declarations last changed.
    std::array<signed char, 4> m_declaresCut{-1, -1, -1, -1};
    uint64_t m_declaresGeneration = 0;             // the declarations m_declaresCut answers for
    com::Bstr m_emptyText;                         // "" for RESULT before each statement, made once
    std::u16string m_lastText;                     // RESULT.StringVal after the last statement
    bool m_lastOk = true;                          // RESULT.BoolVal != 0 after the last statement
};

}  // namespace kado
