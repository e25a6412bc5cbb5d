/*
 * Tests XMLReader and XmlNode by parsing small documents from strings or scratch files and
 * comparing the resulting nodes. The reader pulls input block by block into a tree that it owns,
 * so node pointers taken early are used again after further reading. Some tests read a whole tree
 * at once, others step through file parts and records on demand, and the rest cover failures,
 * reuse and edited trees. Nodes are counted from 1, and a step past either end gives null. Error
 * texts depend on the interface language, which the fixture sets before each test and resets after
 * it.
 */
#include "engine/rulebook/xml_reader.h"

#include <gtest/gtest.h>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/tests/test_support.h"

namespace kado {
namespace {

using testing::u16;
using testing::utf8;

// Whole error messages are compared below, so the language has to be fixed; the reset in TearDown
// also undoes a test that switches it.
class XmlReaderTest : public ::testing::Test {
protected:
    void SetUp() override { setInterfaceLanguage(Language::English); }
    void TearDown() override { resetInterfaceLanguage(); }
};

TEST_F(XmlReaderTest, TreeUnderArtificialRoot) {
    auto root = ParseXmlString(
        "<?xml version=\"1.0\"?>\n<!-- c --><doc a=\"1\" b=\"&lt;x&gt;\"><?pi data?>\n"
        "  <item N=\"å\">one</item>\n  <item N=\"ä\"/>\n  "
        "<other>ö<![CDATA[<&>]]>&amp;</other>\n</doc>");
    ASSERT_TRUE(root);
    EXPECT_EQ(utf8(root->name), "Root");
    EXPECT_EQ(root->index, 1);
    EXPECT_EQ(root->parent, nullptr);
    // The comment ahead of doc adds no node, so doc is child 1 of the artificial root.
    ASSERT_EQ(root->childCount(), 1);
    XmlNode* doc = root->child(1);
    EXPECT_EQ(utf8(doc->name), "doc");
    EXPECT_EQ(doc->parent, root.get());
    EXPECT_EQ(utf8(doc->attribute(u"b")), "<x>");
    ASSERT_EQ(doc->childCount(), 3);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(doc->child(i)->index, i);
    EXPECT_EQ(utf8(doc->child(1)->attribute(u"N")), "å");
    EXPECT_EQ(utf8(doc->child(1)->text), "one");
    // Three pieces are joined in document order: the plain ö, the CDATA section taken literally as
    // <&>, and the decoded &amp;.
    EXPECT_EQ(utf8(doc->child(3)->text), "ö<&>&");
    // Character data directly inside, around the children, white space included.
    EXPECT_EQ(utf8(doc->text), "\n  \n  \n  \n");
    EXPECT_TRUE(doc->closed);
}

TEST_F(XmlReaderTest, NodeHelpers) {
    auto root = ParseXmlString("<d><a x=\"\"/><b/><a y=\"2\">t</a><a/></d>");
    XmlNode* d = root->child(1);
    struct Case {
        const char* name;
        const XmlNode* got;
        const XmlNode* expected;
    };
    // child() counts from 1 but the children vector from 0, so child(2) is children[1]. childNamed
    // counts matches, not positions: with children a, b, a, a the second a is children[2], and a
    // fourth does not exist.
    const Case cases[] = {
        {"child 0", d->child(0), nullptr},
        {"child past end", d->child(5), nullptr},
        {"child 2", d->child(2), d->children[1].get()},
        {"first a", d->childNamed(u"a"), d->children[0].get()},
        {"second a", d->childNamed(u"a", 2), d->children[2].get()},
        {"fourth a", d->childNamed(u"a", 4), nullptr},
        {"zeroth a", d->childNamed(u"a", 0), nullptr},
        {"no such name", d->childNamed(u"A"), nullptr},
        {"next sibling", d->child(1)->nextSibling(), d->child(2)},
        {"last has no next", d->child(4)->nextSibling(), nullptr},
        {"previous sibling", d->child(2)->previousSibling(), d->child(1)},
        {"first has no previous", d->child(1)->previousSibling(), nullptr},
        {"root has no sibling", root->nextSibling(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_EQ(utf8(d->child(1)->attribute(u"x", u"def")), "");     // present but empty
    EXPECT_EQ(utf8(d->child(1)->attribute(u"X", u"def")), "def");  // case-sensitive
    EXPECT_TRUE(d->child(1)->hasAttribute(u"x"));
    // Unlike attribute(), which keeps a value that is present but empty, textOr falls back to the
    // default when the text is empty, as for the fourth child.
    EXPECT_EQ(utf8(d->child(3)->textOr(u"def")), "t");
    EXPECT_EQ(utf8(d->child(4)->textOr(u"def")), "def");
}

TEST_F(XmlReaderTest, ReadsBlockByBlock) {
    // Multi-byte characters and a long document cross many 1000-byte block boundaries.
    std::string xml = "<doc>";
    for (int i = 0; i < 400; ++i) xml += "<r N=\"" + std::to_string(i) + "\">åäöÅÄÖ€</r>";
    xml += "</doc>";
    XMLReader reader;
    reader.SetContent(xml);
    EXPECT_FALSE(reader.atEnd());
    ASSERT_TRUE(reader.ReadNextBlock());
    // After one block only part of the document is in the tree, and the last node is open.
    XmlNode* doc = reader.documentElement();
    // This pointer is kept across the later reads: the tree grows in place, and the same node is
    // checked again at the end.
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->closed);
    const int afterOne = doc->childCount();
    // The first 1000 bytes have room for about 35 of the 400 elements.
    EXPECT_GT(afterOne, 0);
    EXPECT_LT(afterOne, 400);
    // Starts at 1 for the block read above. The call that reads the last block already returns
    // false, so the loop misses it and it is added afterwards.
    int blocks = 1;
    while (reader.ReadNextBlock()) ++blocks;
    ++blocks;
    // Rounds up for a partial last block: the document has 11901 bytes, which makes 12 blocks of
    // 1000.
    EXPECT_EQ(static_cast<std::size_t>(blocks), (xml.size() + kXmlBlockSize - 1) / kXmlBlockSize);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.ReadNextBlock());
    ASSERT_EQ(doc->childCount(), 400);
    for (const auto& r : doc->children) EXPECT_EQ(utf8(r->text), "åäöÅÄÖ€");
    EXPECT_TRUE(doc->closed);
    EXPECT_TRUE(reader.root()->closed);
}

// A long attribute is fed in growing blocks: in blocks of the usual size the parser would scan it
// again from its start with each one, in quadratic time.
TEST_F(XmlReaderTest, ALongAttributeIsReadInFewBlocks) {
    const std::string value(8 << 20, 'x');
    const std::string xml = "<doc><r N=\"" + value + "\"/><r N=\"short\"/></doc>";
    XMLReader reader;
    reader.SetContent(xml);
    // Starts at 1 to include the last block, whose read returns false and ends the loop.
    int blocks = 1;
    while (reader.ReadNextBlock()) ++blocks;
    // The value alone is 8388608 bytes, over 8000 blocks of 1000 bytes, so the limit holds only if
    // the blocks grow.
    EXPECT_LT(blocks, 100);
    XmlNode* doc = reader.documentElement();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->childCount(), 2);
    EXPECT_EQ(doc->child(1)->attribute(u"N").size(), value.size());
    EXPECT_EQ(doc->child(2)->attribute(u"N"), u"short");
}

// An internal file of `parts` file parts with `records` records each; record texts are long
// enough that records straddle block boundaries.
std::string internalFile(int parts, int records) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KadoInternalFile>\n";
    for (int p = 1; p <= parts; ++p) {
        xml += "<file FileType=\"T" + std::to_string(p) + "\">\n";
        for (int r = 1; r <= records; ++r) {
            // The second field identifies the record: part 2, record 1 gives 2001. This stays
            // unique while a part has fewer than 1000 records. A record takes about 355 bytes, so
            // the third one in a part already crosses a 1000-byte boundary.
            xml += "<record N=\"R" + std::to_string(r) + "\"><f N=\"a\">" + std::string(300, 'x') +
                   "</f><f N=\"b\">" + std::to_string(p * 1000 + r) + "</f></record>\n";
        }
        xml += "</file>\n";
    }
    return xml + "</KadoInternalFile>\n";
}

TEST_F(XmlReaderTest, FilePartsAreReadOnlyAsFarAsNeeded) {
    XMLReader reader;
    reader.SetContent(internalFile(3, 50));
    XmlNode* first = reader.FirstFilePart();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(utf8(first->attribute(u"FileType")), "T1");
    EXPECT_FALSE(reader.atEnd());
    EXPECT_LT(first->childCount(), 50);  // usable before its records are read

    XmlNode* record = reader.FirstRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->closed);
    EXPECT_EQ(record->childCount(), 2);
    EXPECT_EQ(utf8(record->child(2)->text), "1001");
    // Stepping back from the first record fails without moving the cursor, which is why the loop
    // below continues with record 2 and the value 1002.
    EXPECT_EQ(reader.PreviousRecord(), nullptr);

