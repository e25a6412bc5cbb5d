#include "engine/output/internal/stamped_fields.h"

#include <gtest/gtest.h>

namespace kado::internal {
namespace {

std::unique_ptr<XmlNode> stamped(const void* source, std::uint64_t key)
{
    auto node = std::make_unique<XmlNode>(u"f");
    node->attributes.stamp(source, key);
    return node;
}

// Many stamps share slots: whatever is given back must carry the stamp asked for, and a node
// pushed out by another stamp is simply not found.
TEST(StampedFields, GivesBackOnlyNodesOfTheStampAskedFor)
{
    const int sources[2] = {};
    constexpr std::uint64_t kKeys = 600;
    StampedFields fields;
    for (const int& source : sources)
        for (std::uint64_t key = 0; key < kKeys; ++key) {
            std::unique_ptr<XmlNode> node = stamped(&source, key);
            fields.setAside(node);
        }
    int found = 0;
    for (const int& source : sources)
        for (std::uint64_t key = 0; key < kKeys; ++key) {
            std::unique_ptr<XmlNode> node = std::make_unique<XmlNode>(u"f");
            XmlNode* unstamped = node.get();
            if (fields.take(node, &source, key)) {
                ++found;
                EXPECT_TRUE(node->attributes.hasStamp(&source, key));
            } else {
                EXPECT_EQ(node.get(), unstamped) << "a miss leaves the node as it is";
            }
        }
    EXPECT_GT(found, 0);
    EXPECT_LT(found, static_cast<int>(2 * kKeys)) << "more stamps than slots";
}

// A node taken leaves the one it replaces set aside under that one's own stamp.
TEST(StampedFields, TheReplacedNodeIsFoundUnderItsOwnStamp)
{
    const int unit = 0;
    StampedFields fields;
    std::unique_ptr<XmlNode> node = stamped(&unit, 1);
    XmlNode* first = node.get();
    fields.setAside(node);
    node = stamped(&unit, 2);
    XmlNode* second = node.get();
    ASSERT_TRUE(fields.take(node, &unit, 1));
    EXPECT_EQ(node.get(), first);
    ASSERT_TRUE(fields.take(node, &unit, 2));
    EXPECT_EQ(node.get(), second);
    EXPECT_FALSE(fields.take(node, &unit, 3));
}

}  // namespace
}  // namespace kado::internal
