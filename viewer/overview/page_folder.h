#pragma once
// Where the file-parts page is written: a temporary folder of this viewer alone (two viewers
// never overwrite each other's page), removed when the viewer ends.

#include <QString>

namespace lumora {

// The message shown when the page or its images cannot be written.
inline constexpr const char16_t* kPageWriteFailedMessage = u"Internt fel: Kunde inte skriva temporär fil till disk!\r\n";
// File name of the page inside the viewer's folder, and of the template in the Html folder.
inline constexpr const char16_t* kPageFileName = u"fileparts_temp.htm";
inline constexpr const char16_t* kTemplateFileName = u"Fileparts_temp.htm";

// The temporary root: TEMP, else TMPDIR, else /tmp.
QString temporaryRoot();

// This viewer's own folder under the temporary root, made at the first call; empty when it
// cannot be made. It is removed with everything in it when the program ends.
QString viewerTempFolder();
// For tests: the page folder to use instead (empty: back to the viewer's own).
void setViewerTempFolder(const QString& folder);

// The page file of this viewer (viewerTempFolder() + "/fileparts_temp.htm").
QString filePartsPagePath();

// The delivered Html folder: "Html" or "html" beside the program, then ../share/lumora/html,
// then the source tree's data/html (a build run from its tree).
QString programHtmlFolder();

// The images of the template, in the order they are copied.
QStringList templateImageNames();

// Makes folder/bilder, copies the template's images there from templateFolder/bilder (a missing
// image is skipped) and writes html to folder/fileparts_temp.htm in the ANSI code page, with
// characters that code page cannot hold written as character references. False on any failure.
bool writePageFiles(const QString& folder, const QString& templateFolder, const QString& html);

// The page text in the ANSI code page; characters it cannot hold become "&#N;".
QByteArray encodePage(const QString& html);

}  // namespace lumora
