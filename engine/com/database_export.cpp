#include "engine/com/database_export.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <stdlib.h>

#include "engine/com/internal/export_text.h"
#include "engine/com/internal/part_records.h"
#include "engine/messages/kado_exception.h"
#include "engine/output/output_file_error.h"
#include "engine/rulebook/index/index_handler.h"
#include "engine/rulebook/xml_reader.h"
#include "platform/database/connection.h"
#include "platform/database/connection_string.h"
#include "platform/files/replacing_file.h"
#include "platform/text/code_page.h"
#include "platform/text/utf.h"

namespace kado {

namespace fs = std::filesystem;
using internal::ExportColumn;

namespace {

constexpr const char* kConvert = "CConvert2Access::Convert";
constexpr const char* kGetFileType = "CConvert2Access::GetFileType";
constexpr std::u16string_view kPostNamn = u"PostNamn";
constexpr std::u16string_view kDefaultName = u"Fel";  // name, record and table not given
constexpr std::u16string_view kLineBreak = u"\r\n";   // between the values of indexed fields

std::u16string wide(const fs::path& path) { return lumora::text::fromUtf8(path.string()); }
std::string narrow(std::u16string_view text) { return lumora::text::toUtf8(text); }

// A working folder of one call inside the temporary folder, removed with everything in it.
class WorkFolder {
public:
    explicit WorkFolder(const fs::path& temporaryFolder)
    {
        std::string pattern = (temporaryFolder / "kado-export-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw KadoException(msg::kOutputFileOpen, kConvert, {wide(temporaryFolder)});
        m_path = pattern;
        m_mark.emplace(m_path.string());
    }
    ~WorkFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
    std::optional<lumora::files::TemporaryFolderMark> m_mark;  // removed on a signal too
};

// A failure of the database as one of the export's messages (553, 557, 558).
[[noreturn]] void raise(int id, const std::u16string* name, const lumora::db::Error& error)
{
    const std::string description = narrow(error.description);
    const std::string source = narrow(error.source);
    const std::string system = internal::systemText(error.resultCode);
    if (name)
        throw KadoException(id, kConvert, {*name, description, source, error.resultCode, system});
    throw KadoException(id, kConvert, {description, source, error.resultCode, system});
}

// One table of the database section with its import file and the row being collected.
struct ExportTable {
    std::u16string ruleName;                                 // as the rule book writes it
    std::u16string name;                                     // as the database knows it (ANSI)
    std::vector<ExportColumn> columns;                       // PostNamn first
    std::unordered_map<std::u16string, std::size_t> byName;  // column position by rule-book name, first kept
    std::u16string fileName;                                 // import file
    std::vector<std::optional<std::u16string>> row;          // the current row's texts
    std::unique_ptr<std::ofstream> file;                     // open once the first row is written
};

class Exporter {
public:
    Exporter(const fs::path& folder, lumora::db::Connection& connection) : m_folder(folder), m_connection(connection)
    {
    }

    // Reads the database section: tables (created at once) and the record-to-table map.
    void readSection(const XmlNode& database)
    {
        for (const auto& child : database.children) {
            if (child->name == u"table") {
                addTable(*child);
            } else {
                // The first mapping of a record name counts, as a lookup finds it first.
                m_tableOfRecord.try_emplace(child->attribute(u"record", kDefaultName),
                                            child->attribute(u"table", kDefaultName));
            }
        }
    }

    // Writes one record into the import file of its table.
    void addRecord(const XmlNode& record)
    {
        const auto mapped = m_tableOfRecord.find(record.attribute(u"N"));
        if (mapped == m_tableOfRecord.end() || mapped->second.empty()) return;
        ExportTable* table = findTable(mapped->second);
        if (!table) return;

        // The record's entries: indexed fields of one name are joined, others keep the last value.
        std::vector<std::pair<std::u16string, std::u16string>> entries{{std::u16string(kPostNamn), record.attribute(u"N")}};
        std::unordered_map<std::u16string, std::size_t> at{{std::u16string(kPostNamn), 0}};
        for (const auto& field : record.children) {
            const std::u16string name = field->attribute(u"N");
            const auto [found, added] = at.try_emplace(name, entries.size());
            if (added) {
                entries.emplace_back(name, field->text);
            } else if (field->hasAttribute(u"Index")) {
                entries[found->second].second += kLineBreak;
                entries[found->second].second += field->text;
            } else {
                entries[found->second].second = field->text;
            }
        }

        for (const auto& [name, value] : entries) {
            const auto column = table->byName.find(name);
            if (column == table->byName.end()) continue;  // no such column: dropped
            // PostNamn has no registered type and is written as text.
            const std::u16string* type = column->second == 0 ? nullptr : &table->columns[column->second].ruleType;
            table->row[column->second] = internal::exportValue(type, value);
        }
        writeRow(*table);
    }

