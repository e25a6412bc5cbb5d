// What the writer needs from scripts and field validation, so that it does not depend on
// the script host itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kado {

struct XmlNode;
class DestinationHandler;
struct UnitScript;

// Runs the one-statement scripts of formats and validations on the fields of a record.
class IRecordScripts {
public:
    virtual ~IRecordScripts() = default;
    // Runs a statement with FIELDS positioned on the field node; raises 541 on failure.
    virtual void runStatement(XmlNode& field, const std::u16string& statement) = 0;
    // RESULT.BoolVal after the last statement was not 0.
    virtual bool lastOk() const = 0;
    // RESULT.StringVal after the last statement.
    virtual std::u16string lastText() const = 0;
};

// Creates the script host of a rule book: its module files first, then its script texts.
using RecordScriptsFactory = std::function<std::unique_ptr<IRecordScripts>(
    const std::vector<std::string>& modules, const std::vector<UnitScript>& scripts)>;

// The field checks of a validating conversion, run on each record before it is written.
class IRecordValidator {
public:
    virtual ~IRecordValidator() = default;
    // Checks the record's fields (setting ErrorMsg, removing fields with an empty N); true when
    // every field passed. The handler gives access to the rule book and its scripts.
    virtual bool validateRecord(XmlNode& record, DestinationHandler& handler) = 0;
};

}  // namespace kado
