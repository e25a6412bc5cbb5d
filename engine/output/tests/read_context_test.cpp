/*
 * Builds trees of read units by hand and checks how they are collected, pruned, searched, cleared
 * and reused. A tree grows through beginUnit, which appends a child and returns it, so nesting
 * follows from which context the next call is made on. Most checks flatten the tree to text with
 * shape and compare it with a literal, so a wrong order, a lost value or a stray child shows up in
 * one comparison.
 */
#include "engine/output/read_context.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/rulebook/unit_definition.h"

namespace kado {
namespace {

// The read tree as text: name(children...), leaves with their value as name=value.
std::string shape(const ReadContext& context)
{
    // The name of the context passed in is not printed, only what lies below it. Characters are
    // narrowed one by one, so names and values have to be ASCII here.
    std::string out;
    for (const auto& child : context.children()) {
        if (!out.empty())
            out += " ";
        out += std::string(child->name().begin(), child->name().end());
        if (child->children().empty()) {
            // A leaf without a value prints as its bare name, which is how a value left over from
            // earlier use would be noticed.
            if (!child->entry().value.empty())
                out += "=" + std::string(child->entry().value.begin(), child->entry().value.end());
        } else {
            out += "(" + shape(*child) + ")";
        }
    }
    return out;
}

// root: Open(Account=123 Date=0101) Post(Amount=5 Ref=R1) Post(Amount=7)
struct Tree {
    ReadContext root{u"", nullptr};
    // Points into root's own tree, so it is of no use once root has been cleared or the unit
    // pruned.
    ReadContext* lastPost = nullptr;

