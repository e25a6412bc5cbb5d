/*
 * Streams the records of one file part to a visitor without building a tree. A scanner reads the
 * file first; if it gives up, expat starts again from the top and EventReplay drops the events
 * already delivered, so both feed the same start, end and text handlers. These handlers track the
 * depth, fill one reused record and pause the reading when the wanted part opens and when it
 * closes. seekPart must find the part before forEachRecord has anything to deliver.
 */
#include "engine/com/internal/part_stream.h"

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/com/internal/event_replay.h"
#include "engine/com/internal/xml_scanner.h"
#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_feed.h"
#include "engine/rulebook/xml_reader.h"
#include "platform/text/utf.h"

namespace kado::internal {

namespace {

constexpr const char* kReadFunction = "XMLReader::ReadNextBlock()";
constexpr const char* kShapeFunction = "CConvert2Access::GetFileType";
// Large blocks keep the calls into the parser few; the feed doubles them for a long token.
constexpr std::size_t kBlockSize = std::size_t{64} << 10;

// Depths: 1 the document element, 2 a file part, 3 a record, 4 a field.
constexpr int kPartDepth = 2;
constexpr int kRecordDepth = 3;
constexpr int kFieldDepth = 4;

// The attribute `name`, or null; its length known when compiled, the comparison needs no call.
template <std::size_t N>
const XmlAttributeView* findAttribute(const XmlAttributeView* attributes, std::size_t count, const char (&name)[N])
{
    for (std::size_t i = 0; i < count; ++i)
        if (attributes[i].name.size() == N - 1 && std::memcmp(attributes[i].name.data(), name, N - 1) == 0)
            return &attributes[i];
    return nullptr;
}

}  // namespace

// The reading state behind PartStream, shared by both readers. pump() drives whichever is active;
// the handlers leave their outcome in the fields here, and the loops in seekPart and forEachRecord
// test found and done.
struct PartStream::Parser {
    std::string fileName;
    std::FILE* file = nullptr;
    XML_Parser parser = nullptr;
    XmlFeed feed{kBlockSize};
    std::vector<char> block;
    bool finalFed = false;   // the last block went to the parser
    bool suspended = false;  // the parser paused inside the current block
    // An exception must not unwind through expat's C frames, so a handler's exception waits here
    // until raiseError rethrows it.
    std::exception_ptr handlerError;
    std::string stopReason;

    // The file is read by the scanner until it gives up; expat reads on from the top then,
    // passing over what the scanner already handed on.
    XmlScanner scanner;
    bool scanning = true;
    bool paused = false;     // a handler asked to stop after the current event
    EventReplay replay;
    std::vector<XmlAttributeView> attributeViews;  // expat's attributes as views

    long wanted = -1;        // part sought (0-based)
    long parts = 0;          // part start tags read
    int depth = 0;
    bool inWanted = false;   // inside the wanted part
    bool found = false;      // its start tag was read
    bool done = false;       // its end tag was read
    std::string fileType;

    const std::function<void(const StreamRecord&)>* visit = nullptr;
    StreamRecord record;
    // Points into record.fields, so it is set after the vector has grown and goes back to null at
    // the field's end tag.
    StreamField* field = nullptr;  // the field receiving text

    ~Parser()
    {
        if (file) std::fclose(file);
        if (parser) XML_ParserFree(parser);
    }

    // Ends the reading for good. The scanner loop notices handlerError after the current token;
    // expat has to be stopped, which makes its parse call return an error.
    void fail(std::exception_ptr error)
    {
        handlerError = std::move(error);
        if (!scanning) XML_StopParser(parser, XML_FALSE);
    }
    // Stops in a way that can be continued: scan() returns after the current token, while expat
    // reports itself suspended and is resumed by the next pump().
    void pause()
    {
        paused = true;
        if (!scanning) XML_StopParser(parser, XML_TRUE);
    }

