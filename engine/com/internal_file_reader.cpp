#include "engine/com/internal_file_reader.h"

#include <algorithm>

#include <expat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/com/internal/event_replay.h"
#include "engine/com/internal/xml_scanner.h"
#include "engine/rulebook/xml_feed.h"
#include "engine/rulebook/xml_reader.h"
#include "platform/text/utf.h"

namespace kado {

namespace {

constexpr const char* kReadFunction = "XMLReader::ReadNextBlock()";

// What the stream reports, in document order.
enum EventKind { kPartStart, kRecord, kPartEnd, kEnd };

// Element depths: 1 the document element, 2 a file part, 3 a record, 4 a field.
constexpr int kPartDepth = 2;
constexpr int kRecordDepth = 3;
constexpr int kFieldDepth = 4;

bool equalsNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

// Appends UTF-8 text as UTF-16; ASCII, which is nearly all of an internal file, is copied as it is.
void appendWide(std::u16string& out, std::string_view utf8)
{
    std::size_t i = 0;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
    const std::size_t at = out.size();
    out.resize(at + i);
    for (std::size_t k = 0; k < i; ++k) out[at + k] = static_cast<char16_t>(utf8[k]);
    if (i < utf8.size()) out += lumora::text::fromUtf8(utf8.substr(i));
}

std::u16string wide(std::string_view utf8)
{
    std::u16string out;
    appendWide(out, utf8);
    return out;
}

// Blocks fed to the parser: large enough that the calls into it are few.
constexpr std::size_t kReadBlockSize = std::size_t{64} << 10;

using internal::XmlAttributeView;

// The value of attribute `name`, or null. The name's length is known when compiled, so the
// comparison needs no call.
template <std::size_t N>
const std::string_view* findAttribute(const XmlAttributeView* attributes, std::size_t count, const char (&name)[N])
{
    for (std::size_t i = 0; i < count; ++i)
        if (attributes[i].name.size() == N - 1 && std::memcmp(attributes[i].name.data(), name, N - 1) == 0)
            return &attributes[i].value;
    return nullptr;
}

// A record read without building its tree: buffers reused from record to record. Names stay
// in UTF-8 as the parser gives them; only the texts are widened.
struct FlatRecord {
    struct Field {
        std::string tag, n, index;
        std::u16string text;
        bool hasN = false, hasIndex = false;
    };
    std::string tag, n;
    bool hasN = false;
    std::vector<Field> fields;  // the first `count` are this record's
    std::size_t count = 0;

    void begin(std::string_view name, const XmlAttributeView* attributes, std::size_t count);
    Field& addField(std::string_view name, const XmlAttributeView* attributes, std::size_t count);
    // The tree the reader would have built of it.
    std::unique_ptr<XmlNode> tree() const;
};

// The lists of AllFieldsValues, fed one record at a time: record name -> field name -> values.
class FieldCollector {
public:
    using Values = InternalFileReader::FieldValuesByRecord;

    // One record: its tag, its N (null when it has none) and `count` fields, where field(i) gives
    // the field's N (null when none) and its text.
    template <class Field>
    void add(std::u16string_view tag, const std::u16string* n, std::size_t count, Field field)
    {
        // The record name a lookup would match it under (see recordMatches): a named record whose
        // tag is not "record" matches no name.
        const std::u16string_view name = n ? std::u16string_view(*n) : std::u16string_view();
        if (!name.empty() && tag != u"record") return;
        auto r = m_values.find(name);
        if (r == m_values.end()) r = m_values.emplace(std::u16string(name), Values::mapped_type()).first;
        auto& fields = r->second;
        // Records of one name mostly list their fields in the same order: the list of the field
        // at each position is remembered, and the map searched only when the name differs.
        auto c = std::find_if(m_lists.begin(), m_lists.end(), [&](const auto& l) { return l.first == &fields; });
        if (c == m_lists.end()) c = m_lists.insert(m_lists.end(), {&fields, {}});
        auto& atPosition = c->second;
        m_seen.clear();
        std::size_t position = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto [fn, text] = field(i);
            const std::u16string_view fieldName = fn ? std::u16string_view(*fn) : std::u16string_view();
            // The first field of a name counts.
            if (std::find(m_seen.begin(), m_seen.end(), fieldName) != m_seen.end()) continue;
            m_seen.push_back(fieldName);
            if (position == atPosition.size()) atPosition.emplace_back();
            auto& known = atPosition[position++];
            if (!known.second || known.first != fieldName) {
                auto it = fields.find(fieldName);
                if (it == fields.end()) it = fields.emplace(std::u16string(fieldName), std::vector<std::u16string>()).first;
                known = {it->first, &it->second};
            }
            known.second->push_back(*text);
        }
    }

