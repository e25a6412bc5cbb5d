// The script handler as the internal file writer uses it (DestinationHandler::setScriptsFactory).
#pragma once

#include <string>
#include <vector>

#include "engine/output/record_scripts.h"
#include "engine/rulebook/rule_entries.h"
#include "engine/script/script_handler.h"

namespace kado {

// A rule book's script host for the writer and the field checks: a ScriptHandler with the rule
// book's modules and then its scripts loaded.
class RuleBookScripts : public IRecordScripts {
public:
    // Creates the handler (531), loads every module (532, 531), then every script text (531).
    RuleBookScripts(const std::vector<std::string>& modules, const std::vector<UnitScript>& scripts);

    void runStatement(XmlNode& field, const std::u16string& statement) override;
    bool lastOk() const override { return m_handler.lastOk(); }
    std::u16string lastText() const override { return m_handler.lastText(); }

    // The handler behind it.
    ScriptHandler& handler() { return m_handler; }

private:
    ScriptHandler m_handler;
};

// The factory to hand to DestinationHandler::setScriptsFactory (or KadoMain::setScriptsFactory).
RecordScriptsFactory scriptHandlerFactory();

}  // namespace kado
