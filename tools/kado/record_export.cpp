/*
 * Reads the records of an internal file and writes them as JSON Lines or as one CSV table per
 * record name. Records come either from a parsed tree through collectRecords or, one at a time,
 * from the expat stream of forEachRecord; both fill the same ExportRecord. JSON lines can be
 * written as records arrive. CSV needs two passes, because the header must name the columns of all
 * records: plan for each record, then open, then write for each record, then close, which puts the
 * files in place.
 */
#include "tools/kado/record_export.h"

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <type_traits>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_feed.h"
#include "engine/rulebook/xml_node.h"
#include "engine/rulebook/xml_reader.h"
#include "platform/text/utf.h"
#include "tools/kado/field_values.h"

namespace kado::cli {
namespace {

using lumora::text::fromUtf8;
using lumora::text::toUtf8;

// Gives 0 for text that is not a plain number or is too large, and also for empty text;
// csvColumnName and writeJsonLine read 0 as "no index".
int parseIndex(const std::u16string& text) {
    int value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        // Tested before the multiplication: the largest value let through is 100000000, which
        // grows to at most 1000000009 and still fits a 32-bit int.
        if (value > 100000000) return 0;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Each byte is widened on its own. This is no UTF-8 decoding, but a byte outside ASCII becomes a
// character that is no digit, and the result is 0 as it should be.
int parseIndex(const char* text) {
    std::u16string wide;
    for (; *text; ++text) wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return parseIndex(wide);
}

// A record's line number; 0 for anything but digits (internal files of older versions have none).
long long parseLine(const char* text) {
    long long line = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9' || line > 1'000'000'000'000LL) return 0;
        line = line * 10 + (*c - '0');
    }
    return line;
}

// Expat passes names and values in turn, ended by a null pointer, hence the step of two. The text
// belongs to expat and lasts only for the handler call, so callers copy it into strings. Null
// means the attribute is absent, which differs from an empty value.
const char* findAttribute(const XML_Char** attributes, const char* name) {
    for (const XML_Char** a = attributes; a[0]; a += 2)
        if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
}

// The expat handlers of forEachRecord: levels 1 document, 2 file part, 3 record, 4 field, as
// collectRecords reads a parsed tree ("file", "record" and "f" elements; others are skipped).
struct RecordStream {
    const std::function<void(const ExportRecord&)>* visit = nullptr;
    XML_Parser parser = nullptr;
    int depth = 0;
    // Counts the "file" elements at level 2 from 1; other elements at that level do not raise it.
    int part = 0;
    bool inPart = false;    // inside a "file" element at level 2
    bool inRecord = false;  // inside a "record" element at level 3
    bool inField = false;   // inside an "f" element at level 4
    std::string fileType;
    // One record is reused for the whole file. The visitor gets a reference to it and must copy
    // what it wants to keep, because the next "record" element overwrites it.
    ExportRecord record;
    std::exception_ptr error;  // thrown by visit, raised once expat has stopped

    static void onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
        auto* s = static_cast<RecordStream*>(user);
        ++s->depth;
        // Stopping makes XML_Parse return an error. The depth stays above the limit, and
        // forEachRecord uses that to tell this case from malformed XML.
        if (s->depth > kMaxXmlDepth) {
            XML_StopParser(s->parser, XML_FALSE);
            return;
        }
        // Level and flag are tested together. A "record" at level 3 inside some other level 2
        // element has the right depth and name, but inPart is false there and it is skipped.
        if (s->depth == 2 && std::strcmp(name, "file") == 0) {
            s->inPart = true;
            ++s->part;
            const char* type = findAttribute(attributes, "FileType");
            s->fileType = type ? type : "";
        } else if (s->depth == 3 && s->inPart && std::strcmp(name, "record") == 0) {
            s->inRecord = true;
            s->record.filePart = s->part;
            s->record.fileType = s->fileType;
            const char* n = findAttribute(attributes, "N");
            s->record.name = n ? n : "";
            const char* line = findAttribute(attributes, "Line");
            s->record.line = line ? parseLine(line) : 0;
            // Clearing here keeps the fields of the previous record out of this one.
            s->record.fields.clear();
        } else if (s->depth == 4 && s->inRecord && std::strcmp(name, "f") == 0) {
            s->inField = true;
            ExportField field;
            if (const char* n = findAttribute(attributes, "N")) field.name = n;
            if (const char* oid = findAttribute(attributes, "OID")) field.unitId = oid;
            if (const char* index = findAttribute(attributes, "Index")) field.index = parseIndex(index);
            // The presence of the attribute marks the field, even when its text is empty, so
            // hasError is kept apart from the message.
            if (const char* error = findAttribute(attributes, "ErrorMsg")) {
                field.hasError = true;
                field.error = error;
            }
            s->record.fields.push_back(std::move(field));
        }
    }