    void add(const XmlNode& record)
    {
        add(record.name, record.findAttribute(u"N"), record.children.size(), [&](std::size_t i) {
            const XmlNode& f = *record.children[i];
            return std::pair<const std::u16string*, const std::u16string*>(f.findAttribute(u"N"), &f.text);
        });
    }

    // The same for a record read without its tree, comparing names in UTF-8.
    void add(const FlatRecord& record)
    {
        const std::string_view name = record.hasN ? std::string_view(record.n) : std::string_view();
        if (!name.empty() && record.tag != "record") return;
        if (!m_flatFields || name != m_flatName) {
            const std::u16string wideName = wide(name);
            auto r = m_values.find(wideName);
            if (r == m_values.end()) r = m_values.emplace(wideName, Values::mapped_type()).first;
            auto c = std::find_if(m_flat.begin(), m_flat.end(), [&](const auto& l) { return l.first == &r->second; });
            if (c == m_flat.end()) c = m_flat.insert(m_flat.end(), {&r->second, {}});
            m_flatName.assign(name);
            m_flatFields = &r->second;
            m_flatLists = &c->second;
        }
        auto& fields = *m_flatFields;
        auto& atPosition = *m_flatLists;
        m_seenFlat.clear();
        std::size_t position = 0;
        for (std::size_t i = 0; i < record.count; ++i) {
            const FlatRecord::Field& field = record.fields[i];
            const std::string_view fieldName = field.hasN ? std::string_view(field.n) : std::string_view();
            if (std::find(m_seenFlat.begin(), m_seenFlat.end(), fieldName) != m_seenFlat.end()) continue;
            m_seenFlat.push_back(fieldName);
            if (position == atPosition.size()) atPosition.emplace_back();
            auto& known = atPosition[position++];
            if (!known.second || known.first != fieldName) {
                const std::u16string wideField = wide(fieldName);
                auto it = fields.find(wideField);
                if (it == fields.end()) it = fields.emplace(wideField, std::vector<std::u16string>()).first;
                known = {std::string(fieldName), &it->second};
            }
            known.second->push_back(field.text);
        }
    }

    Values take() { return std::move(m_values); }

private:
    Values m_values;
    // The flat records' side: the last record name met, and the field lists by position.
    using FlatLists = std::vector<std::pair<std::string, std::vector<std::u16string>*>>;
    std::vector<std::pair<const void*, FlatLists>> m_flat;
    std::string m_flatName;
    Values::mapped_type* m_flatFields = nullptr;
    FlatLists* m_flatLists = nullptr;
    std::vector<std::string_view> m_seenFlat;
    std::vector<std::u16string_view> m_seen;  // field names already taken from the record
    using Lists = std::vector<std::pair<std::u16string_view, std::vector<std::u16string>*>>;
    std::vector<std::pair<const void*, Lists>> m_lists;  // by record name: field list by position
};

// Where the records of one part go while AllFieldsValues reads it without trees: into the
// collector, and the last two kept for the reader's cursors.
struct FlatSink {
    FieldCollector collector;
    FlatRecord records[3];  // record k (from 1) in records[(k - 1) % 3]; the one being read next
    long done = 0;          // records handed to the collector

