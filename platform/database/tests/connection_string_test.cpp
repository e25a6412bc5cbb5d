/*
 * Pins down the connection string syntax from both sides: tables of texts check what the parser
 * yields and where it reports an error, and a round trip checks that whatever the quoting function
 * writes is read back unchanged. The lookup by name is tested along the way, including its
 * disregard of letter case and its choice among repeated keys.
 */
#include "platform/database/connection_string.h"

#include <gtest/gtest.h>

namespace lumora::db {
namespace {

TEST(ConnectionString, Parse)
{
    struct Row {
        const char* name;
        std::u16string text;
        ConnectionProperties expected;
    };
    // A semicolon ends an unquoted value, which is why "Extended Properties=Text;HDR=Yes" gives
    // two properties. In a key a doubled equals sign stands for one, so "a==b=c" has the key
    // "a=b".
    const Row rows[] = {
        {"provider and source", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/a.mdb;User ID=;Password=;",
         {{u"Provider", u"Microsoft.Jet.OLEDB.4.0"}, {u"Data Source", u"/tmp/a.mdb"}, {u"User ID", u""}, {u"Password", u""}}},
        {"blanks trimmed", u"  Provider = x ; Data Source =  /a b/c.mdb  ",
         {{u"Provider", u"x"}, {u"Data Source", u"/a b/c.mdb"}}},
        {"double-quoted semicolon", u"Data Source=\"/tmp/a;b.mdb\";Provider=x",
         {{u"Data Source", u"/tmp/a;b.mdb"}, {u"Provider", u"x"}}},
        {"doubled double quote", u"Data Source=\"say \"\"hi\"\";\"",
         {{u"Data Source", u"say \"hi\";"}}},
        {"single-quoted double quote", u"Data Source='a\"b;c'", {{u"Data Source", u"a\"b;c"}}},
        {"doubled single quote", u"Data Source='it''s'", {{u"Data Source", u"it's"}}},
        {"quoted keeps blanks", u"Data Source=\" x \" ;", {{u"Data Source", u" x "}}},
        {"equals in key doubled", u"a==b=c", {{u"a=b", u"c"}}},
        {"equals in value", u"Extended Properties=Text;HDR=Yes", {{u"Extended Properties", u"Text"}, {u"HDR", u"Yes"}}},
        {"empty entries", u";;Provider=x;;", {{u"Provider", u"x"}}},
        {"empty", u"", {}},
        {"swedish path", u"Data Source=/tmp/Bankfiler åäö/db.mdb", {{u"Data Source", u"/tmp/Bankfiler åäö/db.mdb"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectionProperties props;
        ASSERT_TRUE(parseConnectionString(row.text, props));
        EXPECT_EQ(props, row.expected);
    }
}

TEST(ConnectionString, Malformed)
{
    struct Row {
        const char* name;
        std::u16string text;
        std::size_t errorAt;
    };
    // Positions count from 0. An unclosed quote is reported at its opening mark: "Provider=x;" is
    // 11 characters and "Data Source=" 12, so the mark is at 23. A missing equals sign is reported
    // where the key ends, at the semicolon or the end of the text.
    const Row rows[] = {
        {"unclosed double quote", u"Provider=x;Data Source=\"/tmp/a.mdb", 23},
        {"unclosed single quote", u"Data Source='abc", 12},
        {"text after closing quote", u"Data Source=\"a\"b;", 15},
        {"key without equals at end", u"Provider=x;Data Source", 22},
        {"key without equals before semicolon", u"junk;Provider=x", 4},
        {"empty key", u"=x", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with an old entry to show that a failed parse empties the list instead of leaving
        // earlier properties in it.
        ConnectionProperties props{{u"old", u"value"}};
        // No text here is 999 long, so a parser that failed to report a position would not match
        // by chance.
        std::size_t at = 999;
        EXPECT_FALSE(parseConnectionString(row.text, props, &at));
        EXPECT_TRUE(props.empty());
        EXPECT_EQ(at, row.errorAt);
    }
}

TEST(ConnectionString, QuotedValuesReadBackUnchanged)
{
    const std::u16string values[] = {
        u"/tmp/plain.mdb", u"/tmp/semi;colon.mdb", u"/tmp/dq\"uote.mdb", u"/tmp/sq'uote.mdb",
        u"/tmp/both\"and';.mdb", u" leading and trailing ", u"", u"a==b", u"=starts with equals", u"\nline",
    };
    for (const auto& v : values) {
        SCOPED_TRACE(std::string(v.begin(), v.end()));
        // The value stands between two other entries, so a quoting mistake would spill into them
        // or add one; the count of 3 below catches that.
        const std::u16string text = u"Provider=x;Data Source=" + quoteConnectionValue(v) + u";User ID=;";
        ConnectionProperties props;
        ASSERT_TRUE(parseConnectionString(text, props));
        const std::u16string* found = findProperty(props, u"data source");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, v);
        EXPECT_EQ(props.size(), 3u);
    }
    // Quotes appear only when needed. Double quotes are the first choice, single quotes serve a
    // value containing a double quote, and with both kinds inside, double quotes are used and the
    // inner ones doubled.
    EXPECT_EQ(quoteConnectionValue(u"/tmp/plain.mdb"), u"/tmp/plain.mdb");
    EXPECT_EQ(quoteConnectionValue(u"a;b"), u"\"a;b\"");
    EXPECT_EQ(quoteConnectionValue(u"a\"b"), u"'a\"b'");
    EXPECT_EQ(quoteConnectionValue(u"a\"b'c"), u"\"a\"\"b'c\"");
}

TEST(ConnectionString, LastOccurrenceWins)
{
    ConnectionProperties props;
    ASSERT_TRUE(parseConnectionString(u"provider=a;PROVIDER=b", props));
    // Asserted before the dereference below, since a missing property gives a null pointer, as the
    // last check shows.
    ASSERT_NE(findProperty(props, u"Provider"), nullptr);
    EXPECT_EQ(*findProperty(props, u"Provider"), u"b");
    EXPECT_EQ(findProperty(props, u"Data Source"), nullptr);
}

}  // namespace
}  // namespace lumora::db
