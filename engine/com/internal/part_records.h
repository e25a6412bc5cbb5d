// PartRecords: the records of one file part of an internal file, streamed block by block.
#pragma once

#include <functional>
#include <string>

#include "engine/rulebook/xml_reader.h"

namespace kado::internal {

// Reads an internal file only as far as a step needs and drops every element it has passed or
// handed out, so that memory stays bounded by what one block completes. Every child of the
// document element is a file part, every child of a file part a record. Failures are the
// reader's KadoExceptions (534 when the file cannot be opened, 535, 536), and 539 for a document
// that is no internal file or holds something other than file parts.
class PartRecords {
public:
    // Opens `path` (UTF-8); nothing is parsed yet.
    explicit PartRecords(const std::string& path);

    // Moves to file part `number` (0-based), passing the parts before it. Returns the part with
    // its attributes once its start tag is read, or null when the file has no such part.
    const XmlNode* seekPart(long number);

    // Hands each record of the part found by seekPart to `visit`, in document order, once its
    // end tag is read. Does nothing when no part was found.
    void forEachRecord(const std::function<void(const XmlNode&)>& visit);

private:
    void checkShape(const XmlNode& document) const;
    XMLReader m_reader;
    XmlNode* m_part = nullptr;  // the part found by seekPart
};

}  // namespace kado::internal
