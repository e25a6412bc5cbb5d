#include "engine/script/record_scripts_factory.h"

namespace kado {

RuleBookScripts::RuleBookScripts(const std::vector<std::string>& modules, const std::vector<UnitScript>& scripts)
{
    // Modules first, then the scripts, each in rule-book order; a script's Language is not consulted.
    for (const std::string& module : modules) m_handler.LoadModule(module);
    for (const UnitScript& script : scripts) m_handler.LoadScript(script.text);
}

void RuleBookScripts::runStatement(XmlNode& field, const std::u16string& statement)
{
    m_handler.RunScript(statement, &field);
}

RecordScriptsFactory scriptHandlerFactory()
{
    return [](const std::vector<std::string>& modules, const std::vector<UnitScript>& scripts) {
        return std::unique_ptr<IRecordScripts>(std::make_unique<RuleBookScripts>(modules, scripts));
    };
}

}  // namespace kado