    // Imports every import file written, one table at a time, and deletes it.
    void importAll()
    {
        const std::u16string folder = wide(m_folder);
        for (ExportTable& table : m_tables) {
            if (!table.file) continue;
            table.file->close();
            lumora::db::Error error;
            if (!m_connection.execute(internal::importStatement(table.name, table.fileName, folder), error))
                raise(msg::kNewRow, &table.name, error);
            std::error_code ec;
            fs::remove(dataPath(table), ec);
            table.file.reset();
        }
    }

private:
    fs::path dataPath(const ExportTable& table) const { return m_folder / narrow(table.fileName); }

    ExportTable* findTable(const std::u16string& ruleName)
    {
        for (ExportTable& table : m_tables)
            if (table.ruleName == ruleName) return &table;
        return nullptr;
    }

    void addTable(const XmlNode& element)
    {
        ExportTable table;
        // Statements, schema.ini and the import files spell names in the ANSI code page; fields
        // are matched to columns by the names the rule book gives.
        table.ruleName = element.attribute(u"name", kDefaultName);
        table.name = internal::ansiName(table.ruleName);
        table.columns.push_back({std::u16string(kPostNamn), u"String"});
        table.byName.try_emplace(std::u16string(kPostNamn), 0);
        for (const auto& column : element.children) {
            const std::u16string name = column->attribute(u"name", kDefaultName);
            table.byName.try_emplace(name, table.columns.size());
            table.columns.push_back({internal::ansiName(name), column->attribute(u"Type", u"String")});
        }
        table.row.resize(table.columns.size());
        table.fileName = internal::importFileName(table.name);

        appendSchema(internal::schemaSection(table.fileName, table.columns));
        const std::u16string statement = internal::createTableStatement(table.name, table.columns);
        m_tables.push_back(std::move(table));
        lumora::db::Error error;
        if (!m_connection.execute(statement, error)) raise(msg::kAddColumn, nullptr, error);
        std::error_code ec;
        fs::remove(dataPath(m_tables.back()), ec);
    }

    void appendSchema(const std::string& section)
    {
        std::ofstream schema(m_folder / "schema.ini", std::ios::binary | std::ios::app);
        schema << section;
        if (!schema.flush()) writeFailure(u"schema.ini", m_folder / "schema.ini");
    }

    void writeRow(ExportTable& table)
    {
        if (!table.file) {
            table.file = std::make_unique<std::ofstream>(dataPath(table), std::ios::binary | std::ios::trunc);
            *table.file << internal::headerLine(table.columns);
        }
        std::u16string line;
        for (std::size_t k = 0; k < table.row.size(); ++k) {
            if (k) line.push_back(u';');
            if (table.row[k]) line += *table.row[k];
            table.row[k].reset();
        }
        *table.file << lumora::text::toAnsi(line) << "\r\n";
        if (!*table.file) writeFailure(table.name, dataPath(table));
    }

    [[noreturn]] void writeFailure(const std::u16string& table, const fs::path& path)
    {
        lumora::db::Error error;
        error.description = u"Could not write the file '" + wide(path) + u"'.";
        error.source = u"KadoCOM";
        error.resultCode = static_cast<int>(0x80004005u);
        raise(msg::kNewRow, &table, error);
    }

