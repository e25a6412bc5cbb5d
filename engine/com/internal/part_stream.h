// PartStream: the records of one file part of an internal file, read in one pass with nothing
// kept of a record once it has been handed out.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kado::internal {

// A field as the stream hands it out: its N, whether it has an Index, and its own text.
struct StreamField {
    std::string name;  // UTF-8; empty when it has no N
    bool indexed = false;
    std::string text;  // UTF-8
};

// A record: its N and its fields in document order. The buffers are reused for the next
// record, so a visitor copies what it keeps.
struct StreamRecord {
    std::string name;                 // UTF-8; empty when it has no N
    std::vector<StreamField> fields;  // only the first `fieldCount` are this record's
    std::size_t fieldCount = 0;
};

// Reads an internal file as the database export needs it: every child of the document element
// ("KadoInternalFile") is a file part ("file"), every child of a part a record, every child of a
// record a field; deeper elements add nothing. Parsing stops at the end of the wanted part. The
// file is read by the internal file scanner, and by expat from the top where the scanner gives up.
// Failures are KadoExceptions: 534 when the file cannot be opened, 535 on a read error, 536 (line,
// file name and expat's text) when the XML is not well formed, 539 for a document that is no
// internal file or holds something other than file parts before the wanted one. A byte 0x1A
// ends the input.
class PartStream {
public:
    explicit PartStream(const std::string& path);
    ~PartStream();
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    // Moves to file part `number` (0-based), passing the parts before it. True once its start
    // tag is read, with its FileType (UTF-8) in `fileType`; false when the file has no such part.
    bool seekPart(long number, std::string& fileType);

    // The part start tags read so far: after a seekPart that found nothing, how many parts the
    // file has.
    long partsRead() const;

    // Hands each record of the part found by seekPart to `visit` once its end tag is read, in
    // document order. Does nothing when no part was found.
    void forEachRecord(const std::function<void(const StreamRecord&)>& visit);

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};

}  // namespace kado::internal
