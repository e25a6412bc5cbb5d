/*
 * Turns a file's part types into the list entries and the HTML page the viewer shows, and reads
 * the link values that page sends back. The build asks the summaries about each part in file
 * order, hands those with a summary to a page creator as rows, then fetches the finished page.
 * Showing wraps that build and falls back to the bare list when a KadoXmlError is thrown. Part
 * numbers are 1-based positions in fileTypes, so list entries, rows and links agree.
 */
#include "viewer/overview/file_parts_page.h"

#include "viewer/overview/file_part_summaries.h"
#include "viewer/overview/html_creator.h"
#include "viewer/overview/kado_xml_reader.h"
#include "viewer/overview/page_folder.h"

namespace lumora {

FilePartLink parseFilePartLink(const QString& linkTracker) {
    FilePartLink link;
    QString number = linkTracker;
    // The size test keeps a bare "print" out of this branch, and toInt then rejects it. "print12"
    // gives print = true and part 12; "print0" keeps print = true but is not valid, with part 0.
    if (linkTracker.size() > 5 && linkTracker.startsWith(QLatin1String("print"))) {
        link.print = true;
        number = linkTracker.mid(5);
    }
    bool ok = false;
    const int part = number.toInt(&ok);
    link.valid = ok && part >= 1;
    link.part = link.valid ? part : 0;
    return link;
}

FilePartsOverview buildFilePartsOverview(const QStringList& fileTypes,
                                         const std::function<QString(const QString&)>& displayName,
                                         TFilePartSummaries& summaries, const QString& templateFolder) {
    FilePartsOverview overview;
    THTMLCreator creator;
    creator.setTemplateFolder(templateFolder);
    for (qsizetype i = 0; i < fileTypes.size(); ++i) {
        const int number = int(i) + 1;
        const QString& type = fileTypes.at(i);
        QString name = displayName ? displayName(type) : QString();
        if (name.isEmpty()) name = type;
        overview.names << name;
        overview.listEntries << QString::number(number) + QLatin1Char(' ') + name;
        // A part without a summary keeps its list entry and its number but gets no row, so the
        // page can go from part 1 to part 3.
        if (const std::optional<QStringList> summary = summaries.summaryForFileType(type, number)) {
            creator.AddFilePart(number, name, *summary);
            ++overview.rows;
        }
    }
    overview.page = creator.GetFilePartsPage();
    return overview;
}

FilePartsOverview ShowFilePartsOverview(WebBrowser* wb, const QString& internalFile, const QStringList& fileTypes,
                                        const std::function<QString(const QString&)>& displayName,
                                        const std::function<void(const QString&)>& showError) {
    TFilePartSummaries summaries(internalFile, showError);
    FilePartsOverview overview;
    try {
        overview = buildFilePartsOverview(fileTypes, displayName, summaries, programHtmlFolder());
    } catch (const KadoXmlError& e) {
        // The parts are still listed in the window; the page is not shown.
        if (showError) showError(e.text());
        // The throw came before the assignment to overview, so its lists are still empty and
        // filling them here cannot duplicate entries.
        for (qsizetype i = 0; i < fileTypes.size(); ++i) {
            QString name = displayName ? displayName(fileTypes.at(i)) : QString();
            if (name.isEmpty()) name = fileTypes.at(i);
            overview.names << name;
            overview.listEntries << QString::number(i + 1) + QLatin1Char(' ') + name;
        }
        return overview;
    }
    THTMLCreator creator;
    if (showError) creator.setMessageSink(showError);
    creator.displayHtml(wb, overview.page);
    return overview;
}

}  // namespace lumora