    Tree()
    {
        auto& open = root.beginUnit(nullptr, u"Open");
        open.beginUnit(nullptr, u"Account").setValue(u"123");
        open.beginUnit(nullptr, u"Date").setValue(u"0101");
        auto& post1 = root.beginUnit(nullptr, u"Post");
        post1.beginUnit(nullptr, u"Amount").setValue(u"5");
        post1.beginUnit(nullptr, u"Ref").setValue(u"R1");
        auto& post2 = root.beginUnit(nullptr, u"Post");
        post2.beginUnit(nullptr, u"Amount").setValue(u"7");
        lastPost = &post2;
    }
};

TEST(ReadContextTest, CollectsLeavesDepthFirstInReadingOrder)
{
    Tree tree;
    // The pairs hold pointers to names and entries inside the tree, so the tree must outlive the
    // list and stay unchanged while it is read.
    std::vector<std::pair<const std::u16string*, const FieldEntry*>> fields;
    tree.root.collectFields(fields);
    std::string names;
    for (const auto& [name, entry] : fields)
        names += std::string(name->begin(), name->end()) + " ";
    EXPECT_EQ(names, "Account Date Amount Ref Amount ");

    ReadContext empty(u"", nullptr);
    fields.clear();
    empty.collectFields(fields);
    EXPECT_TRUE(fields.empty());  // the root never contributes itself
}

TEST(ReadContextTest, CollectsLeavesOfADeepTreeAtEveryLevelInReadingOrder)
{
    // A leaf before and after each nested level: the walk must come back up through every
    // level, however deep, in order.
    for (const int levels : {1, 15, 16, 17, 40, 1000}) {
        SCOPED_TRACE(levels);
        ReadContext root(u"", nullptr);
        std::vector<ReadContext*> path{&root};
        for (int n = 0; n < levels; ++n) {
            path.back()->beginUnit(nullptr, u"Before").setValue(std::u16string(1, u'a' + n % 26));
            path.push_back(&path.back()->beginUnit(nullptr, u"Level"));
        }
        path.back()->beginUnit(nullptr, u"Bottom").setValue(u"!");
        // Each After lands behind the Level child of the same parent. With levels = 1 the root
        // holds Before=a, Level(Bottom=!) and After=A, so the values read "a!A" and there are 2 *
        // 1 + 1 = 3 fields.
        for (int n = levels - 1; n >= 0; --n)
            path[n]->beginUnit(nullptr, u"After").setValue(std::u16string(1, u'A' + n % 26));

        std::u16string expected;
        for (int n = 0; n < levels; ++n)
            expected += char16_t(u'a' + n % 26);
        expected += u'!';
        for (int n = levels - 1; n >= 0; --n)
            expected += char16_t(u'A' + n % 26);

        std::vector<std::pair<const std::u16string*, const FieldEntry*>> fields;
        root.collectFields(fields);
        std::u16string values;
        for (const auto& [name, entry] : fields)
            values += entry->value;
        EXPECT_TRUE(values == expected);
        EXPECT_EQ(fields.size(), static_cast<std::size_t>(2 * levels + 1));
    }
}

TEST(ReadContextTest, PruneKeepsNamedUnitsAndThePathToThem)
{
    struct Row {
        const char* name;
        std::vector<std::u16string> keep;
        std::string expected;
        bool emptied;
    };
    // Keeping Account also keeps Open as the path to it but drops its sibling Date, while keeping
    // Open itself keeps both fields though neither is named. In the last row Rxf and Dxxe share
    // length, first and last letter with Ref and Date, so a comparison that skips the middle would
    // wrongly keep them.
    const Row rows[] = {
        {"nothing kept", {}, "", true},
        {"a field kept wherever it is", {u"Account"}, "Open(Account=123)", false},
        {"a field of several records", {u"Amount"}, "Post(Amount=5) Post(Amount=7)", false},
        {"a whole unit kept", {u"Open"}, "Open(Account=123 Date=0101)", false},
        {"the empty entry names the root", {u""}, "Open(Account=123 Date=0101) Post(Amount=5 Ref=R1) Post(Amount=7)", false},
        {"unknown names keep nothing", {u"Nope"}, "", true},
        {"a name of the same length and ends is another name", {u"Rxf", u"Dxxe"}, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Pruning changes the tree, so each row starts from a fresh one.
        Tree tree;
        // The result is true when nothing is left below the root.
        EXPECT_EQ(tree.root.prune(row.keep), row.emptied);
        EXPECT_EQ(shape(tree.root), row.expected);
    }
}

TEST(ReadContextTest, LookupsAndClear)
{
    Tree tree;
    EXPECT_EQ(tree.root.lastChild(), tree.lastPost);
    ASSERT_NE(tree.root.childById(u"Post"), nullptr);
    EXPECT_EQ(tree.root.childById(u"Post")->childById(u"Ref")->entry().value, u"R1");  // the first
    EXPECT_EQ(tree.root.childById(u"Nope"), nullptr);
    tree.root.clear();
    EXPECT_EQ(tree.root.lastChild(), nullptr);
    EXPECT_EQ(shape(tree.root), "");

    // The three definitions are built alike, so only their addresses tell them apart: the lookup
    // goes by identity, not content.
    const UnitDefinition a, b, absent;
    // This reference is used after two more units are added, so adding siblings must not move a
    // context. The second unit with &a also shows that the first match wins.
    ReadContext& first = tree.root.beginUnit(&a, u"A");
    tree.root.beginUnit(&b, u"B");
    tree.root.beginUnit(&a, u"A");
    EXPECT_EQ(tree.root.childByUnit(&a), &first);
    EXPECT_EQ(tree.root.childByUnit(&b)->name(), u"B");
    EXPECT_EQ(tree.root.childByUnit(&absent), nullptr);
}

// Contexts dropped by a prune are reused: a unit read afterwards must carry nothing of theirs.
TEST(ReadContextTest, UnitsReadAfterAPruneStartEmpty)
{
    Tree tree;
    // Has to outlive the tree's use of it, since a unit begun with a pointer to a name refers to
    // this very string; the last check compares the data addresses.
    const std::u16string post = u"Post";
    EXPECT_FALSE(tree.root.prune({}, &post));  // keeps the payments, drops Open and its fields
    EXPECT_EQ(shape(tree.root), "Post(Amount=5 Ref=R1) Post(Amount=7)");
    // The prune drops three contexts, Open, Account and Date, and three are begun here, so any
    // reuse would bring an old child list or a value such as 0101 to light.
    auto& open = tree.root.beginUnit(nullptr, u"Open");
    open.beginUnit(nullptr, &post);
    auto& date = open.beginUnit(nullptr, u"Date");
    EXPECT_TRUE(date.children().empty());
    EXPECT_TRUE(date.entry().value.empty());
    EXPECT_EQ(shape(tree.root), "Post(Amount=5 Ref=R1) Post(Amount=7) Open(Post Date)");
    EXPECT_EQ(tree.root.childById(u"Open")->childById(u"Post")->name().data(), post.data());
}

}  // namespace
}  // namespace kado
