// The page builder's fragments, the file-part rows with their escaping, the template's marker,
// the page files written for the browser, and the link values of the page.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "viewer/overview/file_parts_page.h"
#include "viewer/overview/html_creator.h"
#include "viewer/overview/page_folder.h"

using lumora::THTMLCreator;

namespace {

// A failed open marks the test as failed but returns only from this helper; the caller goes on.
// The file is closed, and its bytes flushed, when the local QFile goes out of scope, so the
// content can be read as soon as this returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// in the caller.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// There are no member fields: tests build their own creator and temporary folder. What they share
// is the viewer's temp folder, which is set for the whole process, so a test that changes it ends
// by setting it back to an empty string.
class HtmlCreatorTest : public QObject {
    Q_OBJECT

private slots:
    // The op number selects the case in fragments(), so the two lists must be changed together.
    // The expected strings are compared in full, down to the spaces around the equals signs.
    void fragments_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("expected");
        QTest::newRow("head") << 0
                              << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                 "charset=iso-8859-1\"></head>";
        QTest::newRow("body") << 1 << "<html><body bgcolor=\"#FFFFFF\" leftmargin=\"0\" topmargin=\"5\" "
                                      "marginwidth=\"10\" marginheight=\"15\"></body></html>";
        // The string ends at the closing form tag because this case never calls EndHtml.
        QTest::newRow("table") << 2 << "<html><form><Center><table width = \"500\" cellspacing = \"10\"><tr><td>"
                                       "<br></td></tr></table></Center></form>";
        // InsertText passes markup through untouched, as the bold tags show. Escaping is the job
        // of the file-part rows, so text from a bank file must not come in this way.
        QTest::newRow("text") << 3 << "<html><div class = \"h1\">Fildelar</div><input type = button name = \"b\">"
                                      "<b>raw</b>";
        // With no style and no function added, both insert calls write nothing, not even empty
        // tags.
        QTest::newRow("empty style and script") << 4 << "<html>";
        QTest::newRow("style") << 5
                               << "<html><style type=\"text/css\">h1 { font-family     : Arial;font-size       : "
                                  "12px;font-weight     : bold;line-height     : 14px;color           : "
                                  "#000000;text-decoration : none;}</style>";
        QTest::newRow("script") << 6
                                << "<html><script language=\"JavaScript\">function doit(x){document.linktracker = "
                                   "x; }</script>";
    }

    void fragments() {
        QFETCH(int, op);
        QFETCH(QString, expected);
        THTMLCreator c;
        // Run for every case, which is why all expected strings begin with the html tag.
        c.StartHtml();
        switch (op) {
            case 0: c.CreateHtmlHead(); break;
            case 1:
                c.StartHtmlBody(QStringLiteral("#FFFFFF"), 0, 5, 10, 15);
                c.EndHtmlBody();
                c.EndHtml();
                break;
            case 2:
                c.StartHtmlForm();
                c.StartHtmlCenter();
                c.StartHtmlTable(500, 10);
                c.StartTableRow();
                c.StartTableRowData();
                c.AddLinebreak();
                c.EndTableRowData();
                c.EndTableRow();
                c.EndHtmlTable();
                c.EndHtmlCenter();
                c.EndHtmlForm();
                break;
            case 3:
                c.InsertTextWithStyle(QStringLiteral("h1"), QStringLiteral("Fildelar"));
                c.InsertHtmlInput(QStringLiteral("button"), QStringLiteral("b"));
                c.InsertText(QStringLiteral("<b>raw</b>"));
                break;
            case 4:
                c.InsertStyleSheet();
                c.InsertJavaScriptFunctions();
                break;
            case 5:
                // The arguments do not follow the order of the output: the two numbers come last
                // here, yet 12 becomes the font-size, written second, and 14 the line-height,
                // written fourth. The rule must be added before the sheet is inserted.
                c.AddToStyleSheet(QStringLiteral("h1"), QStringLiteral("Arial"), QStringLiteral("bold"),
                                  QStringLiteral("#000000"), QStringLiteral("none"), 12, 14);
                c.InsertStyleSheet();
                break;
            case 6:
                c.AddJavaScriptFunction(QStringLiteral("doit"), QStringLiteral("x"),
                                        QStringLiteral("document.linktracker = x;"));
                c.InsertJavaScriptFunctions();
                break;
        }
        QCOMPARE(c.html(), expected);
    }

