// Fuzz entry: any bytes as an internal file, read through KadoXML the way a reader program does:
// every file part and every record forward with their fields, back one record, by part number,
// and the lookups by record and field name. Every call must answer or fail, never crash or hang.
// First the file's scanner is held against expat: what it hands out must be what expat reports,
// and it may reach the end only of a document expat accepts.
#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/com/internal/xml_scanner.h"
#include "engine/com/kado_record.h"
#include "engine/com/kado_xml.h"
#include "engine/com/string_list.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"

namespace {

// Reads every field of a record; returns its first field's name to look it up by part later.
void readRecord(IKadoRecord& record, com::Bstr& recordName, com::Bstr& fieldName) {
    record.get_Name(recordName.put());
    LONG count = 0;
    if (FAILED(record.get_FieldCount(&count))) return;
    for (LONG i = 0; i <= count; ++i) {  // one past the end must fail cleanly
        com::ComPtr<IKadoField> field;
        if (FAILED(record.GetField(i, field.put())) || !field) continue;
        com::Bstr name, value;
        LONG index = 0;
        field->get_Name(name.put());
        field->get_Value(value.put());
        field->get_Index(&index);
        if (i == 0) fieldName = com::Bstr(name.view());
    }
    if (fieldName.get()) {
        com::Bstr value;
        record.GetFieldByName(fieldName.get(), value.put());
        com::ComPtr<IStringList> values;
        record.GetFieldsByName(fieldName.get(), values.put());
    }
}

// Events as text: start tags with offset, line and attributes, texts joined up to the next tag.
struct Events {
    std::vector<std::string> list;
    std::string text;
    void flush() {
        if (!text.empty()) list.push_back("T" + text);
        text.clear();
    }
    void start(std::uint64_t offset, std::uint64_t line, std::string_view name) {
        flush();
        list.push_back("S" + std::to_string(offset) + ":" + std::to_string(line) + " " + std::string(name));
    }
    void attribute(std::string_view name, std::string_view value) {
        list.back() += " " + std::string(name) + "=" + std::string(value) + "\x01";
    }
    void end(std::string_view name) {
        flush();
        list.push_back("E" + std::string(name));
    }
};

struct ExpatEvents {
    Events events;
    XML_Parser parser;
};

void compareScannerWithExpat(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::size_t length = 0;
    while (length < size && data[length] != 0x1A) ++length;  // the readers stop there too
    ExpatEvents expat{{}, XML_ParserCreate(nullptr)};
    XML_SetUserData(expat.parser, &expat);
    XML_SetElementHandler(
        expat.parser,
        [](void* user, const XML_Char* name, const XML_Char** attributes) {
            auto* e = static_cast<ExpatEvents*>(user);
            e->events.start(static_cast<std::uint64_t>(XML_GetCurrentByteIndex(e->parser)),
                            XML_GetCurrentLineNumber(e->parser), name);
            for (const XML_Char** a = attributes; a[0]; a += 2) e->events.attribute(a[0], a[1]);
        },
        [](void* user, const XML_Char* name) { static_cast<ExpatEvents*>(user)->events.end(name); });
    XML_SetCharacterDataHandler(expat.parser, [](void* user, const XML_Char* text, int n) {
        static_cast<ExpatEvents*>(user)->events.text.append(text, static_cast<std::size_t>(n));
    });
    const bool accepted = XML_Parse(expat.parser, reinterpret_cast<const char*>(data), static_cast<int>(length),
                                    XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(expat.parser);
    if (accepted) expat.events.flush();

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    kado::internal::XmlScanner scanner;
    scanner.reset(file, 0, 1, {});
    Events scanned;
    using Token = kado::internal::XmlScanner::Token;
    Token token;
    while ((token = scanner.next()) == Token::StartTag || token == Token::EndTag || token == Token::Text) {
        if (token == Token::StartTag) {
            scanned.start(scanner.offset(), scanner.line(), scanner.name());
            for (std::size_t i = 0; i < scanner.attributeCount(); ++i)
                scanned.attribute(scanner.attributes()[i].name, scanner.attributes()[i].value);
        } else if (token == Token::EndTag) {
            scanned.end(scanner.name());
        } else {
            scanned.text += scanner.text();
        }
    }
    std::fclose(file);
    if (token == Token::End) {
        scanned.flush();
        if (!accepted || scanned.list != expat.events.list) __builtin_trap();
    } else if (scanned.list.size() > expat.events.list.size() ||
               !std::equal(scanned.list.begin(), scanned.list.end(), expat.events.list.begin())) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path file =
        fs::temp_directory_path() / ("fuzz_internal_file_" + std::to_string(::getpid()) + ".xml");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    compareScannerWithExpat(file.string(), data, size);

    com::ComPtr<IKadoXML> xml = com::make<kado::CKadoXML>();
    if (FAILED(xml->Init(com::Bstr(lumora::text::fromUtf8(file.string())).get()))) return 0;

    // Forward over every part and record, one step back after each record.
    long parts = 0;
    com::Bstr recordName, fieldName;
    com::Bstr type;
    for (HRESULT hr = xml->GetFirstFilePart(type.put()); SUCCEEDED(hr); hr = xml->GetNextFilePart(type.put())) {
        ++parts;
        com::ComPtr<IKadoRecord> record;
        for (HRESULT r = xml->GetFirstRecord(record.put()); SUCCEEDED(r) && record;
             r = xml->GetNextRecord(record.put())) {
            readRecord(*record, recordName, fieldName);
            com::ComPtr<IKadoRecord> previous;
            xml->GetPreviousRecord(previous.put());
        }
    }

    // By part number, including the numbers just outside.
    LONG count = 0;
    if (SUCCEEDED(xml->GetFilePartCount(&count))) {
        for (LONG nr = 0; nr <= count + 1; ++nr) {
            com::Bstr partType;
            xml->GetFilePart(nr, partType.put());
            if (recordName.get() && fieldName.get()) {
                com::Bstr value;
                xml->GetFieldValue(nr, recordName.get(), fieldName.get(), value.put());
                com::ComPtr<IStringList> values;
                xml->GetAllFieldValues(nr, recordName.get(), fieldName.get(), values.put());
            }
        }
    }
    if (recordName.get() && fieldName.get()) {
        xml->Rewind();
        com::ComPtr<IStringList> values;
        xml->GetFieldsWhere(recordName.get(), fieldName.get(), values.put());
    }
    xml->CloseFile();
    return 0;
}
