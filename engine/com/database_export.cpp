#include "engine/com/database_export.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "engine/com/internal/export_text.h"
#include "engine/com/internal/part_stream.h"
#include "engine/messages/kado_exception.h"
#include "engine/output/output_file_error.h"
#include "engine/rulebook/index/index_handler.h"
#include "engine/rulebook/xml_reader.h"
#include "platform/database/connection.h"
#include "platform/database/connection_string.h"
#include "platform/database/row_inserter.h"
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

std::string narrow(std::u16string_view text) { return lumora::text::toUtf8(text); }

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

constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// One table of the database section and the row being collected for it.
struct ExportTable {
    std::u16string name;                                   // as the database knows it (ANSI)
    std::string ruleName;                                  // as the rule book writes it (UTF-8)
    std::vector<ExportColumn> columns;                     // PostNamn first
    std::vector<std::string> ruleNames;                    // rule-book column names (UTF-8)
    std::unordered_map<std::string_view, std::size_t> byName;  // column by rule-book name, first kept
    std::vector<internal::ExportForm> forms;               // by column
    // Records of one name bring their fields in the same order, so the column found for the
    // field at each position is tried first: comparing a name costs less than hashing it.
    struct Seen {
        std::string_view name;
        std::size_t column;
    };
    std::vector<Seen> seen;  // by field position

    std::size_t columnOf(std::size_t position, std::string_view name)
    {
        if (position < seen.size() && seen[position].name == name) return seen[position].column;
        const auto found = byName.find(name);
        if (found == byName.end()) return kNoColumn;
        if (position >= seen.size()) seen.resize(position + 1, {{}, kNoColumn});
        seen[position] = {found->first, found->second};  // the key lives as long as the table
        return found->second;
    }
    lumora::db::RowInserter inserter;
    // The row being collected: a column holds a value when its mark is the row's. A value is
    // the field's own text where one field gives it, `joined` where indexed fields are joined.
    std::vector<std::string_view> values;
    std::vector<std::string> joined;
    std::vector<unsigned> marks;
    // Each column's text as it goes in; bound where it lies, so kept until the row is inserted.
    std::vector<std::string> texts;
    unsigned row = 0;
};

class Exporter {
public:
    Exporter(lumora::db::Connection& connection, std::u16string database)
        : m_connection(connection), m_database(std::move(database))
    {
    }

    // Reads the database section: tables (created at once) and the record-to-table map.
    void readSection(const XmlNode& database)
    {
        std::vector<std::pair<std::string, std::string>> mapping;  // record -> table, rule-book order
        for (const auto& child : database.children) {
            if (child->name == u"table")
                addTable(*child);
            else
                mapping.emplace_back(narrow(child->attribute(u"record", kDefaultName)),
                                     narrow(child->attribute(u"table", kDefaultName)));
        }
        // The first mapping of a record name counts, as a lookup finds it first; a table that is
        // not there takes no rows.
        for (const auto& [record, table] : mapping) m_tableOfRecord.try_emplace(record, findTable(table));
        lumora::db::Error error;
        if (!m_connection.beginBulkLoad(error)) raise(msg::kCreateDatabase, &m_database, error);
        for (auto& table : m_tables) {
            std::vector<std::u16string> names;
            for (const ExportColumn& column : table->columns) names.push_back(column.name);
            if (!table->inserter.prepare(m_connection, table->name, names, error)) raise(msg::kNewRow, &table->name, error);
        }
    }

    // Puts one record into its table as a row.
    void addRecord(const internal::StreamRecord& record)
    {
        const auto mapped = m_tableOfRecord.find(record.name);
        if (mapped == m_tableOfRecord.end() || !mapped->second) return;
        ExportTable& table = *mapped->second;

        // PostNamn is the record's name; indexed fields of one name are joined, others keep the
        // last value; a field without a column of its name is dropped.
        const unsigned row = ++table.row;
        table.values[0] = record.name;
        table.marks[0] = row;
        for (std::size_t i = 0; i < record.fieldCount; ++i) {
            const internal::StreamField& field = record.fields[i];
            const std::size_t k = table.columnOf(i, field.name);
            if (k == kNoColumn) continue;
            std::string_view& value = table.values[k];
            if (table.marks[k] == row && field.indexed) {
                std::string& joined = table.joined[k];
                if (value.data() != joined.data()) joined.assign(value);
                joined += "\r\n";
                joined += field.text;
                value = joined;
            } else {
                table.marks[k] = row;
                value = field.text;
            }
        }
        // The record's buffers and the texts stay as they are until the row is inserted.
        for (std::size_t k = 0; k < table.columns.size(); ++k) {
            if (table.marks[k] != row) {
                table.inserter.setNull(k);
                continue;
            }
            table.inserter.set(k, internal::exportText(table.forms[k], table.values[k], table.texts[k]));
        }
        lumora::db::Error error;
        if (!table.inserter.insert(error)) raise(msg::kNewRow, &table.name, error);
    }

