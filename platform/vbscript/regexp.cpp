#include "platform/vbscript/regexp.h"

#include <regex>

#include "platform/vbscript/internal/builtin_util.h"

namespace vbs {

using namespace internal;

namespace {

// std::regex has no char16_t traits: patterns and subjects travel as wchar_t, unit for unit.
std::wstring widen(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
std::u16string narrow(std::wstring_view s) {
    std::u16string r;
    r.reserve(s.size());
    for (wchar_t c : s) r.push_back(static_cast<char16_t>(c));
    return r;
}

// Longest subject searched at all.
constexpr size_t kMaxSubject = 1 << 20;
// Longest subject the backtracking matcher gets: it recurses once per character, so longer texts
// go to the polynomial matcher (or are refused when the pattern needs backtracking).
constexpr size_t kMaxBacktrackSubject = 4096;

// What a pattern needs from the matcher.
struct PatternShape {
    bool backReference = false;   // \1 .. \9: only the backtracking matcher has them
    bool nestedQuantifier = false; // (a+)+ and kin: exponential under backtracking
};

PatternShape shapeOf(std::u16string_view p) {
    PatternShape shape;
    std::vector<bool> groupHasQuantifier; // per open group
    bool lastGroupHadQuantifier = false;
    for (size_t i = 0; i < p.size(); ++i) {
        char16_t c = p[i];
        bool quantifier = c == u'*' || c == u'+' || c == u'?' || c == u'{';
        if (c == u'\\' && i + 1 < p.size()) {
            if (p[i + 1] >= u'1' && p[i + 1] <= u'9') shape.backReference = true;
            ++i;
            lastGroupHadQuantifier = false;
            continue;
        }
        if (c == u'[') {
            while (i < p.size() && p[i] != u']') {
                if (p[i] == u'\\') ++i;
                ++i;
            }
            lastGroupHadQuantifier = false;
            continue;
        }
        if (c == u'(') {
            groupHasQuantifier.push_back(false);
            lastGroupHadQuantifier = false;
            continue;
        }
        if (c == u')') {
            lastGroupHadQuantifier = !groupHasQuantifier.empty() && groupHasQuantifier.back();
            if (!groupHasQuantifier.empty()) groupHasQuantifier.pop_back();
            if (lastGroupHadQuantifier && !groupHasQuantifier.empty()) groupHasQuantifier.back() = true;
            continue;
        }
        if (quantifier) {
            if (lastGroupHadQuantifier) shape.nestedQuantifier = true;
            if (!groupHasQuantifier.empty()) groupHasQuantifier.back() = true;
        }
        lastGroupHadQuantifier = false;
    }
    return shape;
}

struct MatchData {
    std::u16string value;
    int32_t firstIndex = 0;
    std::vector<Value> subMatches; // strings, or Empty for groups that did not take part
};

class SubMatches : public Object {
public:
    explicit SubMatches(std::vector<Value> items) : m_items(std::move(items)) {}
    std::u16string typeName() const override { return u"ISubMatches"; }
    int32_t memberId(std::u16string_view name) override {
        auto f = foldCase(name);
        if (f == u"item") return 1;
        if (f == u"count") return 2;
        return kUnknownMember;
    }
    Value invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) override {
        if (kind != InvokeKind::Get) throwError(kErrNoMember);
        if (id == 2) return Value::longValue(static_cast<int32_t>(m_items.size()));
        if (args.size() != 1) throwError(kErrWrongArgs);
        int32_t i = lng(ctx, args[0]);
        if (i < 0 || static_cast<size_t>(i) >= m_items.size()) throwError(kErrInvalidCall);
        return m_items[static_cast<size_t>(i)];
    }
    bool enumerate(Context&, std::vector<Value>& items) override {
        items = m_items;
        return true;
    }

private:
    std::vector<Value> m_items;
};

class Match : public Object {
public:
    explicit Match(MatchData d) : m_data(std::move(d)) {}
    std::u16string typeName() const override { return u"IMatch2"; }
    int32_t memberId(std::u16string_view name) override {
        auto f = foldCase(name);
        if (f == u"value") return 1;
        if (f == u"firstindex") return 2;
        if (f == u"length") return 3;
        if (f == u"submatches") return 4;
        return kUnknownMember;
    }
    Value invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) override {
        if (kind != InvokeKind::Get) throwError(kErrNoMember);
        if (id == 4 && !args.empty()) {
            // m.SubMatches(i): the collection's default member
            SubMatches sub(m_data.subMatches);
            return sub.invoke(ctx, kDefaultMember, kind, args);
        }
        if (!args.empty()) throwError(kErrWrongArgs);
        switch (id) {
        case kDefaultMember:
        case 1: return Value::string(m_data.value);
        case 2: return Value::longValue(m_data.firstIndex);
        case 3: return Value::longValue(static_cast<int32_t>(m_data.value.size()));
        case 4: return Value::object(std::make_shared<SubMatches>(m_data.subMatches));
        default: throwError(kErrNoMember);
        }
    }

private:
    MatchData m_data;
};

class Matches : public Object {
public:
    explicit Matches(std::vector<Value> items) : m_items(std::move(items)) {}
    std::u16string typeName() const override { return u"IMatchCollection2"; }
    int32_t memberId(std::u16string_view name) override {
        auto f = foldCase(name);
        if (f == u"item") return 1;
        if (f == u"count") return 2;
        return kUnknownMember;
    }
    Value invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) override {
        if (kind != InvokeKind::Get) throwError(kErrNoMember);
        if (id == 2) return Value::longValue(static_cast<int32_t>(m_items.size()));
        if (args.size() != 1) throwError(kErrWrongArgs);
        int32_t i = lng(ctx, args[0]);
        if (i < 0 || static_cast<size_t>(i) >= m_items.size()) throwError(kErrInvalidCall);
        return m_items[static_cast<size_t>(i)];
    }
    bool enumerate(Context&, std::vector<Value>& items) override {
        items = m_items;
        return true;
    }

private:
    std::vector<Value> m_items;
};

