/*
 * Turns the XML of an internal file into nested vectors of parts, records and fields.
 * readInternalFile loads the whole file and hands it to expat in one call; expat then calls
 * onStart, onEnd and onText, which share one Parse object. A field is open from its start tag to
 * its end tag, and text arriving in between goes to its value. A record before the first file, or
 * an f before the part's first record, is skipped.
 */
#include "tests/bgmax/internal_file.h"

#include <expat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bgmax_test {
namespace {

struct Parse {
    std::vector<InternalPart> parts;
    InternalField* field = nullptr;  // open f element
};

// Expat passes names and values in turn, ended by a null. When the name is absent, `present` is
// left as it was, so the caller sets it to false first.
std::string attribute(const XML_Char** attrs, const char* name, bool* present = nullptr) {
    for (int i = 0; attrs[i]; i += 2) {
        if (std::string(attrs[i]) == name) {
            if (present) *present = true;
            return attrs[i + 1];
        }
    }
    return {};
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto& p = *static_cast<Parse*>(data);
    const std::string element = name;
    if (element == "file") {
        p.parts.push_back({attribute(attrs, "FileType"), {}});
    } else if (element == "record" && !p.parts.empty()) {
        p.parts.back().records.push_back({attribute(attrs, "N"), {}});
    } else if (element == "f" && !p.parts.empty() && !p.parts.back().records.empty()) {
        InternalField f;
        f.name = attribute(attrs, "N");
        f.unitId = attribute(attrs, "OID");
        f.index = attribute(attrs, "Index");
        f.error = attribute(attrs, "ErrorMsg", &f.hasError);
        auto& fields = p.parts.back().records.back().fields;
        fields.push_back(f);
        // Points into the vector, so it holds only until the next push_back there.
        p.field = &fields.back();
    }
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    if (std::string(name) == "f") static_cast<Parse*>(data)->field = nullptr;
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
    auto& p = *static_cast<Parse*>(data);
    // Expat may deliver one text in several pieces, so they are appended.
    if (p.field) p.field->value.append(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string InternalRecord::value(const std::string& fieldName) const {
    const InternalField* f = field(fieldName);
    return f ? f->value : std::string();
}

const InternalField* InternalRecord::field(const std::string& fieldName) const {
    for (const auto& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

std::vector<InternalPart> readInternalFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Parse p;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &p);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    // The error must be read before the parser is freed.
    const std::string error = ok ? "" : XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    if (!ok) throw std::runtime_error(path + ": " + error);
    return p.parts;
}

}  // namespace bgmax_test
