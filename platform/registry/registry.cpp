/*
 * Implements the registry calls on top of whole-hive snapshots and locked hive rewrites. A root
 * and key path first become one or two places: ClassesRoot stands for Software\Classes in the user
 * hive and then in the machine hive, other roots for a single hive. Lookups take the first hit and
 * enumerations merge the places, while new keys and values go to the user's side. Changes run as
 * callbacks inside modifyHive and look their keys up again there, because that hive is read afresh
 * under the lock and may differ from the snapshot checked before.
 */
#include "platform/registry/registry.h"

#include "platform/registry/internal/hive.h"
#include "platform/registry/internal/hive_file.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace lumora::registry {

namespace {

using internal::Hive;
using internal::Key;
using internal::Value;
using internal::ValueType;

constexpr std::u16string_view kClasses = u"Software\\Classes";

// An empty path gives Software\Classes itself, and .txt gives Software\Classes\.txt.
std::u16string classesPath(const std::u16string& keyPath)
{
    std::u16string p(kClasses);
    if (!keyPath.empty()) {
        p.push_back(u'\\');
        p += keyPath;
    }
    return p;
}

// The hive and path a root-relative path lives at; ClassesRoot gives the user's classes first.
struct Place {
    Root hive;
    std::u16string path;
};

// The order matters: findValue stops at the first hit, and the enumerations keep the first
// spelling they meet.
std::vector<Place> readPlaces(Root root, const std::u16string& keyPath)
{
    if (root == Root::ClassesRoot)
        return {{Root::CurrentUser, classesPath(keyPath)}, {Root::LocalMachine, classesPath(keyPath)}};
    return {{root, keyPath}};
}

// Writing a class value that exists only in the machine hive therefore adds a user value that
// hides it and leaves the machine's as it was.
Place writePlace(Root root, const std::u16string& keyPath)
{
    if (root == Root::ClassesRoot)
        return {Root::CurrentUser, classesPath(keyPath)};
    return {root, keyPath};
}

// The first value found along the places, or nothing.
std::optional<Value> findValue(Root root, const std::u16string& keyPath, const std::u16string& name)
{
    // The search goes by value, not by key: a user key that lacks the value does not stop the
    // machine hive from supplying it.
    for (const auto& place : readPlaces(root, keyPath)) {
        // Holding the snapshot keeps the key and value pointers below valid until the value is
        // copied out.
        const auto hive = internal::loadHive(place.hive);
        if (const Key* key = hive->find(place.path))
            if (const Value* v = key->findValue(name))
                return *v;
    }
    return std::nullopt;
}

// Names the hive file cannot hold: a line break would end its line.
bool hasControlCharacter(std::u16string_view name)
{
    // This also refuses U+0001, which Hive uses to join path components in its map keys.
    for (char16_t c : name)
        if (c < 0x20)
            return true;
    return false;
}

bool setValue(Root root, const std::u16string& keyPath, Value value)
{
    if (hasControlCharacter(keyPath) || hasControlCharacter(value.name))
        return false;
    const Place place = writePlace(root, keyPath);
    return internal::modifyHive(place.hive, [&](Hive& hive) {
        Key& key = hive.create(place.path);
        if (Value* existing = key.findValue(value.name)) {
            // Names match without regard to case, so writing PATH over Path replaces type and data
            // but leaves the name Path.
            value.name = existing->name;  // keep the spelling the value was created with
            *existing = value;
        } else {
            key.values.push_back(value);
        }
        return true;
    });
}

}  // namespace

bool readString(Root root, const std::u16string& keyPath, const std::u16string& valueName,
                std::u16string& out)
{
    const auto v = findValue(root, keyPath, valueName);
    // The type is checked after the lookup, so a user value of another type hides a machine string
    // of the same name and the call fails, leaving out untouched. Expandable strings are returned
    // as stored, with their variables unexpanded.
    if (!v || (v->type != static_cast<std::uint32_t>(ValueType::String) &&
               v->type != static_cast<std::uint32_t>(ValueType::ExpandString)))
        return false;
    out = v->text;
    return true;
}

bool writeString(Root root, const std::u16string& keyPath, const std::u16string& valueName,
                 const std::u16string& value)
{
    Value v;
    v.name = valueName;
    // The stored type is replaced too, so writing over an expandable string makes it a plain one.
    v.type = static_cast<std::uint32_t>(ValueType::String);
    v.text = value;
    return setValue(root, keyPath, std::move(v));
}

bool readDword(Root root, const std::u16string& keyPath, const std::u16string& valueName,
               std::uint32_t& out)
{
    const auto v = findValue(root, keyPath, valueName);
    // Types are not converted: a string holding digits fails here.
    if (!v || v->type != static_cast<std::uint32_t>(ValueType::Dword))
        return false;
    out = v->dword;
    return true;
}

bool writeDword(Root root, const std::u16string& keyPath, const std::u16string& valueName,
                std::uint32_t value)
{
    Value v;
    v.name = valueName;
    v.type = static_cast<std::uint32_t>(ValueType::Dword);
    v.dword = value;
    return setValue(root, keyPath, std::move(v));
}

