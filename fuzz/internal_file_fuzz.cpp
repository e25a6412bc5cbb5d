// Fuzz entry: any bytes as an internal file, read through KadoXML the way a reader program does:
// every file part and every record forward with their fields, back one record, by part number,
// and the lookups by record and field name. Every call must answer or fail, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path file =
        fs::temp_directory_path() / ("fuzz_internal_file_" + std::to_string(::getpid()) + ".xml");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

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
