/*
 * Loads a delimited text file into an existing table within one transaction, so a failed import
 * leaves no rows behind. importTextFile checks the file, the table and schema.ini first, then
 * decodes the file in blocks and feeds them to a DelimitedReader, whose callback runs one prepared
 * INSERT for each data row. Column names come from schema.ini, else from the header row, else they
 * are F1, F2 and so on, and each must exist in the table. Values that do not fit their column's
 * kind are counted, not refused.
 */
#include "platform/database/internal/text_import.h"

#include "platform/database/connection.h"
#include "platform/database/internal/column_type.h"
#include "platform/database/internal/delimited_reader.h"
#include "platform/database/internal/set_error.h"
#include "platform/database/internal/text_values.h"
#include "platform/database/internal/value_binding.h"
#include "platform/registry/ini_file.h"
#include "platform/text/char_class.h"
#include "platform/text/code_page.h"
#include "platform/text/utf.h"

#include <fstream>
#include <optional>

#include <sqlite3.h>

namespace lumora::db::internal {

namespace {

// One column of the text file as schema.ini describes it.
struct SourceColumn {
    std::u16string name;
    // Empty when the entry gives no known type; the column is then converted by the target
    // column's kind alone.
    std::optional<ColumnKind> kind;
};

struct TextSchema {
    bool header = true;
    char16_t delimiter = u',';
    char16_t qualifier = u'"';
    int codePage = 0;
    char16_t decimalSymbol = u'.';
    char16_t currencyDecimalSymbol = u'.';
    std::vector<SourceColumn> columns;
};

// A column of the target table.
struct TargetColumn {
    std::u16string name;
    ColumnKind kind = ColumnKind::Text;
};

std::u16string trimmed(std::u16string_view s)
{
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t'))
        s.remove_suffix(1);
    return std::u16string(s);
}

bool sameName(std::u16string_view a, std::u16string_view b)
{
    return text::compareNoCase(a, b) == 0;
}

// Col<n>=  "name" Type [Width n]   or   name Type
SourceColumn parseColumnEntry(std::u16string_view entry)
{
    SourceColumn col;
    std::u16string_view rest;
    std::size_t i = 0;
    while (i < entry.size() && entry[i] == u' ')
        ++i;
    if (i < entry.size() && entry[i] == u'"') {
        const std::size_t close = entry.find(u'"', i + 1);
        // Without a closing quote, the rest of the entry becomes the name and no type is read.
        col.name = std::u16string(entry.substr(i + 1, close == std::u16string_view::npos
                                                           ? std::u16string_view::npos
                                                           : close - i - 1));
        rest = close == std::u16string_view::npos ? std::u16string_view() : entry.substr(close + 1);
    } else {
        // Unquoted: the last word that names a type is the type, everything before the name.
        const std::u16string all = trimmed(entry);
        const std::size_t space = all.rfind(u' ');
        // Splitting at the last space lets the name itself hold spaces: First Name Text gives the
        // name First Name and the kind Text. If the last word is no type, the whole entry is the
        // name.
        if (space != std::u16string::npos && kindFromTypeName(std::u16string_view(all).substr(space + 1))) {
            col.name = trimmed(std::u16string_view(all).substr(0, space));
            col.kind = kindFromTypeName(std::u16string_view(all).substr(space + 1));
        } else {
            col.name = all;
        }
        return col;
    }
    const std::u16string type = trimmed(rest);
    // Anything after the type word is ignored: for "Born" DateTime Width 20 the lookup stops at
    // the space after DateTime.
    if (!type.empty())
        col.kind = kindFromTypeName(type);
    return col;
}

bool readSchema(const std::filesystem::path& folder, const std::u16string& file,
                std::u16string_view properties, TextSchema& schema, Error& error)
{
    // Set before schema.ini is looked at, because the early return for a file without a section
    // needs it too.
    schema.codePage = text::ansiCodePage();
    // HDR=No in the statement's properties; schema.ini has the last word.
    {
        // Only HDR=NO has to be looked for, as a header row is already the default.
        std::u16string props = text::toUpper(properties);
        if (props.find(u"HDR=NO") != std::u16string::npos)
            schema.header = false;
    }
    const auto ini = folder / "schema.ini";
    const auto sections = registry::readIniSections(ini);
    bool found = false;
    // Section names are compared without regard to letter case, so [DATA.CSV] also applies to
    // data.csv.
    for (const auto& s : sections)
        found = found || sameName(s, file);
    // No section is not an error; the defaults and the statement's properties then apply.
    if (!found)
        return true;

    auto value = [&](std::u16string_view key) {
        return registry::readIniValue(ini, file, key, u"");
    };
    const std::u16string header = text::toUpper(value(u"ColNameHeader"));
    // Any other value, including an empty one, keeps what the properties decided.
    if (header == u"TRUE" || header == u"1" || header == u"YES")
        schema.header = true;
    else if (header == u"FALSE" || header == u"0" || header == u"NO")
        schema.header = false;

    const std::u16string format = value(u"Format");
    const std::u16string formatUpper = text::toUpper(format);
    if (formatUpper.empty() || formatUpper == u"CSVDELIMITED") {
        schema.delimiter = u',';
    } else if (formatUpper == u"TABDELIMITED") {
        schema.delimiter = u'\t';
    } else if (formatUpper.rfind(u"DELIMITED(", 0) == 0 && format.size() == 12 && format[11] == u')') {
        schema.delimiter = format[10];
    } else {
        setError(error, kErrorFail,
                 u"The text file format '" + format + u"' in schema.ini is not supported.");
        return false;
    }

    const std::u16string charset = text::toUpper(value(u"CharacterSet"));
    if (charset.empty() || charset == u"ANSI" || charset == u"OEM") {
        schema.codePage = text::ansiCodePage();
    } else if (charset == u"UNICODE") {
        schema.codePage = text::kCodePageUtf16Le;
    } else if (charset == u"UTF-8" || charset == u"UTF8") {
        schema.codePage = text::kCodePageUtf8;
    } else {
        const std::string digits = text::toUtf8(charset);
        int cp = 0;
        // Builds the number digit by digit: "1252" goes through 1, 12 and 125 to 1252. A character
        // that is not a digit gives -1, so "12a" ends at -1 and is refused below.
        for (char c : digits)
            cp = (c >= '0' && c <= '9' && cp < 100000) ? cp * 10 + (c - '0') : -1;
        if (cp <= 0 || !text::isSupportedCodePage(cp)) {
            setError(error, kErrorFail,
                     u"The character set '" + value(u"CharacterSet") + u"' in schema.ini is not supported.");
            return false;
        }
        schema.codePage = cp;
    }

    // A value that is not exactly one character long counts as not given.
    auto symbol = [&](std::u16string_view key, char16_t fallback) {
        const std::u16string v = value(key);
        return v.size() == 1 ? v[0] : fallback;
    };
    schema.decimalSymbol = symbol(u"DecimalSymbol", u'.');
    // Must follow the line above, because currency amounts use the general decimal symbol unless
    // they have their own: with DecimalSymbol set to a comma, they get a comma too.
    schema.currencyDecimalSymbol = symbol(u"CurrencyDecimalSymbol", schema.decimalSymbol);
    const std::u16string qualifier = text::toUpper(value(u"TextDelimiter"));
    // 0 tells DelimitedReader that fields are never quoted. A value of any other length than one
    // keeps the double quote.
    if (qualifier == u"NONE")
        schema.qualifier = 0;
    else if (qualifier.size() == 1)
        schema.qualifier = qualifier[0];

    // Numbering has to be unbroken: with Col1, Col2 and Col4 present, reading stops at the missing
    // Col3 and Col4 is not seen.
    for (int k = 1;; ++k) {
        const std::string key = "Col" + std::to_string(k);
        const std::u16string entry = value(std::u16string(key.begin(), key.end()));
        if (entry.empty())
            break;
        schema.columns.push_back(parseColumnEntry(entry));
    }
    return true;
}

bool readTargetColumns(sqlite3* db, const std::u16string& table, std::vector<TargetColumn>& out)
{
    out.clear();
    const std::string sql = "SELECT name, type FROM pragma_table_info(?1)";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    const std::string name = text::toUtf8(table);
    sqlite3_bind_text(stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        TargetColumn col;
        col.name = text::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        // The pointer is tested for null before use; a column without a declared type ends up as
        // Text.
        const unsigned char* type = sqlite3_column_text(stmt, 1);
        const auto kind =
            kindFromTypeName(text::fromUtf8(type ? reinterpret_cast<const char*>(type) : ""));
        // Unknown types are treated as Text, so tables not created through sqliteDeclaration can
        // be filled as well.
        col.kind = kind.value_or(ColumnKind::Text);
        out.push_back(std::move(col));
    }
    sqlite3_finalize(stmt);
    // SQLite returns no rows for a table that does not exist, and the caller reports that case as
    // a missing table.
    return !out.empty();
}

std::filesystem::path folderPath(std::u16string_view folder)
{
    // The statement may end the folder with a backslash, as the desktop database expects.
    while (folder.size() > 1 && (folder.back() == u'\\' || folder.back() == u'/'))
        folder.remove_suffix(1);
    return std::filesystem::path(text::toUtf8(folder));
}

// Binds one field to parameter index as the target column's kind demands; false when the value
// is not of that kind and went in as text.
bool bindValue(sqlite3_stmt* stmt, int index, const Field& field, ColumnKind kind,
               const TextSchema& schema, std::optional<ColumnKind> sourceKind)
{
    // Currency on either side selects the currency symbol. An unknown source kind equals no kind,
    // so then the target column alone decides.
    const char16_t decimal = sourceKind == ColumnKind::Currency || kind == ColumnKind::Currency
                                 ? schema.currencyDecimalSymbol
                                 : schema.decimalSymbol;
    return bindText(stmt, index, field.text, kind, decimal);
}

std::u16string sqliteMessage(sqlite3* db)
{
    return text::fromUtf8(sqlite3_errmsg(db));
}

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db) {}
    // Covers every early return of the import, so those paths need no rollback of their own.
    ~Transaction()
    {
        if (m_active)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool begin()
    {
        // IMMEDIATE takes the write lock at once, so a locked database is reported before any row
        // is read. If BEGIN fails, m_active stays false and a transaction the caller may already
        // have open is not rolled back.
        m_active = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        return m_active;
    }
    bool commit()
    {
        const bool ok = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        // A failed COMMIT can leave the transaction open, for example when the database is busy,
        // so the destructor must still roll it back.
        m_active = !ok;
        return ok;
    }

private:
    sqlite3* m_db;
    bool m_active = false;
};

// Owns the prepared INSERT. Finalizing a null statement does nothing in SQLite, so leaving before
// prepare has run is fine.
struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

}  // namespace