    int count = 1;
    while (XmlNode* next = reader.NextRecord()) {
        ++count;
        // Handed out only whole, though records cross block boundaries.
        ASSERT_TRUE(next->closed);
        ASSERT_EQ(next->child(1)->text.size(), 300u);
        EXPECT_EQ(utf8(next->child(2)->text), std::to_string(1000 + count));
    }
    EXPECT_EQ(count, 50);
    EXPECT_EQ(reader.currentRecord(), first->child(50));  // a failed step leaves the cursor
    EXPECT_EQ(reader.PreviousRecord(), first->child(49));
    EXPECT_EQ(reader.PreviousRecord(), first->child(49));
    // Running out of records in part 1 must not read through the remaining parts.
    EXPECT_FALSE(reader.atEnd());

    XmlNode* second = reader.NextFilePart();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(utf8(second->attribute(u"FileType")), "T2");
    EXPECT_EQ(reader.currentRecord(), nullptr);  // records start over in the new part
    // With no current record, NextRecord starts at the first record of the part.
    EXPECT_EQ(utf8(reader.NextRecord()->child(2)->text), "2001");

    ASSERT_NE(reader.NextFilePart(), nullptr);
    // Finding that there is no fourth part takes reading to the end of the input; the current part
    // stays the third.
    EXPECT_EQ(reader.NextFilePart(), nullptr);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(utf8(reader.currentFilePart()->attribute(u"FileType")), "T3");

