#include "viewer/forms/tiff_pages.h"

#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <memory>

namespace lumora::forms {

namespace {

// A page bigger than this is refused rather than allocated (a scanned A4 page at 600 dpi in
// colour is about 35 million pixels).
constexpr quint64 kMaxPixels = 200ULL * 1000 * 1000;

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// libtiff reports problems of damaged files on stderr by default; while searching a folder of
// arbitrary files they are expected, and the caller learns of them from the results.
void installQuietHandlers() {
    static const bool installed = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)installed;
}

TiffHandle openTiff(const QString& file) {
    installQuietHandlers();
    return TiffHandle(TIFFOpen(QFile::encodeName(file).constData(), "r"));
}

int countPages(TIFF* tiff) {
    int pages = 0;
    if (!TIFFSetDirectory(tiff, 0)) return 0;
    do {
        ++pages;
    } while (TIFFReadDirectory(tiff));
    return pages;
}

QString pageNameOf(TIFF* tiff) {
    char* name = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_PAGENAME, &name) || !name) return {};
    return QString::fromLatin1(name);
}

}  // namespace

int findPageInFile(const QString& file, const QString& pageName, int* nrOfPages) {
    if (nrOfPages) *nrOfPages = 0;
    TiffHandle tiff = openTiff(file);
    if (!tiff) return -1;
    const int pages = countPages(tiff.get());
    if (nrOfPages) *nrOfPages = pages;
    for (int page = 0; page < pages; ++page) {
        if (!TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(page))) return -1;
        // A page without a name never matches, not even an empty name looked for.
        char* name = nullptr;
        if (TIFFGetField(tiff.get(), TIFFTAG_PAGENAME, &name) && name &&
            QString::fromLatin1(name) == pageName) {
            return page;
        }
    }
    return -1;
}

TiffPageLocation findTiffPage(const QString& folder, const QString& pageName) {
    TiffPageLocation location;
    const QDir dir(folder);
    // Unsorted: the order in which the file system lists the folder.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        int pages = 0;
        const int page = findPageInFile(entry.absoluteFilePath(), pageName, &pages);
        if (page < 0) continue;
        location.file = entry.absoluteFilePath();
        location.pageNr = page;
        location.nrOfPages = pages;
        return location;
    }
    return location;
}

TiffPage readTiffPage(const QString& file, int pageNr) {
    TiffPage result;
    TiffHandle tiff = openTiff(file);
    if (!tiff || pageNr < 0) return result;
    result.nrOfPages = countPages(tiff.get());
    if (pageNr >= result.nrOfPages || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(pageNr))) return result;
    result.pageName = pageNameOf(tiff.get());
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0 || width > 65535 || height > 65535 ||
        quint64(width) * height > kMaxPixels) {
        return result;
    }
    // libtiff's raster holds each pixel as R, G, B, A bytes in memory: the byte order of
    // Format_RGBA8888, so no channel needs swapping. Top-left orientation gives the rows in
    // image order.
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (image.isNull()) return result;
    static_assert(sizeof(uint32_t) == 4);
    if (image.bytesPerLine() != static_cast<qsizetype>(width) * 4) return result;
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<uint32_t*>(image.bits()),
                                   ORIENTATION_TOPLEFT, 0)) {
        return result;
    }
    result.image = image;
    return result;
}

}  // namespace lumora::forms
