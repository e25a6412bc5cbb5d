// Opening a BgMax file as a report, step by step, as the viewer does it: conversion into the
// internal file (the engine), export of the file part to its database, the data read and laid
// out to the first page, the first page painted, the whole report laid out, paging, and the
// peak memory of the process.
//
//   report_bench BGMAX_FILE [WORK_FOLDER]
//
// Run with LUMORA_REGISTRY_DIR naming the build's registry (the engine's components).
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "engine/com/kado_reader.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "viewer/platform/reports/report.h"
#include "viewer/platform/reports/report_viewer.h"
#include "viewer/platform/simpleviewer/simple_viewer.h"

namespace {

com::Bstr bstr(const QString& s)
{
    return com::Bstr(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())));
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

long peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Prints one step: wall and CPU time since the last step, and the peak memory so far.
class Steps {
public:
    Steps() { m_wall.start(); m_cpu = cpuSeconds(); }
    void mark(const char* what)
    {
        const double cpu = cpuSeconds();
        std::printf("%-44s %8.3f s wall %8.3f s CPU %6ld MB peak\n", what, m_wall.nsecsElapsed() / 1e9, cpu - m_cpu,
                    peakMegabytes());
        std::fflush(stdout);
        m_wall.restart();
        m_cpu = cpu;
    }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: report_bench BGMAX_FILE [WORK_FOLDER]\n");
        return 2;
    }
    const QString bank = QString::fromLocal8Bit(argv[1]);
    const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QString source = QStringLiteral(LUMORA_SOURCE_DIR);
    const QString index = source + QStringLiteral("/data/rulebooks/KadoIndexFile.xml");
    const QString internal = QDir(work).filePath(QStringLiteral("report_bench_internal.xml"));
    com::ScopedCoInit coInit;
    Steps steps;

    com::ComPtr<IKadoReader> reader;
    if (FAILED(CoCreateInstance(CLSID_KadoReader, nullptr, CLSCTX_INPROC_SERVER, IID_IKadoReader,
                                reinterpret_cast<void**>(reader.put())))) {
        std::fprintf(stderr, "the engine is not registered (LUMORA_REGISTRY_DIR)\n");
        return 1;
    }
    reader->put_IndexFile(bstr(index).get());
    if (FAILED(reader->DoIt(bstr(bank).get(), bstr(internal).get(), bstr(source + QStringLiteral("/data/rulebooks/bgmax.xml")).get(), 1))) {
        std::fprintf(stderr, "conversion failed\n");
        return 1;
    }
    steps.mark("conversion into the internal file (engine)");

    lumora::reports::ReportViewer viewer;
    viewer.resize(900, 1100);
    lumora::simpleviewer::SimpleViewer component;
    component.init();
    component.SetIndexFile(index);
    component.SetViewer(&viewer);
    try {
        component.SetFileKado(internal, 0);
    } catch (const lumora::simpleviewer::ViewFileError& e) {
        std::fprintf(stderr, "export failed: %s\n", e.what());
        return 1;
    }
    steps.mark("export of the file part to its database");

    component.SetReport(0);
    component.ViewReport();  // reads, sorts and groups the rows, lays out page 1
    steps.mark("report data read and first page laid out");

    QImage image(1240, 1754, QImage::Format_RGB32);  // A4 at 150 dpi
    auto paint = [&](int page) {
        QPainter painter(&image);
        painter.scale(image.width() / viewer.ReportSource()->layout().pageSize().width(),
                      image.width() / viewer.ReportSource()->layout().pageSize().width());
        viewer.ReportSource()->layout().paintPage(page, painter);
    };
    paint(1);
    steps.mark("first page painted (A4, 150 dpi)");

    int last = 0;
    bool known = false;
    viewer.GetLastPageNumber(last, known);
    std::printf("pages laid out after the first page: %d (last known: %s)\n", last, known ? "yes" : "no");
    const int pages = viewer.ReportSource()->layout().pageCount();
    steps.mark("whole report laid out");
    std::printf("pages: %d\n", pages);

    for (int i = 0; i < 20; ++i)
        paint(1 + (i * 7919) % pages);
    steps.mark("20 pages painted anywhere in the report");

    viewer.ShowLastPage();
    viewer.SearchForText(QStringLiteral("finns inte i rapporten"));
    steps.mark("search through every page (no match)");

    QFile::remove(internal);
    std::printf("peak memory of the process: %ld MB\n", peakMegabytes());
    return 0;
}