    // Rewind clears the position but keeps the tree, so the part found afterwards is the same node
    // as at the start.
    reader.Rewind();
    EXPECT_EQ(reader.currentFilePart(), nullptr);
    EXPECT_EQ(utf8(reader.FirstRecord()->child(2)->text), "1001");  // moves to the first part
    EXPECT_EQ(reader.currentFilePart(), first);
}

TEST_F(XmlReaderTest, EmptyFileAndEmptyParts) {
    struct Case {
        const char* name;
        std::string xml;
        bool hasPart;
    };
    const Case cases[] = {
        {"no file parts", "<KadoInternalFile></KadoInternalFile>", false},
        {"part without records", "<KadoInternalFile><file FileType=\"X\"/></KadoInternalFile>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XMLReader reader;
        reader.SetContent(c.xml);
        EXPECT_EQ(reader.FirstFilePart() != nullptr, c.hasPart);
        EXPECT_EQ(reader.FirstRecord(), nullptr);
        EXPECT_EQ(reader.NextRecord(), nullptr);
        EXPECT_TRUE(reader.atEnd());
    }
    // A reader that was given no input answers null here instead of throwing.
    XMLReader unopened;
    EXPECT_EQ(unopened.FirstFilePart(), nullptr);
    EXPECT_EQ(unopened.NextRecord(), nullptr);
}

TEST_F(XmlReaderTest, BrokenFileFailsWhenReachedOnDemand) {
    XMLReader reader;
    // The extra tag after the closed top element is a parse error, but it lies behind both parts.
    // Each has about 7000 bytes of records, so both parts are found before the reader gets that
    // far.
    reader.SetContent(internalFile(2, 20) + "<trailing>");
    ASSERT_NE(reader.FirstFilePart(), nullptr);
    ASSERT_NE(reader.NextFilePart(), nullptr);
    try {
        reader.NextFilePart();
        ADD_FAILURE() << "no exception";
    } catch (const KadoException& e) {
        EXPECT_EQ(e.code(), 536);
    }
    EXPECT_EQ(reader.NextFilePart(), nullptr);  // no endless retry after the failure
}

TEST_F(XmlReaderTest, FileInTextMode) {
    testing::ScratchDir dir("xml");
    const auto path = dir.path() / "crlf.xml";
    // Written in binary so that the carriage returns and the 0x1A byte reach the file unchanged.
    // Reading has to stop at 0x1A, since the unfinished tag behind it would be a parse error.
    testing::writeFile(path, "<doc>\r\n<a>x\r\ny</a>\r\n</doc>\r\n\x1A<this is not read");
    XMLReader reader;
    reader.SetFile(path.string());
    XmlNode* root = reader.MakeXMLTree();
    EXPECT_EQ(utf8(root->child(1)->child(1)->text), "x\ny");
    EXPECT_EQ(reader.fileName(), path.string());
}

TEST_F(XmlReaderTest, Failures) {
    testing::ScratchDir dir("xmlfail");
    testing::writeFile(dir.path() / "empty.xml", "");
    testing::writeFile(dir.path() / "bad.xml", "<a>\n<b>\n</a>\n");
    std::string deep;
    // The loop includes the limit itself, so it opens one element too many. None is closed, so the
    // depth check has to fire before the missing end tags are noticed.
    for (int i = 0; i <= kMaxXmlDepth; ++i) deep += "<d>";
    testing::writeFile(dir.path() / "deep.xml", deep);
    const std::string missing = (dir.path() / "missing.xml").string();

    struct Case {
        const char* name;
        std::string path;
        int code;
        std::string description;
        std::string function;
    };
    // The missing file and the folder are turned down on opening, with code 534. The other three
    // open normally and fail while being parsed, with code 536 and the path in front of the
    // parser's message.
    const Case cases[] = {
        {"missing file", missing, 534, "File '" + missing + "' could not be opened.",
         "XMLReader::SetFile"},
        {"folder", dir.path().string(), 534,
         "File '" + dir.path().string() + "' could not be opened.", "XMLReader::SetFile"},
        {"empty file", (dir.path() / "empty.xml").string(), 536,
         "Parse error at line 1:\n" + (dir.path() / "empty.xml").string() + ": no element found\n",
         "XMLReader::ReadNextBlock()"},
        {"mismatched tag", (dir.path() / "bad.xml").string(), 536,
         "Parse error at line 3:\n" + (dir.path() / "bad.xml").string() + ": mismatched tag\n",
         "XMLReader::ReadNextBlock()"},
        {"nesting too deep", (dir.path() / "deep.xml").string(), 536,
         "Parse error at line 1:\n" + (dir.path() / "deep.xml").string() + ": elements nested deeper than 256 levels\n",
         "XMLReader::ReadNextBlock()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseXmlFile(c.path);
            ADD_FAILURE() << "no exception";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(utf8(e.description()), c.description);
            EXPECT_EQ(utf8(e.function()), c.function);
        }
    }
}

TEST_F(XmlReaderTest, ParseErrorInSwedishAndReaderStopsAfterIt) {
    setInterfaceLanguage(Language::Swedish);
    XMLReader reader;
    reader.SetContent("<a><b></a>");
    try {
        reader.MakeXMLTree();
        ADD_FAILURE() << "no exception";
    } catch (const KadoException& e) {
        // The surrounding sentence is translated but the parser's own message stays English.
        // Content from a string has no path to put in front of it.
        EXPECT_EQ(utf8(e.description()), "Fel vid parsning av XMLfil på rad 1:\nmismatched tag\n");
    }
    // After a failure the reader counts as finished, so another read returns false instead of
    // throwing again.
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.ReadNextBlock());
}