    FlatRecord& reading() { return records[done % 3]; }
    const FlatRecord& back(long fromLast) const { return records[(done - 1 - fromLast) % 3]; }
    void finish()
    {
        collector.add(reading());
        ++done;
    }
};

void FlatRecord::begin(std::string_view name, const XmlAttributeView* attributes, std::size_t attributeCount)
{
    tag.assign(name);
    const std::string_view* value = findAttribute(attributes, attributeCount, "N");
    hasN = value != nullptr;
    if (hasN) n.assign(*value);
    count = 0;
}

FlatRecord::Field& FlatRecord::addField(std::string_view name, const XmlAttributeView* attributes,
                                        std::size_t attributeCount)
{
    if (count == fields.size()) fields.emplace_back();
    Field& f = fields[count++];
    f.tag.assign(name);
    const std::string_view* value = findAttribute(attributes, attributeCount, "N");
    f.hasN = value != nullptr;
    if (f.hasN) f.n.assign(*value);
    value = findAttribute(attributes, attributeCount, "Index");
    f.hasIndex = value != nullptr;
    if (f.hasIndex) f.index.assign(*value);
    f.text.clear();
    return f;
}

std::unique_ptr<XmlNode> FlatRecord::tree() const
{
    auto record = std::make_unique<XmlNode>(wide(tag));
    if (hasN) record->attributes.emplace(u"N", wide(n));
    for (std::size_t i = 0; i < count; ++i) {
        const Field& f = fields[i];
        XmlNode* field = record->appendChild(wide(f.tag));
        if (f.hasN) field->attributes.emplace(u"N", wide(f.n));
        if (f.hasIndex) field->attributes.emplace(u"Index", wide(f.index));
        field->text = f.text;
        field->closed = true;
    }
    record->closed = true;
    return record;
}

}  // namespace

// The expat side: the file, the parser and the events parsed but not yet taken.
struct InternalFileReader::Stream {
    struct Event {
        EventKind kind;
        std::unique_ptr<XmlNode> record;  // kRecord
        Part part;                        // kPartStart
    };

    std::FILE* file = nullptr;
    XML_Parser parser = nullptr;
    std::deque<Event> events;

    // From each restart the scanner reads until it gives up; expat then reads on from the same
    // point, passing over what the scanner already handed on.
    internal::XmlScanner scanner;
    bool scanning = true;
    bool restartInside = false;      // the restart point lies inside the document element
    internal::EventReplay replay;
    std::vector<XmlAttributeView> attributeViews;  // expat's attributes as views
    bool inputDone = false;          // the last block went to the parser
    std::exception_ptr error;        // a failure that stopped the parser; raised again on demand
    std::exception_ptr handlerError; // a failure inside a callback
    std::string stopReason;          // our own reason for stopping the parser

    // Whether a part can be re-read from its own start tag: only for UTF-8 documents without a
    // document type declaration (whose entities or defaults would be missing on a restart).
    bool canSeek = true;
    bool prologChecked = false;      // the first bytes were looked at
    std::string documentName;        // raw name of the document element, for the restart prefix

    // Where the bytes fed to the parser came from.
    std::uint64_t baseOffset = 0;    // file offset of the first byte after the prefix
    std::uint64_t prefixLength = 0;  // bytes of the synthetic prefix fed first
    std::uint64_t lineBase = 1;      // file line of the parser's line 1

    // Records of parts before buildFrom are only counted, not built (scanning for a later part).
    long parsedParts = 0;             // part start tags parsed so far (as part numbers)
    long buildFrom = 1;               // first part whose records are built
    bool skipping = false;            // the record being read is not built

    int depth = 0;
    std::unique_ptr<XmlNode> record;  // record being built
    XmlNode* field = nullptr;         // field receiving character data

    // While set, the records of part flatPart go to the sink instead of being built; their
    // events carry no record.
    FlatSink* flat = nullptr;
    long flatPart = 0;
    bool flatRecord = false;                    // the record being read goes to the sink
    std::u16string* flatText = nullptr;         // its field receiving character data

    ~Stream()
    {
        if (file) std::fclose(file);
        if (parser) XML_ParserFree(parser);
    }

