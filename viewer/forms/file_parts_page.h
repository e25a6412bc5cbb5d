#pragma once
// The page that lists the parts of a multi-part file, one "#" link per part. The page builder of
// the summaries replaces this plain list.

#include <QString>
#include <QStringList>

namespace lumora {

// The HTML of the page: one row per part with its number and display name, each a link that sets
// document.linktracker to "show" + number. Every text from the file is escaped.
QString plainFilePartsPage(const QStringList& partNames);

// The part number of a link value "show<n>" (1-based), or 0 for anything else.
int shownPartOfLink(const QString& linkTracker);

}  // namespace lumora
