// The filter lists of a BgMax report on a large file: an internal file of N payments is written
// the way the BgMax rule book writes it, then the BgMax data owner collects its lists through the
// engine's KadoXML component (one reader for all lists), and, for comparison, with a new reader
// for every list.
//   arrange_values_bench generate PAYMENTS FILE
//   arrange_values_bench owner FILE          (the owner as the viewer makes it)
//   arrange_values_bench perlist FILE        (a fresh reader per list)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sys/resource.h>

#include "platform/com/activation.h"
#include "viewer/overview/kado_xml_reader.h"
#include "viewer/report/arrange/data_owners.h"
#include "viewer/report/arrange/field_value_source.h"

namespace {

long peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

int generate(long payments, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    const char* names[] = {"Kalles Plåt AB", "Olles färg AB", "Lisas bullar AB", "Åkerlunds Trädgård", "A&amp;B &lt;X&gt;"};
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KadoInternalFile><file FileType=\"BGMAX\">\n");
    file.write("<record N=\"Startpost\"><f N=\"Layoutnamn\">BGMAX</f></record>\n");
    for (long i = 0; i < payments; ++i) {
        // Deposits of 40 payments; a few thousand payers; channel codes 1 to 4.
        const QByteArray record =
            QStringLiteral("<record N=\"Insattningspost\"><f N=\"TillBgNr\">00099123%1</f><f N=\"TillPgNr\"/>"
                           "<f N=\"Valuta\">SEK</f><f N=\"Transaktionskod\">20</f><f N=\"FrånBgNr\">%2</f>"
                           "<f N=\"Referens\">%3</f><f N=\"Betalningsbelopp\">%4,00</f><f N=\"Referenskod\">2</f>"
                           "<f N=\"Betalningskanalkod\">%5</f><f N=\"BGClopnummer\">%6</f>"
                           "<f N=\"Avbildningsmarkering\">0</f><f N=\"BetalarensNamn\">%7 %8</f></record>\n")
                .arg(i % 7)
                .arg(1000000 + i % 3000, 10, 10, QLatin1Char('0'))
                .arg(10000000 + i)
                .arg(100 + i % 9000)
                .arg(1 + i % 4)
                .arg(i, 12, 10, QLatin1Char('0'))
                .arg(QString::fromUtf8(names[i % 5]))
                .arg(i % 2500)
                .toUtf8();
        file.write(record);
        if (i % 40 == 39 || i + 1 == payments)
            file.write(QStringLiteral("<record N=\"Summering\"><f N=\"Insattningslopnummer\">%1</f></record>\n")
                           .arg(i / 40 + 1, 5, 10, QLatin1Char('0'))
                           .toUtf8());
    }
    file.write("</file></KadoInternalFile>\n");
    return 0;
}

int collect(const QString& path, bool perList) {
    com::ScopedCoInit init;
    QElapsedTimer timer;
    timer.start();
    lumora::TFieldValueSource source = lumora::MakeFieldValueSource(path, 1);
    if (perList)
        source = [path](const QString& record, const QString& field) {
            return lumora::KadoXmlReader(path).allFieldValues(1, record, field);
        };
    const auto owner = lumora::CreateDataOwner(QStringLiteral("BGMAX"), nullptr, source);
    const auto data = owner->GetDataObject();
    const qint64 ms = timer.elapsed();
    for (const auto& filter : data->GetFilterData())
        if (filter->DisplayValues)
            std::printf("  %-24s %6lld values\n", qPrintable(filter->FilterName.DisplayName),
                        static_cast<long long>(filter->DisplayValues->size()));
    std::printf("%s: %lld ms, peak RSS %ld MB\n", perList ? "reader per list" : "one reader", static_cast<long long>(ms),
                peakRssMb());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "generate") return generate(args[2].toLong(), args[3]);
    if (args.size() == 3 && (args[1] == "owner" || args[1] == "perlist")) {
        try {
            return collect(args[2], args[1] == "perlist");
        } catch (const lumora::KadoXmlError& e) {
            std::fprintf(stderr, "%s\n(is LUMORA_REGISTRY_DIR the build's registry?)\n", qPrintable(e.text()));
            return 1;
        }
    }
    std::fprintf(stderr, "usage: arrange_values_bench generate PAYMENTS FILE | owner FILE | perlist FILE\n");
    return 2;
}
