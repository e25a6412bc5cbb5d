// The records of an internal file as JSON Lines or as CSV files (one per record name).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files/replacing_file.h"

namespace kado {
struct XmlNode;
}

namespace kado::cli {

// One field of a record as the internal file holds it.
struct ExportField {
    std::string name;      // N
    std::string unitId;    // OID
    int index = 0;         // Index, 0 when absent
    std::string value;     // element text
    bool hasError = false; // ErrorMsg present
    std::string error;     // ErrorMsg
};

// One record with the file part it belongs to (texts UTF-8).
struct ExportRecord {
    int filePart = 0;                 // 1-based number of the file part
    std::string fileType;             // FileType of the file part
    std::string name;                 // N of the record
    long long line = 0;               // its line in the bank file (Line), 0 when not given
    std::vector<ExportField> fields;  // in document order
};

// Every record of an internal file (the "Root" node of a parsed one), in document order.
std::vector<ExportRecord> collectRecords(const XmlNode& root);

// Reads the internal file `path` record by record with a streaming parser and hands each record,
// in document order, to `visit`; memory stays bounded by one record. Throws KadoException when
// the file cannot be opened or read, or is not well-formed XML.
void forEachRecord(const std::string& path, const std::function<void(const ExportRecord&)>& visit);

class FieldKinds;

// The FileType of the first file part of an internal file, read from its beginning only (empty
// when it has none). Throws KadoException as forEachRecord.
std::string firstFilePartType(const std::string& path);

// The FileType of every file part, in order, read as a stream. Throws KadoException.
std::vector<std::string> filePartTypes(const std::string& path);

// True when the file begins (after a byte-order mark and blanks) with '<': an XML file such as an
// internal file rather than a bank file.
bool looksLikeInternalFile(const std::string& path);

// Writes one record as a JSON line (see writeJsonLines); `kinds` types the "values" object
// (null: every value is text).
void writeJsonLine(const ExportRecord& record, std::ostream& out, FieldKinds* kinds = nullptr);

// Writes one JSON object per record and line: {"filePart", "fileType", "record", "fields":
// [{"name", "unitId", "index" (number or null), "value", "error" (text or null)}], "values":
// {column name: value}} where the values are exact JSON numbers for amounts and counts, dates
// ISO text, and text otherwise (a value that is not what its type says stays text).
void writeJsonLines(const std::vector<ExportRecord>& records, std::ostream& out, FieldKinds* kinds = nullptr);

// The column of a field in a CSV file: its name, with the index in brackets when it has one
// ("ExtraReferens[2]").
std::string csvColumnName(const ExportField& field);

// Writes one CSV file per record name into `folder` (created when missing), named
// "<stem>.<record name>.csv" (see fileNamePart):
// UTF-8 with byte-order mark, CR LF line ends, RFC 4180 quoting, a header line with
// "Fildel" and the columns in order of first appearance; a name repeated without index shares
// its cell, one value per line. Returns the paths written, in order
// of first appearance of their record names. Throws std::runtime_error when a file cannot be
// written.
std::vector<std::string> writeCsvFiles(const std::vector<ExportRecord>& records,
                                       const std::string& folder, const std::string& stem);

// The CSV files of writeCsvFiles written in two passes over the records, so that the records
// need not be held: plan() every record (the columns), then open(), write() every record again
// in the same order, and close().
class CsvTables {
public:
    // `delimiter` separates the cells; amounts get `decimalMark` when `kinds` knows them.
    explicit CsvTables(char delimiter = ',', char decimalMark = 0, FieldKinds* kinds = nullptr)
        : m_delimiter(delimiter), m_decimalMark(decimalMark), m_kinds(kinds) {}
    // Notes the record's name and columns.
    void plan(const ExportRecord& record);
    // Creates `folder` when missing and starts one file per planned record name. Throws
    // std::runtime_error when a file cannot be written.
    void open(const std::string& folder, const std::string& stem);
    // Writes the record's line into the file of its name. Throws std::runtime_error.
    void write(const ExportRecord& record);
    // Finishes the files and returns their paths in order of first appearance. Throws
    // std::runtime_error when a file cannot be written.
    std::vector<std::string> close();

private:
    struct Table {
        std::vector<std::string> columns;             // in order of first appearance
        std::map<std::string, std::size_t> position;  // column -> index in columns
        std::string path;
        std::unique_ptr<lumora::files::ReplacingFile> file;  // put in place by close()
        std::unique_ptr<std::ostream> out;
    };
    char m_delimiter;
    char m_decimalMark;     // 0: amounts as the internal file has them
    FieldKinds* m_kinds;    // not owned
    std::vector<std::string> m_order;  // record names in order of first appearance
    std::map<std::string, Table> m_tables;
};

// One CSV field, quoted when it holds the delimiter, a double quote, CR or LF (quotes doubled).
std::string csvQuote(const std::string& text, char delimiter = ',');

// A name as part of a file name: characters that cannot stand in one, blanks and commas become
// "_" (so that shells and spreadsheets take the name whole).
std::string fileNamePart(const std::string& text);

}  // namespace kado::cli
