// Scripting.Dictionary: an ordered key -> item table (the one object
// CreateObject may make).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/vbscript/object.h"

namespace vbs {

// The Dictionary object.
class Dictionary : public Object {
public:
    // Items are released one after another with other objects' (see releaseDeferred).
    ~Dictionary() override {
        releaseDeferred(m_items);
        releaseDeferred(m_keys);
    }
    std::u16string typeName() const override { return u"Dictionary"; }
    int32_t memberId(std::u16string_view name) override;
    Value invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) override;
    bool enumerate(Context& ctx, std::vector<Value>& items) override;
    const void* idScope() const override { return &kScope; }

    size_t count() const { return m_keys.size(); }

private:
    static constexpr int kScope = 0;
    // Text under which a key is filed (by subtype and CompareMode).
    std::u16string slotKey(const Value& key, Context& ctx) const;
    int64_t find(const Value& key, Context& ctx) const;
    void reindex(Context& ctx);

    std::vector<Value> m_keys;
    std::vector<Value> m_items;
    std::unordered_map<std::u16string, size_t> m_index;
    int32_t m_compareMode = 0; // vbBinaryCompare
};

} // namespace vbs