TEST_F(XmlReaderTest, MakeTreeWithoutFile) {
    XMLReader reader;
    try {
        reader.MakeXMLTree();
        ADD_FAILURE() << "no exception";
    } catch (const KadoException& e) {
        // Asking for a whole tree without any input is an error, unlike asking for a part or
        // record, which gives null.
        EXPECT_EQ(e.code(), 535);
        EXPECT_EQ(utf8(e.function()), "XMLReader::MakeXMLTree()");
    }
}

TEST_F(XmlReaderTest, ReaderIsReusable) {
    XMLReader reader;
    reader.SetContent("<one/>");
    EXPECT_EQ(utf8(reader.MakeXMLTree()->child(1)->name), "one");
    reader.SetContent("<two><x/></two>");
    XmlNode* root = reader.MakeXMLTree();
    // A single child shows that the second SetContent dropped the first tree rather than adding to
    // it.
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(utf8(root->child(1)->name), "two");
    // Ownership passes to the caller: the reader is left without a tree and reads no further,
    // while the released nodes stay usable.
    auto released = reader.releaseTree();
    EXPECT_EQ(reader.root(), nullptr);
    EXPECT_FALSE(reader.ReadNextBlock());
    EXPECT_EQ(released->child(1)->childCount(), 1);
}

TEST_F(XmlReaderTest, EditedChildrenKeepIndexAndParent) {
    XmlNode record(u"record");
    for (const char16_t* n : {u"a", u"", u"b", u""}) record.appendChild(u"f")->attributes[u"N"] = n;
    auto extra = std::make_unique<XmlNode>(u"f");
    extra->attributes[u"N"] = u"c";
    EXPECT_EQ(record.adoptChild(std::move(extra))->index, 5);
    // Removes the second and fourth child, so b moves from 3 to 2 and c from 5 to 3; the indexes
    // have to be renumbered to match.
    record.removeChildrenIf([](const XmlNode& f) { return f.attribute(u"N").empty(); });
    ASSERT_EQ(record.childCount(), 3);
    std::string names;
    // Walking by sibling also checks the links between the nodes that remain.
    for (XmlNode* f = record.child(1); f; f = f->nextSibling()) names += utf8(f->attribute(u"N"));
    EXPECT_EQ(names, "abc");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(record.child(i)->index, i);
        EXPECT_EQ(record.child(i)->parent, &record);
    }
}

TEST_F(XmlReaderTest, DeepBuiltTreeIsFreedWithoutRecursion) {
    auto root = std::make_unique<XmlNode>(u"Root");
    XmlNode* node = root.get();
    // Each node becomes the child of the one before, giving a chain 200000 deep. The nesting limit
    // applied when parsing does not stop trees built by hand.
    for (int i = 0; i < 200000; ++i) node = node->appendChild(u"n");
    root.reset();  // would overflow the stack if freed recursively
    SUCCEED();
}

}  // namespace
}  // namespace kado
