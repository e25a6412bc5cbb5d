// The field checks of one record: script, alternatives, obligatory, maximum and exact length.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/output/record_scripts.h"

namespace kado {

class RegelBok;
struct UnitDefinition;
struct UnitValidation;
struct XmlNode;

// Gives the script host of the rule book in use; asked for only when a script must run.
using ScriptsSource = std::function<IRecordScripts&()>;

// Checks and marks the fields of a record element in place against `ruleBook`'s validations:
// fields from the last to the first, each failing check replacing the field's ErrorMsg, then
// fields whose N is missing or empty are removed. False only when a validation script rejected a
// field. Script failures pass on as KadoException (541).
// `units`, when given, holds for each field the layout unit whose ID its OID is (null where not
// known), so that its validation is found without the ID.
bool ValidateRecord(XmlNode& record, const RegelBok& ruleBook, const ScriptsSource& scripts,
                    const UnitDefinition* const* units = nullptr);

// The message of a value that is none of `alternatives`: message 548 followed by the list joined
// with ", " and " eller " and closed with ".".
std::u16string AlternativesMessage(const std::vector<std::u16string>& alternatives);

// The field checks as the internal file writer runs them (DestinationHandler::setRecordValidator,
// KadoMain::setRecordValidator). Holds no state, so one instance may serve any number of
// handlers and threads.
class RecordValidator : public IRecordValidator {
public:
    // Checks `record` against the handler's rule book with the handler's script host. The host
    // is made before the first field when the rule book has scripts or modules, so that faulty
    // script code fails the call even when no check statement would run it.
    bool validateRecord(XmlNode& record, DestinationHandler& handler) override;
};

// A shared RecordValidator, for callers that only need to switch the field checks on.
IRecordValidator& fieldChecks();

}  // namespace kado
