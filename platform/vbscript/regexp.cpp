/*
 * Runs script regular expressions on std::wregex. For Test, Execute and Replace,
 * RegExpObject::invoke widens the subject, has compile check the limits and pick a matcher, then
 * searches inside searching, which turns the library's exceptions into script errors. Test asks
 * findMatch for one match, while Execute and Replace walk the matches through forEachMatch.
 * Execute copies each result into a MatchData, so the Match objects it returns in a Matches
 * collection do not point into the searched text. Pattern and flags are kept in the object and
 * compiled afresh at each call, because the choice of matcher depends on the subject's length.
 */
#include "platform/vbscript/regexp.h"

#include <algorithm>
#include <regex>

#include "platform/vbscript/internal/builtin_util.h"

namespace vbs {

using namespace internal;

namespace {

// std::regex has no char16_t traits: patterns and subjects travel as wchar_t, unit for unit.
std::wstring widen(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
// The cast loses nothing here: each unit passed in came from a char16_t through widen.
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

// Longest pattern, and deepest nesting of groups, compiled: the library's compiler recurses once per
// term and per group, so longer or deeper patterns would run the stack out.
constexpr size_t kMaxPattern = 4096;
constexpr int kMaxGroupDepth = 200;
// What a pattern needs from the matcher.
struct PatternShape {
    bool backReference = false;   // \1 .. \9: only the backtracking matcher has them
    bool nestedQuantifier = false; // (a+)+ and kin: exponential under backtracking
    int groupDepth = 0;            // deepest nesting of parentheses
};

// One pass with a stack holding a flag per open group. For (a+)+ the first + sets the group's
// flag, the closing parenthesis pops it into lastGroupHadQuantifier, and the second + then finds
// that set and reports nestedQuantifier. In (a+)b+ the b clears it again, so nothing is reported.
PatternShape shapeOf(std::u16string_view p) {
    PatternShape shape;
    std::vector<bool> groupHasQuantifier; // per open group
    bool lastGroupHadQuantifier = false;
    for (size_t i = 0; i < p.size(); ++i) {
        char16_t c = p[i];
        bool quantifier = c == u'*' || c == u'+' || c == u'?' || c == u'{';
        if (c == u'\\' && i + 1 < p.size()) {
            if (p[i + 1] >= u'1' && p[i + 1] <= u'9') shape.backReference = true;
            // Skips the escaped character, so that \( opens no group and \+ is no quantifier.
            ++i;
            lastGroupHadQuantifier = false;
            continue;
        }
        if (c == u'[') {
            // Parentheses and quantifiers are plain characters inside a class, so the whole class
            // is stepped over; an escaped \] does not end it. An unclosed class runs i to the end
            // of the pattern, which ends the outer loop too.
            while (i < p.size() && p[i] != u']') {
                if (p[i] == u'\\') ++i;
                ++i;
            }
            lastGroupHadQuantifier = false;
            continue;
        }
        if (c == u'(') {
            groupHasQuantifier.push_back(false);
            // Counts groups open at the same time: (a)(b) has depth 1, ((a)) has depth 2.
            shape.groupDepth = std::max(shape.groupDepth, static_cast<int>(groupHasQuantifier.size()));
            lastGroupHadQuantifier = false;
            continue;
        }
        if (c == u')') {
            // A closing parenthesis without a partner is tolerated here and left for the library's
            // compiler to judge.
            lastGroupHadQuantifier = !groupHasQuantifier.empty() && groupHasQuantifier.back();
            if (!groupHasQuantifier.empty()) groupHasQuantifier.pop_back();
            // Passes the flag outward, so that ((a+))* is recognised although its outer group
            // holds no quantifier of its own.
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

// Holds its own copy of the groups, indexed from 0, so item 0 is the pattern's group 1.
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
        // Any id but Count lands here, the default member included, so sub(0) and sub.Item(0) work
        // alike.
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
        // Must come before the general argument check below, which would refuse the index.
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
        // Counts UTF-16 units, so a character kept as a surrogate pair adds 2.
        case 3: return Value::longValue(static_cast<int32_t>(m_data.value.size()));
        // Each read of SubMatches without an index makes a new collection object.
        case 4: return Value::object(std::make_shared<SubMatches>(m_data.subMatches));
        default: throwError(kErrNoMember);
        }
    }

private:
    MatchData m_data;
};

// The result of Execute: Match objects in the order found, indexed from 0. With no match it is an
// empty collection, not an error.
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

// Shared between memberId, which hands these ids out, and invoke, which switches on them.
enum Member : int32_t { kPattern = 1, kIgnoreCase, kGlobal, kMultiLine, kTest, kExecute, kReplace };

// Compiles for a subject of subjectLength units, choosing the matcher that cannot blow up on it.
std::wregex compile(const std::u16string& pattern, bool ignoreCase, bool multiLine, size_t subjectLength) {
    // The length and depth checks must all come before the std::wregex is built, since they are
    // what bounds the recursion of its constructor.
    if (subjectLength > kMaxSubject) throwError(kErrOutOfMemory);
    auto flags = std::regex_constants::ECMAScript;
    if (pattern.size() > kMaxPattern) throwError(kErrOutOfStack);
    PatternShape shape = shapeOf(pattern);
    if (shape.groupDepth > kMaxGroupDepth) throwError(kErrOutOfStack);
    // With the pattern (a)\1, a subject of 4096 units is backtracked, while one of 4097 is refused
    // with kErrInvalidCall.
    if (shape.nestedQuantifier || subjectLength > kMaxBacktrackSubject) {
        // Too long or too ambiguous to backtrack safely.
        if (shape.backReference) throwError(kErrInvalidCall);
        // __polynomial is an extension of libstdc++, so this does not build with another standard
        // library.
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

// Only regex_error is caught, so any other exception raised while searching passes through
// unchanged. Compiling stays outside, because there a regex_error means a faulty pattern and gets
// its own error code.
template <class F>
auto searching(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::regex_error&) {
        // complexity or stack limits of the matcher
        throwError(kErrOutOfStack);
    }
}

// One match found by findMatch: the library's result with positions counted from `base`.
struct Found {
    // Holds iterators into the searched string, which must stay alive and unchanged while this is
    // read.
    std::wsmatch m;
    size_t base = 0;
    size_t start() const { return base + static_cast<size_t>(m.position(0)); }
    size_t end() const { return start() + static_cast<size_t>(m.length(0)); }
};

// The first match starting at or after `from`. Each start position is tried on its own, as the
// library's search would, so that the script's time-out is seen between them: a search over a
// long text cannot run past it. `notEmptyAtFrom` refuses an empty match at `from` (the one just
// found there), as the library's iterator does.
bool findMatch(Context& ctx, const std::wstring& s, const std::wregex& re, size_t from, bool notEmptyAtFrom,
               Found& found) {
    using namespace std::regex_constants;
    // The end of the text is a start position too: an empty match, such as that of $, can lie
    // there.
    for (size_t pos = from; pos <= s.size(); ++pos) {
        // A look at the clock costs little beside setting up one attempt.
        if (pos > from) ctx.checkDeadline();
        // Pins the attempt to pos; without it the library would scan the rest of the text by
        // itself, with no look at the clock.
        match_flag_type flags = match_continuous;
        // Tells the library that a character precedes pos, so that ^ and \b judge by it instead of
        // taking pos for the start of the text.
        if (pos > 0) flags |= match_prev_avail;
        if (pos == from && notEmptyAtFrom) flags |= match_not_null;
        if (std::regex_search(s.cbegin() + static_cast<std::ptrdiff_t>(pos), s.cend(), found.m, re, flags)) {
            found.base = pos;
            return true;
        }
    }
    return false;
}

// Calls `each` for every match (only the first unless `global`), in order.
template <class F>
void forEachMatch(Context& ctx, const std::wstring& s, const std::wregex& re, bool global, F&& each) {
    // Reused for each match, so a callback must copy what it wants to keep.
    Found found;
    size_t from = 0;
    bool afterEmpty = false;
    while (from <= s.size() && findMatch(ctx, s, re, from, afterEmpty, found)) {
        each(found);
        if (!global) return;
        // Without this an empty match would be found at the same place for ever. The pattern a* on
        // "baa" gives an empty match at 0, then "aa" at 1, because the second try at 0 refuses the
        // empty one, and last an empty match at 3.
        afterEmpty = found.m.length(0) == 0;
        from = found.end();
    }
}

// The replacement text for one match: $$, $&, $`, $' and $1 to $99 as the language has them.
void appendReplacement(std::wstring& out, const std::wstring& with, const std::wstring& s, const Found& found) {
    // Counts the whole match as group 0, so a pattern with 3 groups gives 4.
    const size_t groups = found.m.size();
    for (size_t i = 0; i < with.size(); ++i) {
        const wchar_t c = with[i];
        // A $ with nothing after it stands for itself.
        if (c != L'$' || i + 1 == with.size()) {
            out += c;
            continue;
        }
        const wchar_t n = with[i + 1];
        if (n == L'$') {
            out += L'$';
            ++i;
        } else if (n == L'&') {
            out += found.m.str(0);
            ++i;
        } else if (n == L'`') {
            // Taken from the start of the subject, not from the end of the previous match.
            out.append(s, 0, found.start());
            ++i;
        } else if (n == L'\'') {
            out.append(s, found.end());
            ++i;
        } else if (n >= L'0' && n <= L'9') {
            size_t g = static_cast<size_t>(n - L'0');
            size_t used = 1;
            if (i + 2 < with.size() && with[i + 2] >= L'0' && with[i + 2] <= L'9') {
                const size_t two = g * 10 + static_cast<size_t>(with[i + 2] - L'0');
                // Two digits are used only if such a group exists. With 3 groups, $12 is group 1
                // followed by the text 2; with 12 groups it is group 12. $01 is group 1.
                if (two >= 1 && two < groups) {
                    g = two;
                    used = 2;
                }
            }
            if (g >= 1 && g < groups) {
                // A group that took no part in the match adds nothing.
                out += found.m.str(g);
                i += used;
            } else {
                // For $0 or a group the pattern lacks, only the $ is copied; the digit follows as
                // plain text in the next round.
                out += c;
            }
        } else {
            out += c;
        }
    }
}

} // namespace

// Names are compared after foldCase, so the literals here must be in folded form.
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
    // Makes the object itself stand for its Pattern, in reading and in assigning.
    if (id == kDefaultMember) id = kPattern;
    if (kind != InvokeKind::Get) {
        if (args.size() != 1) throwError(kErrWrongArgs);
        switch (id) {
        // Stored without a check: a faulty pattern raises its error at the next Test, Execute or
        // Replace.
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
        Found found;
        // Global has no effect here, since one match settles the answer.
        return Value::boolean(searching([&] { return findMatch(ctx, s, re, 0, false, found); }));
    }
    case kExecute: {
        if (args.size() != 1) throwError(kErrWrongArgs);
        std::wstring s = widen(str(ctx, args[0]));
        std::wregex re = compile(m_pattern, m_ignoreCase, m_multiLine, s.size());
        std::vector<Value> found;
        searching([&] {
            forEachMatch(ctx, s, re, m_global, [&](const Found& f) {
                MatchData d;
                d.value = narrow(f.m.str(0));
                // Counted from 0 in UTF-16 units; kMaxSubject keeps it well within int32_t.
                d.firstIndex = static_cast<int32_t>(f.start());
                for (size_t g = 1; g < f.m.size(); ++g) {
                    // Empty differs from an empty text: (a)|(b) on "b" gives Empty for the first
                    // group and "b" for the second.
                    d.subMatches.push_back(f.m[g].matched ? Value::string(narrow(f.m.str(g))) : Value());
                }
                found.push_back(Value::object(std::make_shared<Match>(std::move(d))));
            });
            return 0;
        });
        return Value::object(std::make_shared<Matches>(std::move(found)));
    }
    case kReplace: {
        if (args.size() != 2) throwError(kErrWrongArgs);
        std::wstring s = widen(str(ctx, args[0]));
        // Compiled before the second argument is converted, so an error in the pattern is raised
        // first.
        std::wregex re = compile(m_pattern, m_ignoreCase, m_multiLine, s.size());
        std::wstring with = widen(str(ctx, args[1]));
        std::wstring out;
        // End of the last match handled: out holds the finished result for everything in s before
        // it.
        size_t copied = 0;
        searching([&] {
            forEachMatch(ctx, s, re, m_global, [&](const Found& f) {
                // Matches come in order without overlap, so start() is at least copied and the
                // difference cannot wrap. Replacing a* by - in "baa" gives "-b--".
                out.append(s, copied, f.start() - copied);
                appendReplacement(out, with, s, f);
                copied = f.end();
            });
            return 0;
        });
        // Adds what follows the last match, or the whole subject if there was none.
        out.append(s, copied);
        return Value::string(narrow(out));
    }
    default: throwError(kErrNoMember);
    }
}

void registerRegExp(BuiltinTable& t) {
    // Each call of the factory makes a new object, so pattern and flags are not shared between
    // instances.
    t.addClass(u"RegExp", [] { return ObjectRef(std::make_shared<RegExpObject>()); });
}

} // namespace vbs