    // Commits every row.
    void finish()
    {
        lumora::db::Error error;
        if (!m_connection.commitBulkLoad(error)) raise(msg::kCreateDatabase, &m_database, error);
    }

private:
    ExportTable* findTable(const std::string& ruleName)
    {
        for (auto& table : m_tables)
            if (table->ruleName == ruleName) return table.get();
        return nullptr;
    }

    void addTable(const XmlNode& element)
    {
        auto table = std::make_unique<ExportTable>();
        // Names are spelled in the ANSI code page; fields are matched to columns by the names
        // the rule book gives.
        const std::u16string ruleName = element.attribute(u"name", kDefaultName);
        table->ruleName = narrow(ruleName);
        table->name = internal::ansiName(ruleName);
        table->columns.push_back({std::u16string(kPostNamn), u"String"});
        table->ruleNames.push_back(narrow(kPostNamn));
        table->forms.push_back(internal::exportForm(nullptr));  // PostNamn has no registered type
        for (const auto& column : element.children) {
            const std::u16string name = column->attribute(u"name", kDefaultName);
            table->columns.push_back({internal::ansiName(name), column->attribute(u"Type", u"String")});
            table->ruleNames.push_back(narrow(name));
            table->forms.push_back(internal::exportForm(&table->columns.back().ruleType));
        }
        for (std::size_t k = 0; k < table->ruleNames.size(); ++k) table->byName.try_emplace(table->ruleNames[k], k);
        table->values.resize(table->columns.size());
        table->joined.resize(table->columns.size());
        table->texts.resize(table->columns.size());
        table->marks.assign(table->columns.size(), 0);

        const std::u16string statement = internal::createTableStatement(table->name, table->columns);
        m_tables.push_back(std::move(table));
        lumora::db::Error error;
        if (!m_connection.execute(statement, error)) raise(msg::kAddColumn, nullptr, error);
    }

    lumora::db::Connection& m_connection;
    std::u16string m_database;                                           // as the caller names it
    std::vector<std::unique_ptr<ExportTable>> m_tables;                  // in rule-book order
    std::map<std::string, ExportTable*, std::less<>> m_tableOfRecord;    // record name -> table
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

bool ExportFilePart(const std::string& inFile, const std::string& outFile, const std::string& indexFile,
                    long filePart, const ExportOptions& options)
{
    IndexHandler index;
    index.init(indexFile);
    internal::PartStream records(inFile);

    // The database replaces its file before anything is read: it must not be the input.
    std::error_code ec;
    if (fs::equivalent(inFile, outFile, ec))
        throw KadoException(msg::kOutputFileOpen, kConvert, {lumora::text::fromUtf8(outFile)});

    lumora::db::Connection connection;  // closed when the call ends, also after a failure
    const auto database = createDatabase(options.emptyDatabase, outFile, connection);

    std::string fileType;
    if (!records.seekPart(filePart, fileType)) throw KadoException(msg::kFilePartNotFound, kGetFileType, {filePart});
    const std::string ruleFile = index.GetRuleFile(lumora::text::fromUtf8(fileType));
    const std::unique_ptr<XmlNode> ruleBook = ParseXmlFile(ruleFile);
    const XmlNode* section = databaseSection(*ruleBook);
    if (!section) {
        commitDatabase(*database, connection);
        return false;
    }

    // The part is read once, and its rows go straight into their tables in one transaction.
    Exporter exporter(connection, lumora::text::fromUtf8(outFile));
    exporter.readSection(*section);
    records.forEachRecord([&](const internal::StreamRecord& record) { exporter.addRecord(record); });
    exporter.finish();
    // A value that is not of its column's type is kept as text, and the caller told how many.
    if (options.untypedValues) *options.untypedValues = connection.untypedValues();
    commitDatabase(*database, connection);
    return true;
}

}  // namespace kado