// Returns false with error filled on any failure. untyped is only added to, never set to zero
// here, and may have grown even when the import fails. An empty file is a success that inserts
// nothing.
bool importTextFile(sqlite3* db, const TextImport& statement, Error& error, long& untyped)
{
    const auto folder = folderPath(statement.folder);
    const auto file = folder / text::toUtf8(statement.file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        setError(error, kErrorFail, u"Could not find the file '" + text::fromUtf8(file.string()) + u"'.");
        return false;
    }
    // File, table and schema are checked before the transaction starts, so these failures take no
    // write lock.
    std::vector<TargetColumn> target;
    if (!readTargetColumns(db, statement.table, target)) {
        setError(error, kErrorNoTable, u"Could not find the output table '" + statement.table + u"'.");
        return false;
    }
    TextSchema schema;
    if (!readSchema(folder, statement.file, statement.properties, schema, error))
        return false;

    std::ifstream in(file, std::ios::binary);
    if (!in) {
        setError(error, kErrorFail, u"Could not open the file '" + text::fromUtf8(file.string()) + u"'.");
        return false;
    }

    Transaction transaction(db);
    if (!transaction.begin()) {
        setError(error, kErrorFail, sqliteMessage(db));
        return false;
    }

    // Source column k goes to target column mapping[k] (-1: a column the file has beyond the
    // schema, dropped); the statement is prepared once the source columns are known.
    std::vector<int> mapping;
    // Runs parallel to mapping: entry k of both belongs to source column k, and the row callback
    // relies on their equal length.
    std::vector<std::optional<ColumnKind>> sourceKinds;
    // Declared after the transaction so that it is destroyed first: the statement is finalized
    // before any rollback.
    StatementGuard insert;
    bool failed = false;
    bool headerPending = schema.header;

    // Builds and prepares the INSERT for the given source columns and fills mapping. It must
    // succeed only once per import, since it appends to mapping and sets insert.stmt, which the
    // callback tests to see whether the columns are known.
    auto prepare = [&](const std::vector<std::u16string>& sourceNames) {
        std::string sql = "INSERT INTO " + quoteSqliteName(statement.table) + " (";
        std::string values;
        int parameter = 0;
        for (std::size_t k = 0; k < sourceNames.size(); ++k) {
            int found = -1;
            for (std::size_t t = 0; t < target.size(); ++t)
                if (sameName(target[t].name, sourceNames[k]))
                    found = static_cast<int>(t);
            if (found < 0) {
                setError(error, kErrorSyntax,
                         u"The table '" + statement.table + u"' has no field '" + sourceNames[k] +
                             u"' for the column of that name in '" + statement.file + u"'.");
                return false;
            }
            // Each target column may be filled once. Names differing only in letter case find the
            // same target, so Id and ID in one file are refused.
            for (int m : mapping)
                if (m == found) {
                    setError(error, kErrorSyntax,
                             u"The column '" + sourceNames[k] + u"' occurs twice in '" + statement.file + u"'.");
                    return false;
                }
            // Unmatched names have already been refused, so every stored index is a valid position
            // in target.
            mapping.push_back(found);
            // Uses the table's own spelling of the name. For source columns b and a the text
            // becomes (b, a) VALUES (?, ?), which keeps parameter k + 1 in step with source column
            // k.
            sql += (parameter ? ", " : "") + quoteSqliteName(target[static_cast<std::size_t>(found)].name);
            values += parameter ? ", ?" : "?";
            ++parameter;
        }
        sql += ") VALUES (" + values + ")";
        if (parameter == 0) {
            setError(error, kErrorSyntax, u"The file '" + statement.file + u"' has no columns.");
            return false;
        }
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &insert.stmt, nullptr) != SQLITE_OK) {
            setError(error, kErrorFail, sqliteMessage(db));
            return false;
        }
        return true;
    };

    // With columns from schema.ini the INSERT is ready before the first record, so a wrong name is
    // found without reading the file.
    if (!schema.columns.empty()) {
        std::vector<std::u16string> names;
        for (const auto& c : schema.columns) {
            names.push_back(c.name);
            sourceKinds.push_back(c.kind);
        }
        if (!prepare(names))
            return false;
    }

    // Called for each record that is not blank. Returning false stops the reader, and each such
    // path has set error through setError or prepare.
    DelimitedReader reader(schema.delimiter, schema.qualifier, [&](std::vector<Field>& fields) {
        if (headerPending) {
            headerPending = false;
            if (insert.stmt)
                return true;  // the schema names the columns; the header row is skipped
            std::vector<std::u16string> names;
            for (const auto& f : fields)
                names.push_back(f.text);
            // A header row gives names but no types, so all source kinds are empty.
            sourceKinds.assign(names.size(), std::nullopt);
            return prepare(names);
        }
        if (!insert.stmt) {
            // No header and no schema: the columns are F1, F2, ... as many as the first row has.
            std::vector<std::u16string> names;
            for (std::size_t k = 0; k < fields.size(); ++k) {
                const std::string n = "F" + std::to_string(k + 1);
                names.emplace_back(n.begin(), n.end());
            }
            sourceKinds.assign(names.size(), std::nullopt);
            // There is no return on success: this first row is data and must go on to be inserted.
            if (!prepare(names))
                return false;
        }
        // The loop runs over the mapped columns, not the fields: a short row is filled up with
        // NULL, and fields beyond the last mapped column are ignored.
        for (std::size_t k = 0; k < mapping.size(); ++k) {
            const int param = static_cast<int>(k) + 1;
            if (k >= fields.size()) {
                sqlite3_bind_null(insert.stmt, param);
            } else if (!bindValue(insert.stmt, param, fields[k], target[static_cast<std::size_t>(mapping[k])].kind,
                                  schema, sourceKinds[k])) {
                ++untyped;
            }
        }
        const int rc = sqlite3_step(insert.stmt);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // has to happen before the next row. rc keeps the result of the step for the test below.
        sqlite3_reset(insert.stmt);
        sqlite3_clear_bindings(insert.stmt);
        if (rc != SQLITE_DONE) {
            setError(error, kErrorFail, sqliteMessage(db));
            return false;
        }
        return true;
    });

    // One decoder serves the whole file, because a block of 64 KB can end in the middle of a
    // multi-byte character.
    text::Decoder decoder(schema.codePage);
    std::u16string chunkText;
    std::string bytes(64 * 1024, '\0');
    bool first = true;
    while (!failed && in) {
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The last read usually comes up short and puts the stream in a failed state, yet its
        // bytes still count; the loop condition ends the loop after they are handled.
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0)
            break;
        chunkText.clear();
        decoder.decode(std::string_view(bytes.data(), got), chunkText);
        std::u16string_view view = chunkText;
        // Left in place, the mark would become part of the first column name, which would then
        // match no field, or would hide an opening quote.
        if (first && !view.empty() && view.front() == 0xFEFF)
            view.remove_prefix(1);  // a byte order mark is not data
        // Stays true until some text has been decoded, so the mark is still recognised if the
        // first block yields none.
        first = first && chunkText.empty();
        failed = !reader.feed(view);
    }
    if (!failed) {
        chunkText.clear();
        decoder.finish(chunkText);
        // The order matters: text left in the decoder belongs to the last record, so it has to
        // reach the reader before finish closes that record.
        failed = !reader.feed(chunkText) || !reader.finish();
    }
    // A read error also ends the loop above, so without this test a partly read file would be
    // committed as complete.
    if (!failed && in.bad()) {
        setError(error, kErrorFail, u"Could not read the file '" + text::fromUtf8(file.string()) + u"'.");
        failed = true;
    }
    // Known only after finish, when the open record may already be inserted; the rollback removes
    // it together with the rest.
    if (!failed && reader.unterminatedQuote()) {
        setError(error, kErrorFail,
                 u"A quoted field in '" + statement.file + u"' is not closed before the end of the file.");
        failed = true;
    }
    if (failed)
        return false;  // the transaction rolls back
    if (!transaction.commit()) {
        setError(error, kErrorFail, sqliteMessage(db));
        return false;
    }
    return true;
}

}  // namespace lumora::db::internal
