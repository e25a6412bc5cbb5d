// Fuzz entry: connection strings, statements, delimited text and values from any input are
// parsed without crashing; a parsed connection string's values survive quoting.
#include "platform/database/connection_string.h"
#include "platform/database/internal/delimited_reader.h"
#include "platform/database/internal/jet_sql.h"
#include "platform/database/internal/text_values.h"
#include "platform/text/utf.h"

#include <cstdint>
#include <cstdlib>

// Feeds one input, read as UTF-8 text, to each of the database module's parsers in turn. Most
// results are ignored, as the parsers only have to return; the connection string is also rebuilt
// from its pairs and parsed again, and any difference aborts so that the fuzzer records the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lumora::db;
    const std::u16string text =
        lumora::text::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));

    ConnectionProperties props;
    if (parseConnectionString(text, props)) {
        std::u16string rebuilt;
        for (const auto& [key, value] : props) {
            std::u16string k;
            // Doubling '=' is enough for a key: the parser has already trimmed it and never puts a
            // ';' into one.
            for (char16_t c : key)
                k += c == u'=' ? std::u16string(u"==") : std::u16string(1, c);
            rebuilt += k + u"=" + quoteConnectionValue(value) + u";";
        }
        ConnectionProperties back;
        // Compares order, key spelling and duplicates as well as the values.
        if (!parseConnectionString(rebuilt, back) || back != props)
            std::abort();
    }

    internal::Statement statement;
    std::u16string error;
    internal::parseStatement(text, statement, error);

    std::size_t fields = 0;
    internal::DelimitedReader reader(u';', u'"', [&](std::vector<internal::Field>& record) {
        fields += record.size();
        return true;
    });
    reader.feed(text);
    // Called after feed, to tell the reader that no more text follows.
    reader.finish();

    internal::parseNumber(text, u'.');
    internal::parseDateTime(text);
    internal::parseBoolean(text, u',');
    return 0;
}
