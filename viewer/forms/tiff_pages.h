#pragma once
// Multi-page TIFF files through libtiff: finding the page with a given page name (tag 285) and
// decoding one page to an image with its true colours.

#include <QImage>
#include <QString>

namespace lumora::forms {

// Where a named page is.
struct TiffPageLocation {
    QString file;        // the TIFF file, empty when no file holds the page
    int pageNr = -1;     // 0-based page number in it
    int nrOfPages = 0;   // pages of that file
};

// One decoded page.
struct TiffPage {
    QImage image;        // W x H, top row first; null when the page could not be read
    QString pageName;    // its PageName, empty when it has none
    int nrOfPages = 0;   // pages of the file
};

// The page named pageName (exact, case-sensitive) in the first file of folder that holds one,
// files taken in the order the file system lists them. Files that are no readable TIFF are
// skipped; sub-folders are not entered.
TiffPageLocation findTiffPage(const QString& folder, const QString& pageName);

// The page of pageNr in file, or -1 and the page count through nrOfPages when none is named so.
int findPageInFile(const QString& file, const QString& pageName, int* nrOfPages = nullptr);

// Decodes page pageNr of file.
TiffPage readTiffPage(const QString& file, int pageNr);

}  // namespace lumora::forms