    std::uint64_t eventOffset() const
    {
        if (scanning) return scanner.offset();
        const XML_Index index = XML_GetCurrentByteIndex(parser);
        return baseOffset + static_cast<std::uint64_t>(index) - prefixLength;
    }
    std::uint64_t eventLine() const
    {
        return scanning ? scanner.line() : lineBase + XML_GetCurrentLineNumber(parser) - 1;
    }

    void fail()
    {
        handlerError = std::current_exception();
        if (!scanning) XML_StopParser(parser, XML_FALSE);
    }

    static void onStart(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto* s = static_cast<Stream*>(user);
        if (!s->replay.element()) return;
        s->attributeViews.clear();
        try {
            for (const XML_Char** a = attributes; a[0]; a += 2) s->attributeViews.push_back({a[0], a[1]});
        } catch (...) {
            s->fail();
            return;
        }
        s->start(name, s->attributeViews.data(), s->attributeViews.size());
    }

    static void onEnd(void* user, const XML_Char*)
    {
        auto* s = static_cast<Stream*>(user);
        if (s->replay.element()) s->end();
    }

    static void onText(void* user, const XML_Char* data, int length)
    {
        auto* s = static_cast<Stream*>(user);
        const std::string_view rest = s->replay.text(std::string_view(data, static_cast<std::size_t>(length)));
        if (!rest.empty()) s->text(rest);
    }

    void start(std::string_view name, const XmlAttributeView* attributes, std::size_t count)
    {
        Stream* s = this;
        try {
            ++s->depth;
            if (s->depth > kMaxXmlDepth) {
                s->stopReason = "elements nested deeper than " + std::to_string(kMaxXmlDepth) + " levels";
                if (!s->scanning) XML_StopParser(s->parser, XML_FALSE);
                return;
            }
            switch (s->depth) {
            case 1:
                if (s->documentName.empty()) s->documentName = name;
                break;
            case kPartDepth: {
                ++s->parsedParts;
                Event e{kPartStart, nullptr, {}};
                e.part.offset = s->eventOffset();
                e.part.line = s->eventLine();
                if (const std::string_view* type = findAttribute(attributes, count, "FileType"))
                    e.part.fileType = lumora::text::fromUtf8(*type);
                s->events.push_back(std::move(e));
                break;
            }
            case kRecordDepth: {
                s->skipping = s->parsedParts < s->buildFrom;
                if (s->skipping) break;
                s->flatRecord = s->flat && s->parsedParts == s->flatPart;
                if (s->flatRecord) {
                    s->flat->reading().begin(name, attributes, count);
                    break;
                }
                s->record = std::make_unique<XmlNode>(wide(name));
                if (const std::string_view* n = findAttribute(attributes, count, "N"))
                    s->record->attributes.emplace(u"N", wide(*n));
                break;
            }
            case kFieldDepth: {
                if (s->skipping) break;
                if (s->flatRecord) {
                    s->flatText = &s->flat->reading().addField(name, attributes, count).text;
                    break;
                }
                XmlNode* f = s->record->appendChild(wide(name));
                if (const std::string_view* n = findAttribute(attributes, count, "N"))
                    f->attributes.emplace(u"N", wide(*n));
                if (const std::string_view* i = findAttribute(attributes, count, "Index"))
                    f->attributes.emplace(u"Index", wide(*i));
                s->field = f;
                break;
            }
            default: break;  // deeper content is not part of the interface
            }
        } catch (...) {
            s->fail();
        }
    }

    void end()
    {
        Stream* s = this;
        try {
            switch (s->depth) {
            case kFieldDepth:
                if (s->field) s->field->closed = true;
                s->field = nullptr;
                s->flatText = nullptr;
                break;
            case kRecordDepth:
                if (s->flatRecord) {
                    s->flatRecord = false;
                    s->flat->finish();
                    s->events.push_back(Event{kRecord, nullptr, {}});
                    break;
                }
                // A skipped record still counts; it arrives without content.
                if (s->record) s->record->closed = true;
                s->events.push_back(Event{kRecord, std::move(s->record), {}});
                s->skipping = false;
                break;
            case kPartDepth: s->events.push_back(Event{kPartEnd, nullptr, {}}); break;
            default: break;
            }
            --s->depth;
        } catch (...) {
            s->fail();
        }
    }

