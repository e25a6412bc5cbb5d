#include "engine/rulebook/attribute_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace kado {
namespace {

using Reference = std::map<std::u16string, std::u16string>;

void expectSame(const AttributeMap& flat, const Reference& reference) {
    ASSERT_EQ(flat.size(), reference.size());
    auto kept = reference.begin();
    for (const auto& [name, value] : flat) {
        EXPECT_EQ(name, kept->first);
        EXPECT_EQ(value, kept->second);
        ++kept;
    }
}

// The same edits on the flat map and on std::map, with names around the walked/searched size
// limit, names that are prefixes of others and characters above 0x7fff (order by unit value).
TEST(AttributeMap, AgreesWithStdMapOverRandomEdits) {
    const std::vector<std::u16string> names = {u"",     u"A",      u"AB",  u"Index",    u"Line",
                                               u"N",    u"Na",     u"OID", u"ErrorMsg", u"b",
                                               u"\xe5", u"\xffff", u"Z"};
    std::mt19937 random(7);
    AttributeMap flat;
    Reference reference;
    for (int step = 0; step < 4000; ++step) {
        const std::u16string& name = names[random() % names.size()];
        const std::u16string value(1, static_cast<char16_t>(u'a' + step % 26));
        switch (random() % 7) {
            case 0:
                flat[name] = value;
                reference[name] = value;
                break;
            case 1: {
                const auto [at, added] = flat.emplace(name, value);
                const auto [expected, expectedAdded] = reference.emplace(name, value);
                EXPECT_EQ(added, expectedAdded);
                EXPECT_EQ(at->second, expected->second);
                break;
            }
            case 2: {
                // A hint anywhere, right or wrong.
                const std::size_t place = flat.empty() ? 0 : random() % (flat.size() + 1);
                const auto at = flat.emplace_hint(flat.begin() + place, name, value);
                EXPECT_EQ(at->first, name);
                reference.emplace(name, value);
                break;
            }
            case 3:
                EXPECT_EQ(flat.erase(name), reference.erase(name));
                break;
            case 4:
                EXPECT_EQ(flat.count(name), reference.count(name));
                EXPECT_EQ(flat.find(name) == flat.end(), reference.find(name) == reference.end());
                break;
            default:
                if (random() % 50 == 0) {
                    flat.clear();
                    reference.clear();
                }
                break;
        }
        expectSame(flat, reference);
    }
}

}  // namespace
}  // namespace kado