    fs::path m_folder;
    lumora::db::Connection& m_connection;
    std::vector<ExportTable> m_tables;                                 // in rule-book order
    std::unordered_map<std::u16string, std::u16string> m_tableOfRecord;  // record name -> table
};

// Starts the database that will replace `outFile`: the template copied to a temporary file
// beside it and opened there. Two exports to one path each fill a database of their own, and the
// path holds exactly one of them afterwards.
std::unique_ptr<lumora::files::ReplacingFile> createDatabase(const fs::path& emptyDatabase, const std::string& outFile,
                                                             lumora::db::Connection& connection)
{
    connection.close();
    const std::u16string out = lumora::text::fromUtf8(outFile);
    std::error_code ec;
    if (emptyDatabase.empty() || !fs::is_regular_file(emptyDatabase, ec))
        throw KadoException(msg::kEmptyDatabaseMissing, kConvert, {out});
    std::unique_ptr<lumora::files::ReplacingFile> file;
    try {
        file = std::make_unique<lumora::files::ReplacingFile>(outFile);
    } catch (const lumora::files::OutputFileError& e) {
        raiseOutputFileError(e, kConvert);
    }
    file->closeFile();
    if (!fs::copy_file(emptyDatabase, file->temporaryPath(), fs::copy_options::overwrite_existing, ec) || ec)
        throw KadoException(msg::kFileOpen, kConvert, {out});

    lumora::db::Error error;
    const std::u16string connectionString = u"Provider=" + std::u16string(lumora::db::kProviderJet) +
                                            u";Data Source=" +
                                            lumora::db::quoteConnectionValue(lumora::text::fromUtf8(file->temporaryPath())) +
                                            u";User ID=;Password=;";
    if (!connection.open(connectionString, error)) {
        // The message names the database as the caller knows it, not its temporary name.
        const std::u16string temporary = lumora::text::fromUtf8(file->temporaryPath());
        for (std::size_t at; (at = error.description.find(temporary)) != std::u16string::npos;)
            error.description.replace(at, temporary.size(), out);
        raise(msg::kCreateDatabase, &out, error);
    }
    return file;
}

// Closes the database and puts it in place at its path (538 when that fails).
void commitDatabase(lumora::files::ReplacingFile& file, lumora::db::Connection& connection)
{
    connection.close();
    try {
        file.commit();
    } catch (const lumora::files::OutputFileError& e) {
        raiseOutputFileError(e, kConvert);
    }
    // A journal left beside an earlier database would be played back into the new one.
    std::error_code ec;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(file.path() + suffix, ec);
}

// The database element of the rule book (the last one), or null.
const XmlNode* databaseSection(const XmlNode& root)
{
    const XmlNode* document = root.child(1);
    if (!document) return nullptr;
    const XmlNode* section = nullptr;
    for (const auto& child : document->children)
        if (child->name == u"database") section = child.get();
    return section;
}

}  // namespace

std::vector<fs::path> EmptyDatabaseCandidates(const fs::path& programFolder)
{
    std::vector<fs::path> candidates = {
        programFolder / kEmptyDatabaseName,
        programFolder / ".." / "share" / "lumora" / kEmptyDatabaseName,
    };
#ifdef KADO_SOURCE_DATA_DIR
    candidates.push_back(fs::path(KADO_SOURCE_DATA_DIR) / kEmptyDatabaseName);
#endif
    return candidates;
}

fs::path FindEmptyDatabase()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    for (const fs::path& candidate : EmptyDatabaseCandidates(ec ? fs::path(".") : exe.parent_path()))
        if (fs::is_regular_file(candidate, ec)) return candidate;
    return {};
}

fs::path TemporaryFolder()
{
    for (const char* name : {"TEMP", "TMPDIR"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "/tmp";
}

bool ExportFilePart(const std::string& inFile, const std::string& outFile, const std::string& indexFile,
                    long filePart, const ExportOptions& options)
{
    // Every call works in a folder of its own, so that exports never share schema.ini.
    const WorkFolder work(options.temporaryFolder);

    IndexHandler index;
    index.init(indexFile);
    internal::PartRecords records(inFile);

    // The database replaces its file before anything is read: it must not be the input.
    std::error_code ec;
    if (fs::equivalent(inFile, outFile, ec))
        throw KadoException(msg::kOutputFileOpen, kConvert, {lumora::text::fromUtf8(outFile)});

    lumora::db::Connection connection;  // closed when the call ends, also after a failure
    const auto database = createDatabase(options.emptyDatabase, outFile, connection);

    const XmlNode* part = records.seekPart(filePart);
    if (!part) throw KadoException(msg::kFilePartNotFound, kGetFileType, {filePart});
    const std::string ruleFile = index.GetRuleFile(part->attribute(u"FileType"));
    const std::unique_ptr<XmlNode> ruleBook = ParseXmlFile(ruleFile);
    const XmlNode* section = databaseSection(*ruleBook);
    if (!section) {
        commitDatabase(*database, connection);
        return false;
    }

    Exporter exporter(work.path(), connection);
    exporter.readSection(*section);
    records.forEachRecord([&](const XmlNode& record) { exporter.addRecord(record); });
    exporter.importAll();
    // A value that is not of its column's type is kept as text, and the caller told how many.
    if (options.untypedValues) *options.untypedValues = connection.untypedValues();
    commitDatabase(*database, connection);
    return true;
}

}  // namespace kado
