// pdf_text FILE: writes the text of every page of a PDF file to standard output, a page a line
// group, so shell tests can check what a program printed or exported. Ends with 1 when the file
// does not load as a PDF.
#include <QCoreApplication>
#include <QPdfDocument>
#include <QPdfSelection>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdf_text FILE\n");
        return 2;
    }
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(QString::fromLocal8Bit(argv[1]));
    if (error != QPdfDocument::Error::None) {
        std::fprintf(stderr, "pdf_text: %s does not load as a PDF (error %d)\n", argv[1], int(error));
        return 1;
    }
    for (int page = 0; page < document.pageCount(); ++page)
        std::printf("%s\n", document.getAllText(page).text().toUtf8().constData());
    return 0;
}