enum Member : int32_t { kPattern = 1, kIgnoreCase, kGlobal, kMultiLine, kTest, kExecute, kReplace };

// Compiles for a subject of subjectLength units, choosing the matcher that cannot blow up on it.
std::wregex compile(const std::u16string& pattern, bool ignoreCase, bool multiLine, size_t subjectLength) {
    if (subjectLength > kMaxSubject) throwError(kErrOutOfMemory);
    auto flags = std::regex_constants::ECMAScript;
    PatternShape shape = shapeOf(pattern);
    if (shape.nestedQuantifier || subjectLength > kMaxBacktrackSubject) {
        // Too long or too ambiguous to backtrack safely.
        if (shape.backReference) throwError(kErrInvalidCall);
        flags |= std::regex_constants::__polynomial;
    }
    if (ignoreCase) flags |= std::regex_constants::icase;
    if (multiLine) flags |= std::regex_constants::multiline;
    try {
        return std::wregex(widen(pattern), flags);
    } catch (const std::regex_error& e) {
        if (e.code() == std::regex_constants::error_paren) throwError(kErrRegexParen);
        if (e.code() == std::regex_constants::error_brack) throwError(kErrRegexBracket);
        if (e.code() == std::regex_constants::error_badrepeat) throwError(kErrRegexQuantifier);
        throwError(kErrRegexSyntax);
    }
}

template <class F>
auto searching(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::regex_error&) {
        // complexity or stack limits of the matcher
        throwError(kErrOutOfStack);
    }
}

} // namespace

int32_t RegExpObject::memberId(std::u16string_view name) {
    auto f = foldCase(name);
    if (f == u"pattern") return kPattern;
    if (f == u"ignorecase") return kIgnoreCase;
    if (f == u"global") return kGlobal;
    if (f == u"multiline") return kMultiLine;
    if (f == u"test") return kTest;
    if (f == u"execute") return kExecute;
    if (f == u"replace") return kReplace;
    return kUnknownMember;
}

Value RegExpObject::invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) {
    if (id == kDefaultMember) id = kPattern;
    if (kind != InvokeKind::Get) {
        if (args.size() != 1) throwError(kErrWrongArgs);
        switch (id) {
        case kPattern: m_pattern = str(ctx, args[0]); return {};
        case kIgnoreCase: m_ignoreCase = toBool(args[0], ctx.locale()); return {};
        case kGlobal: m_global = toBool(args[0], ctx.locale()); return {};
        case kMultiLine: m_multiLine = toBool(args[0], ctx.locale()); return {};
        default: throwError(kErrNoMember);
        }
    }
    switch (id) {
    case kPattern: return Value::string(m_pattern);
    case kIgnoreCase: return Value::boolean(m_ignoreCase);
    case kGlobal: return Value::boolean(m_global);
    case kMultiLine: return Value::boolean(m_multiLine);
    case kTest: {
        if (args.size() != 1) throwError(kErrWrongArgs);
        std::wstring s = widen(str(ctx, args[0]));
        std::wregex re = compile(m_pattern, m_ignoreCase, m_multiLine, s.size());
        return Value::boolean(searching([&] { return std::regex_search(s, re); }));
    }
    case kExecute: {
        if (args.size() != 1) throwError(kErrWrongArgs);
        std::wstring s = widen(str(ctx, args[0]));
        std::wregex re = compile(m_pattern, m_ignoreCase, m_multiLine, s.size());
        std::vector<Value> found;
        searching([&] {
            for (auto it = std::wsregex_iterator(s.begin(), s.end(), re); it != std::wsregex_iterator(); ++it) {
                const std::wsmatch& m = *it;
                MatchData d;
                d.value = narrow(m.str(0));
                d.firstIndex = static_cast<int32_t>(m.position(0));
                for (size_t g = 1; g < m.size(); ++g) {
                    d.subMatches.push_back(m[g].matched ? Value::string(narrow(m.str(g))) : Value());
                }
                found.push_back(Value::object(std::make_shared<Match>(std::move(d))));
                if (!m_global) break;
            }
            return 0;
        });
        return Value::object(std::make_shared<Matches>(std::move(found)));
    }
    case kReplace: {
        if (args.size() != 2) throwError(kErrWrongArgs);
        std::wstring s = widen(str(ctx, args[0]));
        std::wregex re = compile(m_pattern, m_ignoreCase, m_multiLine, s.size());
        std::wstring with = widen(str(ctx, args[1]));
        auto flags = std::regex_constants::format_default;
        if (!m_global) flags |= std::regex_constants::format_first_only;
        return Value::string(narrow(searching([&] { return std::regex_replace(s, re, with, flags); })));
    }
    default: throwError(kErrNoMember);
    }
}

void registerRegExp(BuiltinTable& t) {
    t.addClass(u"RegExp", [] { return ObjectRef(std::make_shared<RegExpObject>()); });
}

} // namespace vbs
