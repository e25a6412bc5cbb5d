/*
 * Cuts delimited text into records with a state machine that looks at one character at a time.
 * State, the open field and the finished fields live in members, so a chunk may end anywhere, even
 * inside quotes or between CR and LF. Call feed for each chunk in order and finish once at the
 * end, or a last line without a line end is never handed over.
 */
#include "platform/database/internal/delimited_reader.h"

namespace lumora::db::internal {

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

DelimitedReader::DelimitedReader(char16_t delimiter, char16_t qualifier, RecordHandler onRecord)
    : m_delimiter(delimiter), m_qualifier(qualifier), m_onRecord(std::move(onRecord))
{
}

bool DelimitedReader::endField()
{
    // Blanks inside quotes are data, so only unquoted fields are trimmed at the end; leading
    // blanks were already skipped in FieldStart.
    if (!m_field.quoted) {
        auto& t = m_field.text;
        while (!t.empty() && isBlank(t.back()) && t.back() != m_delimiter)
            t.pop_back();
    }
    m_fields.push_back(std::move(m_field));
    // Without this reset the quoted flag would carry over to the next field.
    m_field = Field{};
    return true;
}

bool DelimitedReader::endRecord()
{
    endField();
    bool ok = true;
    // A line holding just "" is not blank: its single field is quoted, so it counts as a record
    // with one empty field.
    const bool blankLine = m_fields.size() == 1 && !m_fields[0].quoted && m_fields[0].text.empty();
    if (!blankLine)
        ok = m_onRecord(m_fields);
    m_fields.clear();
    return ok;
}

bool DelimitedReader::feed(std::u16string_view chunk)
{
    for (const char16_t c : chunk) {
        // The state outlives the call, so a CR ending one chunk and an LF starting the next still
        // make one line end.
        if (m_state == State::AfterCr) {
            m_state = State::FieldStart;
            if (c == u'\n')
                continue;  // CR LF is one line end
        }
        switch (m_state) {
        case State::FieldStart:
            // With qualifier 0, a null character in the text must not open a quoted field.
            if (c == m_qualifier && m_qualifier != 0) {
                m_field.quoted = true;
                m_state = State::Quoted;
                continue;
            }
            // With a tab as delimiter, a tab here ends an empty field and must not be skipped as a
            // blank.
            if (isBlank(c) && c != m_delimiter)
                continue;
            m_state = State::Unquoted;
            [[fallthrough]];
        case State::Unquoted:
        case State::AfterQuoted:
            if (c == m_delimiter) {
                endField();
                m_state = State::FieldStart;
            } else if (c == u'\r' || c == u'\n') {
                ++m_line;
                if (!endRecord())
                    return false;
                m_state = c == u'\r' ? State::AfterCr : State::FieldStart;
            } else if (m_state == State::Unquoted) {
                m_field.text.push_back(c);
            } else if (!isBlank(c)) {
                // Blanks are dropped here, so "ab" c d with only ab in quotes becomes abcd.
                m_field.text.push_back(c);  // text after the closing quote stays with the field
            }
            continue;
        case State::Quoted:
            if (c == m_qualifier) {
                m_state = State::QuoteInQuoted;
            } else {
                if (c == u'\n')
                    ++m_line;
                m_field.text.push_back(c);
            }
            continue;
        case State::QuoteInQuoted:
            if (c == m_qualifier) {
                m_field.text.push_back(c);  // doubled qualifier
                m_state = State::Quoted;
                continue;
            }
            m_state = State::AfterQuoted;
            if (c == m_delimiter) {
                endField();
                m_state = State::FieldStart;
            } else if (c == u'\r' || c == u'\n') {
                ++m_line;
                if (!endRecord())
                    return false;
                m_state = c == u'\r' ? State::AfterCr : State::FieldStart;
            } else if (!isBlank(c)) {
                m_field.text.push_back(c);
            }
            continue;
        case State::AfterCr:
            break;
        }
    }
    return true;
}

bool DelimitedReader::finish()
{
    if (m_state == State::Quoted)
        m_unterminated = true;
    // A qualifier as the very last character leaves QuoteInQuoted, which is a properly closed
    // field.
    const bool pending = m_state != State::FieldStart && m_state != State::AfterCr;
    bool ok = true;
    // "a,b," ends in FieldStart with two fields stored, so the empty third field still has to be
    // added.
    if (pending || !m_fields.empty())
        ok = endRecord();
    m_state = State::FieldStart;
    return ok;
}

}  // namespace lumora::db::internal