    void start(std::string_view name, const XmlAttributeView* attributes, std::size_t count)
    {
        try {
            // A level equal to kMaxXmlDepth is still accepted. The excess is noted as text rather
            // than thrown, so that raiseError can add the file name and line.
            if (++depth > kMaxXmlDepth) {
                stopReason = "elements nested deeper than " + std::to_string(kMaxXmlDepth) + " levels";
                if (!scanning) XML_StopParser(parser, XML_FALSE);
                return;
            }
            switch (depth) {
            case 1:
                if (name != "KadoInternalFile")
                    throw KadoException(msg::kMissingTag, kShapeFunction, {u"KadoInternalFile"});
                break;
            case kPartDepth:
                if (name != "file") throw KadoException(msg::kMissingTag, kShapeFunction, {u"file"});
                // The comparison uses the count before this part: with wanted 2, the third part
                // matches and parts becomes 3.
                if (parts++ == wanted) {
                    const XmlAttributeView* type = findAttribute(attributes, count, "FileType");
                    fileType = type ? type->value : std::string_view();
                    inWanted = true;
                    found = true;
                    // Lets seekPart return with the file type before a record has been delivered.
                    pause();
                }
                break;
            case kRecordDepth:
                if (!inWanted) break;
                {
                    const XmlAttributeView* n = findAttribute(attributes, count, "N");
                    record.name.assign(n ? n->value : std::string_view());
                    // The fields of the previous record stay allocated for reuse; fieldCount alone
                    // says how many are valid. After a record of five fields, one of three leaves
                    // five entries, the last two of them stale.
                    record.fieldCount = 0;
                }
                break;
            case kFieldDepth: {
                if (!inWanted) break;
                StreamRecord& r = record;
                if (r.fieldCount == r.fields.size()) r.fields.emplace_back();
                StreamField& f = r.fields[r.fieldCount++];
                const XmlAttributeView* n = findAttribute(attributes, count, "N");
                f.name.assign(n ? n->value : std::string_view());
                // The presence of the attribute counts, whatever its value.
                f.indexed = findAttribute(attributes, count, "Index") != nullptr;
                f.text.clear();
                field = &f;
                break;
            }
            default: break;
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void end()
    {
        try {
            // The level of the element being closed, taken before the depth drops: 3 for a record.
            const int level = depth--;
            if (!inWanted) return;
            if (level == kFieldDepth) {
                field = nullptr;
            } else if (level == kRecordDepth) {
                // The visitor gets the reused record, so it must copy whatever it keeps beyond the
                // call. What it throws is caught below and reaches the caller through raiseError.
                if (visit) (*visit)(record);
            } else if (level == kPartDepth) {
                inWanted = false;
                done = true;
                pause();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // Appends, because one text may arrive in several pieces. For a field holding ab<x>cd</x>ef
    // the result is "abef".
    void text(std::string_view data)
    {
        // Only a field's own text counts, not that of elements inside it.
        if (depth == kFieldDepth && field) field->text.append(data);
    }

    static void onStart(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto* p = static_cast<Parser*>(user);
        // The depth and the part count still stand where the scanner left them, so a replayed tag
        // must return before it touches them.
        if (!p->replay.element()) return;
        p->attributeViews.clear();
        // expat passes names and values alternately, ended by a null. The views hold during this
        // callback, and start() copies what it needs.
        for (const XML_Char** a = attributes; a[0]; a += 2) p->attributeViews.push_back({a[0], a[1]});
        p->start(name, p->attributeViews.data(), p->attributeViews.size());
    }

    static void onEnd(void* user, const XML_Char*)
    {
        auto* p = static_cast<Parser*>(user);
        if (p->replay.element()) p->end();
    }

    static void onText(void* user, const XML_Char* data, int length)
    {
        auto* p = static_cast<Parser*>(user);
        const std::string_view rest = p->replay.text(std::string_view(data, static_cast<std::size_t>(length)));
        if (!rest.empty()) p->text(rest);
    }

    // A handler's exception goes first, then the handler's own stop reason, and last expat's error
    // text. Setting finalFed keeps a later pump() from feeding expat again after the failure.
    [[noreturn]] void raiseError(int line)
    {
        finalFed = true;
        suspended = false;
        if (handlerError) std::rethrow_exception(handlerError);
        std::string reason = !stopReason.empty() ? stopReason : std::string(XML_ErrorString(XML_GetErrorCode(parser)));
        if (!fileName.empty()) reason = fileName + ": " + reason;
        throw KadoException(msg::kXmlParse, kReadFunction, {line, lumora::text::fromUtf8(reason)});
    }

    [[noreturn]] void raiseParseError() { raiseError(static_cast<int>(XML_GetCurrentLineNumber(parser))); }

    // Hands the reading to expat, from the top of the file.
    void handOver()
    {
        // The handler state is kept; the replay counts alone line expat up with it. If the scanner
        // delivered 7 tags and then 3 bytes of text, expat's first 7 tags and the next 3 bytes are
        // dropped.
        scanning = false;
        replay.handOver();
        if (fseeko(file, 0, SEEK_SET) != 0) {
            finalFed = true;
            throw KadoException(msg::kXmlRead, kReadFunction);
        }
        // pump() tests ferror after reading, so an error mark left from the scanner's reads would
        // look like a new failure.
        std::clearerr(file);
    }

    // Scans on until a handler pauses or the input is used up; false when nothing is left.
    bool scan()
    {
        for (;;) {
            // Tags and text go through the replay here too, though nothing is skipped yet: this is
            // where the counts for a later handover are made.
            switch (scanner.next()) {
            case XmlScanner::Token::StartTag:
                if (replay.element()) start(scanner.name(), scanner.attributes(), scanner.attributeCount());
                break;
            case XmlScanner::Token::EndTag:
                if (replay.element()) end();
                break;
            case XmlScanner::Token::Text:
                text(replay.text(scanner.text()));
                break;
            case XmlScanner::Token::End: finalFed = true; return false;
            case XmlScanner::Token::ReadError: finalFed = true; throw KadoException(msg::kXmlRead, kReadFunction);
            case XmlScanner::Token::GiveUp: handOver(); return pump();
            }
            // Checked after each token, since start() and end() store their failures instead of
            // throwing.
            if (handlerError || !stopReason.empty()) raiseError(static_cast<int>(scanner.line()));
            if (paused) {
                paused = false;
                return true;
            }
        }
    }

    // Parses on until a handler pauses or the input is used up; false when nothing is left.
    bool pump()
    {
        if (scanning) return scan();
        XML_Status status;
        // The rest of the current block must be finished before another is read. This comes before
        // the finalFed test because the last block may also have been suspended with records left
        // in it.
        if (suspended) {
            suspended = false;
            status = XML_ResumeParser(parser);
        } else {
            if (finalFed) return false;
            block.resize(feed.size());
            std::size_t length = std::fread(block.data(), 1, block.size(), file);
            if (std::ferror(file)) {
                finalFed = true;
                throw KadoException(msg::kXmlRead, kReadFunction);
            }
            // A file of exactly one block fills the first read, so the next read gives 0 bytes and
            // expat gets an empty final block that closes the document.
            bool final = length < block.size();
            // A byte 0x1A ends the input, as reading in text mode has it.
            if (const void* eof = std::memchr(block.data(), 0x1A, length)) {
                length = static_cast<std::size_t>(static_cast<const char*>(eof) - block.data());
                final = true;
            }
            finalFed = final;
            status = XML_Parse(parser, block.data(), static_cast<int>(length), final ? XML_TRUE : XML_FALSE);
        }
        if (status == XML_STATUS_ERROR) raiseParseError();
        // The feed is told about a block once expat has used it up, not while it is suspended
        // inside it.
        if (status == XML_STATUS_SUSPENDED)
            suspended = true;
        else
            feed.parsed(parser);
        paused = false;
        return true;
    }
};

PartStream::PartStream(const std::string& path) : m_parser(std::make_unique<Parser>())
{
    Parser& p = *m_parser;
    p.fileName = path;
    p.parser = XML_ParserCreate(nullptr);
    if (!p.parser) throw KadoException(msg::kOutOfMemory, "RegelBok::MakeXMLTree");
    std::error_code ec;
    // On some systems fopen opens a directory for reading and fails later, so directories are
    // turned away here and reported as a file that cannot be opened.
    if (!std::filesystem::is_directory(path, ec)) p.file = std::fopen(path.c_str(), "rb");
    if (!p.file) throw KadoException(msg::kFileOpen, "XMLReader::SetFile", {lumora::text::fromUtf8(path)});
    // The callbacks get the Parser itself, whose address is stable because it lives on the heap.
    XML_SetUserData(p.parser, &p);
    XML_SetElementHandler(p.parser, &Parser::onStart, &Parser::onEnd);
    XML_SetCharacterDataHandler(p.parser, &Parser::onText);
    p.scanner.reset(p.file, 0, 1, {});
}

// Defined here, where Parser is a complete type, as the unique_ptr needs for deleting it.
PartStream::~PartStream() = default;

bool PartStream::seekPart(long number, std::string& fileType)
{
    Parser& p = *m_parser;
    // Once a part is found the stream does not move to another: the same number gives the stored
    // type again, a different one gives false and leaves fileType alone.
    if (number < 0 || p.found) return p.found && number == p.wanted && (fileType = p.fileType, true);
    p.wanted = number;
    // pump() also returns true after a block without a pause, so the loop goes by found rather
    // than by the return value alone.
    while (!p.found && p.pump()) {
    }
    fileType = p.fileType;
    return p.found;
}

// After a successful seek this is the part's number plus one; after a search that ran to the end
// it is the number of parts in the file.
long PartStream::partsRead() const { return m_parser->parts; }

void PartStream::forEachRecord(const std::function<void(const StreamRecord&)>& visit)
{
    Parser& p = *m_parser;
    if (!p.found) return;
    // Borrows the caller's function for this call, so the pointer is reset on both the normal and
    // the failing way out. A second call after the part has ended delivers nothing, as done stays
    // set.
    p.visit = &visit;
    try {
        while (!p.done && p.pump()) {
        }
    } catch (...) {
        p.visit = nullptr;
        throw;
    }
    p.visit = nullptr;
}

}  // namespace kado::internal