    static void onEnd(void* user, const XML_Char*) {
        auto* s = static_cast<RecordStream*>(user);
        // No name test is needed: at most one element is open at level 4, so its end also ends any
        // field.
        if (s->depth == 4) s->inField = false;
        else if (s->depth == 3 && s->inRecord) {
            s->inRecord = false;
            try {
                (*s->visit)(s->record);
            } catch (...) {
                // An exception must not travel through expat's C code. It is kept here, the parser
                // is told to stop, and forEachRecord raises it again after XML_Parse has returned.
                s->error = std::current_exception();
                XML_StopParser(s->parser, XML_FALSE);
            }
        } else if (s->depth == 2) s->inPart = false;
        // The depth is lowered last, because the tests above need the level of the element that is
        // ending.
        --s->depth;
    }

    // Only the text directly inside a field is its value.
    static void onText(void* user, const XML_Char* text, int length) {
        auto* s = static_cast<RecordStream*>(user);
        // Expat may deliver one text in several pieces, so each is appended. At level 5 or deeper
        // inField is still true, and the depth test keeps that nested text out.
        if (s->inField && s->depth == 4) s->record.fields.back().value.append(text, static_cast<std::size_t>(length));
    }
};

}  // namespace

// Makes text usable as one part of a file name: "a/b c" becomes "a_b_c", and empty text becomes
// "_".
std::string fileNamePart(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The cast in the last test matters: bytes of UTF-8 letters can be negative as char and
        // would count as control characters without it. With it they pass unchanged.
        const bool bad = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                         c == '<' || c == '>' || c == '|' || c == ' ' || c == ',' || c == ';' ||
                         static_cast<unsigned char>(c) < 0x20;
        out += bad ? '_' : c;
    }
    return out.empty() ? "_" : out;
}

// The tree counterpart of RecordStream. The level, name and counting rules must stay the same in
// both, or the same file would give different records by the two ways.
std::vector<ExportRecord> collectRecords(const XmlNode& root) {
    std::vector<ExportRecord> records;
    const XmlNode* document = root.name == u"Root" ? root.child(1) : &root;
    if (!document) return records;
    int part = 0;
    for (const auto& file : document->children) {
        if (file->name != u"file") continue;
        ++part;
        const std::string fileType = toUtf8(file->attribute(u"FileType"));
        for (const auto& record : file->children) {
            if (record->name != u"record") continue;
            ExportRecord r;
            r.filePart = part;
            r.fileType = fileType;
            r.name = toUtf8(record->attribute(u"N"));
            r.line = parseLine(toUtf8(record->attribute(u"Line")).c_str());
            for (const auto& f : record->children) {
                if (f->name != u"f") continue;
                ExportField field;
                field.name = toUtf8(f->attribute(u"N"));
                field.unitId = toUtf8(f->attribute(u"OID"));
                field.index = parseIndex(f->attribute(u"Index"));
                field.value = toUtf8(f->text);
                // findAttribute tells an absent mark from an empty one, as the stream handler
                // does.
                if (const auto* error = f->findAttribute(u"ErrorMsg")) {
                    field.hasError = true;
                    field.error = toUtf8(*error);
                }
                r.fields.push_back(std::move(field));
            }
            records.push_back(std::move(r));
        }
    }
    return records;
}

namespace {

// The FileType attributes of the "file" elements at level 2; stops after `limit` of them.
struct PartTypes {
    XML_Parser parser = nullptr;
    int depth = 0;
    // Zero sets no limit and the whole file is read.
    std::size_t limit = 0;
    std::vector<std::string> types;

    static void onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
        auto* s = static_cast<PartTypes*>(user);
        if (++s->depth == 2 && std::strcmp(name, "file") == 0) {
            const char* type = findAttribute(attributes, "FileType");
            s->types.push_back(type ? type : "");
            // Once enough types are known the rest of the file is of no interest, so the parser is
            // stopped on purpose; readPartTypes must then not take the resulting error status for
            // a failure.
            if (s->limit && s->types.size() >= s->limit) XML_StopParser(s->parser, XML_FALSE);
        }
        if (s->depth > kMaxXmlDepth) XML_StopParser(s->parser, XML_FALSE);
    }
    static void onEnd(void* user, const XML_Char*) { --static_cast<PartTypes*>(user)->depth; }
};

