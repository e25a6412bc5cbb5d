// The RegExp class (New RegExp) and the Matches, Match and SubMatches
// objects its Execute returns.
#pragma once

#include <string>
#include <vector>

#include "platform/vbscript/object.h"

namespace vbs {

// A regular expression object: Pattern, IgnoreCase, Global, MultiLine, Test, Execute, Replace.
class RegExpObject : public Object {
public:
    std::u16string typeName() const override { return u"IRegExp2"; }
    int32_t memberId(std::u16string_view name) override;
    Value invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) override;
    const void* idScope() const override { return &kScope; }

private:
    static constexpr int kScope = 0;
    std::u16string m_pattern;
    bool m_ignoreCase = false;
    bool m_global = false;
    bool m_multiLine = false;
};

} // namespace vbs