    void text(std::string_view data)
    {
        if (depth != kFieldDepth) return;
        std::u16string* target = field ? &field->text : flatText;
        if (!target) return;
        try {
            appendWide(*target, data);
        } catch (...) {
            fail();
        }
    }

    static void onDeclaration(void* user, const XML_Char*, const XML_Char* encoding, int)
    {
        auto* s = static_cast<Stream*>(user);
        if (encoding && !equalsNoCase(encoding, "UTF-8") && !equalsNoCase(encoding, "UTF8")) s->canSeek = false;
    }

    static void onDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Stream*>(user)->canSeek = false;
    }

    // A fresh parser state reading from file offset `offset`; a restart inside the document
    // first feeds the document element's start tag.
    void restart(std::uint64_t offset, std::uint64_t line, bool inside, long partsBefore)
    {
        parsedParts = partsBefore;
        skipping = false;
        events.clear();
        error = nullptr;
        handlerError = nullptr;
        stopReason.clear();
        inputDone = false;
        depth = 0;
        record.reset();
        field = nullptr;
        flatRecord = false;
        flatText = nullptr;
        baseOffset = offset;
        lineBase = line;
        prefixLength = 0;
        if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
            inputDone = true;
            error = std::make_exception_ptr(KadoException(msg::kXmlRead, kReadFunction));
            return;
        }
        std::clearerr(file);
        scanning = true;
        restartInside = inside;
        replay.restart();
        scanner.reset(file, offset, line, inside ? std::string_view(documentName) : std::string_view());
        // Inside the document its element is open already, as expat's restart has it.
        if (inside && replay.element()) start(documentName, nullptr, 0);
    }

    // The scanner gave up: expat reads from the restart point again.
    void handOver()
    {
        scanning = false;
        replay.handOver();
        XML_ParserReset(parser, restartInside ? "UTF-8" : nullptr);
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &onStart, &onEnd);
        XML_SetCharacterDataHandler(parser, &onText);
        XML_SetXmlDeclHandler(parser, &onDeclaration);
        XML_SetStartDoctypeDeclHandler(parser, &onDoctype);
        prefixLength = 0;
        if (fseeko(file, static_cast<off_t>(baseOffset), SEEK_SET) != 0) {
            inputDone = true;
            error = std::make_exception_ptr(KadoException(msg::kXmlRead, kReadFunction));
            return;
        }
        std::clearerr(file);
        if (restartInside) {
            const std::string prefix = "<" + documentName + ">";
            prefixLength = prefix.size();
            if (XML_Parse(parser, prefix.data(), static_cast<int>(prefix.size()), XML_FALSE) == XML_STATUS_ERROR)
                raiseParseError();
        }
    }

    // Scans until an event is queued, the input ends, or the scanner gives up.
    void scanSome()
    {
        while (events.empty()) {
            switch (scanner.next()) {
            case internal::XmlScanner::Token::StartTag:
                if (replay.element()) start(scanner.name(), scanner.attributes(), scanner.attributeCount());
                break;
            case internal::XmlScanner::Token::EndTag:
                if (replay.element()) end();
                break;
            case internal::XmlScanner::Token::Text: text(replay.text(scanner.text())); break;
            case internal::XmlScanner::Token::End: inputDone = true; return;
            case internal::XmlScanner::Token::ReadError:
                inputDone = true;
                error = std::make_exception_ptr(KadoException(msg::kXmlRead, kReadFunction));
                return;
            case internal::XmlScanner::Token::GiveUp: handOver(); return;
            }
            if (handlerError || !stopReason.empty()) {
                raiseParseError();
                return;
            }
        }
    }

    // Records the parser's failure as the stream's error.
    void raiseParseError()
    {
        inputDone = true;
        if (handlerError) {
            error = handlerError;
            return;
        }
        const int line = static_cast<int>(scanning ? scanner.line() : eventLineAfterError());
        const std::string reason =
            !stopReason.empty() ? stopReason : std::string(XML_ErrorString(XML_GetErrorCode(parser)));
        error = std::make_exception_ptr(
            KadoException(msg::kXmlParse, kReadFunction, {line, lumora::text::fromUtf8(reason)}));
    }
    std::uint64_t eventLineAfterError() const { return lineBase + XML_GetCurrentLineNumber(parser) - 1; }

    // Feeds the next block to the parser.
    XmlFeed feed{kReadBlockSize};  // block size, larger while a long token is pending
    std::vector<char> block;      // the block being fed

    void parseBlock()
    {
        if (scanning) {
            scanSome();
            return;
        }
        block.resize(feed.size());
        std::size_t length = std::fread(block.data(), 1, block.size(), file);
        if (std::ferror(file)) {
            inputDone = true;
            error = std::make_exception_ptr(KadoException(msg::kXmlRead, kReadFunction));
            return;
        }
        if (!prologChecked) {
            prologChecked = true;
            // UTF-16 and UTF-32 documents cannot be restarted as UTF-8.
            if (length >= 2 && (block[0] == '\0' || block[1] == '\0' || static_cast<unsigned char>(block[0]) >= 0xFE))
                canSeek = false;
        }
        bool final = length < block.size();
        // A byte 0x1A ends the input, as reading in text mode has it.
        if (const void* eof = std::memchr(block.data(), 0x1A, length)) {
            length = static_cast<std::size_t>(static_cast<const char*>(eof) - block.data());
            final = true;
        }
        if (final) inputDone = true;
        if (XML_Parse(parser, block.data(), static_cast<int>(length), final ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR)
            raiseParseError();
        else
            feed.parsed(parser);
    }

    // The next event; kEnd once the document is done. Raises the stream's error when the events
    // before it are used up.
    Event next()
    {
        while (events.empty()) {
            if (error) std::rethrow_exception(error);
            if (inputDone) return Event{kEnd, nullptr, {}};
            parseBlock();
        }
        Event e = std::move(events.front());
        events.pop_front();
        return e;
    }
};

