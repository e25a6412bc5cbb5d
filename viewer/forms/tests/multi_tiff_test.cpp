// The TIFF viewer on multi-page TIFF files that the test writes with libtiff: page names across
// the files of a folder, Deflate and JPEG pages in colour and grey, the halves, the page label,
// the buttons and printing.

#include <tiffio.h>

#include <QApplication>
#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "viewer/forms/multi_tiff.h"
#include "viewer/testing/screenshot.h"

using lumora::forms::TfrmMultiTiff;

namespace {

// Describes one page for writeTiff. The pixel function always gives an RGB colour, which is
// reduced to one grey byte when colour is false.
struct PageSpec {
    const char* name;  // PageName, or null for none
    int width;
    int height;
    bool colour;       // RGB, else 8-bit grey
    uint16_t compression;
    // Called once for each pixel, row by row from the top left. It is not told the page size, so
    // one that depends on the width must bring it along, as page 101 does with 640.
    std::function<QRgb(int x, int y)> pixel;
};

// Red left half, blue right half: a swap of red and blue shows at once.
QRgb redBlue(int x, int, int width) { return x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); }

// Writes the pages as successive directories of one file, so the index in the vector is the page
// number the viewer reports. Returns false if the file cannot be created or if a row or directory
// cannot be written. An opened file is closed in either case.
bool writeTiff(const QString& path, const std::vector<PageSpec>& pages) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff) return false;
    bool ok = true;
    for (const PageSpec& page : pages) {
        const int samples = page.colour ? 3 : 1;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        // The samples of a pixel lie side by side, so one scanline holds a whole RGB row, in the
        // layout that row is filled with below.
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
        // The quality tag belongs to the JPEG codec, and libtiff knows it only once the
        // compression is set, so this has to follow TIFFTAG_COMPRESSION.
        if (page.compression == COMPRESSION_JPEG) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
        // The whole page is one strip. With shorter strips libtiff would demand a multiple of 8
        // rows for JPEG, which the heights 100 and 110 do not give.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (page.name) TIFFSetField(tiff, TIFFTAG_PAGENAME, page.name);
        // One byte per sample: 640 * 3 = 1920 bytes for page 101, and 160 for the grey page 102.
        std::vector<unsigned char> row(static_cast<std::size_t>(page.width * samples));
        for (int y = 0; y < page.height && ok; ++y) {
            for (int x = 0; x < page.width; ++x) {
                const QRgb c = page.pixel(x, y);
                if (page.colour) {
                    row[x * 3] = static_cast<unsigned char>(qRed(c));
                    row[x * 3 + 1] = static_cast<unsigned char>(qGreen(c));
                    row[x * 3 + 2] = static_cast<unsigned char>(qBlue(c));
                } else {
                    // qGray weighs the channels, but equal ones come out unchanged, so grey(128)
                    // is stored as 128.
                    row[x] = static_cast<unsigned char>(qGray(c));
                }
            }
            ok = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) >= 0;
        }
        // Ends this page and begins an empty directory, which is why all the fields are set again
        // for each page.
        ok = ok && TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return ok;
}

QRgb grey(int value) { return qRgb(value, value, value); }

// Compares channel by channel with the limit included: 128 with a tolerance of 4 accepts 124 to
// 132. JPEG is lossy and printing resamples, so those pixels cannot be compared exactly.
bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