    // Part 3 gets three links: the type name and Visa both pass '3', while Skriv ut passes
    // 'print3'. These are the values parseFilePartLink takes apart, so the two formats must change
    // together.
    void aFilePartRowHoldsItsLinksAndFacts() {
        THTMLCreator c;
        c.AddFilePart(3, QStringLiteral("KI"), {QStringLiteral("Datum"), QStringLiteral("2005-04-07")});
        QCOMPARE(c.GetFileParts(),
                 QStringLiteral("<table width = \"500\" cellspacing = \"10\"><tr><td width=\"400\"><B>Fildel 3: </B><br>"
                                "<a href = \"#\" onClick = \"javascript:doit('3');\">KI</a><br><B>Datum</B> 2005-04-07"
                                "</td><td width=\"100\"><a href = \"#\" onClick = \"javascript:doit('3');\">Visa</a></td>"
                                "<td width=\"100\"><a href = \"#\" onClick = \"javascript:doit('print3');\">Skriv ut</a>"
                                "</td></tr></table>"));
        // GetFileParts wraps the rows in a table of its own, whereas this call puts the bare rows
        // into the page, which starts with a tr tag because nothing was written before it.
        c.InsertFileParts();
        QVERIFY(c.html().startsWith(QStringLiteral("<tr><td width=\"400\">")));
    }

    // Text from a bank file never becomes markup: a payer "A&B <X>" and a quote inside a value.
    void textFromTheFileIsEscaped() {
        THTMLCreator c;
        // The list has an odd length: one full pair and then a label with no partner. Type, label
        // and value all carry markup, since all three must be escaped.
        c.AddFilePart(1, QStringLiteral("<b>LB</b>"),
                      {QStringLiteral("Namn <i>"), QStringLiteral("A&B <X> \"citat\""), QStringLiteral("udda")});
        const QString row = c.GetFileParts();
        QVERIFY(row.contains(QStringLiteral(">&lt;b&gt;LB&lt;/b&gt;</a>")));
        QVERIFY(row.contains(QStringLiteral("<br><B>Namn &lt;i&gt;</B> A&amp;B &lt;X&gt; &quot;citat&quot;")));
        QVERIFY2(!row.contains(QStringLiteral("udda")), "a label without value is not shown");
    }