InternalFileReader::InternalFileReader() = default;
InternalFileReader::~InternalFileReader() = default;

void InternalFileReader::open(const std::string& path)
{
    close();
    m_fileName = path;
    auto stream = std::make_unique<Stream>();
    stream->parser = XML_ParserCreate(nullptr);
    if (!stream->parser) throw KadoException(msg::kOutOfMemory, "RegelBok::MakeXMLTree");
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) stream->file = std::fopen(path.c_str(), "rb");
    if (!stream->file) throw KadoException(msg::kFileOpen, "XMLReader::SetFile", {lumora::text::fromUtf8(path)});
    stream->restart(0, 1, false, 0);
    m_stream = std::move(stream);
}

void InternalFileReader::close()
{
    m_stream.reset();
    m_parts.clear();
    m_allPartsKnown = false;
    m_streamPart = 0;
    m_streamInPart = false;
    m_streamRecords = 0;
    Rewind();
}

bool InternalFileReader::isOpen() const { return m_stream != nullptr; }

void InternalFileReader::requireOpen() const
{
    // Callers check isOpen first; this guards the plain interface all the same.
    if (!m_stream) throw KadoException(msg::kInternalFileNotSet, "InternalFileReader");
}

int InternalFileReader::pull(std::unique_ptr<XmlNode>* record)
{
    Stream::Event e = m_stream->next();
    switch (e.kind) {
    case kPartStart:
        ++m_streamPart;
        m_streamInPart = true;
        m_streamRecords = 0;
        if (m_streamPart > static_cast<long>(m_parts.size())) m_parts.push_back(std::move(e.part));
        break;
    case kRecord:
        ++m_streamRecords;
        if (record) *record = std::move(e.record);
        break;
    case kPartEnd:
        m_streamInPart = false;
        if (m_streamPart >= 1) m_parts[static_cast<std::size_t>(m_streamPart - 1)].records = m_streamRecords;
        break;
    case kEnd:
        m_allPartsKnown = true;
        m_streamInPart = false;
        break;
    }
    return e.kind;
}