// The file and the parser are held by owners that release them on return and on each throw below.
std::vector<std::string> readPartTypes(const std::string& path, std::size_t limit) {
    constexpr const char* kFunction = "kado::cli::filePartTypes";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw KadoException(msg::kFileOpen, "XMLReader::SetFile", {fromUtf8(path)});
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                                   &XML_ParserFree);
    if (!parser) throw KadoException(msg::kOutOfMemory, kFunction);
    PartTypes state;
    state.parser = parser.get();
    state.limit = limit;
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), &PartTypes::onStart, &PartTypes::onEnd);
    std::vector<char> block(64 * 1024);
    for (;;) {
        const std::size_t length = std::fread(block.data(), 1, block.size(), file.get());
        if (std::ferror(file.get())) throw KadoException(msg::kXmlRead, kFunction);
        // A short block marks the end of the file. A file of exactly 65536 bytes fills the first
        // block, so a second read of 0 bytes is what tells expat that the text is complete.
        const bool final = length < block.size();
        const auto status = XML_Parse(parser.get(), block.data(), static_cast<int>(length), final ? XML_TRUE : XML_FALSE);
        // This comes before the status test because the deliberate stop in onStart also makes
        // XML_Parse report an error. With a limit of 1, the first "file" element ends the loop
        // here.
        if (limit && state.types.size() >= limit) break;
        if (status != XML_STATUS_OK)
            throw KadoException(msg::kXmlParse, kFunction,
                                {fromUtf8(std::to_string(XML_GetCurrentLineNumber(parser.get()))),
                                 fromUtf8(XML_ErrorString(XML_GetErrorCode(parser.get())))});
        if (final) break;
    }
    return state.types;
}

}  // namespace

// Empty when there is no file part, and also when the first part has no FileType. XML errors
// further on in the file are not noticed, since parsing ends at the first part.
std::string firstFilePartType(const std::string& path) {
    const auto types = readPartTypes(path, 1);
    return types.empty() ? std::string() : types.front();
}

std::vector<std::string> filePartTypes(const std::string& path) { return readPartTypes(path, 0); }

// Judges by the first visible character alone: after an optional byte order mark and white space
// it must be '<'. A file that cannot be opened gives no bytes and so false, as does one with
// nothing but white space in its first 256 bytes.
bool looksLikeInternalFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[256] = {};
    in.read(head, sizeof head);
    std::string_view text(head, static_cast<std::size_t>(in.gcount()));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<';
}

// Calls visit as each record ends, so memory holds one record and not the file. When the XML turns
// out to be broken further on, the records before that point have already been visited, and the
// caller has to be ready to discard what it made of them.
void forEachRecord(const std::string& path, const std::function<void(const ExportRecord&)>& visit) {
    constexpr const char* kFunction = "kado::cli::forEachRecord";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw KadoException(msg::kFileOpen, "XMLReader::SetFile", {fromUtf8(path)});
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                                   &XML_ParserFree);
    if (!parser) throw KadoException(msg::kOutOfMemory, kFunction);
    RecordStream stream;
    stream.visit = &visit;
    stream.parser = parser.get();
    XML_SetUserData(parser.get(), &stream);
    XML_SetElementHandler(parser.get(), &RecordStream::onStart, &RecordStream::onEnd);
    XML_SetCharacterDataHandler(parser.get(), &RecordStream::onText);
    kado::XmlFeed feed(64 * 1024);
    std::vector<char> block;
    for (;;) {
        // The feed sets the size of each read and is told after each parse, so the size is asked
        // for anew every round.
        block.resize(feed.size());
        const std::size_t length = std::fread(block.data(), 1, block.size(), file.get());
        if (std::ferror(file.get())) throw KadoException(msg::kXmlRead, kFunction);
        const bool final = length < block.size();
        const auto status = XML_Parse(parser.get(), block.data(), static_cast<int>(length), final ? XML_TRUE : XML_FALSE);
        // The exception of the visitor goes first. It stopped the parser, so the status is an
        // error as well, and the test below would hide the real cause behind an XML message.
        if (stream.error) std::rethrow_exception(stream.error);
        if (status != XML_STATUS_OK) {
            // For a stop caused by depth, expat's own text would only say that parsing was
            // aborted.
            const std::string reason = stream.depth > kMaxXmlDepth
                                           ? "elements nested deeper than " + std::to_string(kMaxXmlDepth) + " levels"
                                           : XML_ErrorString(XML_GetErrorCode(parser.get()));
            throw KadoException(msg::kXmlParse, kFunction,
                                {fromUtf8(std::to_string(XML_GetCurrentLineNumber(parser.get()))), fromUtf8(reason)});
        }
        feed.parsed(parser.get());
        if (final) break;
    }
}

