// Splits delimited text into records, fed in chunks (a record may span chunks and, inside
// quotes, lines).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::db::internal {

// One field of a record: its text and whether it was enclosed in the text qualifier.
struct Field {
    std::u16string text;
    bool quoted = false;
};

// Reads records: fields split at the delimiter, a field beginning with the qualifier runs to
// the closing qualifier (a doubled qualifier is one, delimiters and line breaks inside are
// text), unquoted fields lose surrounding blanks, lines end at CR LF, LF or CR, blank lines are
// skipped.
class DelimitedReader {
public:
    using RecordHandler = std::function<bool(std::vector<Field>&)>;

    // A reader for the delimiter and qualifier (0: fields are never quoted).
    DelimitedReader(char16_t delimiter, char16_t qualifier, RecordHandler onRecord);

    // Consumes a chunk; false as soon as the handler returns false.
    bool feed(std::u16string_view chunk);

    // Ends the input, handing over the last record. False when the handler fails.
    bool finish();

    // True when the input ended inside a quoted field.
    bool unterminatedQuote() const { return m_unterminated; }

    // The 1-based line the reader is on (for messages).
    std::size_t line() const { return m_line; }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterQuoted, AfterCr };

    bool endField();
    bool endRecord();

    char16_t m_delimiter;
    char16_t m_qualifier;
    RecordHandler m_onRecord;
    State m_state = State::FieldStart;
    std::vector<Field> m_fields;
    Field m_field;
    std::size_t m_line = 1;
    bool m_unterminated = false;
};

}  // namespace lumora::db::internal
