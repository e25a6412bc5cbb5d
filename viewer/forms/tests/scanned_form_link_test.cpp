// A click in a report viewer on the BGC serial number of a BgMax payment opens its scanned form;
// other fields, other file types and unknown numbers open nothing.

#include <tiffio.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "viewer/forms/multi_tiff.h"
#include "viewer/forms/scanned_form_link.h"
#include "viewer/forms/tool_windows.h"
#include "viewer/platform/reports/report_viewer.h"

using lumora::forms::TScannedFormLink;
using lumora::forms::TToolWindows;

namespace {

// Writes a single 40 x 20 page. Only its name matters to the test, so the same zeroed row is
// written 20 times, which is black under MINISBLACK.
bool writeGreyPage(const QString& path, const char* pageName) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff) return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 40);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 20);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 20);
    TIFFSetField(tiff, TIFFTAG_PAGENAME, pageName);
    unsigned char row[40] = {};
    bool ok = true;
    for (uint32_t y = 0; y < 20 && ok; ++y) ok = TIFFWriteScanline(tiff, row, y, 0) >= 0;
    ok = ok && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    return ok;
}

}  // namespace

class ScannedFormLinkTest : public QObject {
    Q_OBJECT

private slots:
    // Each row after the first changes one value of the case that opens the form, so a failure
    // points to the condition that was missed.
    void clicksOnSerialNumbersOpenTheirForm_data() {
        QTest::addColumn<QString>("partName");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("opens");
        const QString serial = TScannedFormLink::kSerialNumberField;
        QTest::newRow("serial number of a BgMax payment") << "BGMAX" << serial << "000000000001" << true;
        QTest::newRow("another field") << "BGMAX" << "Field: Insattningspost.Referens" << "000000000001" << false;
        QTest::newRow("another file type") << "OCR" << serial << "000000000001" << false;
        QTest::newRow("a number without a form") << "BGMAX" << serial << "000000000002" << false;
        // The value is blank but not an empty string, and it must still count as no number.
        QTest::newRow("no number") << "BGMAX" << serial << "  " << false;
    }
    void clicksOnSerialNumbersOpenTheirForm() {
        QFETCH(QString, partName);
        QFETCH(QString, object);
        QFETCH(QString, value);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        QVERIFY(writeGreyPage(dir.filePath("forms.tif"), "000000000001"));
        // Only a path: the file is never created. It lies beside forms.tif, so its folder is
        // enough to find the form.
        const QString bankFile = dir.filePath("bgmax.txt");
        lumora::reports::ReportViewer viewer;
        TToolWindows windows;
        // The link asks for the part name and bank file through callbacks that refer to local
        // variables. It is declared last and so destroyed first, while those variables still
        // exist.
        TScannedFormLink link(&viewer, windows, [&] { return partName; }, [&] { return bankFile; });
        // Stands in for the mouse click. The result is checked at once without running the event
        // loop, so the link has to act within the signal.
        emit viewer.OnClicked(object, value);
        QCOMPARE(windows.tiffViewer()->isVisible(), opens);
        if (opens) QCOMPARE(windows.tiffViewer()->pageName(), value);
    }
};

QTEST_MAIN(ScannedFormLinkTest)
#include "scanned_form_link_test.moc"
