#include "engine/validation/record_validator.h"

#include <string_view>

#include "engine/messages/messages.h"
#include "engine/output/destination_handler.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/rulebook/xml_node.h"

namespace kado {

namespace {

constexpr std::u16string_view kErrorMsg = u"ErrorMsg";
constexpr std::u16string_view kName = u"N";
constexpr std::u16string_view kUnitId = u"OID";

// A field whose name a format, script or check emptied: it never reaches the file.
bool unnamed(const XmlNode& field) { return UnnamedField(field, nullptr); }

// Removes the unnamed fields; `units` as ValidateRecord has them.
void removeUnnamed(XmlNode& record, const UnitDefinition* const* units) {
    if (!units) {
        record.removeChildrenIf(unnamed);
        return;
    }
    // Renumbered in the same pass, as renumberChildren would after it.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < record.children.size(); ++i) {
        XmlNode& field = *record.children[i];
        if (UnnamedField(field, units[i])) continue;
        field.parent = &record;
        field.index = static_cast<int>(kept) + 1;
        if (kept != i) record.children[kept] = std::move(record.children[i]);
        ++kept;
    }
    record.children.resize(kept);
}

// Empty or nothing but blanks.
bool isBlank(std::u16string_view value) {
    return value.find_first_not_of(u' ') == std::u16string_view::npos;
}

bool isAlternative(const std::u16string& value, const std::vector<std::u16string>& alternatives) {
    for (const std::u16string& alternative : alternatives) {
        if (alternative == value) return true;
    }
    return false;
}

// Drops an earlier mark. The attributes are ordered by name and a field's usual ones sort
// after the mark's, so the first one tells whether a search is needed at all.
void clearMark(XmlNode& field) {
    // Read through a const view: a field left as it is keeps its attributes' stamp.
    const AttributeMap& attributes = field.attributes;
    if (attributes.empty()) return;
    // Most fields begin with Index or N: a first character past the mark's settles it.
    const std::u16string& first = attributes.begin()->first;
    if (!first.empty() && first.front() > kErrorMsg.front()) return;
    const int order = first.compare(kErrorMsg);
    if (order == 0) {
        field.attributes.erase(attributes.begin());
    } else if (order < 0) {
        // Kept as a string: a key built for each field would be allocated each time.
        static const std::u16string errorMsg(kErrorMsg);
        field.attributes.erase(errorMsg);
    }
}

void mark(XmlNode& field, std::u16string message) {
    field.attributes[std::u16string(kErrorMsg)] = std::move(message);
}

// The checks of one field, in the order whose last failure gives the mark. False when the
// script rejected the field. Inlined into ValidateRecord's loop, which runs it for every field.
[[gnu::always_inline]] inline bool checkField(XmlNode& field, const UnitValidation& validation,
                                              const ScriptsSource& scripts) {
    clearMark(field);
    bool accepted = true;

    if (!validation.text.empty()) {
        IRecordScripts& host = scripts();
        host.runStatement(field, validation.text);
        if (!host.lastOk()) {
            mark(field, host.lastText());
            accepted = false;
        }
    }
    // The value is read again for every check: the script may have changed it.
    if (!validation.alternatives.empty() && !isBlank(field.text) &&
        !isAlternative(field.text, validation.alternatives)) {
        mark(field, AlternativesMessage(validation.alternatives));
    }
    if (validation.obligatoryGiven && validation.obligatory && isBlank(field.text)) {
        mark(field, loadMessage(msg::kObligatoryMissing));
    }
    if (validation.maxLength != -1 &&
        field.text.size() > static_cast<std::size_t>(validation.maxLength)) {
        mark(field, loadMessage(msg::kMaxCharacters, {validation.maxLength}));
    }
    // Blank values too: a fixed-width field must be filled, even with blanks.
    if (validation.length != -1 &&
        field.text.size() != static_cast<std::size_t>(validation.length)) {
        mark(field, loadMessage(msg::kExactCharacters, {validation.length}));
    }
    return accepted;
}

}  // namespace

std::u16string AlternativesMessage(const std::vector<std::u16string>& alternatives) {
    std::u16string message(messageText(msg::kAllowedValues));
    const std::size_t count = alternatives.size();
    for (std::size_t i = 0; i < count; ++i) {
        message += alternatives[i];
        const std::size_t following = count - 1 - i;
        message += following >= 2 ? u", " : following == 1 ? u" eller " : u".";
    }
    return message;
}

bool ValidateRecord(XmlNode& record, const RegelBok& ruleBook, const ScriptsSource& scripts,
                    const UnitDefinition* const* units) {
    bool result = true;
    // Scripts cannot add or remove elements, so positions stay valid while they run.
    for (std::size_t i = record.children.size(); i-- > 0;) {
        XmlNode& field = *record.children[i];
        const UnitValidation* validation = nullptr;
        if (units && units[i]) {
            validation = ruleBook.validationOf(*units[i]);
        } else {
            const std::u16string* unitId = field.findAttribute(kUnitId);
            validation = unitId ? ruleBook.validation(*unitId) : nullptr;
        }
        if (!validation) continue;  // an earlier mark stays
        if (!checkField(field, *validation, scripts)) result = false;
    }
    removeUnnamed(record, units);
    return result;
}

bool RecordValidator::validateRecord(XmlNode& record, DestinationHandler& handler) {
    const RegelBok* ruleBook = handler.ruleBook();
    if (!ruleBook) {
        record.removeChildrenIf(
            unnamed);
        return true;
    }
    if (!ruleBook->scripts().empty() || !ruleBook->modules().empty()) handler.scripts();
    return ValidateRecord(record, *ruleBook, [&handler]() -> IRecordScripts& { return handler.scripts(); },
                          handler.fieldUnits(record));
}

IRecordValidator& fieldChecks() {
    static RecordValidator validator;
    return validator;
}

}  // namespace kado
