// InternalFileReader: reads the engine's internal XML file on demand, file part by file part and
// record by record, holding memory bounded by the largest record.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_node.h"

namespace kado {

// Reads an internal file with the internal file scanner (expat from the same point where the
// scanner gives up: faults, and what our writer never writes), only as far as each navigation
// step needs. It keeps the current and the previous record and, for every file part
// met so far, its FileType and where its start tag stands, so that going back to a part (or to
// the first record of a part) re-reads from that part's start instead of from the top.
//
// Levels as the internal file has them: every child element of the document element is a file
// part (FileType), every child of a file part a record (tag name and N), every child of a record
// a field (N, Index and its own text). Records are handed out only once their end tag is read.
// A step that finds nothing returns null and leaves its cursor where it was.
//
// Failures are KadoExceptions: 534 ("XMLReader::SetFile") when the file cannot be opened, 535 on
// a read error and 536 (line, expat's text) when the XML is not well formed, both
// "XMLReader::ReadNextBlock()", 533 ("RegelBok::MakeXMLTree") when no parser can be made. A parse
// error is raised by the step that needs the damaged bytes; what came before stays reachable.
class InternalFileReader {
public:
    InternalFileReader();
    ~InternalFileReader();
    InternalFileReader(const InternalFileReader&) = delete;
    InternalFileReader& operator=(const InternalFileReader&) = delete;

    // Opens `path` (UTF-8); nothing is parsed yet and both cursors are empty.
    void open(const std::string& path);
    // Closes the file and forgets everything read from it.
    void close();
    // True between open and close.
    bool isOpen() const;

    // FileType of the first file part; moves the file-part cursor there and empties the record cursor.
    const std::u16string* FirstFilePart();
    // FileType of the part after the current one (the first when none is current).
    const std::u16string* NextFilePart();
    // FileType of part `number` (from 1); moves the file-part cursor there. Null below 1 or past the last.
    const std::u16string* SelectFilePart(long number);
    // Number of file parts in the whole file (reads it to the end once); empties both cursors.
    long FilePartCount();

    // First record of the current file part (the first part when none is current).
    const XmlNode* FirstRecord();
    // Record after the current one (the first when none is current).
    const XmlNode* NextRecord();
    // Record before the current one; the cursor stays.
    const XmlNode* PreviousRecord() const;
    // Empties both cursors.
    void Rewind();

    // The text of the first field `fieldName` in the first record of part `partNumber` (below 1:
    // the first part) whose name is `recordName` (see recordMatches); nullopt when none has it.
    std::optional<std::u16string> FieldValue(long partNumber, std::u16string_view recordName,
                                             std::u16string_view fieldName);
    // The same for every matching record, in document order.
    std::vector<std::u16string> AllFieldValues(long partNumber, std::u16string_view recordName,
                                               std::u16string_view fieldName);
    // AllFieldValues of every record name and field name at once, in one walk over the part:
    // record name -> field name -> values. The cursors end where a walk over the part's records
    // with FirstRecord and NextRecord leaves them (also when the walk fails), though no record
    // tree is built on the way but of the last two.
    using FieldValuesByRecord =
        std::map<std::u16string, std::map<std::u16string, std::vector<std::u16string>, std::less<>>, std::less<>>;
    FieldValuesByRecord AllFieldsValues(long partNumber);
    // Values of field `fieldName` from the records of the current part (the first when none is
    // current) whose tag name is `tagName` (every record when it is empty).
    std::vector<std::u16string> FieldsWhere(std::u16string_view tagName, std::u16string_view fieldName);

    // Number (from 1) of the current file part, 0 when none.
    long currentFilePart() const { return m_partNumber; }
    // Number (from 1) of the current record within it, 0 when none, and the record itself.
    long currentRecordNumber() const { return m_recordNumber; }
    const XmlNode* CurrentRecord() const { return m_recordNumber >= 1 ? m_current.get() : nullptr; }
    // The file name given to open.
    const std::string& fileName() const { return m_fileName; }

    // A record takes part in the lookups by name when it has the tag "record" and its N equals
    // `recordName`; with an empty `recordName`, any record whose N is empty or missing.
    static bool recordMatches(const XmlNode& record, std::u16string_view recordName);
    // The text of the first field named `fieldName`, or null.
    static const std::u16string* fieldText(const XmlNode& record, std::u16string_view fieldName);

private:
    struct Stream;
    struct Part {
        std::uint64_t offset = 0;  // byte offset of the start tag
        std::uint64_t line = 1;    // line of the start tag
        std::u16string fileType;   // FileType attribute
        long records = -1;         // number of records, once its end tag was read
    };

    // Starts reading again at the start tag of known part `number` (from the top when the file
    // cannot be entered in the middle).
    void restartAt(long number);
    // Positions the stream right after the start tag of part `number`; false when there is none.
    bool reachPart(long number);
    // Record `position` (from 1) of part `number`, parsed afresh; null when the part has fewer.
    std::unique_ptr<XmlNode> recordAt(long number, long position);
    // Walks the records of the current part and calls visit(record) until it returns false.
    template <class Visit>
    void walkRecords(Visit visit);
    // Takes the next event from the stream and keeps the part index up to date.
    int pull(std::unique_ptr<XmlNode>* record);
    void requireOpen() const;

    std::unique_ptr<Stream> m_stream;
    std::string m_fileName;
    std::vector<Part> m_parts;         // every part met so far, in order
    bool m_allPartsKnown = false;      // the stream has reached the end of the document once

    // Where the stream stands.
    long m_streamPart = 0;             // part whose start tag was read last (0: none yet)
    bool m_streamInPart = false;       // that part's end tag is not read yet
    long m_streamRecords = 0;          // records of that part read so far

    // The cursors.
    long m_partNumber = 0;             // current file part, 0 when none
    long m_recordNumber = 0;           // current record within it, 0 when none
    std::unique_ptr<XmlNode> m_current;   // the current record
    std::unique_ptr<XmlNode> m_previous;  // the record before it (when m_recordNumber > 1)
};

}  // namespace kado
