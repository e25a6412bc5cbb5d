// Entries of a rule book's actions, formatings, validations and scripts sections.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kado {

// What an action does with the record just read.
enum class ActionType { Nothing = 0, Drop = 1, Save = 2 };

// One element of the actions section.
struct Action {
    std::u16string id;                            // ID
    std::u16string recordName = u"Basic Record";  // RecordName
    ActionType type = ActionType::Nothing;        // Action: Save, Drop or Nothing
    std::vector<std::u16string> copyList;  // CopyList split at ";" ("a;;b": a, "", b; "a;": a)
    // Fill "a=b;c=d": the record saved closes the group of records sharing the FillKey field's
    // value, and its fields b, d fill their empty fields a, c.
    std::vector<std::pair<std::u16string, std::u16string>> fill;
    std::u16string fillKey;  // FillKey
};

// One element of the formatings section: new name and value of a unit's field.
struct UnitFormat {
    std::u16string id;                // ID of the unit formatted
    std::u16string newName;           // newName
    std::u16string newValue;          // newValue
    std::u16string text;              // the element's character data
    std::u16string type = u"String";  // Type
};

// One element of the validations section: checks on a unit's field value.
struct UnitValidation {
    std::u16string id;                         // ID of the unit checked
    std::u16string text;                       // the element's character data
    std::vector<std::u16string> alternatives;  // Alternatives split at ";"
    bool obligatoryGiven = false;              // Obligatory present and not empty
    bool obligatory = false;                   // Obligatory is "True"
    int length = -1;                           // Length, -1 when absent or empty
    int maxLength = -1;                        // MaxLength, -1 when absent or empty
};

// One script element of the scripts section (includes expanded).
struct UnitScript {
    std::u16string id;        // ID
    std::u16string language;  // Language
    std::u16string text;      // the script code (character data)
};

}  // namespace kado
