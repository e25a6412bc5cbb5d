#pragma once
// The file-parts page of a file with several parts: one row per part whose type has a summary,
// and the protocol of its "Visa" and "Skriv ut" links.

#include <functional>
#include <QString>
#include <QStringList>

namespace lumora {

class TFilePartSummaries;
class WebBrowser;

// What a link of the page asks for: show or print part `part` (from 1).
struct FilePartLink {
    bool print = false;  // "Skriv ut" rather than "Visa"
    int part = 0;        // the part's number
    bool valid = false;  // the link value names a part number
};

// Reads the page's document.linktracker value: "print" followed by a number prints that part,
// any other value is the number of the part to show. A value that is no number is not valid.
FilePartLink parseFilePartLink(const QString& linkTracker);

// The page and the list entries of an internal file's parts.
struct FilePartsOverview {
    QStringList listEntries;  // "i N" for every part, in file order
    QStringList names;        // N, the display name of every part
    QString page;             // the template with the table of parts
    int rows = 0;             // parts that got a row
};

// Builds the overview: fileTypes are the FileType of every part in file order; displayName maps
// a type to the name shown (the type itself when it has none); templateFolder holds the template.
FilePartsOverview buildFilePartsOverview(const QStringList& fileTypes,
                                         const std::function<QString(const QString&)>& displayName,
                                         TFilePartSummaries& summaries, const QString& templateFolder);

// Builds the overview of the parts of internalFile and shows it in wb (the page written to this
// viewer's folder, see filePartsPagePath). A failure to read the internal file, make the reader or
// write the page is shown through showError; the list entries and names are filled in any case.
FilePartsOverview ShowFilePartsOverview(WebBrowser* wb, const QString& internalFile, const QStringList& fileTypes,
                                        const std::function<QString(const QString&)>& displayName,
                                        const std::function<void(const QString&)>& showError);

}  // namespace lumora
