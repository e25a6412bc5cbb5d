#pragma once
// The sort and group choices remembered per file type, and whether sorting and grouping are
// switched on, under the current user's key ...\Lumora Presentation\ArrangeData.

#include <QString>

namespace lumora {

// Kinds of arrangement stored.
inline constexpr const char16_t* kArrangeSort = u"Sort";
inline constexpr const char16_t* kArrangeGroup = u"Group";

// Writes name = value under ArrangeData\kind\ruleBook (keys made as needed). False when the
// registry cannot be written.
bool WriteArrangeSetting(const QString& kind, const QString& ruleBook, const QString& name, const QString& value);
// The value, or "" when it or its key is missing.
QString ReadArrangeSetting(const QString& kind, const QString& ruleBook, const QString& name);
// True exactly when ArrangeData\kind holds "Active" = "true".
bool IsArrangeActive(const QString& kind);
bool SetArrangeActive(const QString& kind, bool on);

}  // namespace lumora
