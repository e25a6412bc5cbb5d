#include "platform/vbscript/compiled_function.h"

#include <algorithm>
#include <bit>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/internal/compiled_code.h"
#include "platform/vbscript/interpreter.h"
#include "platform/vbscript/quick_eval.h"
#include "platform/vbscript/result_cache.h"

namespace vbs {

using internal::isWhole;

namespace {

// A loop counter the general loop steps in place (Byte, Integer, Long).
bool isCounter(const Value& v) { return isWhole(v) || v.type() == VarType::Byte; }

std::u16string_view textOf(const Value& v) { return v.asString(); }

// Binary comparison of texts, one character against another without the library.
int compareTexts(std::u16string_view a, std::u16string_view b) {
    if (a.size() == 1 && b.size() == 1) return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0;
    const int k = a.compare(b);
    return k < 0 ? -1 : k > 0 ? 1 : 0;
}

void setLong(Value& v, int64_t n) { v.setScalar(VarType::Long, static_cast<int32_t>(n)); }

// The value of a text of one to eighteen ASCII digits (leading zeros too: an amount field).
bool digitsOf(std::u16string_view t, int64_t& n) {
    if (t.empty() || t.size() > 18) return false;
    n = 0;
    for (const char16_t c : t) {
        if (c < u'0' || c > u'9') return false;
        n = n * 10 + (c - u'0');
    }
    return true;
}

// CLng and CDbl of such digits: false, with nothing done, for the library's way (a CLng out of
// range is left to it for its error).
[[gnu::always_inline]] inline bool convertDigits(CompiledFunction::Op op, std::u16string_view t,
                                                 Value& d) {
    int64_t n;
    if (!digitsOf(t, n) || (op == CompiledFunction::Op::CLng && n > INT32_MAX)) return false;
    if (op == CompiledFunction::Op::CLng)
        setLong(d, n);
    else
        d = Value::dbl(static_cast<double>(n));
    return true;
}

}  // namespace

CompiledFunction::CompiledFunction() = default;
CompiledFunction::~CompiledFunction() = default;

// ---------------------------------------------------------------------------
// Running
// ---------------------------------------------------------------------------

bool CompiledFunction::run(Interpreter& in, std::span<const Value* const> args, Value& result) {
    if (!mayStart(args)) return false;
    in.tick();  // as every call does
    const internal::Running running(m_active);
    loadArguments(args);
    bool finished = false;
    try {
        finished = execute(in);
    } catch (ScriptException& e) {
        if (e.fatal) throw;  // the time limit
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (!finished) {
        ++m_gaveUp;
        releaseLongTexts();
        return false;
    }
    ++m_runs;
    if (result.isObject() || result.isArray()) result = Value();
    result.swapPlain(m_slots[0]);
    releaseLongTexts();
    return true;
}

void CompiledFunction::releaseLongTexts() {
    if (!m_longTexts) return;
    m_longTexts = false;
    for (Value& v : m_slots)
        if (v.mutableString().capacity() > kLongText) v.mutableString() = std::u16string();
}

bool CompiledFunction::callBuiltin(Interpreter& in, const Instr& x) {
    const Value* argv[8];
    const size_t n = argumentsOf(x, argv);
    try {
        Value r = x.def->direct ? x.def->direct(in, argv, n) : callBuiltinFn(in, x, n);
        if (r.isObject() || r.isArray()) return false;
        m_slots[static_cast<size_t>(x.dst)] = std::move(r);
    } catch (ScriptException& e) {
        if (e.fatal) throw;
        return false;
    }
    noteText(m_slots[static_cast<size_t>(x.dst)]);
    return true;
}

Value CompiledFunction::callBuiltinFn(Interpreter& in, const Instr& x, size_t n) {
    const int32_t* slots = &m_argSlots[static_cast<size_t>(x.argBase)];
    // A function that only reads its arguments is lent them (each slot once) and gives them
    // back; others get copies, in values that keep the room of short texts from call to call.
    bool lend = x.def->lendable;
    for (size_t i = 1; i < n && lend; ++i)
        lend = std::find(slots, slots + i, slots[i]) == slots + i;
    struct Arguments {
        Value* slots;
        const int32_t* from;
        std::array<Value, 8>& to;
        size_t count;
        bool lent;
        ~Arguments() {
            for (size_t i = 0; i < count; ++i) {
                if (lent)
                    slots[from[i]] = std::move(to[i]);
                else if (to[i].mutableString().capacity() > kLongText)
                    to[i] = Value();
            }
        }
    } given{m_slots.data(), slots, m_builtinArgs, 0, lend};
    for (; given.count < n; ++given.count) {
        Value& slot = m_slots[static_cast<size_t>(slots[given.count])];
        if (lend)
            m_builtinArgs[given.count] = std::move(slot);
        else
            m_builtinArgs[given.count].assignPlain(slot);
    }
    return x.def->fn(in, std::span<Value>(m_builtinArgs.data(), n));
}

namespace {

constexpr uint32_t kMemoRound = 64;  // lookups after which a call site's hits are weighed

}  // namespace

bool CompiledFunction::runThroughTable(Interpreter& in, std::span<const Value* const> args,
                                       Value& result, size_t& entry) {
    entry = ResultCache::kNoEntry;
    ResultCache* table = m_proc ? m_proc->results.get() : nullptr;
    if (!table || args.size() > ResultCache::kMostArguments || !table->worthLooking())
        return run(in, args, result);
    if (table->locale != &in.locale()) {
        table->clear();
        table->locale = &in.locale();
    }
    size_t text = 0;
    for (const Value* a : args) {
        if (!ResultCache::keepable(*a)) return run(in, args, result);
        if (a->isString()) text += a->asString().size();
    }
    if (text > 256) return run(in, args, result);
    const size_t hash = ResultCache::hashOf(args);
    size_t found = ResultCache::kNoEntry;
    const Value* earlier = table->find(args, hash, found);
    table->counted(earlier != nullptr);
    if (earlier) {
        entry = found;
        result.assignPlain(*earlier);
        return true;
    }
    const size_t prepared = table->prepare(args, hash);
    if (!run(in, args, result)) return false;
    if (ResultCache::keepable(result) && (!result.isString() || result.asString().size() <= 4096)) {
        if (table->keep(prepared, result)) entry = ResultCache::placeOf(prepared);
    }
    return true;
}

bool CompiledFunction::callFunction(Interpreter& in, const Instr& x) {
    const Value* argv[8];
    const std::span<const Value* const> args(argv, argumentsOf(x, argv));
    CallSite& site = m_callees[static_cast<size_t>(x.callee)];
    Value& dst = m_slots[static_cast<size_t>(x.dst)];
    CompiledFunction& callee = *site.code;
    // The entry of the callee's table this site used last: the same arguments find their result
    // there without a hash (the table's locale is that of its results).
    if (site.remembering && site.entry != ResultCache::kNoEntry &&
        callee.m_proc->results->locale == &in.locale()) {
        const Value* earlier = callee.m_proc->results->resultAt(site.entry, args);
        ++site.lookups;
        if (earlier) {
            ++site.hits;
            dst.assignPlain(*earlier);
            return true;
        }
        if (site.lookups >= kMemoRound) {
            if (site.hits * 8 < site.lookups) site.remembering = false;
            site.lookups = site.hits = 0;
        }
    }
    if (!callee.runThroughTable(in, args, dst, site.entry)) return false;
    noteText(dst);
    return true;
}

namespace {

// The truth of a condition as the general path takes it: Null and Empty are False, others as
// isTrue says (which raises for texts that are no truth).
bool truthOf(const Value& v, const Locale& loc) {
    if (v.type() == VarType::Boolean) return v.asBool();
    if (v.isNull() || v.isEmpty()) return false;
    return isTrue(v, loc);
}

// compareValues of two slots, or 3 where it raises.
int compareOthers(const Value& l, const Value& r, uint8_t flags, const Locale& loc) {
    try {
        return compareValues(l, r, loc, (flags & 1) != 0, (flags & 2) != 0);
    } catch (ScriptException&) {
        return 3;
    }
}

// Texts and whole numbers here, others by compareOthers.
[[gnu::always_inline]] inline int compareSlots(const Value& l, const Value& r, uint8_t flags,
                                               const Locale& loc) {
    if (l.isString() && r.isString()) return compareTexts(textOf(l), textOf(r));
    if (isWhole(l) && isWhole(r)) return l.asInt() < r.asInt() ? -1 : l.asInt() > r.asInt() ? 1 : 0;
    return compareOthers(l, r, flags, loc);
}

[[gnu::always_inline]] inline std::u16string_view trimmed(std::u16string_view t, bool front,
                                                          bool back) {
    size_t b = 0, e = t.size();
    if (front)
        while (b < e && t[b] == u' ') ++b;
    if (back)
        while (e > b && t[e - 1] == u' ') --e;
    return t.substr(b, e - b);
}

// A loop over a text's characters (Op::CharLoop), run here where the counter walks the text by
// one, leaving the counter, the character's local and the locals set as the instructions would;
// false, with nothing done, for them to run it.
constexpr int32_t kCharLoopTicks = 1024;  // characters a tick of the time limit stands for

void setChar(Value& d, char16_t ch) {
    if (d.isString() && d.asString().size() == 1)
        d.mutableString()[0] = ch;
    else
        d.setText(std::u16string_view(&ch, 1));
}

[[gnu::always_inline]] inline bool runCharLoop(Interpreter& in, Value* s,
                                               const CompiledFunction::Instr& x, const int32_t* t) {
    Value& var = s[x.dst];
    const Value& limit = s[x.b];
    const Value& by = s[x.c];
    if (!s[x.a].isString() || by.asInt() != 1) return false;
    const std::u16string_view text = s[x.a].asString();
    const int32_t first = var.asInt(), last = limit.asInt();
    if (first < 1 || last >= INT32_MAX || last > static_cast<int64_t>(text.size())) return false;
    in.tick();  // as the ForTest
    if (first > last) return true;
    const int32_t classes = t[1];
    const int32_t* ascii = t + 2;
    const int32_t* bounds = ascii + internal::kCharLoopAscii;
    const int32_t* kinds = bounds + classes;
    const int32_t passKinds = kinds[classes];
    const int32_t* records = kinds + classes + 1;
    const uint32_t leaving = x.truths;
    int32_t seen[internal::kCharLoopKinds] = {};  // the last pass of each kind, 0 for none
    auto kindAt = [&](int32_t i) {
        const char16_t ch = text[static_cast<size_t>(i) - 1];
        if (ch < internal::kCharLoopAscii) return ascii[ch];
        int32_t j = 0;
        while (ch >= bounds[j]) ++j;
        return kinds[j];
    };
    int32_t i = first;
    bool left = false;
    while (!left && i <= last) {
        // Up to the next pass the time limit counts (a multiple of kCharLoopTicks), or the last.
        const int32_t stop = std::min(last, (i + kCharLoopTicks - 1) & ~(kCharLoopTicks - 1));
        if (leaving == 0) {
            for (; i <= stop; ++i) seen[kindAt(i)] = i;
        } else {
            for (; i <= stop; ++i) {
                const int32_t kind = kindAt(i);
                seen[kind] = i;
                if ((leaving >> kind) & 1) {
                    left = true;
                    break;
                }
            }
        }
        if (!left && (stop & (kCharLoopTicks - 1)) == 0) in.tick();
    }
    const int32_t lastPass = left ? i : last;
    setChar(s[t[0]], text[static_cast<size_t>(lastPass) - 1]);
    if (i != first) {
        // As the ForSteps leave it: Integer while all three are and it fits, else Long.
        const bool integer = var.type() == VarType::Integer && limit.type() == VarType::Integer &&
                             by.type() == VarType::Integer && i <= 32767;
        var.setIntegral(integer ? VarType::Integer : VarType::Long, i);
    }
    // The kinds of pass seen that set locals (bit k of flags), in the order of their last
    // passes: a later one's literals win. Mostly none or one.
    uint32_t setting = 0;
    for (int32_t k = 0; k < passKinds; ++k)
        if (seen[k] != 0) setting |= 1u << k;
    setting &= x.flags;
    if (setting == 0) return true;
    int32_t order[internal::kCharLoopKinds];
    int32_t n = 0;
    for (int32_t k = 0; k < passKinds; ++k) {
        if (((setting >> k) & 1) == 0) continue;
        int32_t at = n++;
        for (; at > 0 && seen[order[at - 1]] > seen[k]; --at) order[at] = order[at - 1];
        order[at] = k;
    }
    for (int32_t k = 0; k < n; ++k) {
        const int32_t* r = t + records[order[k]];
        for (int32_t m = 0; m < r[1]; ++m) s[r[2 + 2 * m]] = s[r[3 + 2 * m]];
    }
    return true;
}

int sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Op::StripLeading: false, with nothing done, where the instructions are to run the loop (a is
// no text, or the loop would not end).
bool stripLeading(Value* s, const CompiledFunction::Instr& x) {
    Value& t = s[x.a];
    if (!t.isString()) return false;
    const std::u16string_view v = t.asString();
    const int64_t least = s[x.b].asInt();
    size_t k = 0;
    for (; k < v.size(); ++k) {
        if (!((x.truths >> (sign(static_cast<int64_t>(v.size() - k) - least) + 1)) & 1)) break;
        const int c = v[k] < x.c ? -1 : v[k] > x.c ? 1 : 0;
        if ((x.flags >> (c + 1)) & 1) break;
    }
    // Left of an empty text is "", below any character: the loop ends there unless the CharJump
    // goes on, or the Len test stops it first.
    if (k == v.size() && ((x.truths >> (sign(-least) + 1)) & 1) && !(x.flags & 1)) return false;
    if (k > 0) t.mutableString().erase(0, k);
    return true;
}

// Op::CompareLogic: the Logic or LogicJump at ip (And, Or) on the Boolean just compared, where
// its other side is Boolean too; the instruction to go on at (ip itself where it is to run).
[[gnu::always_inline]] inline const CompiledFunction::Instr* andOrAfter(
    Value* s, const CompiledFunction::Instr* code, const CompiledFunction::Instr* ip) {
    const CompiledFunction::Instr& y = *ip;
    const Value& l = s[y.a];
    const Value& r = s[y.b];
    if (l.type() != VarType::Boolean || r.type() != VarType::Boolean) return ip;
    const bool v = y.bop == BinaryOp::And ? l.asBool() && r.asBool() : l.asBool() || r.asBool();
    s[y.dst].setScalar(VarType::Boolean, v ? -1 : 0);
    if (y.op != CompiledFunction::Op::LogicJump) return ip + 1;
    const CompiledFunction::Instr& z = ip[1];
    return v == (z.op == CompiledFunction::Op::JumpIfTrue) ? code + z.target : ip + 2;
}

// Op::TextTaken: the text its Left, Right, Mid, Char or Trim makes, as a view into its source;
// false where the library is to make it.
[[gnu::always_inline]] inline bool cutText(const Value* s, const CompiledFunction::Instr& x,
                                           std::u16string_view& r) {
    using Op = CompiledFunction::Op;
    const Value& t = s[x.a];
    if (!t.isString()) return false;
    const std::u16string_view v = textOf(t);
    const auto op = static_cast<Op>(x.truths);
    if (op == Op::Trim || op == Op::LTrim || op == Op::RTrim) {
        r = trimmed(v, op != Op::RTrim, op != Op::LTrim);
        return true;
    }
    const Value& n = s[x.b];
    if (!isWhole(n) || n.asInt() < (op == Op::Left || op == Op::Right ? 0 : 1)) return false;
    // The parts are taken by hand: the positions are checked here already.
    const auto k = static_cast<size_t>(n.asInt());
    if (op == Op::Left || op == Op::Right) {
        const size_t m = std::min(k, v.size());
        r = std::u16string_view(op == Op::Left ? v.data() : v.data() + v.size() - m, m);
        return true;
    }
    const Value* len = op == Op::Mid && x.c >= 0 ? &s[x.c] : nullptr;
    if (len && (!isWhole(*len) || len->asInt() < 0)) return false;
    if (k > v.size()) {
        r = std::u16string_view();
        return true;
    }
    const size_t rest = v.size() - (k - 1);
    const size_t m = op == Op::Char ? 1
                     : len          ? std::min(rest, static_cast<size_t>(len->asInt()))
                                    : rest;
    r = std::u16string_view(v.data() + (k - 1), m);
    return true;
}

// Op::CallNot: the Not, NotLogic or NotJump at ip, where what it reads is Boolean; the
// instruction to go on at (ip itself where it is to run).
[[gnu::always_inline]] inline const CompiledFunction::Instr* notAfter(
    Value* s, const CompiledFunction::Instr* code, const CompiledFunction::Instr* ip) {
    using Op = CompiledFunction::Op;
    const CompiledFunction::Instr& y = *ip;
    if (s[y.a].type() != VarType::Boolean) return ip;
    const bool v = !s[y.a].asBool();
    s[y.dst].setScalar(VarType::Boolean, v ? -1 : 0);
    if (y.op == Op::NotLogic) return andOrAfter(s, code, ip + 1);
    if (y.op != Op::NotJump) return ip + 1;
    const CompiledFunction::Instr& z = ip[1];
    return v == (z.op == Op::JumpIfTrue) ? code + z.target : ip + 2;
}

// The Compare, CompareLogic or CompareJump at ip done with the ordering c of its sides; the
// instruction to go on at.
[[gnu::always_inline]] inline const CompiledFunction::Instr* compared(
    Value* s, const CompiledFunction::Instr* code, const CompiledFunction::Instr* ip, int c) {
    const CompiledFunction::Instr& y = *ip;
    const bool truth = ((y.truths >> (c + 1)) & 1) != 0;
    if (y.op == CompiledFunction::Op::CompareJump)
        return truth == ((y.flags & 4) != 0) ? code + y.target : ip + 1;
    s[y.dst].setScalar(VarType::Boolean, truth ? -1 : 0);
    return y.op == CompiledFunction::Op::Compare ? ip + 1 : andOrAfter(s, code, ip + 1);
}

// Op::TextTaken: runs the instruction at ip, which reads the text made for slot, on the text
// itself and gives the one to go on at; null where the text is to go into the slot for that
// instruction to run as it is (the other side of its comparison is no text, the text no digits).
[[gnu::always_inline]] inline const CompiledFunction::Instr* takeText(
    Value* s, const CompiledFunction::Instr* code, const CompiledFunction::Instr* ip, int32_t slot,
    std::u16string_view v) {
    using Op = CompiledFunction::Op;
    const CompiledFunction::Instr& y = *ip;
    if (y.op == Op::CLng || y.op == Op::CDbl)
        return convertDigits(y.op, v, s[y.dst]) ? ip + 1 : nullptr;
    const bool left = y.a == slot;
    const Value& other = s[left ? y.b : y.a];
    if (!other.isString()) return nullptr;
    return compared(s, code, ip,
                    left ? compareTexts(v, textOf(other)) : compareTexts(textOf(other), v));
}

// Op::LenTaken: the Compare, CompareLogic, CompareJump, Add or Sub at ip on the length n made
// for slot, as takeText.
[[gnu::always_inline]] inline const CompiledFunction::Instr* takeLength(
    Value* s, const CompiledFunction::Instr* code, const CompiledFunction::Instr* ip, int32_t slot,
    int64_t n) {
    const CompiledFunction::Instr& y = *ip;
    const bool left = y.a == slot;
    const Value& other = s[left ? y.b : y.a];
    if (!isWhole(other)) return nullptr;
    const int64_t d = left ? n - other.asInt() : other.asInt() - n;
    if (y.op == CompiledFunction::Op::Add || y.op == CompiledFunction::Op::Sub) {
        // A Long (the length is one), as Add and Sub make it; else they run.
        const int64_t v = y.op == CompiledFunction::Op::Add ? n + other.asInt() : d;
        if (v < INT32_MIN || v > INT32_MAX) return nullptr;
        setLong(s[y.dst], v);
        return ip + 1;
    }
    return compared(s, code, ip, sign(d));
}

}  // namespace

bool CompiledFunction::execute(Interpreter& in) {
    const Locale& loc = in.locale();
    Value* s = m_slots.data();
    const Instr* code = m_code.data();
    const Instr* ip = code;  // the next instruction
    // Where a Sub's code stops short, the general path goes on at the statement of the
    // instruction it stopped at; a first read of another statement is no longer its replay.
    auto leftAt = [this, code](const Instr* at) {
        m_statement = at->statement;
        if (!m_replayNode) return;
        const Instr* first = at;
        while (first > code && first[-1].statement == at->statement) --first;
        if (first->op != Op::HostGet || first->node != m_replayNode) m_replayNode = nullptr;
    };
    try {
        for (;;) {
            const Instr& x = *ip++;
            switch (x.op) {
                case Op::Copy:
                    // A text into the room the slot has (slots hold no objects or arrays).
                    if (s[x.a].isString())
                        s[x.dst].setText(textOf(s[x.a]));
                    else
                        s[x.dst] = s[x.a];
                    break;
                case Op::Take:
                    s[x.dst].swapPlain(s[x.a]);
                    break;
                case Op::Len:
                    if (!s[x.a].isString()) {
                        if (!callBuiltin(in, x)) goto gaveUp;
                        break;
                    }
                    setLong(s[x.dst], static_cast<int64_t>(s[x.a].asString().size()));
                    break;
                case Op::LenTaken: {
                    if (!s[x.a].isString()) {
                        if (!callBuiltin(in, x)) goto gaveUp;
                        break;
                    }
                    const auto n = static_cast<int64_t>(s[x.a].asString().size());
                    if (const Instr* next = takeLength(s, code, ip, x.dst, n)) {
                        ip = next;
                        break;
                    }
                    setLong(s[x.dst], n);
                    break;
                }
                case Op::Left:
                case Op::Right: {
                    const Value& t = s[x.a];
                    const Value& n = s[x.b];
                    if (!t.isString() || !isWhole(n) || n.asInt() < 0) {
                        if (!callBuiltin(in, x)) goto gaveUp;
                        break;
                    }
                    const std::u16string_view v = textOf(t);
                    const size_t k = std::min(v.size(), static_cast<size_t>(n.asInt()));
                    s[x.dst].setText(x.op == Op::Left ? v.substr(0, k) : v.substr(v.size() - k));
                    break;
                }
                case Op::Mid: {
                    const Value& t = s[x.a];
                    const Value& from = s[x.b];
                    const Value* len = x.c >= 0 ? &s[x.c] : nullptr;
                    if (!t.isString() || !isWhole(from) || from.asInt() < 1 ||
                        (len && (!isWhole(*len) || len->asInt() < 0))) {
                        if (!callBuiltin(in, x)) goto gaveUp;
                        break;
                    }
                    const std::u16string_view v = textOf(t);
                    const size_t start = static_cast<size_t>(from.asInt());
                    if (start > v.size())
                        s[x.dst].setText(u"");
                    else
                        s[x.dst].setText(
                            len ? v.substr(start - 1, static_cast<size_t>(len->asInt()))
                                : v.substr(start - 1));
                    break;
                }
                case Op::Char:
                case Op::CharTest: {
                    const Value& t = s[x.a];
                    const Value& from = s[x.b];
                    if (!t.isString() || !isWhole(from) || from.asInt() < 1) {
                        if (!callBuiltin(in, x)) goto gaveUp;
                        break;
                    }
                    const std::u16string_view v = textOf(t);
                    const size_t start = static_cast<size_t>(from.asInt());
                    Value& d = s[x.dst];
                    if (start > v.size()) {
                        d.setText(u"");
                        break;
                    }
                    const char16_t ch = v[start - 1];
                    setChar(d, ch);
                    if (x.op == Op::CharTest) {
                        // The CharJump that follows, on the character just taken.
                        const Instr& y = *ip;
                        const int c = ch < y.c ? -1 : ch > y.c ? 1 : 0;
                        ip = (y.truths >> (c + 1)) & 1 ? code + y.target : ip + 1;
                    }
                    break;
                }
                case Op::Trim:
                case Op::LTrim:
                case Op::RTrim: {
                    const Value& t = s[x.a];
                    if (!t.isString()) {
                        if (!callBuiltin(in, x)) goto gaveUp;
                        break;
                    }
                    s[x.dst].setText(trimmed(textOf(t), x.op != Op::RTrim, x.op != Op::LTrim));
                    break;
                }
                case Op::TextTaken: {
                    std::u16string_view r;
                    if (!cutText(s, x, r)) {
                        if (!callBuiltin(in, x)) goto gaveUp;
                        break;
                    }
                    if (const Instr* next = takeText(s, code, ip, x.dst, r)) {
                        ip = next;
                        break;
                    }
                    s[x.dst].setText(r);
                    break;
                }
                case Op::CLng:
                case Op::CDbl:
                    // A text of up to eighteen digits: the library's parsing rounds its value to
                    // the nearest Double as the conversion does.
                    if (!s[x.a].isString() || !convertDigits(x.op, s[x.a].asString(), s[x.dst]))
                        if (!callBuiltin(in, x)) goto gaveUp;
                    break;
                case Op::Builtin:
                    if (!callBuiltin(in, x)) goto gaveUp;
                    break;
                case Op::Compare:
                case Op::CompareLogic: {
                    const Value& l = s[x.a];
                    const Value& r = s[x.b];
                    const int c = compareSlots(l, r, x.flags, loc);
                    if (c == 3) goto gaveUp;
                    if (c == 2) {
                        s[x.dst].setScalar(VarType::Null, 0);
                        break;
                    }
                    s[x.dst].setScalar(VarType::Boolean, (x.truths >> (c + 1)) & 1 ? -1 : 0);
                    if (x.op == Op::CompareLogic) ip = andOrAfter(s, code, ip);
                    break;
                }
                case Op::CompareJump: {
                    const Value& l = s[x.a];
                    const Value& r = s[x.b];
                    const int c = compareSlots(l, r, x.flags, loc);
                    if (c == 3) goto gaveUp;
                    if ((c != 2 && ((x.truths >> (c + 1)) & 1) != 0) == ((x.flags & 4) != 0))
                        ip = code + x.target;
                    break;
                }
                case Op::CharJump: {
                    const Value& l = s[x.a];
                    int c;
                    if (l.isString() && l.asString().size() == 1) {
                        const int32_t a = l.asString()[0];
                        c = a < x.c ? -1 : a > x.c ? 1 : 0;
                    } else {
                        const Value& r = s[x.b];
                        c = compareSlots(l, r, x.flags, loc);
                        if (c == 3) goto gaveUp;
                        if (c == 2) {
                            // Null is not true: a jump where the condition is not true is taken.
                            if ((x.flags & 4) == 0) ip = code + x.target;
                            break;
                        }
                    }
                    if ((x.truths >> (c + 1)) & 1) ip = code + x.target;
                    break;
                }
                case Op::Concat: {
                    const Value& l = s[x.a];
                    const Value& r = s[x.b];
                    if ((l.isString() || l.isEmpty()) && (r.isString() || r.isEmpty())) {
                        const std::u16string_view lv =
                            l.isString() ? textOf(l) : std::u16string_view();
                        const std::u16string_view rv =
                            r.isString() ? textOf(r) : std::u16string_view();
                        if (lv.size() + rv.size() > kMaxStringLength) goto gaveUp;
                        Value& d = s[x.dst];
                        d.setText(lv);
                        d.mutableString().append(rv);
                        noteText(d);
                        break;
                    }
                    try {
                        s[x.dst] = binaryOp(BinaryOp::Concat, l, r, loc);
                        noteText(s[x.dst]);
                    } catch (ScriptException&) {
                        goto gaveUp;
                    }
                    break;
                }
                case Op::Add:
                case Op::Sub: {
                    const Value& l = s[x.a];
                    const Value& r = s[x.b];
                    if (isWhole(l) && isWhole(r)) {
                        const int64_t v = x.op == Op::Add ? int64_t{l.asInt()} + r.asInt()
                                                          : int64_t{l.asInt()} - r.asInt();
                        const bool integer =
                            l.type() == VarType::Integer && r.type() == VarType::Integer;
                        if (integer && v >= -32768 && v <= 32767) {
                            s[x.dst].setScalar(VarType::Integer, static_cast<int32_t>(v));
                            break;
                        }
                        if (!integer && v >= INT32_MIN && v <= INT32_MAX) {
                            setLong(s[x.dst], v);
                            break;
                        }
                    }
                    try {
                        s[x.dst] =
                            binaryOp(x.op == Op::Add ? BinaryOp::Add : BinaryOp::Sub, l, r, loc);
                    } catch (ScriptException&) {
                        goto gaveUp;
                    }
                    break;
                }
                case Op::LogicJump: {
                    const Value& l = s[x.a];
                    const Value& r = s[x.b];
                    if (l.type() == VarType::Boolean && r.type() == VarType::Boolean) {
                        const bool v = x.bop == BinaryOp::And ? l.asBool() && r.asBool()
                                                              : l.asBool() || r.asBool();
                        s[x.dst].setScalar(VarType::Boolean, v ? -1 : 0);
                        // The jump that follows, on the truth just made.
                        const Instr& y = *ip;
                        ip = v == (y.op == Op::JumpIfTrue) ? code + y.target : ip + 1;
                        break;
                    }
                    try {
                        s[x.dst] = binaryOp(x.bop, l, r, loc);
                        noteText(s[x.dst]);
                    } catch (ScriptException&) {
                        goto gaveUp;
                    }
                    break;
                }
                case Op::Logic:
                case Op::Binary: {
                    const Value& l = s[x.a];
                    const Value& r = s[x.b];
                    if (x.op == Op::Logic && l.type() == VarType::Boolean &&
                        r.type() == VarType::Boolean &&
                        (x.bop == BinaryOp::And || x.bop == BinaryOp::Or)) {
                        const bool v = x.bop == BinaryOp::And ? l.asBool() && r.asBool()
                                                              : l.asBool() || r.asBool();
                        s[x.dst].setScalar(VarType::Boolean, v ? -1 : 0);
                        break;
                    }
                    try {
                        s[x.dst] = binaryOp(x.bop, l, r, loc);
                        noteText(s[x.dst]);
                    } catch (ScriptException&) {
                        goto gaveUp;
                    }
                    break;
                }
                case Op::NotLogic:
                    if (s[x.a].type() == VarType::Boolean) {
                        s[x.dst].setScalar(VarType::Boolean, s[x.a].asBool() ? 0 : -1);
                        ip = andOrAfter(s, code, ip);
                        break;
                    }
                    [[fallthrough]];
                case Op::NotJump:
                    if (s[x.a].type() == VarType::Boolean) {
                        const bool v = !s[x.a].asBool();
                        s[x.dst].setScalar(VarType::Boolean, v ? -1 : 0);
                        // The jump that follows, on the truth just made.
                        const Instr& y = *ip;
                        ip = v == (y.op == Op::JumpIfTrue) ? code + y.target : ip + 1;
                        break;
                    }
                    [[fallthrough]];
                case Op::Not:
                    if (s[x.a].type() == VarType::Boolean) {
                        s[x.dst].setScalar(VarType::Boolean, s[x.a].asBool() ? 0 : -1);
                        break;
                    }
                    [[fallthrough]];
                case Op::Neg:
                    try {
                        s[x.dst] = x.op == Op::Neg ? negate(s[x.a], loc) : logicalNot(s[x.a], loc);
                    } catch (ScriptException&) {
                        goto gaveUp;
                    }
                    break;
                case Op::Jump:
                    ip = code + x.target;
                    break;
                case Op::JumpIfFalse:
                case Op::JumpIfTrue: {
                    bool t;
                    try {
                        t = truthOf(s[x.a], loc);
                    } catch (ScriptException&) {
                        goto gaveUp;
                    }
                    if (t == (x.op == Op::JumpIfTrue)) ip = code + x.target;
                    break;
                }
                case Op::ForInit:
                    if (!isWhole(s[x.a]) || !isWhole(s[x.b]) || !isWhole(s[x.c])) goto gaveUp;
                    s[x.dst].setScalar(s[x.a].type(), s[x.a].asInt());  // as Add makes them
                    break;
                case Op::CharLoop:
                    if (runCharLoop(in, s, x, m_argSlots.data() + x.argBase)) {
                        ip = code + x.target;
                        break;
                    }
                    [[fallthrough]];
                case Op::ForTest: {
                    in.tick();
                    const Value& var = s[x.dst];
                    if (!isCounter(var)) goto gaveUp;
                    const int64_t cur = var.asInt(), limit = s[x.b].asInt();
                    if (s[x.c].asInt() < 0 ? cur < limit : cur > limit) ip = code + x.target;
                    break;
                }
                case Op::ForStep: {
                    // Steps and tests at once: on to the body after the ForTest, or where it exits.
                    Value& var = s[x.dst];
                    if (!isCounter(var)) goto gaveUp;
                    const int64_t next = int64_t{var.asInt()} + s[x.c].asInt();
                    if (var.type() == VarType::Integer && next >= -32768 && next <= 32767 &&
                        s[x.c].type() == VarType::Integer && s[x.b].type() == VarType::Integer)
                        var.setIntegral(VarType::Integer, static_cast<int32_t>(next));
                    else if (next >= INT32_MIN && next <= INT32_MAX)
                        var.setIntegral(VarType::Long, static_cast<int32_t>(next));
                    else
                        goto gaveUp;
                    in.tick();
                    const int64_t limit = s[x.b].asInt();
                    const bool past = s[x.c].asInt() < 0 ? next < limit : next > limit;
                    ip = past ? code + code[x.target].target : code + x.target + 1;
                    break;
                }
                case Op::StripLeading:
                    in.tick();
                    if (stripLeading(s, x)) ip = code + x.target;
                    break;
                case Op::Tick:
                    in.tick();
                    break;
                case Op::Call:
                    if (!callFunction(in, x)) goto gaveUp;
                    break;
                case Op::CallLogic:
                    if (!callFunction(in, x)) goto gaveUp;
                    ip = andOrAfter(s, code, ip);
                    break;
                case Op::CallNot:
                    if (!callFunction(in, x)) goto gaveUp;
                    ip = notAfter(s, code, ip);
                    break;
                case Op::Return:
                    return true;
                case Op::Clear:
                    for (int32_t i = x.a; i < x.a + x.b; ++i) s[i].setScalar(VarType::Empty, 0);
                    break;
                case Op::GlobalRead:
                    if (!readGlobal(x)) goto gaveUp;
                    break;
                case Op::Effect:
                    keepEffect(x);
                    break;
                case Op::HostGet:
                    if (!hostGet(in, x)) goto gaveUp;
                    break;
                case Op::CallSub:
                    if (!callSub(in, x)) goto gaveUp;
                    break;
                default:
                    __builtin_unreachable();  // every Op has its case: no range check per dispatch
            }
        }
    } catch (...) {
        leftAt(ip - 1);
        throw;
    }
gaveUp:
    leftAt(ip - 1);
    return false;
}

}  // namespace vbs