namespace {

std::string jsonText(const std::string& text) {
    // Invalid UTF-8 cannot come from the engine's text, but replace rather than throw.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A field's value in the "values" object.
std::string typedValue(const ExportRecord& r, const ExportField& f, FieldKinds* kinds) {
    // Without kinds every value counts as text and is written as a string.
    const FieldKind kind = kinds ? kinds->kind(r.fileType, f.unitId) : FieldKind::Text;
    // The number goes out without quotes. An amount that is no number, such as "12A", gives
    // nullopt and ends as the string "12A", so no value is lost.
    if (const auto number = jsonNumber(f.value, kind)) return *number;
    if (kind == FieldKind::Date) return jsonText(isoDate(f.value));
    return jsonText(f.value);
}

}  // namespace

// Writes each record twice over: "fields" lists the fields in order with their text as read, their
// unit IDs and marks, and "values" gives the typed values by column name for easy lookup.
void writeJsonLine(const ExportRecord& r, std::ostream& out, FieldKinds* kinds) {
    // Written by hand rather than through a JSON value: an amount of 18 digits must reach the
    // reader digit for digit, which a binary floating-point number would not carry.
    std::string line = "{\"filePart\":" + std::to_string(r.filePart) + ",\"fileType\":" + jsonText(r.fileType) +
                       ",\"record\":" + jsonText(r.name) +
                       ",\"line\":" + (r.line > 0 ? std::to_string(r.line) : std::string("null")) + ",\"fields\":[";
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
        const ExportField& f = r.fields[i];
        if (i > 0) line += ',';
        line += "{\"name\":" + jsonText(f.name) + ",\"unitId\":" + jsonText(f.unitId) +
                ",\"index\":" + (f.index > 0 ? std::to_string(f.index) : std::string("null")) +
                ",\"value\":" + jsonText(f.value) + ",\"error\":" + (f.hasError ? jsonText(f.error) : "null") + "}";
    }
    line += "],\"values\":{";
    // A name repeated without index keeps its values in one array, as CSV shares one cell.
    std::vector<std::string> columns;
    // The map is sorted by name, so the columns list beside it remembers the order in which the
    // names first came.
    std::map<std::string, std::vector<std::string>> values;
    for (const auto& f : r.fields) {
        const std::string column = csvColumnName(f);
        auto [it, added] = values.try_emplace(column);
        if (added) columns.push_back(column);
        it->second.push_back(typedValue(r, f, kinds));
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& list = values[columns[i]];
        if (i > 0) line += ',';
        line += jsonText(columns[i]) + ":";
        // One value stands alone and several form an array: two fields named Ref with A and B give
        // "Ref":["A","B"]. Readers have to expect both shapes for a name that may repeat.
        if (list.size() == 1) {
            line += list.front();
            continue;
        }
        line += '[';
        for (std::size_t k = 0; k < list.size(); ++k) line += (k ? "," : "") + list[k];
        line += ']';
    }
    line += "}}\n";
    out << line;
}

void writeJsonLines(const std::vector<ExportRecord>& records, std::ostream& out, FieldKinds* kinds) {
    for (const auto& r : records) writeJsonLine(r, out, kinds);
}

// Gives for example "Amount[2]" for index 2 and plain "Amount" for none. The CSV passes and the
// JSON "values" all go through this function, so the same field finds the same column each time.
std::string csvColumnName(const ExportField& field) {
    if (field.index <= 0) return field.name;
    return field.name + "[" + std::to_string(field.index) + "]";
}

