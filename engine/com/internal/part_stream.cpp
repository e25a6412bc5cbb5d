#include "engine/com/internal/part_stream.h"

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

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

const char* findAttribute(const XML_Char** attributes, const char* name)
{
    for (const XML_Char** a = attributes; a[0]; a += 2)
        if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
}

}  // namespace

struct PartStream::Parser {
    std::string fileName;
    std::FILE* file = nullptr;
    XML_Parser parser = nullptr;
    XmlFeed feed{kBlockSize};
    std::vector<char> block;
    bool finalFed = false;   // the last block went to the parser
    bool suspended = false;  // the parser paused inside the current block
    std::exception_ptr handlerError;
    std::string stopReason;

    long wanted = -1;        // part sought (0-based)
    long parts = 0;          // part start tags read
    int depth = 0;
    bool inWanted = false;   // inside the wanted part
    bool found = false;      // its start tag was read
    bool done = false;       // its end tag was read
    std::string fileType;

    const std::function<void(const StreamRecord&)>* visit = nullptr;
    StreamRecord record;
    StreamField* field = nullptr;  // the field receiving text

    ~Parser()
    {
        if (file) std::fclose(file);
        if (parser) XML_ParserFree(parser);
    }

    void fail(std::exception_ptr error)
    {
        handlerError = std::move(error);
        XML_StopParser(parser, XML_FALSE);
    }
    void pause() { XML_StopParser(parser, XML_TRUE); }

    static void onStart(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto* p = static_cast<Parser*>(user);
        try {
            if (++p->depth > kMaxXmlDepth) {
                p->stopReason = "elements nested deeper than " + std::to_string(kMaxXmlDepth) + " levels";
                XML_StopParser(p->parser, XML_FALSE);
                return;
            }
            switch (p->depth) {
            case 1:
                if (std::strcmp(name, "KadoInternalFile") != 0)
                    throw KadoException(msg::kMissingTag, kShapeFunction, {u"KadoInternalFile"});
                break;
            case kPartDepth:
                if (std::strcmp(name, "file") != 0)
                    throw KadoException(msg::kMissingTag, kShapeFunction, {u"file"});
                if (p->parts++ == p->wanted) {
                    const char* type = findAttribute(attributes, "FileType");
                    p->fileType = type ? type : "";
                    p->inWanted = true;
                    p->found = true;
                    p->pause();
                }
                break;
            case kRecordDepth:
                if (!p->inWanted) break;
                {
                    const char* n = findAttribute(attributes, "N");
                    p->record.name.assign(n ? n : "");
                    p->record.fieldCount = 0;
                }
                break;
            case kFieldDepth: {
                if (!p->inWanted) break;
                StreamRecord& r = p->record;
                if (r.fieldCount == r.fields.size()) r.fields.emplace_back();
                StreamField& f = r.fields[r.fieldCount++];
                const char* n = findAttribute(attributes, "N");
                f.name.assign(n ? n : "");
                f.indexed = findAttribute(attributes, "Index") != nullptr;
                f.text.clear();
                p->field = &f;
                break;
            }
            default: break;
            }
        } catch (...) {
            p->fail(std::current_exception());
        }
    }

    static void onEnd(void* user, const XML_Char*)
    {
        auto* p = static_cast<Parser*>(user);
        try {
            const int depth = p->depth--;
            if (!p->inWanted) return;
            if (depth == kFieldDepth) {
                p->field = nullptr;
            } else if (depth == kRecordDepth) {
                if (p->visit) (*p->visit)(p->record);
            } else if (depth == kPartDepth) {
                p->inWanted = false;
                p->done = true;
                p->pause();
            }
        } catch (...) {
            p->fail(std::current_exception());
        }
    }

    static void onText(void* user, const XML_Char* data, int length)
    {
        auto* p = static_cast<Parser*>(user);
        // Only a field's own text counts, not that of elements inside it.
        if (p->depth == kFieldDepth && p->field) p->field->text.append(data, static_cast<std::size_t>(length));
    }

    [[noreturn]] void raiseParseError()
    {
        finalFed = true;
        suspended = false;
        if (handlerError) std::rethrow_exception(handlerError);
        const int line = static_cast<int>(XML_GetCurrentLineNumber(parser));
        std::string reason = !stopReason.empty() ? stopReason : std::string(XML_ErrorString(XML_GetErrorCode(parser)));
        if (!fileName.empty()) reason = fileName + ": " + reason;
        throw KadoException(msg::kXmlParse, kReadFunction, {line, lumora::text::fromUtf8(reason)});
    }

    // Parses on until a handler pauses or the input is used up; false when nothing is left.
    bool pump()
    {
        XML_Status status;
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
        if (status == XML_STATUS_SUSPENDED)
            suspended = true;
        else
            feed.parsed(parser);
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
    if (!std::filesystem::is_directory(path, ec)) p.file = std::fopen(path.c_str(), "rb");
    if (!p.file) throw KadoException(msg::kFileOpen, "XMLReader::SetFile", {lumora::text::fromUtf8(path)});
    XML_SetUserData(p.parser, &p);
    XML_SetElementHandler(p.parser, &Parser::onStart, &Parser::onEnd);
    XML_SetCharacterDataHandler(p.parser, &Parser::onText);
}

PartStream::~PartStream() = default;

bool PartStream::seekPart(long number, std::string& fileType)
{
    Parser& p = *m_parser;
    if (number < 0 || p.found) return p.found && number == p.wanted && (fileType = p.fileType, true);
    p.wanted = number;
    while (!p.found && p.pump()) {
    }
    fileType = p.fileType;
    return p.found;
}

void PartStream::forEachRecord(const std::function<void(const StreamRecord&)>& visit)
{
    Parser& p = *m_parser;
    if (!p.found) return;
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
