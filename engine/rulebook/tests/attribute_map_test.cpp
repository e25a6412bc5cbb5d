/*
 * Checks AttributeMap in two ways. A long run of pseudo-random edits is mirrored on a std::map,
 * and the two are compared after every step. The stamp, a mark made of a source address and an
 * integer key, is then set on small maps to see what drops it and what leaves it. Non-const access
 * counts as a change even when nothing is written, so the tests read through const views wherever
 * the stamp has to survive.
 */
#include "engine/rulebook/attribute_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kado {
namespace {

using Reference = std::map<std::u16string, std::u16string>;

// Walks both maps in step, so the flat map must iterate in std::map's key order as well as hold
// the same pairs. The size check is an ASSERT because a longer flat map would push `kept` past the
// reference's end.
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
    // The fixed seed gives the same edits on every run, so a failure can be repeated.
    std::mt19937 random(7);
    AttributeMap flat;
    Reference reference;
    for (int step = 0; step < 4000; ++step) {
        const std::u16string& name = names[random() % names.size()];
        // The value follows the step (0 gives "a", 27 gives "b"), so an emplace that wrongly
        // overwrote an existing name would nearly always show.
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
                // `place` runs from 0 to size(), so end() is tried as a hint too. The reference
                // needs no hint: a wrong one must not change the result, and a name already
                // present keeps its old value.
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
                // Two of the seven draws land here and one in 50 of those clears, about one step
                // in 175, so the maps have time to fill up between clears.
                if (random() % 50 == 0) {
                    flat.clear();
                    reference.clear();
                }
                break;
        }
        expectSame(flat, reference);
    }
}

// A stamp lets the record builder skip refilling a field: every way the map can change, and
// every access that could lead to a change, must drop it, or a mark or a rename would stay.
TEST(AttributeMap, AnyChangeDropsTheStamp) {
    const int source = 0;
    const std::vector<std::pair<const char*, void (*)(AttributeMap&)>> changes = {
        {"operator[]", [](AttributeMap& m) { m[u"ErrorMsg"] = u"x"; }},
        {"emplace", [](AttributeMap& m) { m.emplace(std::u16string(u"ErrorMsg"), u"x"); }},
        {"emplace_hint",
         [](AttributeMap& m) {
             // The hint is taken through a const view because a non-const begin() drops the stamp
             // by itself and would hide what emplace_hint does.
             m.emplace_hint(std::as_const(m).begin(), std::u16string(u"A"), u"x");
         }},
        {"erase by name", [](AttributeMap& m) { m.erase(u"N"); }},
        {"erase at", [](AttributeMap& m) { m.erase(std::as_const(m).begin()); }},
        {"erase range",
         [](AttributeMap& m) { m.erase(std::as_const(m).begin(), std::as_const(m).end()); }},
        {"find", [](AttributeMap& m) { m.find(u"N")->second = u"y"; }},
        {"lowerBound", [](AttributeMap& m) { m.lowerBound(u"N")->second = u"y"; }},
        {"begin", [](AttributeMap& m) { m.begin()->second = u"y"; }},
        {"end", [](AttributeMap& m) { std::prev(m.end())->second = u"y"; }},
        {"clear", [](AttributeMap& m) { m.clear(); }},
        {"assign",
         [](AttributeMap& m) {
             m.assign({{u"N", u"y"}});
         }},
        {"swap",
         [](AttributeMap& m) {
             AttributeMap other;
             m.swap(other);
         }},
        {"moved from", [](AttributeMap& m) { AttributeMap taken(std::move(m)); }},
        {"moved from by assignment",
         [](AttributeMap& m) {
             // The map checked afterwards is the one moved from, not `taken`.
             AttributeMap taken;
             taken = std::move(m);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        AttributeMap map;
        map.assign({{u"N", u"Belopp"}, {u"OID", u"Belopp"}});
        map.stamp(&source, 7);
        // Without this check a stamp that never held would let the expectation below pass for
        // every row.
        ASSERT_TRUE(map.hasStamp(&source, 7));
        change(map);
        EXPECT_FALSE(map.hasStamp(&source, 7));
    }
}

TEST(AttributeMap, StampMatchesOnlyItsSourceAndKeyAndSurvivesReads) {
    const int source = 0;
    // Same value as `source` on purpose: only the address tells the two apart.
    const int other = 0;
    AttributeMap map;
    map.assign({{u"N", u"Belopp"}});
    // A map never stamped must not match even a null source with key 0.
    EXPECT_FALSE(map.hasStamp(nullptr, 0));
    map.stamp(&source, 1);
    const AttributeMap& view = map;
    EXPECT_NE(view.find(u"N"), view.end());
    EXPECT_EQ(view.begin()->second, u"Belopp");
    EXPECT_TRUE(map.hasStamp(&source, 1));
    EXPECT_FALSE(map.hasStamp(&source, 2));
    EXPECT_FALSE(map.hasStamp(&other, 1));
    // Copies carry the contents, so they may carry the stamp; equality ignores it.
    const AttributeMap copy = map;
    EXPECT_TRUE(copy.hasStamp(&source, 1));
    AttributeMap unstamped;
    unstamped.assign({{u"N", u"Belopp"}});
    EXPECT_EQ(copy, unstamped);
}

}  // namespace
}  // namespace kado
