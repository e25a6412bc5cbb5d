#include "tools/kado/record_export.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/rulebook/xml_node.h"
#include "platform/text/utf.h"

namespace kado::cli {
namespace {

using lumora::text::toUtf8;

int parseIndex(const std::u16string& text) {
    int value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        if (value > 100000000) return 0;
        value = value * 10 + (c - u'0');
    }
    return value;
}

std::string fileNamePart(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool bad = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                         c == '<' || c == '>' || c == '|' || static_cast<unsigned char>(c) < 0x20;
        out += bad ? '_' : c;
    }
    return out.empty() ? "_" : out;
}

}  // namespace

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
            for (const auto& f : record->children) {
                if (f->name != u"f") continue;
                ExportField field;
                field.name = toUtf8(f->attribute(u"N"));
                field.unitId = toUtf8(f->attribute(u"OID"));
                field.index = parseIndex(f->attribute(u"Index"));
                field.value = toUtf8(f->text);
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

void writeJsonLines(const std::vector<ExportRecord>& records, std::ostream& out) {
    for (const auto& r : records) {
        nlohmann::ordered_json fields = nlohmann::ordered_json::array();
        for (const auto& f : r.fields) {
            nlohmann::ordered_json field;
            field["name"] = f.name;
            field["unitId"] = f.unitId;
            field["index"] = f.index > 0 ? nlohmann::ordered_json(f.index) : nlohmann::ordered_json();
            field["value"] = f.value;
            field["error"] = f.hasError ? nlohmann::ordered_json(f.error) : nlohmann::ordered_json();
            fields.push_back(std::move(field));
        }
        nlohmann::ordered_json line;
        line["filePart"] = r.filePart;
        line["fileType"] = r.fileType;
        line["record"] = r.name;
        line["fields"] = std::move(fields);
        // Invalid UTF-8 cannot come from the engine's text, but replace rather than throw.
        out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    }
}

std::string csvColumnName(const ExportField& field) {
    if (field.index <= 0) return field.name;
    return field.name + "[" + std::to_string(field.index) + "]";
}

std::string csvQuote(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::vector<std::string> writeCsvFiles(const std::vector<ExportRecord>& records,
                                       const std::string& folder, const std::string& stem) {
    struct Table {
        std::vector<std::string> columns;            // in order of first appearance
        std::map<std::string, std::size_t> position; // column -> index in columns
        std::vector<const ExportRecord*> rows;
    };
    std::vector<std::string> order;  // record names in order of first appearance
    std::map<std::string, Table> tables;
    for (const auto& r : records) {
        auto [it, added] = tables.try_emplace(r.name);
        if (added) order.push_back(r.name);
        Table& t = it->second;
        for (const auto& f : r.fields) {
            const std::string column = csvColumnName(f);
            if (t.position.emplace(column, t.columns.size()).second) t.columns.push_back(column);
        }
        t.rows.push_back(&r);
    }

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<std::string> written;
    for (const auto& name : order) {
        const Table& t = tables.at(name);
        const auto path =
            (std::filesystem::path(folder) / (fileNamePart(stem) + "." + fileNamePart(name) + ".csv")).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + path);
        out << "\xEF\xBB\xBF" << "Fildel";
        for (const auto& c : t.columns) out << ',' << csvQuote(c);
        out << "\r\n";
        for (const ExportRecord* r : t.rows) {
            std::vector<std::string> cells(t.columns.size());
            std::vector<bool> filled(t.columns.size(), false);
            for (const auto& f : r->fields) {
                // A name repeated without index shares its cell, one value per line.
                const std::size_t at = t.position.at(csvColumnName(f));
                cells[at] = filled[at] ? cells[at] + "\n" + f.value : f.value;
                filled[at] = true;
            }
            out << r->filePart;
            for (const auto& c : cells) out << ',' << csvQuote(c);
            out << "\r\n";
        }
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + path);
        written.push_back(path);
    }
    return written;
}

}  // namespace kado::cli
