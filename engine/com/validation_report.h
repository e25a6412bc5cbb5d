// The validation report: the validation marks (ErrorMsg) of an internal file's first file part
// as one text for people.
#pragma once

#include <string>
#include <string_view>

#include "engine/rulebook/index/index_handler.h"

namespace kado {

struct LayoutNode;

// One entry of the report for a faulty field: the message, the value (when not empty), the
// record unit, the field name ("Okänd" when `fieldName` is null) and the positions the rule book
// gives `unitNode`, ending with ";;". Without `unitNode` (an OID the rule book does not know)
// the record unit and the positions are left out.
std::u16string ReportEntry(std::u16string_view errorMsg, std::u16string_view value, const std::u16string* fieldName,
                           const LayoutNode* unitNode);

// The report of the records of the first file part of `internalFile`, with the rule book that
// `index` names for `fileType`: one entry per marked field, each distinct entry once, in the
// order first met. Every failure is a KadoException (rule book, index, reading).
std::u16string ValidationReport(const std::string& internalFile, std::u16string_view fileType,
                                const IndexHandler& index);

// The same through the index file `indexFile`.
std::u16string ValidationReport(const std::string& internalFile, std::u16string_view fileType,
                                const std::string& indexFile);

}  // namespace kado