void InternalFileReader::restartAt(long number)
{
    if (m_stream->canSeek && number >= 1 && number <= static_cast<long>(m_parts.size())) {
        const Part& part = m_parts[static_cast<std::size_t>(number - 1)];
        m_stream->restart(part.offset, part.line, true, number - 1);
        m_streamPart = number - 1;
    } else {
        m_stream->restart(0, 1, false, 0);
        m_streamPart = 0;
    }
    m_streamInPart = false;
    m_streamRecords = 0;
}

bool InternalFileReader::reachPart(long number)
{
    requireOpen();
    if (number < 1) return false;
    m_stream->buildFrom = number;
    if (m_streamPart == number && m_streamInPart && m_streamRecords == 0) return true;
    const long known = static_cast<long>(m_parts.size());
    if (number <= known) {
        // Without seeking, a part behind the stream is reached by reading from the top again.
        if (m_stream->canSeek || m_streamPart >= number) restartAt(number);
    } else {
        if (m_allPartsKnown) return false;
        if (m_stream->canSeek && known > 0 && m_streamPart < known) restartAt(known);
    }
    while (!(m_streamPart == number && m_streamInPart && m_streamRecords == 0)) {
        if (pull(nullptr) == kEnd) return false;
    }
    return true;
}

std::unique_ptr<XmlNode> InternalFileReader::recordAt(long number, long position)
{
    if (number < 1 || number > static_cast<long>(m_parts.size()) || position < 1) return nullptr;
    const long known = m_parts[static_cast<std::size_t>(number - 1)].records;
    if (known >= 0 && position > known) return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool inPlace = m_streamPart == number && m_streamInPart && m_streamRecords < position;
        if (inPlace)
            m_stream->buildFrom = number;
        else if (!reachPart(number))
            return nullptr;
        std::unique_ptr<XmlNode> record;
        while (m_streamPart == number && m_streamInPart && m_streamRecords < position) {
            if (pull(&record) != kRecord) return nullptr;
        }
        if (m_streamPart != number || m_streamRecords != position) return nullptr;
        if (record) return record;
        // Read while scanning for a later part, so not built: read the part again.
        restartAt(number);
    }
    return nullptr;
}

const std::u16string* InternalFileReader::SelectFilePart(long number)
{
    requireOpen();
    if (number < 1) return nullptr;
    if (number > static_cast<long>(m_parts.size()) && !reachPart(number)) return nullptr;
    m_partNumber = number;
    m_recordNumber = 0;
    m_current.reset();
    m_previous.reset();
    return &m_parts[static_cast<std::size_t>(number - 1)].fileType;
}

const std::u16string* InternalFileReader::FirstFilePart() { return SelectFilePart(1); }

const std::u16string* InternalFileReader::NextFilePart() { return SelectFilePart(m_partNumber + 1); }

long InternalFileReader::FilePartCount()
{
    requireOpen();
    Rewind();
    while (!m_allPartsKnown) {
        if (!reachPart(static_cast<long>(m_parts.size()) + 1)) break;
        m_stream->buildFrom = LONG_MAX;  // counting needs no record
    }
    Rewind();
    return static_cast<long>(m_parts.size());
}

const XmlNode* InternalFileReader::FirstRecord()
{
    requireOpen();
    if (m_partNumber == 0 && !FirstFilePart()) return nullptr;
    std::unique_ptr<XmlNode> record = recordAt(m_partNumber, 1);
    if (!record) return nullptr;
    m_previous.reset();
    m_current = std::move(record);
    m_recordNumber = 1;
    return m_current.get();
}

const XmlNode* InternalFileReader::NextRecord()
{
    requireOpen();
    if (m_partNumber == 0 && !FirstFilePart()) return nullptr;
    std::unique_ptr<XmlNode> record = recordAt(m_partNumber, m_recordNumber + 1);
    if (!record) return nullptr;
    m_previous = std::move(m_current);
    m_current = std::move(record);
    ++m_recordNumber;
    return m_current.get();
}

