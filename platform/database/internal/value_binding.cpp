/*
 * Binds one text value to one parameter of a prepared statement, choosing the SQLite type by the
 * column kind. UTF-8 input is bound directly for text columns and otherwise widened to UTF-16 and
 * handed to the UTF-16 path, so both entry points share one set of conversion rules. The result
 * tells whether the value fitted its kind, not whether SQLite accepted the binding.
 */
#include "platform/database/internal/value_binding.h"

#include <cmath>

#include <sqlite3.h>

#include "platform/database/internal/text_values.h"
#include "platform/text/utf.h"

namespace lumora::db::internal {

namespace {

// A value that is not of its column's type is kept, not lost (the database stores a text in
// any column).
bool bindAsText(sqlite3_stmt* stmt, int index, std::u16string_view t)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because utf8 ends with this
    // function. The false is passed on by bindText so that the caller can count the value.
    const std::string utf8 = text::toUtf8(t);
    sqlite3_bind_text(stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return false;
}

}  // namespace

bool bindText(sqlite3_stmt* stmt, int index, std::u16string_view t, ColumnKind kind, char16_t decimal)
{
    // Only a zero-length value is NULL. A single blank in a numeric column is no number and goes
    // in as the text it is.
    if (t.empty()) {
        sqlite3_bind_null(stmt, index);
        return true;
    }
    switch (kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo: {
        const std::string utf8 = text::toUtf8(t);
        sqlite3_bind_text(stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return true;
    }
    case ColumnKind::Integer: {
        const auto n = parseNumber(t, decimal);
        // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5
        // gives 4. The range is tested after rounding and before the cast, which would be
        // undefined for a double beyond the 64-bit range.
        const double r = n ? std::nearbyint(*n) : 0;
        if (n && r >= -2147483648.0 && r <= 2147483647.0)
            sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(r));
        else
            return bindAsText(stmt, index, t);
        return true;
    }
    case ColumnKind::Double: {
        const auto n = parseNumber(t, decimal);
        if (n)
            sqlite3_bind_double(stmt, index, *n);
        else
            return bindAsText(stmt, index, t);
        return true;
    }
    case ColumnKind::Currency: {
        const auto n = parseNumber(t, decimal);
        if (n && std::fabs(*n) < 922337203685477.0)  // the range of a currency value
            sqlite3_bind_double(stmt, index, std::round(*n * 10000.0) / 10000.0);
        else
            return bindAsText(stmt, index, t);
        return true;
    }
    case ColumnKind::DateTime: {
        const auto d = parseDateTime(t);
        if (d)
            sqlite3_bind_text(stmt, index, d->data(), static_cast<int>(d->size()), SQLITE_TRANSIENT);
        else
            return bindAsText(stmt, index, t);
        return true;
    }
    case ColumnKind::Boolean: {
        const auto b = parseBoolean(t, decimal);
        if (b)
            sqlite3_bind_int(stmt, index, *b ? 1 : 0);
        else
            return bindAsText(stmt, index, t);
        return true;
    }
    }
    return true;
}

bool bindUtf8(sqlite3_stmt* stmt, int index, std::string_view t, ColumnKind kind, char16_t decimal,
              std::u16string& scratch)
{
    if (t.empty()) {
        sqlite3_bind_null(stmt, index);
        return true;
    }
    if (kind == ColumnKind::Text || kind == ColumnKind::Memo) {
        sqlite3_bind_text(stmt, index, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
        return true;
    }
    // Numbers and dates are short; ASCII is widened without a conversion of its own.
    scratch.clear();
    bool ascii = true;
    for (char c : t) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        scratch.push_back(static_cast<char16_t>(c));
    }
    // The loop may have stopped halfway, so the whole value is decoded again over the partial
    // copy. Decoding matters for a no-break space between thousands, which is two bytes in UTF-8
    // but one blank to the number parser.
    if (!ascii) scratch = text::fromUtf8(t);
    return bindText(stmt, index, scratch, kind, decimal);
}

}  // namespace lumora::db::internal