// A cell is quoted only when it holds a quote, a line break or the delimiter. Quotes inside are
// doubled, so a"b becomes "a""b".
std::string csvQuote(const std::string& text, char delimiter) {
    if (text.find_first_of(std::string("\"\r\n") + delimiter) == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Collects the columns per record name as a union in order of first appearance: a record with A
// and B followed by one with B and C gives A, B, C. It must see every record that write will get.
void CsvTables::plan(const ExportRecord& r) {
    auto [it, added] = m_tables.try_emplace(r.name);
    if (added) m_order.push_back(r.name);
    Table& t = it->second;
    for (const auto& f : r.fields) {
        const std::string column = csvColumnName(f);
        // The size before the push is the place the new column will have, so position and columns
        // stay in step; a known column leaves both untouched.
        if (t.position.emplace(column, t.columns.size()).second) t.columns.push_back(column);
    }
}

// Call after the last plan: the header is written here and the columns are fixed from then on.
void CsvTables::open(const std::string& folder, const std::string& stem) {
    std::error_code ec;
    // The error code is not read; a folder that could not be made shows up when a table is opened
    // in it.
    std::filesystem::create_directories(folder, ec);
    for (const auto& name : m_order) {
        Table& t = m_tables.at(name);
        t.path = (std::filesystem::path(folder) / (fileNamePart(stem) + "." + fileNamePart(name) + ".csv")).string();
        try {
            t.file = std::make_unique<lumora::files::ReplacingFile>(t.path);
        } catch (const lumora::files::OutputFileError& e) {
            // Callers thus see one exception type for failures to write, with the text kept.
            throw std::runtime_error(e.what());
        }
        // The table is written through a stream of its own on the temporary path, so the handle of
        // the ReplacingFile is closed first.
        t.file->closeFile();
        auto out = std::make_unique<std::ofstream>(t.file->temporaryPath(), std::ios::binary | std::ios::trunc);
        if (!*out) throw std::runtime_error("cannot write " + t.path);
        *out << "\xEF\xBB\xBF" << "Fildel";
        // Column names are quoted by the same rule as the cells. Fildel stands first, over the
        // part number that write puts at the start of each row.
        for (const auto& c : t.columns) *out << m_delimiter << csvQuote(c, m_delimiter);
        *out << "\r\n";
        t.out = std::move(out);
    }
}

// The table must be planned and open. A record name or column that plan has not seen makes at()
// throw instead of shifting cells.
void CsvTables::write(const ExportRecord& r) {
    Table& t = m_tables.at(r.name);
    std::vector<std::string> cells(t.columns.size());
    // Kept apart from the text, because a first value may be empty: an empty value followed by "X"
    // must give a line break and then "X", not "X" alone. Columns without a field stay empty
    // cells.
    std::vector<bool> filled(t.columns.size(), false);
    for (const auto& f : r.fields) {
        // A name repeated without index shares its cell, one value per line.
        const std::size_t at = t.position.at(csvColumnName(f));
        const std::string value =
            m_decimalMark && m_kinds ? withDecimalMark(f.value, m_kinds->kind(r.fileType, f.unitId), m_decimalMark)
                                     : f.value;
        cells[at] = filled[at] ? cells[at] + "\n" + value : value;
        filled[at] = true;
    }
    std::ostream& out = *t.out;
    out << r.filePart;
    for (const auto& c : cells) out << m_delimiter << csvQuote(c, m_delimiter);
    out << "\r\n";
    // The stream is buffered, so this catches a failure only once data has been passed on; the
    // rest is caught by the flush in close.
    if (!out) throw std::runtime_error("cannot write " + t.path);
}

std::vector<std::string> CsvTables::close() {
    std::vector<std::string> written;
    for (const auto& name : m_order) {
        Table& t = m_tables.at(name);
        if (!t.out) continue;
        t.out->flush();
        // Thrown before the second loop begins, so a table that could not be written in full keeps
        // all of them from being put in place.
        if (!*t.out) throw std::runtime_error("cannot write " + t.path);
        // Closes the temporary file, which has to be complete and released before it is committed.
        t.out.reset();
        written.push_back(t.path);
    }
    // Every table whole before any is put in place.
    for (const auto& name : m_order) {
        Table& t = m_tables.at(name);
        if (!t.file) continue;
        try {
            t.file->commit();
        } catch (const lumora::files::OutputFileError& e) {
            throw std::runtime_error(e.what());
        }
    }
    return written;
}

// Goes through the records twice, first for the columns and then for the rows, and returns the
// paths in the order in which the record names first came.
std::vector<std::string> writeCsvFiles(const std::vector<ExportRecord>& records,
                                       const std::string& folder, const std::string& stem) {
    CsvTables tables;
    for (const auto& r : records) tables.plan(r);
    tables.open(folder, stem);
    for (const auto& r : records) tables.write(r);
    return tables.close();
}

}  // namespace kado::cli