const XmlNode* InternalFileReader::PreviousRecord() const
{
    return m_recordNumber >= 2 ? m_previous.get() : nullptr;
}

void InternalFileReader::Rewind()
{
    m_partNumber = 0;
    m_recordNumber = 0;
    m_current.reset();
    m_previous.reset();
}

bool InternalFileReader::recordMatches(const XmlNode& record, std::u16string_view recordName)
{
    if (!recordName.empty() && record.name != u"record") return false;
    const std::u16string* name = record.findAttribute(u"N");
    return name ? *name == recordName : recordName.empty();
}

const std::u16string* InternalFileReader::fieldText(const XmlNode& record, std::u16string_view fieldName)
{
    // A field without N has the empty name.
    for (const auto& field : record.children) {
        const std::u16string* n = field->findAttribute(u"N");
        if ((n ? std::u16string_view(*n) : std::u16string_view()) == fieldName) return &field->text;
    }
    return nullptr;
}

template <class Visit>
void InternalFileReader::walkRecords(Visit visit)
{
    for (const XmlNode* record = FirstRecord(); record; record = NextRecord())
        if (!visit(*record)) return;
}

std::optional<std::u16string> InternalFileReader::FieldValue(long partNumber, std::u16string_view recordName,
                                                             std::u16string_view fieldName)
{
    if (!SelectFilePart(partNumber < 1 ? 1 : partNumber)) return std::nullopt;
    std::optional<std::u16string> value;
    walkRecords([&](const XmlNode& record) {
        if (!recordMatches(record, recordName)) return true;
        if (const std::u16string* text = fieldText(record, fieldName)) {
            value = *text;
            return false;
        }
        return true;
    });
    return value;
}

std::vector<std::u16string> InternalFileReader::AllFieldValues(long partNumber, std::u16string_view recordName,
                                                               std::u16string_view fieldName)
{
    std::vector<std::u16string> values;
    if (!SelectFilePart(partNumber < 1 ? 1 : partNumber)) return values;
    walkRecords([&](const XmlNode& record) {
        if (recordMatches(record, recordName))
            if (const std::u16string* text = fieldText(record, fieldName)) values.push_back(*text);
        return true;
    });
    return values;
}

InternalFileReader::FieldValuesByRecord InternalFileReader::AllFieldsValues(long partNumber)
{
    const long number = partNumber < 1 ? 1 : partNumber;
    if (!SelectFilePart(number)) return {};
    if (!m_stream->canSeek) {
        FieldCollector collector;
        walkRecords([&](const XmlNode& record) {
            collector.add(record);
            return true;
        });
        return collector.take();
    }
    // The part is read again from its start with the values taken straight from the parser's
    // events; no tree is built but of the last two records, which the cursors keep as a walk
    // over the records would have left them.
    restartAt(number);
    m_stream->buildFrom = number;
    auto sink = std::make_unique<FlatSink>();
    m_stream->flat = sink.get();
    m_stream->flatPart = number;
    const auto settle = [&] {
        m_stream->flat = nullptr;
        m_stream->flatRecord = false;
        m_stream->flatText = nullptr;
        m_recordNumber = sink->done;
        m_current = sink->done >= 1 ? sink->back(0).tree() : nullptr;
        m_previous = sink->done >= 2 ? sink->back(1).tree() : nullptr;
    };
    try {
        for (;;) {
            const int kind = pull(nullptr);
            if (kind == kPartEnd || kind == kEnd) break;
        }
    } catch (...) {
        settle();
        throw;
    }
    settle();
    return sink->collector.take();
}

std::vector<std::u16string> InternalFileReader::FieldsWhere(std::u16string_view tagName,
                                                            std::u16string_view fieldName)
{
    std::vector<std::u16string> values;
    requireOpen();
    if (m_partNumber == 0 && !FirstFilePart()) return values;
    walkRecords([&](const XmlNode& record) {
        if (tagName.empty() || record.name == tagName)
            if (const std::u16string* text = fieldText(record, fieldName)) values.push_back(*text);
        return true;
    });
    return values;
}

}  // namespace kado