bool createKey(Root root, const std::u16string& keyPath)
{
    if (hasControlCharacter(keyPath))
        return false;
    const Place place = writePlace(root, keyPath);
    // An existing key succeeds without the lock or a rewrite, even in a read-only hive. For
    // ClassesRoot only the user's side is checked, so a key found only in the machine hive is
    // still created for the user.
    if (internal::loadHive(place.hive)->find(place.path))
        return true;
    return internal::modifyHive(place.hive, [&](Hive& hive) {
        hive.create(place.path);
        return true;
    });
}

bool keyExists(Root root, const std::u16string& keyPath)
{
    // A path that is empty or only backslashes has no components and means the root, which exists
    // even without a file.
    if (internal::splitPath(keyPath).empty())
        return true;
    for (const auto& place : readPlaces(root, keyPath))
        if (internal::loadHive(place.hive)->find(place.path))
            return true;
    return false;
}

bool deleteKey(Root root, const std::u16string& keyPath)
{
    // Needed above all for ClassesRoot, where an empty path would otherwise turn into
    // Software\Classes and remove all of the classes.
    if (internal::splitPath(keyPath).empty())
        return false;  // roots stay
    bool found = false;
    bool ok = true;
    // Both hives are tried even if one fails, since a machine copy left behind would still show
    // through ClassesRoot.
    for (const auto& place : readPlaces(root, keyPath)) {
        if (!internal::loadHive(place.hive)->find(place.path))
            continue;
        found = true;
        const bool written = internal::modifyHive(
            place.hive, [&](Hive& hive) { return hive.remove(place.path); });
        // Not written is fine only when another process deleted it between the look and the lock.
        if (!written && internal::loadHive(place.hive)->find(place.path))
            ok = false;
    }
    return found && ok;
}

bool deleteValue(Root root, const std::u16string& keyPath, const std::u16string& valueName)
{
    for (const auto& place : readPlaces(root, keyPath)) {
        const auto hive = internal::loadHive(place.hive);
        const Key* key = hive->find(place.path);
        if (!key || !key->findValue(valueName))
            continue;
        // Only the first place holding the value is changed, so a machine value of the same name
        // becomes visible afterwards.
        return internal::modifyHive(place.hive, [&](Hive& h) {
            Key* k = h.find(place.path);
            if (!k)
                return false;
            const std::u16string folded = internal::foldName(valueName);
            // When another process has already removed the value, nothing is erased and the false
            // result keeps the file from being rewritten.
            return std::erase_if(k->values, [&](const Value& v) {
                       return internal::foldName(v.name) == folded;
                   }) > 0;
        });
    }
    return false;
}

bool enumSubkeys(Root root, const std::u16string& keyPath, std::vector<std::u16string>& names)
{
    names.clear();
    bool found = false;
    // Entry i is the folded form of names[i]; the two lists must grow together, as the sort below
    // relies on it.
    std::vector<std::u16string> folded;
    for (const auto& place : readPlaces(root, keyPath)) {
        const auto hive = internal::loadHive(place.hive);
        if (!hive->find(place.path))
            continue;
        found = true;
        for (auto& name : hive->subkeys(place.path)) {
            std::u16string f = internal::foldName(name);
            if (std::find(folded.begin(), folded.end(), f) != folded.end())
                continue;
            folded.push_back(std::move(f));
            names.push_back(std::move(name));
        }
    }
    if (root == Root::ClassesRoot) {
        // Keep the union in one case-insensitive order.
        std::vector<std::size_t> order(names.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Each hive's list is sorted but their concatenation is not. User keys b, d and machine
        // keys a, c arrive as b, d, a, c; the sorted indices 2, 0, 3, 1 yield a, b, c, d.
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return folded[a] < folded[b]; });
        std::vector<std::u16string> sorted;
        for (std::size_t i : order)
            sorted.push_back(std::move(names[i]));
        names = std::move(sorted);
    }
    return found;
}

// Names keep their stored order, the user's before the machine's, and the default value appears as
// an empty name. A key without values gives true and an empty list.
bool enumValues(Root root, const std::u16string& keyPath, std::vector<std::u16string>& names)
{
    names.clear();
    bool found = false;
    std::vector<std::u16string> folded;
    for (const auto& place : readPlaces(root, keyPath)) {
        const auto hive = internal::loadHive(place.hive);
        const Key* key = hive->find(place.path);
        if (!key)
            continue;
        found = true;
        for (const auto& v : key->values) {
            std::u16string f = internal::foldName(v.name);
            if (std::find(folded.begin(), folded.end(), f) != folded.end())
                continue;
            folded.push_back(std::move(f));
            names.push_back(v.name);
        }
    }
    return found;
}

std::filesystem::path hivePath(Root hive)
{
    return internal::hiveFile(hive);
}

}  // namespace lumora::registry
