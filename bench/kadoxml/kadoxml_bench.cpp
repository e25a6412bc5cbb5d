// Internal file reader benchmark: generates a large internal file and reads it back through
// KadoXML, reporting the time of each reading and the peak resident memory of the process.
//
//   kadoxml_bench generate MEGABYTES FILE   writes an internal file of about that size
//   kadoxml_bench walk FILE                 GetFirstRecord/GetNextRecord over every file part
//   kadoxml_bench lastpart FILE             GetFilePartCount, then GetFieldValue on the last part (twice)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/com/kado_xml.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// On Linux ru_maxrss is in kilobytes and is a high-water mark: it does not fall when memory is
// freed, so a later reading includes the steps before it.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string number(long long value, int width)
{
    std::string digits = std::to_string(value);
    return std::string(width > static_cast<int>(digits.size()) ? width - digits.size() : 0, '0') + digits;
}

// About 10 MB per file part; payment records of seven fields with Swedish letters and escapes.
int generate(double megabytes, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    const long long target = static_cast<long long>(megabytes * 1024 * 1024);
    const long long perPart = 10LL * 1024 * 1024;
    long long written = 0, records = 0;
    int parts = 0;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadoInternalFile>";
    // The only place where written grows. Text still waiting in the buffer is therefore invisible
    // to the size checks of both loops below.
    auto flush = [&] {
        out << text;
        written += static_cast<long long>(text.size());
        text.clear();
    };
    while (written < target) {
        ++parts;
        text += "<file FileType=\"BGMAX\">";
        text += "<record N=\"Oppningspost\"><f N=\"Del\" OID=\"Part\">" + std::to_string(parts) + "</f></record>";
        const long long partStart = written;
        // Each flush inside this loop adds just over 1 MB, so a full part ends after ten of them.
        // With a target of 25 MB the parts get ten, ten and five flushes, and the third ends
        // because the target is reached.
        while (written - partStart < perPart && written < target) {
            ++records;
            // The amount stays below 1000000, and the &amp; and two-byte UTF-8 letters make the
            // reader resolve an entity and decode text in every payment record.
            text += "<record N=\"Betalningspost\"><f N=\"Avsandare\" OID=\"Sender\">" + number(5000000 + records % 99991, 10) +
                    "</f><f N=\"Referens\" OID=\"Reference\">OCR" + number(records, 12) +
                    "</f><f N=\"Belopp\" OID=\"Amount\">" + number(records * 7919 % 1000000, 18) +
                    "</f><f N=\"Referenskod\" OID=\"RefCode\">2</f><f N=\"Kanal\" OID=\"Channel\">1</f>"
                    "<f N=\"Lopnummer\" OID=\"Serial\">" + number(records, 12) +
                    "</f><f N=\"Meddelande\" OID=\"Text\" Index=\"1\">Tack f\xC3\xB6r betalningen &amp; v\xC3\xA4lkommen</f></record>";
            if (text.size() > (1 << 20)) flush();
        }
        // records runs on across parts, so Antal holds the payments written so far, not those of
        // this part. In the last part it equals the total printed at the end.
        text += "<record N=\"Summering\"><f N=\"Antal\" OID=\"Count\">" + std::to_string(records) + "</f></record></file>";
        // Brings written up to date before the outer loop decides whether another part is needed.
        flush();
    }
    text += "</KadoInternalFile>\n";
    flush();
    std::printf("generated %.1f MB, %d file parts, %lld payment records\n", written / 1048576.0, parts, records);
    // A stream that has failed stays failed, so this one test covers the earlier writes as well.
    return out ? 0 : 1;
}

// Creates the object directly, without a lookup of a registered class. If Init fails the process
// ends here, so callers always get an object with a file and need no check of their own.
com::ComPtr<IKadoXML> open(const std::string& path)
{
    com::ComPtr<IKadoXML> xml = com::make<kado::CKadoXML>();
    if (FAILED(xml->Init(com::Bstr(lumora::text::fromUtf8(path)).get()))) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    return xml;
}

int walk(const std::string& path)
{
    // The clock starts before open, so the time of Init is part of the walk. lastPart opens its
    // objects before it starts the clock.
    const auto start = Clock::now();
    com::ComPtr<IKadoXML> xml = open(path);
    long long parts = 0, records = 0, fields = 0;
    com::Bstr type;
    for (HRESULT hr = xml->GetFirstFilePart(type.put()); SUCCEEDED(hr); hr = xml->GetNextFilePart(type.put())) {
        ++parts;
        com::ComPtr<IKadoRecord> record;
        // Records are read from the file part the outer loop has just moved to, so the part must
        // be selected first. Both loops end at the first failing HRESULT, whatever its cause.
        for (HRESULT r = xml->GetFirstRecord(record.put()); SUCCEEDED(r); r = xml->GetNextRecord(record.put())) {
            ++records;
            LONG count = 0;
            record->get_FieldCount(&count);
            fields += count;
        }
    }
    const double s = seconds(start);
    std::printf("walk: %lld file parts, %lld records, %lld fields in %.2f s (%.0f records/s); peak RSS %ld MB\n", parts,
                records, fields, s, records / s, peakKilobytes() / 1024);
    return 0;
}

int lastPart(const std::string& path)
{
    com::ComPtr<IKadoXML> xml = open(path);
    auto start = Clock::now();
    LONG count = 0;
    xml->GetFilePartCount(&count);
    std::printf("GetFilePartCount: %ld in %.2f s\n", static_cast<long>(count), seconds(start));
    // Both rounds ask the same object the same question, so the second shows what the call costs
    // once the object has already been to that part. The count itself serves as the index of the
    // last part, since parts are numbered from 1.
    for (int round = 1; round <= 2; ++round) {
        start = Clock::now();
        com::Bstr value;
        xml->GetFieldValue(count, com::Bstr(u"Summering").get(), com::Bstr(u"Antal").get(), value.put());
        std::printf("GetFieldValue(%ld, Summering, Antal) = %s in %.3f s (round %d)\n", static_cast<long>(count),
                    lumora::text::toUtf8(value.view()).c_str(), seconds(start), round);
    }
    // A fresh object knows no part starts yet: the whole file is read once.
    com::ComPtr<IKadoXML> fresh = open(path);
    // Restarted after open, so that only the lookup is timed and it compares directly with the
    // rounds above.
    start = Clock::now();
    com::Bstr value;
    fresh->GetFieldValue(count, com::Bstr(u"Summering").get(), com::Bstr(u"Antal").get(), value.put());
    std::printf("GetFieldValue on the last part of a fresh object: %.2f s\n", seconds(start));
    std::printf("peak RSS %ld MB\n", peakKilobytes() / 1024);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the first COM object and outlive the last one. The objects are locals of
    // walk and lastPart, so they are released before this goes out of scope.
    com::ScopedCoInit coInit;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) return generate(std::atof(argv[2]), argv[3]);
    if (mode == "walk" && argc == 3) return walk(argv[2]);
    if (mode == "lastpart" && argc == 3) return lastPart(argv[2]);
    std::fprintf(stderr, "usage: kadoxml_bench generate MEGABYTES FILE | walk FILE | lastpart FILE\n");
    return 2;
}