// The tests share the files that initTestCase puts in m_dir and leave them unchanged. Each test
// makes its own viewer, so no page or title carries over from one to the next.
class MultiTiffTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. If a check fails here, Qt Test runs none of them, so they can
    // rely on the files being there.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const QString folder = m_dir.path() + u'/';
        // Three pages of one payment batch: colour Deflate, grey JPEG, colour JPEG.
        QVERIFY(writeTiff(folder + "forms.tif",
                          {{"101", 640, 360, true, COMPRESSION_ADOBE_DEFLATE,
                            [](int x, int y) { return redBlue(x, y, 640); }},
                           {"102", 160, 100, false, COMPRESSION_JPEG, [](int, int) { return grey(128); }},
                           {"103", 180, 110, true, COMPRESSION_JPEG, [](int, int) { return qRgb(0, 160, 0); }}}));
        QVERIFY(writeTiff(folder + "single.tif",
                          {{"201", 100, 80, false, COMPRESSION_ADOBE_DEFLATE, [](int, int) { return grey(40); }}}));
        // A page without the PageName tag, there for the row that searches for an empty name.
        QVERIFY(writeTiff(folder + "unnamed.tif",
                          {{nullptr, 50, 40, false, COMPRESSION_NONE, [](int, int) { return grey(0); }}}));
        QFile text(folder + "BGMAX.txt");
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("01BGMAX               01\r\n");
        text.close();
        QFile broken(folder + "damaged.tif");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The length is given because the data holds zero bytes, at which a plain string write
        // would stop. The header points to a directory at offset 8, where only text follows, so
        // the folder searched below also holds an unreadable TIFF.
        broken.write("II*\0\x08\0\0\0garbage", 16);
    }

    void findsThePageByName_data() {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pageNr");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        // The shown size is half the written one in both directions: 640 x 360 becomes 320 x 180.
        // The spaces around the label text are part of the expected value.
        QTest::newRow("first page") << "101" << "forms.tif" << 0 << QSize(320, 180)
                                    << "     Sida 1 av 3     " << false << true;
        QTest::newRow("middle page") << "102" << "forms.tif" << 1 << QSize(80, 50)
                                     << "     Sida 2 av 3     " << true << true;
        QTest::newRow("last page") << "103" << "forms.tif" << 2 << QSize(90, 55)
                                   << "     Sida 3 av 3     " << true << false;
        // A lone page is both first and last, so both buttons are off.
        QTest::newRow("single page") << "201" << "single.tif" << 0 << QSize(50, 40)
                                     << "     Sida 1 av 1     " << false << false;
    }
    void findsThePageByName() {
        QFETCH(QString, pageName);
        QFETCH(QString, file);
        QFETCH(int, pageNr);
        QFETCH(QSize, shown);
        QFETCH(QString, label);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        TfrmMultiTiff viewer;
        // The folder ends in a slash here, while other tests pass it without one. The path
        // compared next has a single slash, so a doubled one would fail.
        QVERIFY(viewer.ShowTiff(m_dir.path() + u'/', pageName));
        QCOMPARE(viewer.imageFile(), m_dir.filePath(file));
        QCOMPARE(viewer.pageNr(), pageNr);
        QCOMPARE(viewer.pageName(), pageName);
        QCOMPARE(viewer.shownImage().size(), shown);
        QCOMPARE(viewer.pageLabel(), label);
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Blankettbetalning (BGCLöpnummer: %1)").arg(pageName));
        QCOMPARE(viewer.previousEnabled(), previous);
        QCOMPARE(viewer.nextEnabled(), next);
    }

    void unknownNamesShowNothing_data() {
        QTest::addColumn<QString>("pageName");
        QTest::newRow("no such page") << "999";
        // "10" begins 101, 102 and 103, so a search by prefix would wrongly find a page.
        QTest::newRow("only the start of a name") << "10";
        QTest::newRow("empty name does not match a page without one") << "";
    }
    void unknownNamesShowNothing() {
        QFETCH(QString, pageName);
        TfrmMultiTiff viewer;
        QVERIFY(!viewer.ShowTiff(m_dir.path(), pageName));
        QVERIFY(!viewer.isVisible());
        QVERIFY(viewer.imageFile().isEmpty());
    }

    void coloursAreTrue() {
        TfrmMultiTiff viewer;
        QVERIFY(viewer.ShowTiff(m_dir.path(), "101"));
        const QImage colour = viewer.shownImage().toImage();
        // Deflate is lossless, so the colours must match exactly. The halved image is 320 wide
        // with its colour border at x = 160, and 10 and 300 lie far from any blending there.
        QCOMPARE(QColor(colour.pixel(10, 30)), QColor(255, 0, 0));   // red stays red
        QCOMPARE(QColor(colour.pixel(300, 30)), QColor(0, 0, 255));  // blue stays blue
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QVERIFY(!lumora::testing::saveScreenshot(&viewer, "tiff_page").isEmpty());

        viewer.btnNextClick();  // grey JPEG
        QCOMPARE(viewer.pageName(), QStringLiteral("102"));
        // The middle of the halved 80 x 50 page, away from its edges.
        QVERIFY(near(viewer.shownImage().toImage().pixel(40, 25), grey(128), 4));
        viewer.btnNextClick();  // colour JPEG
        QCOMPARE(viewer.pageLabel(), QStringLiteral("     Sida 3 av 3     "));
        QVERIFY(near(viewer.shownImage().toImage().pixel(45, 27), qRgb(0, 160, 0), 6));
        QVERIFY(!viewer.nextEnabled());
        viewer.btnNextClick();  // nothing after the last page
        QCOMPARE(viewer.pageNr(), 2);
        QVERIFY(!lumora::testing::saveScreenshot(&viewer, "tiff_page_3").isEmpty());
        // Three steps back from page index 2 give 1, 0 and 0 again: the last click must do
        // nothing.
        viewer.btnPreviousClick();
        viewer.btnPreviousClick();
        viewer.btnPreviousClick();
        QCOMPARE(viewer.pageNr(), 0);
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Blankettbetalning (BGCLöpnummer: 101)"));
    }

    void aClickOnASerialNumberOpensTheWindow() {
        TfrmMultiTiff viewer;
        // The first argument is the bank file, not a TIFF. The form is found in forms.tif, which
        // lies in the same folder.
        QVERIFY(!viewer.showFormOfBankFile(m_dir.filePath("BGMAX.txt"), "999"));
        QVERIFY(!viewer.isVisible());
        QVERIFY(viewer.showFormOfBankFile(m_dir.filePath("BGMAX.txt"), "103"));
        QVERIFY(viewer.isVisible());
        QCOMPARE(viewer.pageLabel(), QStringLiteral("     Sida 3 av 3     "));
    }

    void aFailedSearchKeepsWhatWasShown() {
        TfrmMultiTiff viewer;
        QVERIFY(viewer.ShowTiff(m_dir.path(), "102"));
        // The failed search must change neither the page nor the label, so page 102 is still the
        // current one.
        QVERIFY(!viewer.ShowTiff(m_dir.path(), "404"));
        QCOMPARE(viewer.pageName(), QStringLiteral("102"));
        QCOMPARE(viewer.pageLabel(), QStringLiteral("     Sida 2 av 3     "));
    }

    void printsThePageWithoutTheToolbar() {
        TfrmMultiTiff viewer;
        QVERIFY(viewer.ShowTiff(m_dir.path(), "101"));
        const QString pdf = m_dir.filePath("print.pdf");
        QPrinter printer(QPrinter::HighResolution);
        // Printing to a PDF needs no real printer and leaves a file that can be rendered and
        // measured.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        viewer.print(&printer);
        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 1);
        // The page drawn is the image alone: red on the left of the printed page.
        const QImage page = document.render(0, QSize(400, 560));
        // The point lies a tenth of the way across the 400 pixel wide rendering, near the top. A
        // wide margin or a toolbar drawn there would not be red.
        QVERIFY(near(page.pixel(40, 40), qRgb(255, 0, 0), 8));
    }

private:
    // Removes the folder and its files when the test object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_MAIN(MultiTiffTest)
#include "multi_tiff_test.moc"