    // The bytes are the template as it lies on disk, tables is the number of markers expected to
    // be replaced, and the last column is text that must survive decoding.
    void theTemplateMarkerIsReplacedWhereverItStands_data() {
        QTest::addColumn<QByteArray>("templateBytes");
        QTest::addColumn<int>("tables");
        QTest::addColumn<QString>("mustContain");
        QTest::newRow("twice") << QByteArray("<p><!-- ADD TABLE --></p><p><!-- ADD TABLE --></p>") << 2 << "<p>";
        QTest::newRow("missing") << QByteArray("<p>utan tabell</p>") << 0 << "utan tabell";
        // The marker is matched by case, so this one stays in the page as an ordinary comment.
        QTest::newRow("other case") << QByteArray("<!-- add table -->") << 0 << "<!-- add table -->";
        // Without a byte order mark the single byte E4 must be read as ä. The next row writes the
        // same letter as the two bytes C3 A4 after a UTF-8 mark.
        QTest::newRow("ansi") << QByteArray("<p>V\xe4lj</p><!-- ADD TABLE -->") << 1 << QString::fromUtf8("Välj");
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF<p>V\xC3\xA4lj</p><!-- ADD TABLE -->") << 1
                                   << QString::fromUtf8("Välj");
        const QString utf16 = QString::fromUtf8("<p>ä<!-- ADD TABLE -->");
        // FF FE marks little-endian UTF-16. The string's own memory is copied, two bytes for each
        // unit, so the row relies on the machine being little-endian too.
        QTest::newRow("utf-16 bom") << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(utf16.utf16()),
                                                                          utf16.size() * 2)
                                    << 1 << QString::fromUtf8("<p>ä");
    }

    void theTemplateMarkerIsReplacedWhereverItStands() {
        QFETCH(QByteArray, templateBytes);
        QFETCH(int, tables);
        QFETCH(QString, mustContain);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Fileparts_temp.htm")), templateBytes);
        THTMLCreator c;
        c.setTemplateFolder(dir.path());
        c.AddFilePart(1, QStringLiteral("OCR"), {});
        const QString page = c.GetFilePartsPage();
        // The opening table tag is counted because each marker receives the complete table: two
        // markers give two copies.
        QCOMPARE(page.count(QStringLiteral("<table width = \"500\"")), tables);
        QVERIFY2(page.contains(mustContain), qPrintable(page));
        // The finished page is also kept as the creator's own html, not just returned.
        QCOMPARE(c.html(), page);
    }

    void aMissingTemplateLeavesThePageAsItWas() {
        QTemporaryDir dir;
        THTMLCreator c;
        c.setTemplateFolder(dir.path());
        // Gives the creator some content first, so the test can tell "unchanged" from "empty".
        c.StartHtml();
        QCOMPARE(c.GetFilePartsPage(), QStringLiteral("<html>"));
    }

    void theDeliveredTemplateHasTheMarkerTheScriptAndItsImages() {
        const QString folder = QStringLiteral(LUMORA_SOURCE_DIR "/data/html");
        // Latin-1 is good enough whatever the template's encoding, as long as it is a byte-based
        // one, because the strings looked for are plain ASCII.
        const QString text = QString::fromLatin1(readFile(folder + QStringLiteral("/Fileparts_temp.htm")));
        QCOMPARE(text.count(QStringLiteral("<!-- ADD TABLE -->")), 1);
        QVERIFY(text.contains(QStringLiteral("document.linktracker = x")));
        // Checks both ways: a listed image must exist in the folder and also be used by the
        // template, so a renamed picture has to be changed in all three places.
        for (const QString& image : lumora::templateImageNames()) {
            QVERIFY2(QFile::exists(folder + QStringLiteral("/bilder/") + image), qPrintable(image));
            QVERIFY2(text.contains(QStringLiteral("bilder/") + image), qPrintable(image));
        }
    }

    // The page is written in the ANSI code page; what it cannot hold stays readable as a reference.
    void thePageKeepsEveryCharacter() {
        const QString html = QString::fromUtf8("<p>Åkerlund Łódź 😀 €</p>");
        // Å, ó and € have a byte in Windows-1252: C5, F3 and 80. Ł, ź and the emoji do not and
        // become decimal references; the emoji, two UTF-16 units, must give one number, 128512.
        // The literal is split after F3 because the following d would otherwise be read as another
        // hex digit.
        QCOMPARE(lumora::encodePage(html), QByteArray("<p>\xC5kerlund &#321;\xF3""d&#378; &#128512; \x80</p>"));
    }

    void displayHtmlWritesThePageAndItsImages() {
        QTemporaryDir dir;
        lumora::setViewerTempFolder(dir.filePath(QStringLiteral("viewer")));
        THTMLCreator c;
        c.setTemplateFolder(QStringLiteral(LUMORA_SOURCE_DIR "/data/html"));
        // With no browser given, the call still writes the page and its images and reports
        // success, so the files can be tested without a window.
        QVERIFY(c.displayHtml(nullptr, QStringLiteral("<html>sida</html>")));
        QCOMPARE(readFile(lumora::filePartsPagePath()), QByteArray("<html>sida</html>"));
        QCOMPARE(lumora::filePartsPagePath(), dir.filePath(QStringLiteral("viewer/fileparts_temp.htm")));
        for (const QString& image : lumora::templateImageNames())
            QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("viewer/bilder/") + image)), qPrintable(image));
        // A second page replaces the first.
        QVERIFY(c.displayHtml(nullptr, QStringLiteral("<html>ny</html>")));
        QCOMPARE(readFile(lumora::filePartsPagePath()), QByteArray("<html>ny</html>"));
        lumora::setViewerTempFolder(QString());
    }

    void anUnwritableFolderIsToldAndNothingIsShown() {
        QTemporaryDir dir;
        // A plain file takes the place of the folder, so the page cannot be written below it
        // whatever rights the user has.
        writeFile(dir.filePath(QStringLiteral("blocker")), "a file where the folder should be");
        lumora::setViewerTempFolder(dir.filePath(QStringLiteral("blocker")));
        THTMLCreator c;
        QStringList messages;
        // Collects the messages in a list, which lets the test require exactly one, with its exact
        // text.
        c.setMessageSink([&](const QString& text) { messages << text; });
        QVERIFY(!c.displayHtml(nullptr, QStringLiteral("<html></html>")));
        QCOMPARE(messages, QStringList{QString::fromUtf8("Internt fel: Kunde inte skriva temporär fil till disk!\r\n")});
        lumora::setViewerTempFolder(QString());
    }

    // Needs the default folder, so it relies on the tests before it having reset their own. The
    // folder must already exist when its path is returned, and a second call must return the same
    // one.
    void eachViewerHasItsOwnFolder() {
        const QString folder = lumora::viewerTempFolder();
        QVERIFY(!folder.isEmpty());
        QVERIFY(QDir(folder).exists());
        // Two forms are accepted because the root may be spelled differently from its absolute
        // path.
        QVERIFY(folder.startsWith(QDir(lumora::temporaryRoot()).absolutePath()) ||
                folder.startsWith(lumora::temporaryRoot()));
        QCOMPARE(lumora::viewerTempFolder(), folder);
        QVERIFY(!QDir(folder).dirName().isEmpty() && QDir(folder).dirName() != QStringLiteral("tmp"));
    }

    void linkValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("print");
        QTest::addColumn<int>("part");
        QTest::newRow("show") << "2" << true << false << 2;
        QTest::newRow("print") << "print12" << true << true << 12;
        QTest::newRow("print alone") << "print" << false << false << 0;
        QTest::newRow("empty") << "" << false << false << 0;
        // The prefix is recognised although the number is not, so print is true while valid is
        // false: valid has to be checked first.
        QTest::newRow("not a number") << "printx" << false << true << 0;
        // Part numbers start at 1, so zero is refused even though it is a number.
        QTest::newRow("zero") << "0" << false << false << 0;
    }

    void linkValues() {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        QFETCH(bool, print);
        QFETCH(int, part);
        const lumora::FilePartLink link = lumora::parseFilePartLink(value);
        QCOMPARE(link.valid, valid);
        QCOMPARE(link.print, print);
        QCOMPARE(link.part, part);
    }
};

QTEST_MAIN(HtmlCreatorTest)
#include "html_creator_test.moc"
