/*
 * Keeps a script's keys and items in two parallel vectors in insertion order, with a hash index
 * from a text form of the key to its position in both. memberId turns a member name into an id,
 * and invoke acts on that id, treating assignments apart from reads and method calls. Lookups go
 * through slotKey, so two keys are the same when their texts are. Changes must keep the vectors
 * equally long and the index in step with them, which is why renaming or removing a key ends in
 * reindex.
 */
#include "platform/vbscript/dictionary.h"

#include <cstdio>

#include "platform/vbscript/internal/builtin_util.h"

namespace vbs {

using namespace internal;

namespace {

enum Member : int32_t { kAdd = 1, kExists, kItem, kItems, kKeys, kRemove, kRemoveAll, kCount, kCompareMode, kKey };

} // namespace

// The name is folded before it is compared, so the table entries have to be written in folded
// form.
int32_t Dictionary::memberId(std::u16string_view name) {
    static const std::pair<std::u16string_view, int32_t> kMembers[] = {
        {u"add", kAdd},       {u"exists", kExists},       {u"item", kItem},   {u"items", kItems},
        {u"keys", kKeys},     {u"remove", kRemove},       {u"removeall", kRemoveAll},
        {u"count", kCount},   {u"comparemode", kCompareMode}, {u"key", kKey},
    };
    auto folded = foldCase(name);
    for (auto& [n, id] : kMembers) {
        if (n == folded) return id;
    }
    return kUnknownMember;
}

// The first letter keeps the types apart: the string "1" files as "s1" and the number 1 as "d1".
std::u16string Dictionary::slotKey(const Value& key, Context& ctx) const {
    switch (key.type()) {
    case VarType::String: return u's' + (m_compareMode != 0 ? lower(key.asString()) : key.asString());
    case VarType::Empty: return u"e";
    case VarType::Null: return u"n";
    case VarType::Object: {
        char buf[32];
        // Objects are told apart by address, so two objects with equal contents are different
        // keys.
        std::snprintf(buf, sizeof buf, "o%p", static_cast<const void*>(key.asObject().get()));
        std::u16string s;
        for (const char* p = buf; *p; ++p) s.push_back(static_cast<char16_t>(*p));
        return s;
    }
    case VarType::Array: throwError(kErrTypeMismatch);
    default: {
        // Numbers of any subtype file under their value: 1 and 1.0 are the same key.
        double d = toDouble(key, ctx.locale());
        char buf[40];
        // Seventeen significant digits are enough to give different doubles different texts.
        std::snprintf(buf, sizeof buf, "d%.17g", d);
        std::u16string s;
        for (const char* p = buf; *p; ++p) s.push_back(static_cast<char16_t>(*p));
        return s;
    }
    }
}

int64_t Dictionary::find(const Value& key, Context& ctx) const {
    auto it = m_index.find(slotKey(key, ctx));
    return it == m_index.end() ? -1 : static_cast<int64_t>(it->second);
}

// Rebuilds the index from m_keys in time proportional to their number. After the first of three
// keys is removed, positions 1 and 2 become 0 and 1.
void Dictionary::reindex(Context& ctx) {
    m_index.clear();
    for (size_t i = 0; i < m_keys.size(); ++i) m_index[slotKey(m_keys[i], ctx)] = i;
}

// Hands out a copy of the keys, so later changes to the table don't alter the list being walked.
bool Dictionary::enumerate(Context&, std::vector<Value>& items) {
    items = m_keys;
    return true;
}

Value Dictionary::invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) {
    if (id == kDefaultMember) id = kItem;
    auto need = [&](size_t n) {
        if (args.size() != n) throwError(kErrWrongArgs);
    };
    if (kind != InvokeKind::Get) {
        switch (id) {
        case kItem: {
            need(2);
            int64_t i = find(args[0], ctx);
            Value v = args[1];
            if (kind == InvokeKind::Let && v.isObject()) throwError(kErrWrongArgs);
            if (i < 0) {
                // The size before the push is the position the new entry will get, so the index is
                // written first.
                m_index[slotKey(args[0], ctx)] = m_keys.size();
                m_keys.push_back(args[0]);
                m_items.push_back(std::move(v));
            } else {
                m_items[static_cast<size_t>(i)] = std::move(v);
            }
            return {};
        }
        case kKey: {
            need(2);
            int64_t i = find(args[0], ctx);
            if (i < 0) throwError(kErrElementNotFound);
            // The new key must be unused, and the entry's own current key counts as used. A
            // renamed entry keeps its position and item.
            if (find(args[1], ctx) >= 0) throwError(kErrKeyExists);
            m_keys[static_cast<size_t>(i)] = args[1];
            reindex(ctx);
            return {};
        }
        case kCompareMode: {
            need(1);
            // Keys already filed have texts made under the old mode, so the mode can change only
            // while the table is empty.
            if (!m_keys.empty()) throwError(kErrInvalidCall);
            int32_t mode = lng(ctx, args[0]);
            if (mode < 0) throwError(kErrInvalidCall);
            m_compareMode = mode;
            return {};
        }
        default: throwError(kErrNoMember);
        }
    }
    switch (id) {
    case kAdd: {
        need(2);
        std::u16string k = slotKey(args[0], ctx);
        if (m_index.count(k)) throwError(kErrKeyExists);
        m_index.emplace(std::move(k), m_keys.size());
        m_keys.push_back(args[0]);
        m_items.push_back(args[1]);
        return {};
    }
    case kExists: need(1); return Value::boolean(find(args[0], ctx) >= 0);
    case kItem: {
        need(1);
        int64_t i = find(args[0], ctx);
        if (i < 0) {
            // Reading a missing key adds it, as the object does.
            m_index[slotKey(args[0], ctx)] = m_keys.size();
            m_keys.push_back(args[0]);
            // An Empty item keeps both vectors equally long, so reading a missing key also raises
            // Count.
            m_items.emplace_back();
            return {};
        }
        return m_items[static_cast<size_t>(i)];
    }
    case kItems: need(0); return Value::array(ArrayData::vector(m_items));
    case kKeys: need(0); return Value::array(ArrayData::vector(m_keys));
    case kRemove: {
        need(1);
        int64_t i = find(args[0], ctx);
        if (i < 0) throwError(kErrElementNotFound);
        m_keys.erase(m_keys.begin() + i);
        m_items.erase(m_items.begin() + i);
        reindex(ctx);
        return {};
    }
    case kRemoveAll:
        need(0);
        m_keys.clear();
        m_items.clear();
        m_index.clear();
        return {};
    case kCount: need(0); return Value::longValue(static_cast<int32_t>(m_keys.size()));
    case kCompareMode: need(0); return Value::longValue(m_compareMode);
    default: throwError(kErrNoMember);
    }
}

void registerDictionary(BuiltinTable& t) {
    t.addProgId(u"Scripting.Dictionary", [] { return ObjectRef(std::make_shared<Dictionary>()); });
}

} // namespace vbs
