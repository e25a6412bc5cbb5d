/*
 * Runs bound syntax trees. A host call enters through fromHost, its text is compiled or found in a
 * cache as a Unit, load puts the unit's declarations into the global table, and execBlock walks
 * the statements. exec and eval are the general path; the quick evaluator, compiled code and
 * tables of earlier results are tried before it and hand back what they cannot finish. Errors
 * travel as ScriptException to recover, which keeps them in Err or throws on. What is remembered
 * about names holds for one value of m_codeGeneration, m_declarationGeneration or
 * m_unitGeneration, so a change of names must raise the right one.
 */
#include "platform/vbscript/interpreter.h"

#include "platform/vbscript/internal/frame.h"

#include "platform/vbscript/compiled_function.h"
#include "platform/vbscript/compiled_sub.h"
#include "platform/vbscript/purity.h"
#include "platform/vbscript/quick_eval.h"
#include "platform/vbscript/result_cache.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

namespace vbs {

// ---------------------------------------------------------------------------
// Frames and arguments
// ---------------------------------------------------------------------------

namespace {

// Spare vectors of finished calls, kept with their capacity so that a call allocates nothing
// once the calls as deep as it have run before. Per thread, as a host is used from one thread.
struct SpareVectors {
    // Comes back at the size it was given with, filled with Empty values, so a resize in the next
    // call constructs only what goes beyond that size.
    std::vector<Value> values;
    // Comes back cleared, unlike values. evalArgs depends on this: a resize of an empty vector
    // fills it with nulls, and a stale pointer here would be taken for an argument passed by
    // reference.
    std::vector<Value*> pointers;
};

// Entries below count hold spare vectors; those above hold none and stay for later, so that
// neither taking nor giving constructs or destroys a vector.
struct SparePool {
    // Grows and does not shrink: its size is the largest number of spares kept at one time, while
    // count says how many of the entries are filled now.
    std::vector<SpareVectors> kept;
    size_t count = 0;
};

SparePool& spares() {
    thread_local SparePool pool;
    return pool;
}

// Limits what a single very deep recursion leaves behind. With 64 entries filled, a further call's
// vectors are simply freed when it ends.
constexpr size_t kMostSpares = 64;

// Swaps the last filled entry out of the pool. The vectors passed in must be new and empty,
// because whatever they hold is left in an entry that counts as unused. With an empty pool nothing
// happens and the call allocates for itself.
void takeSpare(std::vector<Value>& values, std::vector<Value*>& pointers) {
    auto& pool = spares();
    if (pool.count == 0) return;
    SpareVectors& s = pool.kept[--pool.count];
    values.swap(s.values);
    pointers.swap(s.pointers);
}

// Longest text whose room a spare value keeps for the next call's variable.
constexpr size_t kKeptTextRoom = 64;

// Makes the values Empty (objects among them may run Class_Terminate) and keeps the vectors for
// the next call. Short texts keep their room, so a call's local texts need no new memory.
void emptyValues(std::vector<Value>& values) {
    for (Value& v : values) {
        // A text whose capacity is 64 units stays with its value and one of 65 goes, so a pool of
        // many values cannot hold on to large buffers. Objects and arrays take this branch too,
        // because they have to be released now and not when the vector is next used.
        if (v.isObject() || v.isArray() || v.mutableString().capacity() > kKeptTextRoom) {
            v.mutableString() = std::u16string();
            v = Value();
        } else {
            v.setScalar(VarType::Empty, 0);
        }
    }
}

// Runs from the destructor of CallArgs, possibly while an exception is on its way, so it must not
// throw. Whatever fails in here costs at most the reuse of the two vectors.
void giveSpare(std::vector<Value>& values, std::vector<Value*>& pointers) noexcept {
    try {
        // Comes before the pool is looked at. Releasing an object can run Class_Terminate, whose
        // own calls take and give spares, so a count read earlier could be out of date by now.
        emptyValues(values);
        pointers.clear();
        auto& pool = spares();
        if (pool.count < kMostSpares && (values.capacity() > 0 || pointers.capacity() > 0)) {
            // A new entry is added only when the filled ones reach the end of kept. emplace_back
            // can move the entries, which is why the reference s is taken after it.
            if (pool.count == pool.kept.size()) pool.kept.emplace_back();
            SpareVectors& s = pool.kept[pool.count++];
            s.values.swap(values);
            s.pointers.swap(pointers);
        }
    } catch (...) {
        // only memory that is not reused
    }
}

} // namespace

// The arguments of one call. Entry i of both vectors describes argument i: a non-null refs[i] is
// the variable itself, otherwise values[i] holds the value. The number of arguments is taken from
// refs.size(), so both vectors need the same size even when nothing goes by reference. The
// pointers in refs are borrowed and the variables must outlive the call.
struct Interpreter::CallArgs {
    std::vector<Value> values; // evaluated arguments (empty where refs holds the variable)
    std::vector<Value*> refs;  // variables passed by reference, or null
    // Holds a share in the array's data as well as its lock, so the element a refs entry points at
    // stays allocated even if the variable is given another array during the call.
    std::vector<ArrayRef> locked; // arrays whose elements are passed by reference

    CallArgs() { takeSpare(values, refs); }
    // A call without arguments needs no spare vectors.
    struct None {};
    explicit CallArgs(None) {}
    CallArgs(const CallArgs&) = delete;
    CallArgs& operator=(const CallArgs&) = delete;
    ~CallArgs() {
        // Balances the increment in evalArgs. While the count is above zero, ReDim and Erase
        // refuse the array with error 10, and so the pointers into its items stay valid during the
        // call.
        for (auto& a : locked) --a->locks;
        // Vectors without room (a call without arguments) are not kept.
        if (values.capacity() > 0 || refs.capacity() > 0) giveSpare(values, refs);
    }
};

// What a prepared assignment keeps from one run to the next (PreparedStatement::m_kept).
struct PreparedKept {
    // Made with None because these vectors stay with the statement for many runs. Taking spares
    // here would remove them from the pool for as long as the statement exists.
    Interpreter::CallArgs args{Interpreter::CallArgs::None{}};
    Value result;
    bool inUse = false;  // a run of the statement is using them

    PreparedKept() = default;
    PreparedKept(const PreparedKept&) = delete;
    PreparedKept& operator=(const PreparedKept&) = delete;
    // The vectors go with the statement, not to the spare vectors of whichever thread ends it.
    ~PreparedKept() {
        // Swapping with a temporary frees the memory and leaves no capacity. The destructor of
        // args runs right after this body and gives to the pool only vectors that have capacity.
        std::vector<Value>().swap(args.values);
        std::vector<Value*>().swap(args.refs);
    }
};

// Only the text is stored. It is compiled on the first run, by the interpreter that runs it.
PreparedStatement::PreparedStatement(std::u16string text) : m_text(std::move(text)) {}

// Defined here because PreparedKept is complete at this point, which the unique_ptr holding it
// needs in order to destroy it.
PreparedStatement::~PreparedStatement() = default;

namespace {

// Value of an omitted argument.
Value missingArgument() { return Value::error(static_cast<int32_t>(0x80020004u)); }

bool isMissing(const Value& v) { return v.type() == VarType::Error && v.asInt() == static_cast<int32_t>(0x80020004u); }

// Adds the name to the standard text: number 13 and name Foo give "Type mismatch: 'Foo'".
[[noreturn]] void errorWithName(int32_t number, const std::u16string& name) {
    throwError(number, errorText(number) + u": '" + name + u"'");
}

// Makes a frame the running one for the life of the guard.
struct FrameGuard {
    // Remembers the frame that was running and puts it back on destruction, also when an exception
    // passes. Guards nest like the calls they belong to, and the frame has to outlive its guard.
    FrameGuard(Frame*& slot, Frame* f) : slot(slot), saved(slot) { slot = f; }
    ~FrameGuard() { slot = saved; }
    Frame*& slot;
    Frame* saved;
};

// Counts one level of calls for its lifetime. The count comes down on an exception as well;
// otherwise each failed call would bring the limit kMaxCallDepth closer for good.
struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

} // namespace

// ---------------------------------------------------------------------------
// Err
// ---------------------------------------------------------------------------

namespace {
// The ids that memberId gives out and invoke switches on, running from 1 to 7.
enum ErrMember : int32_t { kErrNumber = 1, kErrDescription, kErrSource, kErrHelpFile, kErrHelpContext, kErrRaise, kErrClear };
}

// The name is folded before it is compared, so Err.Number and err.NUMBER give the same id. The
// caller decides what kUnknownMember means; here it is no error.
int32_t ErrObject::memberId(std::u16string_view name) {
    auto f = foldCase(name);
    if (f == u"number") return kErrNumber;
    if (f == u"description") return kErrDescription;
    if (f == u"source") return kErrSource;
    if (f == u"helpfile") return kErrHelpFile;
    if (f == u"helpcontext") return kErrHelpContext;
    if (f == u"raise") return kErrRaise;
    if (f == u"clear") return kErrClear;
    return kUnknownMember;
}

// The same unpacking as ScriptException::number: a stored 0x800A000D reads as 13, and other
// HRESULTs read as they are.
int32_t ErrObject::number() const {
    if ((static_cast<uint32_t>(hresult) & 0xFFFF0000u) == kErrorBase) return hresult & 0xFFFF;
    return hresult;
}

// Takes over an error that On Error Resume Next has stopped. Empty fields get defaults: the source
// depends on whether the error arose in compiling or running, and the description comes from the
// number. The help fields are cleared because the exception has none, and values of an earlier
// error would otherwise remain.
void ErrObject::set(const ScriptException& e) {
    hresult = e.hresult;
    source = !e.source.empty() ? e.source : std::u16string(e.compile ? kCompileSource : kRuntimeSource);
    description = !e.description.empty() ? e.description : errorText(e.number());
    helpFile.clear();
    helpContext = 0;
}

void ErrObject::clear() {
    hresult = 0;
    source.clear();
    description.clear();
    helpFile.clear();
    helpContext = 0;
}

// Err used as a plain value means Err.Number, so the default member is mapped first. A Let or Set
// needs exactly one argument, the new value. Reading a property and calling a method share the
// second switch.
Value ErrObject::invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) {
    if (id == kDefaultMember) id = kErrNumber;
    const Locale& loc = ctx.locale();
    if (kind != InvokeKind::Get) {
        if (args.size() != 1) throwError(kErrWrongArgs);
        const Value& v = args[0];
        switch (id) {
        case kErrNumber: {
            int32_t n = toLong(v, loc);
            // Values from 1 to 65535 are stored as language errors: Err.Number = 13 stores
            // 0x800A000D and reads back as 13. Zero, negative and larger values are stored
            // unchanged, so 70000 also reads back as 70000 because its upper half is not that of
            // kErrorBase.
            hresult = n > 0 && n <= 0xFFFF ? static_cast<int32_t>(kErrorBase + static_cast<uint32_t>(n)) : n;
            return {};
        }
        case kErrDescription: description = toString(v, loc); return {};
        case kErrSource: source = toString(v, loc); return {};
        case kErrHelpFile: helpFile = toString(v, loc); return {};
        case kErrHelpContext: helpContext = toLong(v, loc); return {};
        default: throwError(kErrNoMember);
        }
    }
    // Methods arrive here as well, since evalMember and evalCall invoke with Get. The statement
    // Err.Clear is a Get of id 7 without arguments.
    switch (id) {
    case kErrNumber: return Value::longValue(number());
    case kErrDescription: return Value::string(description);
    case kErrSource: return Value::string(source);
    case kErrHelpFile: return Value::string(helpFile);
    case kErrHelpContext: return Value::longValue(helpContext);
    case kErrClear: clear(); return {};
    // Raise builds the exception itself instead of calling throwError, because the script may
    // supply the source and the text. It does not touch Err; the error reaches Err through
    // recover, like one from any other statement, if On Error Resume Next is in force.
    case kErrRaise: {
        if (args.empty() || args.size() > 5) throwError(kErrWrongArgs);
        int32_t n = toLong(args[0], loc);
        ScriptException e;
        e.hresult = n > 0 && n <= 0xFFFF ? static_cast<int32_t>(kErrorBase + static_cast<uint32_t>(n)) : n;
        // Zero means "no error" and cannot be raised, so the script gets error 5 instead.
        if (n == 0) throwError(kErrInvalidCall);
        // An argument counts as given only if it is present and not skipped, so Err.Raise 13, ,
        // "x" keeps the standard source. Without a description, 13 gives "Type mismatch" and a
        // number outside 1 to 65535 gives the text for unknown errors.
        e.source = args.size() > 1 && !isMissing(args[1]) ? toString(args[1], loc) : std::u16string(kRuntimeSource);
        e.description = args.size() > 2 && !isMissing(args[2]) ? toString(args[2], loc)
                                                               : ((n > 0 && n <= 0xFFFF) ? errorText(n) : u"Unknown runtime error");
        // The line is still 0 here. recover sets it to that of the statement that made the call.
        throw e;
    }
    default: throwError(kErrNoMember);
    }
}

// ---------------------------------------------------------------------------
// Class instances
// ---------------------------------------------------------------------------

uintptr_t Interpreter::findStackFloor() {
    // Works out the address the stack should not grow below: the lowest address of this thread's
    // stack plus a reserve. A result of 0 means the limits could not be read. It describes the
    // calling thread alone.
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t{0};
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    // Done before the result is tested, so the attributes are released on the failing path too.
    pthread_attr_destroy(&attr);
    if (!known) return uintptr_t{0};
    // The reserve is an eighth of the stack, but at least 256 KiB and at most half of it. A stack
    // of 8 MiB keeps 1 MiB, one of 1 MiB keeps 256 KiB, and one of 256 KiB keeps 128 KiB.
    const size_t room = std::min(size / 2, std::max<size_t>(size / 8, 256 * 1024));
    return reinterpret_cast<uintptr_t>(low) + room;
}

// Holds a plain pointer to the interpreter together with its shared alive flag, because the host
// can keep an object longer than the interpreter lives. The fields start Empty; newObject puts the
// declared arrays in afterwards.
ClassInstance::ClassInstance(Interpreter& interp, const ClassDef& cls)
    : m_interp(&interp), m_alive(interp.aliveFlag()), m_class(cls), m_fields(cls.fields.size()) {}

// The alive flag is asked before the pointer is used, as the interpreter may be gone.
// Class_Terminate runs before the fields are released, so it can still read them.
ClassInstance::~ClassInstance() {
    if (*m_alive && m_interp && m_class.terminate) m_interp->runTerminate(*this);
    releaseDeferred(m_fields);
}

// An id is the member's index plus 1. Private members are reported as unknown, which hides them
// from callers outside the class. Code inside the class goes through findMember and
// invokeClassMember and does reach them.
int32_t ClassInstance::memberId(std::u16string_view name) {
    if (!*m_alive) return kUnknownMember;
    int32_t i = m_class.findMember(name);
    if (i < 0 || !m_class.members[static_cast<size_t>(i)].isPublic) return kUnknownMember;
    return i + 1;
}

// Turns the id back into an index. The default member of a class without one has index -1 and
// gives error 438. After the interpreter has ended, a call gives error 91.
Value ClassInstance::invoke(Context&, int32_t id, InvokeKind kind, std::span<Value> args) {
    if (!m_interp || !*m_alive) throwError(kErrObjectNotSet);
    if (id == kDefaultMember) {
        if (m_class.defaultMember < 0) throwError(kErrNoMember);
        id = m_class.defaultMember + 1;
    }
    return m_interp->invokeClassMember(*this, id - 1, kind, args);
}

// ---------------------------------------------------------------------------
// Interpreter: host-facing calls
// ---------------------------------------------------------------------------

namespace {

// A generation of cached units no interpreter of the process had before, so that a prepared
// statement never takes another interpreter's units (one made where a freed one was) for its own.
uint64_t freshUnitGeneration() {
    // Shared by the interpreters of the process and atomic, since they may be created on different
    // threads.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

} // namespace

Interpreter::Interpreter()
    : m_builtins(BuiltinTable::standard()), m_unitGeneration(freshUnitGeneration()),
      m_err(std::make_shared<ErrObject>()), m_locale(&defaultLocale()), m_statementFrame(std::make_unique<Frame>()) {}

Interpreter::~Interpreter() {
    *m_alive = false;
    // The alive flag is already down, so class instances released below do not call back. This
    // second flag makes runTerminate return at once for calls that still get there.
    m_destroying = true;
    m_globals.clear();
    m_statementCache.clear();
    m_evalCache.clear();
    forgetRecentTexts();
    // The units go after the globals and caches, because global symbols hold plain pointers to the
    // units' procedures and classes.
    m_units.clear();
}

// An unknown lcid leaves the locale as it was and returns false. Earlier results of pure Functions
// depend on the locale; refreshResults sees the change by comparing the pointer, so nothing has to
// be cleared here.
bool Interpreter::setLocale(uint32_t lcid) {
    const Locale* l = findLocale(lcid);
    if (!l) return false;
    m_locale = l;
    return true;
}

// Enters a host object under a global name, replacing what the name stood for. With addMembers the
// object's own members can also be used without a qualifier, but only for names that are otherwise
// Undefined.
void Interpreter::addNamedItem(std::u16string_view name, ObjectRef object, bool addMembers) {
    int32_t i = m_globals.intern(name);
    GlobalSymbol& s = m_globals.at(i);
    s.kind = SymbolKind::NamedItem;
    // A prepared statement may have been classified while the name meant something else. The new
    // number makes it be prepared again.
    ++m_declarationGeneration;
    s.value = Value::object(object);
    // The list is searched in the order of adding, so the first object that knows a member's name
    // gets it.
    if (addMembers) m_globalMembers.push_back(std::move(object));
}

namespace {
// Runs f with the C++ failures that can escape the runtime turned into script errors.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        throwError(kErrOutOfMemory);
    } catch (const std::length_error&) {
        throwError(kErrOutOfMemory);
    }
}
} // namespace

// The common way in for calls from the host. It counts the nesting and turns failed allocations
// into error 7, so the host sees script errors instead of C++ ones.
template <class F>
auto Interpreter::fromHost(F&& f) -> decltype(f()) {
    beginTopLevel();
    // A script may call a host object that calls the interpreter again. A count above 1 tells
    // cached that units further out are still running and must not be freed.
    ++m_topLevel;
    struct Leave {
        int& n;
        ~Leave() { --n; }
    } leave{m_topLevel};
    return guarded(std::forward<F>(f));
}

// Called from loops and calls by way of the time check. Without a time limit it returns at once.
void Interpreter::checkDeadline() {
    if (!m_hasDeadline) return;
    const auto now = std::chrono::steady_clock::now();
    // The clock starts at the first check of a run and not when the host calls. A run that gets no
    // further than one check is therefore not timed at all.
    if (!m_deadlineSet) {
        m_deadline = now + m_timeout;
        m_deadlineSet = true;
        return;
    }
    if (now > m_deadline) {
        ScriptException e;
        e.hresult = static_cast<int32_t>(kErrorBase + kErrTimeout);
        e.description = errorText(kErrTimeout);
        // Marks the error so that recover throws it on even under On Error Resume Next. Otherwise
        // a loop could swallow the time-out and keep running.
        e.fatal = true;
        throw e;
    }
}

void Interpreter::addCode(std::u16string_view code) {
    fromHost([&] {
        auto unit = compile(code, ParseMode::Program, m_globals, m_builtins);
        // Stored before it runs and kept even if running fails: its procedures may already be
        // entered in the global table, which points into the unit. A text that does not compile
        // throws earlier and is not stored.
        m_units.push_back(std::move(unit));
        runUnit(*m_units.back());
    });
}

namespace {
// Place of a text in the table of recent texts: from its length and three of its characters.
size_t recentPlace(std::u16string_view text) {
    // For "ab" this gives 2 * 31 + 97 * 7 + 98 * 13 + 98 = 2113, taken modulo the table size. An
    // empty text gives 0. Different texts may share a place; cached compares the whole text, so a
    // clash costs time and not correctness.
    size_t h = text.size() * 31;
    if (!text.empty()) h += text[0] * 7u + text[text.size() / 2] * 13u + text.back();
    return h % Interpreter::kRecentTexts;
}
} // namespace

// Finds or compiles a text in three steps: the recent table, the map of the parse mode, then the
// compiler. Expressions and programs have separate maps, since the same text means something else
// in each. The reference returned belongs to the interpreter and ends when the cache is cleared,
// which does not happen during a nested host call.
const Unit& Interpreter::cached(std::u16string_view text, ParseMode mode) {
    auto& cache = mode == ParseMode::Expression ? m_evalCache : m_statementCache;
    // The host runs the same few texts again and again: one is found by comparing it with the text
    // last seen in its place, without hashing it.
    RecentText& recent = m_recent[mode == ParseMode::Expression ? 1 : 0][recentPlace(text)];
    if (recent.key && recent.key->size() == text.size() &&
        std::memcmp(recent.key->data(), text.data(), text.size() * sizeof(char16_t)) == 0)
        return *recent.unit;
    auto it = cache.find(text);
    if (it != cache.end()) {
        // Points at the map's own key and unit and owns neither. Clearing a cache must therefore
        // go together with forgetRecentTexts.
        recent = {&it->first, it->second.get()};
        return *it->second;
    }
    std::u16string key(text);
    auto unit = compile(text, mode, m_globals, m_builtins);
    // Units declaring procedures or classes are kept for good: their code stays callable.
    if (!unit->procedures.empty() || !unit->classes.empty()) {
        // Such a unit is not entered in the cache, so running the same text again compiles it
        // again and binds its declarations anew.
        m_units.push_back(std::move(unit));
        return *m_units.back();
    }
    if (cache.size() >= kMaxCachedTexts) {
        if (m_topLevel > 1) {
            // A nested call (a host object calling back) must not free units still running.
            m_units.push_back(std::move(unit));
            return *m_units.back();
        }
        // At the limit the whole cache goes, not single entries. This is reached only in the
        // outermost host call, where no cached unit is running.
        cache.clear();
        forgetRecentTexts();
        // Prepared statements keep plain pointers to cached units. With a new generation their
        // check in executeStatement fails, and they prepare again instead of following a pointer
        // to a freed unit.
        m_unitGeneration = freshUnitGeneration();
    }
    auto placed = cache.emplace(std::move(key), std::move(unit)).first;
    recent = {&placed->first, placed->second.get()};
    return *placed->second;
}

void Interpreter::executeStatement(std::u16string_view text) {
    fromHost([&] { runUnit(cached(text, ParseMode::Program)); });
}

void Interpreter::executeStatement(PreparedStatement& statement) {
    fromHost([&] {
        // The pointer to the unit is usable only if three things match: the interpreter, its
        // declarations and its generation of units. A mismatch in one of them sends the statement
        // through prepare.
        const bool current = statement.m_owner == this && statement.m_declarations == m_declarationGeneration &&
                             statement.m_units == m_unitGeneration;
        const Unit& unit = current ? *statement.m_unit : prepare(statement);
        // The most frequent shapes asked first.
        using Shape = PreparedStatement::Shape;
        // Read after prepare, which may just have changed it. A statement that fits none of the
        // special shapes has shape Text and runs like ordinary text.
        const Shape shape = statement.m_shape;
        if (shape == Shape::SubCall) runPreparedCall(statement, unit);
        else if (shape == Shape::FunctionResult) runPreparedAssign(statement, unit);
        else if (shape == Shape::Let) runPreparedLet(statement, unit);
        else runUnit(unit);
    });
}

namespace {

// The Sub call a statement makes by its name alone or with literals: the name, else null.
const NameExpr* subCallOf(const Stmt& s, std::span<const Value*> literals, uint8_t& count, bool& bare) {
    // The results in count, bare and literals mean something only when a name is returned. "Foo"
    // gives bare true and count 0; "Foo 1, 2" gives bare false and count 2.
    if (s.kind != StmtKind::Call) return nullptr;
    const Expr& e = *static_cast<const CallStmt&>(s).call;
    count = 0;
    bare = e.kind == ExprKind::Name;
    if (bare) return &static_cast<const NameExpr&>(e);
    if (e.kind != ExprKind::Call) return nullptr;
    auto& c = static_cast<const CallExpr&>(e);
    if (c.callee->kind != ExprKind::Name || c.args.size() > literals.size()) return nullptr;
    for (const ExprPtr& a : c.args) {
        // An omitted argument is null in the tree and also rules the shape out, so callers find a
        // value behind each counted entry.
        if (!a || a->kind != ExprKind::Literal) return nullptr;
        // Points into the syntax tree, so the entry is usable as long as the unit is.
        literals[count++] = &static_cast<const LiteralExpr&>(*a).value;
    }
    return &static_cast<const NameExpr&>(*c.callee);
}

// The Function call whose result an assignment gives a member (not Set, a value the quick
// evaluator leaves alone), with literals and members as its arguments: the function's name,
// else null. The arguments are noted as subCallOf notes them, members with a null literal.
const NameExpr* assignedCallOf(const Stmt& s, std::span<const Value*> literals, std::span<const Expr*> exprs,
                               uint8_t& count) {
    if (s.kind != StmtKind::Assign) return nullptr;
    auto& a = static_cast<const AssignStmt&>(s);
    // A target with arguments of its own is a Call and not a Member, so it is turned down here. It
    // goes the general way, which evaluates those arguments.
    if (a.isSet || a.target->kind != ExprKind::Member || a.value->kind != ExprKind::Call || quickShape(*a.value))
        return nullptr;
    auto& c = static_cast<const CallExpr&>(*a.value);
    if (c.callee->kind != ExprKind::Name || c.args.size() > literals.size()) return nullptr;
    count = 0;
    for (const ExprPtr& arg : c.args) {
        if (!arg || (arg->kind != ExprKind::Literal && arg->kind != ExprKind::Member)) return nullptr;
        exprs[count] = arg.get();
        // Null marks a member, which has to be read afresh at every run; its expression is in
        // exprs at the same index. A literal can be taken from the tree directly.
        literals[count++] = arg->kind == ExprKind::Literal ? &static_cast<const LiteralExpr&>(*arg).value : nullptr;
    }
    return &static_cast<const NameExpr&>(*c.callee);
}

} // namespace

const Unit& Interpreter::prepare(PreparedStatement& s) {
    // Cleared first. If compiling throws, the statement has no owner and the next run tries again,
    // instead of using a unit from before.
    s.m_owner = nullptr;
    s.m_call = nullptr;
    s.m_shape = PreparedStatement::Shape::Text;
    const Unit& unit = cached(s.m_text, ParseMode::Program);
    // A text declaring procedures or classes is compiled anew at every run, as its text is.
    if (!unit.procedures.empty() || !unit.classes.empty()) return unit;
    s.m_owner = this;
    s.m_declarations = m_declarationGeneration;
    // Read after the call of cached, which may have cleared a full cache and renewed the
    // generation. A value read earlier would make the statement look out of date at its next run.
    s.m_units = m_unitGeneration;
    s.m_unit = &unit;
    // A call of a Sub as the one statement of a unit that declares nothing; what the name stands
    // for changes only with the declarations.
    const bool declares = !unit.procBindings.empty() || !unit.classBindings.empty() ||
                          !unit.constBindings.empty() || !unit.declaredGlobals.empty();
    if (declares || unit.body.size() != 1) return unit;
    const Stmt& st = *unit.body[0];
    const NameExpr* n = subCallOf(st, s.m_arguments, s.m_argumentCount, s.m_bare);
    // A Sub call and an assigned Function call are kept apart by the kind expected. "Foo" where
    // Foo is a Function has the form of a Sub call but fails the test below, and runs by the
    // general path.
    const ProcKind kind = n ? ProcKind::Sub : ProcKind::Function;
    if (!n) n = assignedCallOf(st, s.m_arguments, s.m_argumentExprs, s.m_argumentCount);
    // Only names bound to the global table qualify. Library functions have another binding and no
    // Procedure to call.
    const GlobalSymbol* g = n && n->binding == NameBinding::Global ? &m_globals.at(n->slot) : nullptr;
    if (g && g->kind == SymbolKind::Procedure && g->proc && g->proc->kind == kind) {
        s.m_sub = g->proc;
        s.m_call = &st;
        s.m_shape = kind == ProcKind::Sub ? PreparedStatement::Shape::SubCall
                                          : PreparedStatement::Shape::FunctionResult;
        return unit;
    }
    // Any other value given a named item's member (Let): the value evaluated, then assigned.
    if (st.kind == StmtKind::Assign) {
        auto& a = static_cast<const AssignStmt&>(st);
        if (!a.isSet && a.target->kind == ExprKind::Member &&
            namedItemOf(static_cast<const MemberExpr&>(*a.target))) {
            s.m_call = &st;
            s.m_shape = PreparedStatement::Shape::Let;
        }
    }
    return unit;
}

namespace {

// The frame of a prepared statement's global code: the one the interpreter keeps where no other
// statement uses it, else one of its own, as runUnit makes. A statement prepared as a call
// declares nothing and has no With or On Error of its own, so the kept frame stays as new.
class StatementFrame {
public:
    // The flag belongs to the interpreter. It is set while a prepared statement uses the kept
    // frame, so a statement started from within that one gets a frame of its own and cannot
    // disturb it.
    StatementFrame(Frame& kept, bool& busy, bool explicitNames) : m_busy(busy) {
        if (busy) {
            m_frame = &m_own.emplace();
        } else {
            busy = true;
            m_frame = &kept;
        }
        m_frame->explicitNames = explicitNames;
    }
    // An engaged m_own means that the kept frame was someone else's, and then neither it nor the
    // flag may be touched.
    ~StatementFrame() {
        if (m_own) return;
        m_frame->resumeNext = false;
        m_busy = false;
    }
    StatementFrame(const StatementFrame&) = delete;
    StatementFrame& operator=(const StatementFrame&) = delete;

    Frame& frame() { return *m_frame; }

private:
    bool& m_busy;
    Frame* m_frame;
    // Empty unless the kept frame was in use, so in the usual case no frame is constructed.
    std::optional<Frame> m_own;
};

} // namespace

void Interpreter::runPreparedCall(const PreparedStatement& s, const Unit& unit) {
    // As runUnit and then callSub (by its name alone) or execBlock, exec and evalCall would run it.
    StatementFrame statementFrame(*m_statementFrame, m_statementFrameBusy, unit.optionExplicit);
    Frame& f = statementFrame.frame();
    FrameGuard running(m_frame, &f);
    try {
        // callSub checks the stack before the call, eval before each argument.
        if ((s.m_bare || s.m_argumentCount > 0) && stackLow()) throwError(kErrOutOfStack);
        // The arguments go by address straight from the syntax tree. callSubInline copies them
        // before a path that could move them away or change them.
        callSubInline(*s.m_sub, std::span<const Value* const>(s.m_arguments, s.m_argumentCount));
    } catch (ScriptException& x) {
        // The frame has no On Error in force, so recover adds the statement's line and throws the
        // error on to the host.
        recover(x, *s.m_call, f);
    }
}

void Interpreter::runPreparedLet(const PreparedStatement& s, const Unit& unit) {
    // As runUnit, execBlock and exec would run it: assign(target, eval(value)), with no frame
    // or block of its own.
    StatementFrame statementFrame(*m_statementFrame, m_statementFrameBusy, unit.optionExplicit);
    Frame& f = statementFrame.frame();
    FrameGuard running(m_frame, &f);
    auto& a = static_cast<const AssignStmt&>(*s.m_call);
    try {
        // The value is evaluated completely before the target is touched, so a failing expression
        // leaves the member as it was.
        assign(*a.target, eval(*a.value, f), false, f);
    } catch (ScriptException& x) {
        recover(x, *s.m_call, f);
    }
}

void Interpreter::runPreparedAssign(PreparedStatement& s, const Unit& unit) {
    // As runUnit, execBlock and exec would run it: assign(target, eval(call)), the call made by
    // evalCall with the arguments evalArgs gives. They are the statement's own from the run
    // before, a member read into the room its text had then.
    StatementFrame statementFrame(*m_statementFrame, m_statementFrameBusy, unit.optionExplicit);
    Frame& f = statementFrame.frame();
    FrameGuard running(m_frame, &f);
    const Stmt& st = *s.m_call;
    try {
        // eval checks the stack before the call and before each argument.
        if (stackLow()) throwError(kErrOutOfStack);
        // What the statement's last run left: the Function's arguments (member reads read into
        // their room) and its result (in the room of the text the member gave back, so that a
        // result recalled from the Function's table is copied without allocating). A run nested
        // in another of the same statement keeps its own.
        if (!s.m_kept) s.m_kept = std::make_unique<PreparedKept>();
        // Declared ahead of freeResult, whose destructor still writes to the kept values. Members
        // of this scope are destroyed in reverse order, so the nested set outlives that write.
        std::unique_ptr<PreparedKept> nested;
        if (s.m_kept->inUse) [[unlikely]]
            nested = std::make_unique<PreparedKept>();
        PreparedKept& kept = nested ? *nested : *s.m_kept;
        kept.inUse = true;
        // When the statement ends, however it ends, objects and arrays go as the result would.
        struct FreeResult {
            PreparedKept& kept;
            ~FreeResult() {
                // Only objects and arrays are dropped, since holding them until the next run would
                // delay Class_Terminate or keep large data. Numbers and texts stay so that their
                // room can be used again.
                if (kept.result.isObject() || kept.result.isArray()) kept.result = Value();
                kept.inUse = false;
            }
        } freeResult{kept};
        Value* const assigned = &kept.result;
        {
            CallArgs& args = kept.args;
            // When the call ends, however it ends: objects among the arguments go, as with the
            // arguments of a call through evalArgs, and the rest stays for the next run.
            struct FreeArguments {
                CallArgs& args;
                ~FreeArguments() {
                    try {
                        for (Value& v : args.values)
                            if (v.isObject() || v.isArray()) v = Value();
                    } catch (...) {
                        // as giveSpare: what Class_Terminate raised here is not heard
                    }
                }
            } freeArguments{args};
            // Only evalArgs sets places by reference: those kept are still all null.
            const size_t n = s.m_argumentCount;
            // The sizes differ on the first run, or after the statement was prepared again with
            // another number of arguments.
            if (args.values.size() != n) args.values.resize(n);
            if (args.refs.size() != n) args.refs.assign(n, nullptr);
            for (size_t i = 0; i < n; ++i) {
                // A literal is copied at every run because the procedure may take the value into
                // its frame or change it. The one in the syntax tree has to stay as written.
                if (s.m_arguments[i]) args.values[i] = *s.m_arguments[i];
                else compiledGetInto(static_cast<const MemberExpr&>(*s.m_argumentExprs[i]), args.values[i]);
            }
            // A result recalled from the Function's table is copied into the room.
            bool recalled = false;
            // Two ways lead to the result. If the table knows the arguments, the lambda copies the
            // stored value directly into the kept one and the returned Value is an empty dummy.
            // Otherwise the Function runs and its result is moved in below. The reference given to
            // the lambda belongs to the table and must not be kept.
            Value result = callOrRecall(*s.m_sub, args, nullptr, [&](const Value& earlier) {
                assigned->assignPlain(earlier);
                recalled = true;
                return Value();
            });
            if (!recalled) *assigned = std::move(result);
        }
        // assign's way with a member of a named item, without handing the value on twice.
        auto& target = static_cast<const MemberExpr&>(*static_cast<const AssignStmt&>(st).target);
        // The named item is asked for after the call, as in an ordinary assignment, where the
        // value is evaluated first.
        if (Object* item = namedItemOf(target)) invokeMember(target, *item, InvokeKind::Let, std::span<Value>(assigned, 1));
        else assign(target, std::move(*assigned), false, f);
    } catch (ScriptException& x) {
        recover(x, st, f);
    }
}

Value Interpreter::eval(std::u16string_view text) {
    try {
        return fromHost([&] {
            const Unit& unit = cached(text, ParseMode::Expression);
            // This frame has no procedure and explicitNames is false. An undeclared name that no
            // added object knows therefore reads as Empty and does not raise error 500.
            Frame f;
            FrameGuard running(m_frame, &f);
            return eval(*unit.expression, f);
        });
    } catch (ScriptException& e) {
        if (e.line == 0) e.line = 1; // an expression is one line
        throw;
    }
}

// Texts that declare procedures or classes stay loaded; others are dropped once they ran, so
// an Execute in a loop does not pile up code.
const Unit& Interpreter::keep(std::unique_ptr<Unit>& unit) {
    // Takes the unit over if it declares something. The caller's pointer is empty after that, so
    // callers must go on with the returned reference. Otherwise the caller keeps the ownership and
    // the unit ends with it.
    if (unit->procedures.empty() && unit->classes.empty()) return *unit;
    m_units.push_back(std::move(unit));
    return *m_units.back();
}

// Compiled without a local scope, so the text sees global names even when a procedure executes it.
// The local unit pointer keeps a text without declarations alive until runUnit returns.
void Interpreter::executeGlobal(std::u16string_view code) {
    auto unit = compile(code, ParseMode::Program, m_globals, m_builtins);
    runUnit(keep(unit));
}

Value Interpreter::evalFromScript(std::u16string_view code) {
    // Compiled afresh: the caches belong to the host's calls, which may be running.
    Frame* outer = m_frame;
    // With a scope, names that are locals of the running procedure are bound to its slots. Such a
    // tree fits that procedure's frame alone, which is why it is evaluated in *outer.
    const Procedure* scope = outer ? outer->proc : nullptr;
    auto unit = compile(code, ParseMode::Expression, m_globals, m_builtins, scope);
    if (scope) return eval(*unit->expression, *outer);
    Frame f;
    return eval(*unit->expression, f);
}

void Interpreter::executeLocal(std::u16string_view code) {
    Frame* outer = m_frame;
    // From global code there are no local variables to share, so the text runs as under
    // ExecuteGlobal.
    if (!outer || !outer->proc) {
        executeGlobal(code);
        return;
    }
    auto unit = compile(code, ParseMode::Program, m_globals, m_builtins, outer->proc);
    const Unit& u = keep(unit);
    load(u);
    // The text runs as part of the procedure, sharing its variables but not its error handling.
    bool resume = outer->resumeNext;
    // An On Error Resume Next of the procedure does not reach into the text: a failing statement
    // ends the text, and the procedure's own statement with the Execute recovers. An On Error
    // inside the text is undone by restore when the text ends.
    outer->resumeNext = false;
    struct Restore {
        Frame& f;
        bool resume;
        ~Restore() { f.resumeNext = resume; }
    } restore{*outer, resume};
    // The returned Flow is dropped, so an Exit in the text ends the text and not the procedure
    // around it.
    execBlock(u.body, *outer);
}

void Interpreter::reset() {
    // Objects dying here get no Class_Terminate: the namespace it would run in is being torn down.
    m_destroying = true;
    // The symbols go before the units below, since they point at procedures and classes that the
    // units own.
    m_globals.clear();
    m_globalMembers.clear();
    m_statementCache.clear();
    m_evalCache.clear();
    forgetRecentTexts();
    m_unitGeneration = freshUnitGeneration();
    m_units.clear();
    // The object is emptied but stays the same one, because NameBinding::Err hands out this very
    // object and a script or the host may still hold it.
    m_err->clear();
    m_locale = &defaultLocale();
    // Raising both numbers makes results, compiled code and prepared statements from before the
    // reset count as out of date.
    ++m_codeGeneration;
    ++m_declarationGeneration;
    m_destroying = false;
}

void Interpreter::load(const Unit& unit) {
    // New procedures, classes or constants may rebind a name a procedure calls.
    const bool rebinds = !unit.procBindings.empty() || !unit.classBindings.empty() || !unit.constBindings.empty();
    // A field's statement declares nothing: it costs no more here.
    if (!rebinds && unit.declaredGlobals.empty()) return;
    // A new variable cannot change what a procedure's call refers to, so variables alone leave
    // m_codeGeneration as it is and compiled code stays in use. The number of declarations rises
    // in both cases.
    if (rebinds) ++m_codeGeneration;
    ++m_declarationGeneration;
    for (int32_t i : unit.declaredGlobals) {
        GlobalSymbol& s = m_globals.at(i);
        // Only an Undefined name becomes a variable. A Dim for a name that is already a variable
        // keeps its value, and one for a procedure or named item does not replace it.
        if (s.kind == SymbolKind::Undefined) s.kind = SymbolKind::Variable;
    }
    for (auto& [i, value] : unit.constBindings) {
        GlobalSymbol& s = m_globals.at(i);
        s.kind = SymbolKind::Constant;
        s.value = value;
    }
    // Bound before the body runs, so a call may stand above the procedure it calls. The symbol
    // points into the unit, which therefore has to be kept.
    for (auto& [i, proc] : unit.procBindings) {
        GlobalSymbol& s = m_globals.at(i);
        s.kind = SymbolKind::Procedure;
        s.proc = proc;
        // The name may have been a variable before. Its old value is released here, since nothing
        // would read it any more.
        s.value = Value();
    }
    for (auto& [i, cls] : unit.classBindings) {
        GlobalSymbol& s = m_globals.at(i);
        s.kind = SymbolKind::Class;
        s.cls = cls;
    }
}

// Loads the declarations, then runs the statements in a new frame of global code. A body of one
// plain Sub call takes the shortcut callSub; when that returns false nothing has been run yet, and
// execBlock does the work.
void Interpreter::runUnit(const Unit& unit) {
    load(unit);
    if (unit.body.empty()) return;
    Frame f;
    f.explicitNames = unit.optionExplicit;
    FrameGuard running(m_frame, &f);
    if (unit.body.size() == 1 && callSub(*unit.body[0], f)) return;
    execBlock(unit.body, f);
}

// Handles a statement that consists of the name of a global Sub without arguments. A result of
// true means the call was made, so runUnit must not run the statement once more.
bool Interpreter::callSub(const Stmt& s, Frame& f) {
    if (s.kind != StmtKind::Call) return false;
    const Expr& e = *static_cast<const CallStmt&>(s).call;
    if (e.kind != ExprKind::Name) return false;
    auto& n = static_cast<const NameExpr&>(e);
    if (n.binding != NameBinding::Global) return false;
    const GlobalSymbol& g = m_globals.at(n.slot);
    if (g.kind != SymbolKind::Procedure || g.proc->kind != ProcKind::Sub) return false;
    // As execBlock, exec and eval would run it.
    try {
        // eval would make this check on the way to the call. Since the shortcut goes past eval,
        // the check is made here.
        if (stackLow()) throwError(kErrOutOfStack);
        CallArgs none{CallArgs::None{}};
        callProcedure(*g.proc, none, nullptr);
    } catch (ScriptException& x) {
        recover(x, s, f);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------

ObjectRef Interpreter::createObject(std::u16string_view className) {
    // Tries the name as a ProgID first and as a library class second. An unknown name gives null,
    // unlike newObject, which throws; the caller has to test the result.
    if (ClassFactory f = m_builtins.findProgId(className)) return f();
    if (ClassFactory f = m_builtins.findClass(className)) return f();
    return nullptr;
}

ObjectRef Interpreter::newObject(std::u16string_view className) {
    int32_t i = m_globals.find(className);
    // A class declared by script comes before a library class of the same name. A symbol of
    // another kind does not count, so the library is asked next.
    if (i >= 0 && m_globals.at(i).kind == SymbolKind::Class) {
        const ClassDef& cls = *m_globals.at(i).cls;
        auto obj = std::make_shared<ClassInstance>(*this, cls);
        for (size_t k = 0; k < cls.fields.size(); ++k) {
            const FieldDef& fd = cls.fields[k];
            // Other fields are already Empty from the constructor. Only declared arrays need a
            // value before the first use.
            if (!fd.isArray) continue;
            auto arr = std::make_shared<ArrayData>();
            size_t total = 1;
            Frame f;
            for (auto& b : fd.bounds) {
                int32_t upper = toLong(eval(*b, f), *m_locale);
                if (upper < -1) throwError(kErrSubscript);
                // Bounds are given as the highest subscript and counted from 0: a(3) has count 4.
                // An upper bound of -1 gives a count of 0 and is accepted; anything lower gives
                // error 9.
                arr->bounds.push_back({0, upper + 1});
                total *= static_cast<size_t>(upper + 1);
                // Tested after each dimension, so that the product is stopped before another
                // factor is multiplied in. For (2, 3) the total goes from 1 to 3 to 12.
                if (total > kMaxArrayElements) throwError(kErrOutOfMemory);
            }
            // A field declared with bounds is fixed and refuses ReDim; one declared with empty
            // parentheses can be given its size later.
            arr->fixed = !fd.bounds.empty();
            arr->items.resize(total);
            obj->fields()[k] = Value::array(std::move(arr));
        }
        // Runs after the arrays are in place, so Class_Initialize can fill them. If it throws, the
        // error leaves here and the object is released.
        if (cls.initialize) {
            CallArgs none{CallArgs::None{}};
            callProcedure(*cls.initialize, none, obj.get());
        }
        return obj;
    }
    if (ClassFactory f = m_builtins.findClass(className)) return f();
    errorWithName(kErrClassNotDefined, std::u16string(className));
}

// Called from the destructor of ClassInstance. An exception that left a destructor would end the
// process, so everything is caught, including a failed allocation. While the interpreter is being
// torn down or reset, nothing is run at all.
void Interpreter::runTerminate(ClassInstance& self) {
    if (m_destroying) return;
    try {
        CallArgs none{CallArgs::None{}};
        callProcedure(*self.classDef().terminate, none, &self);
    } catch (...) {
        // errors of Class_Terminate are not reported, as in the language
    }
}

// Takes an index into the class's members, not the id that memberId gives. It does not check
// whether the member is public; callers from outside have passed memberId, which does.
Value Interpreter::invokeClassMember(ClassInstance& self, int32_t index, InvokeKind kind, std::span<Value> args) {
    const ClassDef& cls = self.classDef();
    if (index < 0 || static_cast<size_t>(index) >= cls.members.size()) throwError(kErrNoMember);
    const ClassDef::Member& m = cls.members[static_cast<size_t>(index)];
    CallArgs ca;
    // Arguments that come this way are values, so the refs are all null and a ByRef parameter
    // works on a copy.
    auto fill = [&](std::span<Value> a) {
        ca.values.assign(a.begin(), a.end());
        ca.refs.assign(a.size(), nullptr);
    };
    if (m.field >= 0) {
        Value& field = self.fields()[static_cast<size_t>(m.field)];
        if (kind == InvokeKind::Get) {
            if (args.empty()) return field;
            // A field read with arguments is an indexed read: obj.list(2) takes element 2 if the
            // field holds an array, or asks the default member if it holds an object.
            return callValue(field, args, m.name);
        }
        // In a Let or Set the new value is the last argument. A single argument is thus a plain
        // assignment to the field.
        if (args.size() == 1) {
            store(field, args[0], kind == InvokeKind::Set);
            return {};
        }
        if (!field.isArray()) throwError(kErrTypeMismatch);
        std::vector<int32_t> subs;
        // Everything before the last argument is a subscript: obj.grid(1, 2) = 5 arrives as {1, 2,
        // 5} and gives the subscripts {1, 2}. The loop condition is written as i + 1 so that it
        // cannot wrap around for an empty list.
        for (size_t i = 0; i + 1 < args.size(); ++i) subs.push_back(toLong(args[i], *m_locale));
        field.asArray()->items[field.asArray()->offset(subs)] = letValue(args.back());
        return {};
    }
    switch (kind) {
    case InvokeKind::Get:
        if (m.method) {
            fill(args);
            return callProcedure(*m.method, ca, &self);
        }
        if (m.get) {
            fill(args);
            return callProcedure(*m.get, ca, &self);
        }
        throwError(kErrNoMember);
    case InvokeKind::Let:
        if (m.let) {
            fill(args);
            callProcedure(*m.let, ca, &self);
            return {};
        }
        // Without a Property Let, an object given by a plain assignment is accepted by the
        // Property Set. The object itself is passed, not its default value.
        if (m.set && args.back().isObject()) {
            fill(args);
            callProcedure(*m.set, ca, &self);
            return {};
        }
        throwError(kErrNoMember);
    case InvokeKind::Set:
        if (m.set) {
            fill(args);
            callProcedure(*m.set, ca, &self);
            return {};
        }
        throwError(kErrNoMember);
    }
    return {};
}

// Separates two failures: a value that is no object gives error 424, and an object variable
// holding Nothing gives error 91. The pointer is borrowed from v, so v has to be kept as long as
// it is used.
Object* Interpreter::objectOf(const Value& v) {
    if (v.type() != VarType::Object) throwError(kErrObjectRequired);
    if (!v.asObject()) throwError(kErrObjectNotSet);
    return v.asObject().get();
}

// The value a plain assignment stores. Objects are replaced by their default member; other values
// pass through untouched. Only one step is taken: if the default member is an object again, error
// 450 results.
Value Interpreter::letValue(Value value) {
    if (value.type() != VarType::Object) return value;
    Object* o = objectOf(value);
    Value v = o->invoke(*this, kDefaultMember, InvokeKind::Get, {});
    if (v.isObject()) throwError(kErrWrongArgs);
    return v;
}

// The one place where Let and Set differ for a variable. Set takes an object reference, Nothing
// included, and refuses other values with error 424. Let stores the default value of an object and
// gives each variable its own copy of an array.
void Interpreter::store(Value& slot, Value value, bool isSet) {
    if (isSet) {
        if (value.type() != VarType::Object) throwError(kErrObjectRequired);
        slot = std::move(value);
        return;
    }
    if (value.isObject()) {
        slot = letValue(std::move(value));
        return;
    }
    // A count above 1 means that a variable still holds the same array, as in b = a, so the
    // elements are copied. An array fresh from a function has a count of 1 and is moved instead,
    // which saves the copy.
    if (value.isArray() && value.asArray().use_count() > 1) {
        slot = value.copied();
        return;
    }
    slot = std::move(value);
}

[[noreturn]] void Interpreter::typeMismatch(const std::u16string& name) { errorWithName(kErrTypeMismatch, name); }

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

Interpreter::Flow Interpreter::execBlock(const Block& block, Frame& f) {
    // Each statement has its own try, so after a recovered error the run goes on with the next
    // statement of the innermost block. The block around it does not notice.
    for (const auto& sp : block) {
        const Stmt& s = *sp;
        try {
            Flow fl;
            // The field is looked at first because it is cheaper than the call. quickStatement
            // returns false before it has stored anything, so exec can run the whole statement
            // from its start.
            if (!(s.quickShape != 0 && quickShape(s) && quickStatement(s, f, fl))) fl = exec(s, f);
            // Anything but Normal is an Exit on its way out. The loop or the procedure it is meant
            // for stops it.
            if (fl != Flow::Normal) return fl;
        } catch (ScriptException& e) {
            recover(e, s, f);
        }
    }
    return Flow::Normal;
}

// A block whose statements all are quick, such as the body of a character loop: each is tried
// the quick way first without asking its shape again.
Interpreter::Flow Interpreter::execQuickBlock(const Block& block, Frame& f) {
    for (const auto& sp : block) {
        const Stmt& s = *sp;
        try {
            Flow fl;
            // The caller must have checked with quickShape that every statement of the block
            // qualifies. quickStatement casts by that promise and does not test again.
            if (!quickStatement(s, f, fl)) fl = exec(s, f);
            if (fl != Flow::Normal) return fl;
        } catch (ScriptException& e) {
            recover(e, s, f);
        }
    }
    return Flow::Normal;
}

// An error of statement s: kept in Err under On Error Resume Next, else thrown on.
void Interpreter::recover(ScriptException& e, const Stmt& s, Frame& f) {
    // Set only if still 0, so the line of the innermost failing statement survives while the error
    // passes through the outer ones.
    if (e.line == 0) e.line = s.line;
    // A throw without operand throws on the exception being handled, so recover may only be called
    // inside a catch block. Since e refers to that same exception, the line set above goes along.
    if (!f.resumeNext || e.fatal) throw;
    m_err->set(e);
}

// Expects a statement that quickShape has accepted: an assignment whose target is a name, or else
// an If. On false nothing has changed and the caller runs the statement with exec. On true flow is
// set.
bool Interpreter::quickStatement(const Stmt& s, Frame& f, Flow& flow) {
    Scalar q;
    if (s.kind == StmtKind::Assign) {
        auto& a = static_cast<const AssignStmt&>(s);
        auto& n = static_cast<const NameExpr&>(*a.target);
        Value* slot = n.binding == NameBinding::Local ? f.slots[static_cast<size_t>(n.slot)] : plainTarget(n, f);
        // A slot that now holds an object or an array is left to exec, as is a name that is no
        // plain variable.
        if (!slot || slot->isObject() || slot->isArray()) return false;
        if (!assignCharacter(*a.value, f, *slot)) {
            if (!quick(*a.value, f, q)) return false;
            q.storeInto(*slot);
        }
        flow = Flow::Normal;
        return true;
    }
    // An If: its conditions change nothing, so when one cannot be taken here the general path
    // evaluates them all again.
    auto& i = static_cast<const IfStmt&>(s);
    for (size_t k = 0; k < i.conditions.size(); ++k) {
        // Texts as conditions need the general conversion to a truth, so they are handed back.
        // This can happen at a later ElseIf too, and exec then starts with the first condition
        // again.
        if (!quick(*i.conditions[k], f, q) || q.kind == Scalar::Kind::Text) return false;
        if (q.number != 0) {
            // From here on the answer must be true, whatever the block does. Otherwise exec would
            // run the If a second time.
            flow = execBlock(i.blocks[k], f);
            return true;
        }
    }
    flow = i.elseBlock.empty() ? Flow::Normal : execBlock(i.elseBlock, f);
    return true;
}

// Runs one statement and says how it ended. Errors leave as exceptions; execBlock and its
// relatives catch them. Loops consume the Exit that belongs to them, and other results are passed
// outward unchanged.
Interpreter::Flow Interpreter::exec(const Stmt& s, Frame& f) {
    switch (s.kind) {
    case StmtKind::Assign: {
        auto& a = static_cast<const AssignStmt&>(s);
        // Tried first because building a text by s = s & x in a loop would otherwise copy the
        // whole text at each pass.
        if (appendInPlace(a, f)) return Flow::Normal;
        if (!a.isSet && quickShape(*a.value)) {
            Value* slot = plainTarget(*a.target, f);
            Scalar q;
            if (slot && !slot->isObject() && !slot->isArray() && quick(*a.value, f, q)) {
                q.storeInto(*slot);
                return Flow::Normal;
            }
        }
        if (!a.isSet && a.target->kind == ExprKind::Name &&
            static_cast<const NameExpr&>(*a.target).binding == NameBinding::Local) {
            // A local variable: the value goes straight into its slot (as store would put it).
            Value v = eval(*a.value, f);
            Value& slot = *f.slots[static_cast<size_t>(static_cast<const NameExpr&>(*a.target).slot)];
            if (v.isObject() || v.isArray()) store(slot, std::move(v), false);
            else slot = std::move(v);
            return Flow::Normal;
        }
        assign(*a.target, eval(*a.value, f), a.isSet, f);
        return Flow::Normal;
    }
    case StmtKind::Call: {
        auto& c = static_cast<const CallStmt&>(s);
        const Expr& e = *c.call;
        // The result of a call statement is dropped, so a call goes straight to evalCall and skips
        // the attempt to evaluate it the quick way.
        if (e.kind == ExprKind::Call) evalCall(static_cast<const CallExpr&>(e), f);
        else eval(e, f);
        return Flow::Normal;
    }
    case StmtKind::Dim: {
        auto& d = static_cast<const DimStmt&>(s);
        execDim(*d.name, d.bounds, false, false, f);
        return Flow::Normal;
    }
    case StmtKind::ReDim: {
        auto& d = static_cast<const ReDimStmt&>(s);
        execDim(*d.name, d.bounds, d.preserve, true, f);
        return Flow::Normal;
    }
    case StmtKind::Erase: {
        auto& d = static_cast<const EraseStmt&>(s);
        // Looks the variable up without creating it: erasing an undeclared name gives a type
        // mismatch and leaves the name undeclared.
        Value* v = variableRef(*d.name, f, false);
        if (!v || !v->isArray()) throwError(kErrTypeMismatch);
        ArrayData& a = *v->asArray();
        if (a.locks) throwError(kErrArrayFixed);
        // A fixed array keeps its size and only its elements become Empty. A dynamic one is
        // replaced by an array without dimensions and needs a ReDim before it can be used again.
        if (a.fixed) {
            for (auto& item : a.items) item = Value();
        } else {
            auto empty = std::make_shared<ArrayData>();
            *v = Value::array(std::move(empty));
        }
        return Flow::Normal;
    }
    case StmtKind::If: {
        auto& i = static_cast<const IfStmt&>(s);
        for (size_t k = 0; k < i.conditions.size(); ++k) {
            bool truth;
            // Caught here and not left to execBlock, which would go on after the whole If.
            // Time-outs are thrown on regardless of the error mode.
            try {
                truth = condition(*i.conditions[k], f);
            } catch (ScriptException& e) {
                // Under On Error Resume Next a failing condition goes on into the block.
                if (!f.resumeNext || e.fatal) throw;
                if (e.line == 0) e.line = s.line;
                m_err->set(e);
                truth = true;
            }
            if (truth) return execBlock(i.blocks[k], f);
        }
        return execBlock(i.elseBlock, f);
    }
    case StmtKind::Select: return execSelect(static_cast<const SelectStmt&>(s), f);
    case StmtKind::For: return execFor(static_cast<const ForStmt&>(s), f);
    case StmtKind::ForEach: return execForEach(static_cast<const ForEachStmt&>(s), f);
    case StmtKind::Do: {
        auto& d = static_cast<const DoStmt&>(s);
        for (;;) {
            // Once per pass and before the body, so that a loop with an empty body also ends at
            // the time limit.
            checkTime();
            // One comparison serves both forms. Do While has until false and leaves when the
            // condition is false; Do Until has until true and leaves when it is true. A loop
            // without a condition ends by an Exit or an error.
            if (d.testFirst && d.condition && condition(*d.condition, f) == d.until) break;
            Flow fl = execBlock(d.body, f);
            if (fl == Flow::ExitDo) break;
            // An Exit For inside a Do belongs to a loop further out, and an Exit Sub to the
            // procedure, so both are passed on.
            if (fl != Flow::Normal) return fl;
            if (!d.testFirst && d.condition && condition(*d.condition, f) == d.until) break;
        }
        return Flow::Normal;
    }
    case StmtKind::While: {
        auto& w = static_cast<const WhileStmt&>(s);
        while (condition(*w.condition, f)) {
            checkTime();
            Flow fl = execBlock(w.body, f);
            // While ... Wend has no Exit of its own, so an Exit in its body is meant for something
            // further out, Exit Do included.
            if (fl != Flow::Normal) return fl;
        }
        return Flow::Normal;
    }
    case StmtKind::Exit: {
        switch (static_cast<const ExitStmt&>(s).what) {
        case ExitKind::Do: return Flow::ExitDo;
        case ExitKind::For: return Flow::ExitFor;
        // Exit Sub, Exit Function and Exit Property all end the running procedure.
        default: return Flow::ExitProc;
        }
    }
    case StmtKind::OnError:
        f.resumeNext = static_cast<const OnErrorStmt&>(s).resumeNext;
        // Both forms of On Error empty Err, so a script that tests Err.Number after switching does
        // not see an older error.
        m_err->clear();
        return Flow::Normal;
    case StmtKind::With: {
        auto& w = static_cast<const WithStmt&>(s);
        // The object is evaluated once and kept alive by the stack, even if the body assigns the
        // variable it came from. pop removes it when the block ends by an Exit or an exception as
        // well.
        f.withStack.push_back(eval(*w.object, f));
        struct Pop {
            std::vector<Value>& st;
            ~Pop() { st.pop_back(); }
        } pop{f.withStack};
        return execBlock(w.body, f);
    }
    case StmtKind::Nop: return Flow::Normal;
    }
    return Flow::Normal;
}

// Serves both Dim and ReDim. The new array is built completely and replaces the old one in the
// last step, so a failing bound or a refused size leaves the variable as it was.
void Interpreter::execDim(const NameExpr& name, const std::vector<ExprPtr>& bounds, bool preserve, bool redim,
                          Frame& f) {
    Value* v = variableRef(name, f, true);
    // Null comes back for names that cannot hold an array, such as constants and procedures.
    if (!v) errorWithName(kErrIllegalAssign, name.name);
    if (!redim && v->isArray()) return; // Dim is a declaration: running it again changes nothing
    std::vector<ArrayBound> dims;
    size_t total = 1;
    for (auto& b : bounds) {
        int32_t upper = toLong(eval(*b, f), *m_locale);
        if (upper < -1) throwError(kErrSubscript);
        // The bounds follow the same rules as in newObject: the upper subscript 3 gives a count of
        // 4, and -1 gives an empty dimension.
        dims.push_back({0, upper + 1});
        total *= static_cast<size_t>(upper + 1);
        if (total > kMaxArrayElements) throwError(kErrOutOfMemory);
    }
    auto arr = std::make_shared<ArrayData>();
    // Only a Dim with bounds makes a fixed array. Whatever ReDim creates can be resized again.
    arr->fixed = !redim && !bounds.empty();
    if (redim && v->isArray()) {
        const ArrayData& old = *v->asArray();
        // A lock means that a running call holds a reference to an element. Replacing the array
        // under it is refused with error 10, as for a fixed array.
        if (old.fixed || old.locks) throwError(kErrArrayFixed);
        // An array that has no dimensions yet has nothing to keep and is handled below like a
        // plain ReDim.
        if (preserve && !old.bounds.empty()) {
            if (old.bounds.size() != dims.size()) throwError(kErrSubscript);
            // With Preserve the number of dimensions and all counts but the last must stay the
            // same. The loop condition i + 1 leaves the last one out.
            for (size_t i = 0; i + 1 < dims.size(); ++i) {
                if (old.bounds[i].count != dims[i].count) throwError(kErrSubscript);
            }
            arr->bounds = dims;
            arr->items.resize(total);
            // Elements keep their subscripts; only the last dimension changes.
            size_t oldLast = static_cast<size_t>(old.bounds.back().count);
            size_t newLast = static_cast<size_t>(dims.back().count);
            // The last subscript runs fastest, so the items form rows of the last dimension.
            // Growing a(1, 2) to a(1, 4) turns rows of 3 into rows of 5: there are 6 / 3 = 2 rows,
            // and element (1, 2) moves from 1 * 3 + 2 = 5 to 1 * 5 + 2 = 7. With an empty last
            // dimension there are no rows and nothing is copied.
            size_t rows = oldLast ? old.items.size() / oldLast : 0;
            for (size_t r = 0; r < rows; ++r) {
                for (size_t c = 0; c < std::min(oldLast, newLast); ++c) {
                    arr->items[r * newLast + c] = old.items[r * oldLast + c];
                }
            }
            *v = Value::array(std::move(arr));
            return;
        }
    }
    arr->bounds = std::move(dims);
    // Without bounds the total is still 1 from its starting value, so the empty case is handled
    // separately and the array gets no items.
    arr->items.resize(bounds.empty() ? 0 : total);
    *v = Value::array(std::move(arr));
}

// The subject is evaluated once and then compared with the cases from top to bottom. The first
// match runs its block and ends the search, so expressions of later cases are not evaluated.
Interpreter::Flow Interpreter::execSelect(const SelectStmt& s, Frame& f) {
    Value subject = eval(*s.subject, f);
    // Whether an operand was written as a literal is passed along to the comparison, which takes
    // it into account for both sides.
    bool subjectLiteral = s.subject->kind == ExprKind::Literal;
    for (size_t k = 0; k < s.cases.size(); ++k) {
        for (const CaseClause& c : s.cases[k]) {
            bool match = false;
            Value a = eval(*c.a, f);
            bool aLiteral = c.a->kind == ExprKind::Literal ||
                            (c.a->kind == ExprKind::Name && static_cast<const NameExpr&>(*c.a).binding == NameBinding::Constant);
            switch (c.kind) {
            case CaseClause::Value: match = compareValues(subject, a, *m_locale, subjectLiteral, aLiteral) == 0; break;
            case CaseClause::Range: {
                Value b = eval(*c.b, f);
                int lo = compareValues(subject, a, *m_locale, subjectLiteral, aLiteral);
                int hi = compareValues(subject, b, *m_locale, subjectLiteral, c.b->kind == ExprKind::Literal);
                // A comparison gives -1, 0 or 1, or 2 when Null is involved. Case 3 To 5 with
                // subject 4 gives lo = 1 and hi = -1, a match. The test against 2 is needed
                // because 2 would otherwise pass as lo >= 0.
                match = lo != 2 && hi != 2 && lo >= 0 && hi <= 0;
                break;
            }
            case CaseClause::Is: {
                Value r = compareOp(c.op, subject, a, *m_locale, subjectLiteral, aLiteral);
                // The comparison may also give Null, which counts as no match.
                match = r.type() == VarType::Boolean && r.asBool();
                break;
            }
            }
            if (match) return execBlock(s.blocks[k], f);
        }
    }
    if (s.hasElse) return execBlock(s.elseBlock, f);
    return Flow::Normal;
}

// Two loops in one. The first works on whole numbers with 64-bit arithmetic; the second uses the
// general operators and takes over where the counter, the limit or the step is something else.
// Both test before the body, so a loop whose start lies past its limit does not run.
Interpreter::Flow Interpreter::execFor(const ForStmt& s, Frame& f) {
    // Bounds that are whole numbers (For i = 1 To Len(s)) are taken without the general path;
    // the quick evaluator changes nothing, so a bound it leaves is evaluated afresh.
    auto bound = [&](const Expr& e) {
        Scalar q;
        if (quickShape(e) && quick(e, f, q) && (q.kind == Scalar::Kind::Integer || q.kind == Scalar::Kind::Long)) return q.toValue();
        return toNumeric(eval(e, f), *m_locale);
    };
    // Start, limit and step are evaluated once, before the counter is set. In For i = i To i + 3
    // the old value of i is used throughout.
    Value from = bound(*s.from);
    Value to = bound(*s.to);
    Value step = s.step ? bound(*s.step) : Value::integer(1);
    if (from.isNull() || to.isNull() || step.isNull()) throwError(kErrInvalidNull);
    Value* var = variableRef(*s.var, f, true);
    if (!var) errorWithName(kErrIllegalAssign, s.var->name);
    auto isInt = [](const Value& v) {
        return v.type() == VarType::Integer || v.type() == VarType::Long || v.type() == VarType::Byte;
    };
    // The direction is fixed before the first pass. A step of 0 counts as upward and runs until an
    // Exit, an error, the time limit or a change of the counter by the body.
    bool down = s.step ? toDouble(step, *m_locale) < 0 : false;
    *var = from;
    if (isInt(to) && isInt(step)) {
        // Worked out at the first run and kept in the statement, since the shape of the body does
        // not change. Negative means not yet known; one statement that is not quick sets it to 0.
        if (s.quickBody < 0) {
            s.quickBody = 1;
            for (auto& b : s.body)
                if (!quickShape(*b)) s.quickBody = 0;
        }
        const bool quickBody = s.quickBody == 1;
        int64_t limit = to.asInt(), st = step.asInt();
        for (;;) {
            checkTime();
            // Reached with a fractional start such as 0.5, or after the counter grew into a
            // Double. The general loop below goes on from the value as it is.
            if (!isInt(*var)) break;
            int64_t cur = var->asInt();
            if (down ? cur < limit : cur > limit) return Flow::Normal;
            Flow fl = quickBody ? execQuickBlock(s.body, f) : execBlock(s.body, f);
            if (fl == Flow::ExitFor) return Flow::Normal;
            if (fl != Flow::Normal) return fl;
            if (!isInt(*var)) {
                // The body made the counter something else: it still steps before the next test.
                *var = binaryOp(BinaryOp::Add, *var, step, *m_locale);
                break;
            }
            // Computed in 64 bits, so the sum of two 32-bit numbers cannot overflow. The counter
            // stays Integer as long as it, the limit and the step are Integer and the sum fits 16
            // bits: after 32767 comes 32768 as a Long. Past the range of a Long it becomes a
            // Double. For i = 1 To 3 ends with i = 4.
            int64_t next = var->asInt() + st;
            // The counter is a whole number here: its new value is set in place.
            if (var->type() == VarType::Integer && next >= -32768 && next <= 32767 && step.type() == VarType::Integer &&
                to.type() == VarType::Integer)
                var->setIntegral(VarType::Integer, static_cast<int16_t>(next));
            else if (next >= INT32_MIN && next <= INT32_MAX)
                var->setIntegral(VarType::Long, static_cast<int32_t>(next));
            else
                *var = Value::dbl(static_cast<double>(next));
        }
    }
    // Starts with the test and not with a step. Whoever breaks out of the loop above has either
    // not run the body yet or has already advanced the counter.
    for (;;) {
        checkTime();
        int c = compareValues(*var, to, *m_locale);
        if (down ? c < 0 : c > 0) return Flow::Normal;
        Flow fl = execBlock(s.body, f);
        if (fl == Flow::ExitFor) return Flow::Normal;
        if (fl != Flow::Normal) return fl;
        *var = binaryOp(BinaryOp::Add, *var, step, *m_locale);
    }
}

Interpreter::Flow Interpreter::execForEach(const ForEachStmt& s, Frame& f) {
    Value coll = eval(*s.collection, f);
    std::vector<Value> items;
    if (coll.isArray()) {
        // A copy of the elements is walked, so assignments to the array or a ReDim in the body do
        // not affect which items come next. Objects fill the same list through enumerate.
        items = coll.asArray()->items;
    } else if (coll.isObject()) {
        Object* o = objectOf(coll);
        if (!o->enumerate(*this, items)) throwError(kErrNotCollection);
    } else {
        throwError(kErrNotCollection);
    }
    for (auto& item : items) {
        checkTime();
        Value* var = variableRef(*s.var, f, true);
        // Without a plain variable, the loop name can be a property of the running class. assign
        // then calls its Set or Let, depending on whether the item is an object.
        if (!var) assign(*s.var, item, item.isObject(), f);
        else *var = item;
        Flow fl = execBlock(s.body, f);
        if (fl == Flow::ExitFor) return Flow::Normal;
        if (fl != Flow::Normal) return fl;
    }
    return Flow::Normal;
}

// ---------------------------------------------------------------------------
// Variables and assignment
// ---------------------------------------------------------------------------

Value* Interpreter::plainTarget(const Expr& target, Frame& f) {
    // Returns the variable behind a name if it exists already and can be written without side
    // effects. Null does not mean an error; the caller goes on with assign, which handles the
    // other bindings and the undeclared names.
    if (target.kind != ExprKind::Name) return nullptr;
    auto& n = static_cast<const NameExpr&>(target);
    if (n.binding == NameBinding::Local) return f.slots[static_cast<size_t>(n.slot)];
    if (n.binding == NameBinding::Global) {
        GlobalSymbol& g = m_globals.at(n.slot);
        if (g.kind == SymbolKind::Variable) return &g.value;
    }
    return nullptr;
}

// Finds the variable a name stands for. With create an undeclared global name is declared on the
// way, as an assignment or a ByRef argument does; without it such a name gives null. Null also
// stands for names that are something other than a variable.
Value* Interpreter::variableRef(const Expr& e, Frame& f, bool create) {
    if (e.kind != ExprKind::Name) return nullptr;
    auto& n = static_cast<const NameExpr&>(e);
    switch (n.binding) {
    case NameBinding::Local: return f.slots[static_cast<size_t>(n.slot)];
    case NameBinding::Dynamic: {
        // A Dynamic name has two places. A global variable of that name is used if there is one by
        // the time this runs; otherwise the procedure's own slot is used.
        GlobalSymbol& g = m_globals.at(n.globalSlot);
        if (g.kind == SymbolKind::Variable) return &g.value;
        if (g.kind != SymbolKind::Undefined) return nullptr;
        if (f.explicitNames) errorWithName(kErrUndefinedVar, n.name);
        return f.slots[static_cast<size_t>(n.slot)];
    }
    case NameBinding::Global: {
        GlobalSymbol& g = m_globals.at(n.slot);
        if (g.kind == SymbolKind::Variable) return &g.value;
        if (g.kind == SymbolKind::Undefined && create) {
            if (f.explicitNames) errorWithName(kErrUndefinedVar, n.name);
            g.kind = SymbolKind::Variable;
            // A name just became a variable, which may change how a prepared statement has to
            // treat it.
            ++m_declarationGeneration;
            return &g.value;
        }
        return nullptr;
    }
    case NameBinding::Field: {
        if (!f.me) return nullptr;
        // For a Field binding the slot is an index into the class's members, and the member then
        // names its place among the fields. Properties and methods have -1 there and give null, so
        // the caller goes through invokeClassMember.
        const auto& m = f.me->classDef().members[static_cast<size_t>(n.slot)];
        if (m.field < 0) return nullptr;
        return &f.me->fields()[static_cast<size_t>(m.field)];
    }
    default: return nullptr;
    }
}

// Stores a value that has already been evaluated, so errors in the value come before errors in the
// target. Four kinds of target are handled: names, members, calls (elements and indexed
// properties) and the rest, which is refused with error 501.
void Interpreter::assign(const Expr& target, Value value, bool isSet, Frame& f) {
    if (isSet && value.type() != VarType::Object) throwError(kErrObjectRequired);
    switch (target.kind) {
    case ExprKind::Name: {
        auto& n = static_cast<const NameExpr&>(target);
        // An undeclared name is offered to the added objects before variableRef would turn it into
        // a new variable. The emptiness test first spares the lookup when no object was added with
        // its members.
        if (!m_globalMembers.empty() && (n.binding == NameBinding::Global || n.binding == NameBinding::Dynamic) &&
            m_globals.at(n.binding == NameBinding::Dynamic ? n.globalSlot : n.slot).kind == SymbolKind::Undefined) {
            // A member of an object added with its members in the global namespace.
            for (auto& obj : m_globalMembers) {
                int32_t id = obj->memberId(n.name);
                if (id == kUnknownMember) continue;
                // The value is moved only once an object has accepted the name, and the function
                // returns right after, so it is not moved twice.
                Value args[1] = {std::move(value)};
                obj->invoke(*this, id, isSet ? InvokeKind::Set : InvokeKind::Let, args);
                return;
            }
        }
        if (Value* v = variableRef(n, f, true)) {
            store(*v, std::move(value), isSet);
            return;
        }
        // The name is a property of the running class. variableRef gave null because there is no
        // field to write to.
        if (n.binding == NameBinding::Field && f.me) {
            Value args[1] = {std::move(value)};
            invokeClassMember(*f.me, n.slot, isSet ? InvokeKind::Set : InvokeKind::Let, args);
            return;
        }
        errorWithName(kErrIllegalAssign, n.name);
    }
    case ExprKind::Member: {
        auto& m = static_cast<const MemberExpr&>(target);
        if (Object* item = namedItemOf(m)) {
            Value args[1] = {std::move(value)};
            invokeMember(m, *item, isSet ? InvokeKind::Set : InvokeKind::Let, args);
            return;
        }
        // A member without an object, as in ".Name = 1", refers to the innermost With. objValue
        // has to stay in scope, as o is a plain pointer into it.
        Value objValue = m.object ? eval(*m.object, f) : withObject(f);
        Object* o = objectOf(objValue);
        Value args[1] = {std::move(value)};
        // Through Me a class also reaches its private members, which memberId would hide. The
        // class is therefore asked directly.
        if (m.object && m.object->kind == ExprKind::Me) {
            int32_t i = f.me->classDef().findMember(m.name);
            if (i < 0) errorWithName(kErrNoMember, m.name);
            invokeClassMember(*f.me, i, isSet ? InvokeKind::Set : InvokeKind::Let, args);
            return;
        }
        invokeMember(m, *o, isSet ? InvokeKind::Set : InvokeKind::Let, args);
        return;
    }
    case ExprKind::Call: {
        auto& c = static_cast<const CallExpr&>(target);
        std::vector<Value> args;
        args.reserve(c.args.size() + 1);
        // The list gets room for one more entry, since the value to assign is added at its end.
        // Omitted arguments are filled with the marker that library functions and the host
        // recognise.
        for (auto& a : c.args) args.push_back(a ? eval(*a, f) : missingArgument());
        const Expr& callee = *c.callee;
        if (callee.kind == ExprKind::Name) {
            auto& n = static_cast<const NameExpr&>(callee);
            Value* v = variableRef(n, f, false);
            if (v && v->isArray()) {
                std::vector<int32_t> subs;
                for (auto& a : args) subs.push_back(toLong(a, *m_locale));
                ArrayData& arr = *v->asArray();
                Value& slot = arr.items[arr.offset(subs)];
                // Goes through store, so an element follows the same rules as a variable: Set
                // takes the object, and a plain assignment takes its default value.
                store(slot, std::move(value), isSet);
                return;
            }
            if (v && v->isObject()) {
                // d("x") = 1 with an object in d calls its default member with the arguments and
                // the value last.
                args.push_back(std::move(value));
                objectOf(*v)->invoke(*this, kDefaultMember, isSet ? InvokeKind::Set : InvokeKind::Let, args);
                return;
            }
            if (n.binding == NameBinding::Field && f.me) {
                args.push_back(std::move(value));
                invokeClassMember(*f.me, n.slot, isSet ? InvokeKind::Set : InvokeKind::Let, args);
                return;
            }
            if (n.binding == NameBinding::Global && m_globals.at(n.slot).kind == SymbolKind::NamedItem) {
                args.push_back(std::move(value));
                objectOf(m_globals.at(n.slot).value)->invoke(*this, kDefaultMember, isSet ? InvokeKind::Set : InvokeKind::Let, args);
                return;
            }
            // A variable that holds neither an array nor an object cannot be indexed and gives
            // error 13. A name that is no variable gives error 501.
            if (v) throwError(kErrTypeMismatch);
            errorWithName(kErrIllegalAssign, n.name);
        }
        if (callee.kind == ExprKind::Member) {
            auto& m = static_cast<const MemberExpr&>(callee);
            Value objValue = m.object ? eval(*m.object, f) : withObject(f);
            Object* o = objectOf(objValue);
            args.push_back(std::move(value));
            if (m.object && m.object->kind == ExprKind::Me) {
                int32_t i = f.me->classDef().findMember(m.name);
                if (i < 0) errorWithName(kErrNoMember, m.name);
                invokeClassMember(*f.me, i, isSet ? InvokeKind::Set : InvokeKind::Let, args);
                return;
            }
            invokeMember(m, *o, isSet ? InvokeKind::Set : InvokeKind::Let, args);
            return;
        }
        // a(1)(2) = x: assign through the default member of the object a(1) returns
        Value target2 = eval(callee, f);
        args.push_back(std::move(value));
        // target2 keeps the intermediate object alive during the call.
        objectOf(target2)->invoke(*this, kDefaultMember, isSet ? InvokeKind::Set : InvokeKind::Let, args);
        return;
    }
    default: throwError(kErrIllegalAssign);
    }
}

// ---------------------------------------------------------------------------
// Expressions
// ---------------------------------------------------------------------------

Value Interpreter::withObject(Frame& f) {
    // Returned by value, so the object survives even if the call made on it ends the With block.
    if (f.withStack.empty()) throwError(kErrObjectRequired);
    return f.withStack.back();
}

// The general way to evaluate an expression. Calls, binary and unary operators are first offered
// to the quick evaluator. It has no effect on variables, so when it declines, the same expression
// is simply evaluated from the start.
Value Interpreter::eval(const Expr& e, Frame& f) {
    // Every recursion of the interpreter passes through here: calls, nested expressions, Eval.
    if (stackLow()) throwError(kErrOutOfStack);
    switch (e.kind) {
    case ExprKind::Literal: return static_cast<const LiteralExpr&>(e).value;
    case ExprKind::Name: return evalName(static_cast<const NameExpr&>(e), f);
    case ExprKind::Member: return evalMember(static_cast<const MemberExpr&>(e), f);
    case ExprKind::Call:
        if (quickShape(e)) {
            Scalar q;
            if (quick(e, f, q)) return q.toValue();
        }
        return evalCall(static_cast<const CallExpr&>(e), f);
    case ExprKind::Binary:
        if (quickShape(e)) {
            Scalar q;
            if (quick(e, f, q)) return q.toValue();
        }
        return evalBinary(static_cast<const BinaryExpr&>(e), f);
    case ExprKind::Unary: {
        if (quickShape(e)) {
            Scalar q;
            if (quick(e, f, q)) return q.toValue();
        }
        auto& u = static_cast<const UnaryExpr&>(e);
        Value v = eval(*u.operand, f);
        switch (u.op) {
        case UnaryOp::Neg: return negate(v, *m_locale);
        case UnaryOp::Not: return logicalNot(v, *m_locale);
        case UnaryOp::Plus:
            // The operator changes nothing, but an array still held by a variable is copied, so
            // that the result does not share its elements.
            if (v.isArray() && v.asArray().use_count() > 1) return v.copied();
            return v;
        }
        return v;
    }
    case ExprKind::New: {
        auto& n = static_cast<const NewExpr&>(e);
        return Value::object(newObject(n.className));
    }
    case ExprKind::Me: {
        if (!f.me) throwError(kErrObjectRequired);
        try {
            return Value::object(f.me->shared_from_this());
        } catch (const std::bad_weak_ptr&) {
            return Value::nothing(); // inside Class_Terminate
        }
    }
    case ExprKind::WithObject: return withObject(f);
    }
    return {};
}

namespace {
// Evaluating it has no effect on any variable.
bool isPlainOperand(const Expr& e) {
    if (e.kind == ExprKind::Literal) return true;
    if (e.kind != ExprKind::Name) return false;
    auto b = static_cast<const NameExpr&>(e).binding;
    // Global names are left out because evaluating one can call a procedure, which evalName does
    // for a Function named without parentheses.
    return b == NameBinding::Local || b == NameBinding::Constant;
}
} // namespace

// Gives a reference to where the value already is and copies only when it has to be computed. The
// reference is good as long as the variable and scratch are, and it shows later changes of the
// variable. Use it only if nothing evaluated in between can assign to it.
const Value& Interpreter::evalRef(const Expr& e, Frame& f, Value& scratch) {
    if (e.kind == ExprKind::Literal) return static_cast<const LiteralExpr&>(e).value;
    if (e.kind == ExprKind::Name) {
        auto& n = static_cast<const NameExpr&>(e);
        if (n.binding == NameBinding::Local) return *f.slots[static_cast<size_t>(n.slot)];
        if (n.binding == NameBinding::Constant) return n.constant;
    }
    scratch = eval(e, f);
    return scratch;
}

namespace {
// The value of a literal, constant or local variable where it is kept; null for other operands.
const Value* plainValue(const Expr& e, Frame& f) {
    if (e.kind == ExprKind::Literal) return &static_cast<const LiteralExpr&>(e).value;
    if (e.kind != ExprKind::Name) return nullptr;
    auto& n = static_cast<const NameExpr&>(e);
    if (n.binding == NameBinding::Local) return f.slots[static_cast<size_t>(n.slot)];
    if (n.binding == NameBinding::Constant) return &n.constant;
    return nullptr;
}

// Relies on the comparison operators standing together in the enumeration, from Eq to Ge.
bool isComparison(BinaryOp op) { return op >= BinaryOp::Eq && op <= BinaryOp::Ge; }

bool isLiteralOperand(const Expr& x) {
    return x.kind == ExprKind::Literal ||
           (x.kind == ExprKind::Name && static_cast<const NameExpr&>(x).binding == NameBinding::Constant);
}

// What a truth evaluation found: a Boolean or Null, or some other value kept aside.
constexpr int kFalse = 0, kTrue = 1, kNull = 2, kOther = 3;

// Expects kFalse, kTrue or kNull. kOther would come out as False, so callers test for it first.
Value truthValue(int t) { return t == kNull ? Value::null() : Value::boolean(t == kTrue); }

// Takes a Boolean or a Null apart without converting anything else. Numbers and texts give kOther,
// because And and Or have to work on their values and not on their truth.
int truthOf(Value& v) {
    if (v.type() == VarType::Boolean) return v.asBool() ? kTrue : kFalse;
    if (v.isNull()) return kNull;
    return kOther;
}
} // namespace

// How compiled code finds the code of a script Function or Sub it calls.
std::shared_ptr<CompiledFunction> Interpreter::codeOfCallee(Interpreter& in, const Procedure& callee) {
    return in.compiledCode(callee);
}

// Decides an If or a loop condition, trying three ways from the fastest to the most general:
// compiled code, the quick evaluator, truth. Null counts as not true in all of them.
bool Interpreter::condition(const Expr& e, Frame& f) {
    if (f.proc && m_compiledFunctions && e.kind != ExprKind::Literal && e.kind != ExprKind::Name) {
        // A pure condition calling a script Function runs as compiled code; where that gives
        // up, nothing has changed and the general path below evaluates it afresh.
        if (e.compiledGeneration != m_codeGeneration) {
            // Stored before compiling and kept even if there is no code for the condition. It is
            // then not tried again until the declarations change.
            e.compiledGeneration = m_codeGeneration;
            e.compiled = CompiledFunction::compile(e, m_globals, *this, codeOfCallee);
        }
        // Only where every call it makes could go the pure way (callProcedure's depth rule).
        if (CompiledFunction* code = e.compiled.get();
            code && code->worthRunning() && m_depth + code->callChain() <= kMaxCallDepth) {
            // The local slots the code reads, in the order in which it expects them. Conditions
            // with more than 16 go the general way, as argv has a fixed size.
            const std::vector<int32_t>& inputs = code->inputs();
            const Value* argv[16];
            if (inputs.size() <= 16) {
                for (size_t i = 0; i < inputs.size(); ++i) argv[i] = f.slots[static_cast<size_t>(inputs[i])];
                Value result;
                if (code->run(*this, std::span<const Value* const>(argv, inputs.size()), result)) {
                    ++m_compiledCalls.finished;
                    if (result.type() == VarType::Boolean) return result.asBool();
                    return !result.isNull() && isTrue(result, *m_locale);
                }
                ++m_compiledCalls.gaveUp;
            }
        }
    }
    if (quickShape(e)) {
        Scalar q;
        // A text is left to the general path, whose isTrue knows how to convert it or raises the
        // error.
        if (quick(e, f, q) && q.kind != Scalar::Kind::Text) return q.number != 0;
    }
    std::optional<Value> other;
    int t = truth(e, f, other);
    return t == kOther ? isTrue(*other, *m_locale) : t == kTrue;
}

// Evaluates e as eval does, in the same order, but keeps Boolean and Null results (comparisons
// and their And, Or and Not) out of Value temporaries; any other result goes into other.
int Interpreter::truth(const Expr& e, Frame& f, std::optional<Value>& other) {
    // A quick part of a condition that is not quick as a whole (Len(t) = 8 And F(t)).
    if (e.kind != ExprKind::Literal && e.kind != ExprKind::Name && quickShape(e)) {
        Scalar q;
        if (quick(e, f, q)) {
            if (q.kind == Scalar::Kind::Boolean) return q.number != 0 ? kTrue : kFalse;
            if (q.kind == Scalar::Kind::Null) return kNull;
            other = q.toValue();
            // The quick result was something else than Boolean or Null. It is kept in other,
            // because an enclosing And or Or needs the value itself.
            return truthOf(*other);
        }
    }
    if (e.kind == ExprKind::Binary) {
        auto& b = static_cast<const BinaryExpr&>(e);
        if (isComparison(b.op)) {
            int c = compareOperands(b, f);
            // compareOperands gives 2 when one side is Null, and then the comparison itself is
            // Null and not False.
            return c == 2 ? kNull : compared(b.op, c) ? kTrue : kFalse;
        }
        if (b.op == BinaryOp::And || b.op == BinaryOp::Or) {
            std::optional<Value> lv, rv;
            // Both sides are evaluated whatever the left one gives, as these operators do not stop
            // early. A call on the right side therefore always takes place.
            int l = truth(*b.left, f, lv);
            int r = truth(*b.right, f, rv);
            if (l != kOther && r != kOther) {
                // Three-valued logic: False And Null is False, True And Null is Null. For Or it is
                // the other way round: True Or Null is True, False Or Null is Null.
                if (b.op == BinaryOp::And) return l == kFalse || r == kFalse ? kFalse : l == kNull || r == kNull ? kNull : kTrue;
                return l == kTrue || r == kTrue ? kTrue : l == kNull || r == kNull ? kNull : kFalse;
            }
            // One side is no Boolean. The other is turned back into a Value, so that binaryOp gets
            // both operands as it does from evalBinary.
            if (l != kOther) lv = truthValue(l);
            if (r != kOther) rv = truthValue(r);
            // Objects take part through their default value, as in evalBinary.
            if (lv->isObject() && lv->asObject()) lv = letValue(std::move(*lv));
            if (rv->isObject() && rv->asObject()) rv = letValue(std::move(*rv));
            other = binaryOp(b.op, *lv, *rv, *m_locale);
            return truthOf(*other);
        }
    } else if (e.kind == ExprKind::Unary && static_cast<const UnaryExpr&>(e).op == UnaryOp::Not) {
        std::optional<Value> v;
        int t = truth(*static_cast<const UnaryExpr&>(e).operand, f, v);
        if (t == kNull) return kNull;
        // Not exchanges true and false, and Null stays Null, which is handled above. Another
        // value, such as a number, goes through logicalNot.
        if (t != kOther) return t == kTrue ? kFalse : kTrue;
        other = logicalNot(*v, *m_locale);
        return truthOf(*other);
    } else if (const Value* p = plainValue(e, f)) {
        if (p->type() == VarType::Boolean) return p->asBool() ? kTrue : kFalse;
        if (p->isNull()) return kNull;
    }
    other = eval(e, f);
    return truthOf(*other);
}


// Operands are read in place where that cannot change what they are: the left one only when
// evaluating the right one cannot assign to it. With byDefault, objects take part through their
// default value.
void Interpreter::evalOperands(const BinaryExpr& b, Frame& f, bool byDefault, Value& leftCopy, Value& rightCopy,
                               const Value*& lp, const Value*& rp) {
    // In x & f(x) the call may change x, so the left side is copied before the right one is
    // evaluated. If the right side is a literal, a constant or a local, nothing can change and
    // both are read in place.
    if (isPlainOperand(*b.right)) {
        lp = &evalRef(*b.left, f, leftCopy);
    } else {
        leftCopy = eval(*b.left, f);
        lp = &leftCopy;
    }
    rp = &evalRef(*b.right, f, rightCopy);
    if (!byDefault) return;
    // Nothing has no default value and is left as it is, for the operator to judge. The copy is
    // reassigned and the pointer moved to it, so the variable itself stays untouched.
    if (lp->isObject() && lp->asObject()) {
        leftCopy = letValue(*lp);
        lp = &leftCopy;
    }
    if (rp->isObject() && rp->asObject()) {
        rightCopy = letValue(*rp);
        rp = &rightCopy;
    }
}

// Gives -1, 0 or 1 for the order of the two sides and 2 when Null is involved. The first lines
// serve the frequent case of two plain values without any copy.
int Interpreter::compareOperands(const BinaryExpr& b, Frame& f) {
    // The right side is looked at only if the left one is plain. Objects are excluded below, since
    // their default value has to be fetched first.
    const Value* pl = plainValue(*b.left, f);
    const Value* pr = pl ? plainValue(*b.right, f) : nullptr;
    if (pr && !pl->isObject() && !pr->isObject())
        return compareValues(*pl, *pr, *m_locale, isLiteralOperand(*b.left), isLiteralOperand(*b.right));
    Value leftCopy, rightCopy;
    const Value* lp;
    const Value* rp;
    evalOperands(b, f, true, leftCopy, rightCopy, lp, rp);
    return compareValues(*lp, *rp, *m_locale, isLiteralOperand(*b.left), isLiteralOperand(*b.right));
}

Value Interpreter::evalBinary(const BinaryExpr& b, Frame& f) {
    if (isComparison(b.op)) {
        int c = compareOperands(b, f);
        return c == 2 ? Value::null() : Value::boolean(compared(b.op, c));
    }
    Value leftCopy, rightCopy;
    const Value* lp;
    const Value* rp;
    // Is compares the objects themselves, so it alone asks for operands without their default
    // values.
    evalOperands(b, f, b.op != BinaryOp::Is, leftCopy, rightCopy, lp, rp);
    const Value& l = *lp;
    const Value& r = *rp;
    switch (b.op) {
    case BinaryOp::Is: {
        if (!l.isObject() || !r.isObject()) throwError(kErrObjectRequired);
        Object* x = l.asObject().get();
        Object* y = r.asObject().get();
        // Two script objects may wrap the same host object. Comparing what they wrap makes them
        // equal, where their own addresses would differ.
        if (x && y && x->dispatch() && y->dispatch()) return Value::boolean(x->dispatch() == y->dispatch());
        // Covers Nothing as well: two null pointers are equal, so "a Is Nothing" is true for an
        // empty reference.
        return Value::boolean(x == y);
    }
    default: return binaryOp(b.op, l, r, *m_locale);
    }
}

// The value of a name standing alone. Depending on the binding this is a read, or a call without
// arguments: a library function, a member of the running class or a global Function runs here.
Value Interpreter::evalName(const NameExpr& n, Frame& f) {
    switch (n.binding) {
    case NameBinding::Local: return *f.slots[static_cast<size_t>(n.slot)];
    case NameBinding::Constant: return n.constant;
    case NameBinding::Err: return Value::object(m_err);
    case NameBinding::Builtin: return callBuiltin(*n.builtin, nullptr, f);
    case NameBinding::Field: {
        if (!f.me) throwError(kErrObjectRequired);
        return invokeClassMember(*f.me, n.slot, InvokeKind::Get, {});
    }
    case NameBinding::Dynamic:
    case NameBinding::Global: {
        int32_t gi = n.binding == NameBinding::Dynamic ? n.globalSlot : n.slot;
        GlobalSymbol& g = m_globals.at(gi);
        switch (g.kind) {
        case SymbolKind::Variable:
        case SymbolKind::Constant:
        case SymbolKind::NamedItem: return g.value;
        case SymbolKind::Procedure: {
            // A procedure named without parentheses is called, and if it expects parameters the
            // call ends with error 450.
            CallArgs none{CallArgs::None{}};
            return callProcedure(*g.proc, none, nullptr);
        }
        case SymbolKind::Class: typeMismatch(n.name);
        case SymbolKind::Undefined:
            // The order matters: first the members of the added objects, then the procedure's own
            // slot for a Dynamic name, and last the error or Empty. Reading an undeclared name
            // does not declare it.
            for (auto& obj : m_globalMembers) {
                int32_t id = obj->memberId(n.name);
                if (id != kUnknownMember) return obj->invoke(*this, id, InvokeKind::Get, {});
            }
            if (n.binding == NameBinding::Dynamic) {
                if (f.explicitNames) errorWithName(kErrUndefinedVar, n.name);
                return *f.slots[static_cast<size_t>(n.slot)];
            }
            if (f.explicitNames) errorWithName(kErrUndefinedVar, n.name);
            return {};
        }
        return {};
    }
    case NameBinding::Unbound: break;
    }
    throwError(kErrInternal);
}

// Asks the object for the member's id and remembers it in the expression, so the next run can skip
// the search by name. A scope stands for many objects that share their ids, as the instances of
// Dictionary do; without one, the id is tied to this single object.
int32_t Interpreter::lookUpMemberId(const MemberExpr& m, Object& obj, const void* scope) {
    const int32_t id = obj.memberId(m.name);
    if (id == kUnknownMember) errorWithName(kErrNoMember, m.name);
    if (scope) {
        m.cacheObject.reset();
        m.cacheScope = scope;
    } else {
        m.cacheObject = obj.shared_from_this();
        m.cacheScope = nullptr;
    }
    m.cacheId = id;
    return id;
}

Value Interpreter::evalMember(const MemberExpr& m, Frame& f) {
    // The compiled code has already read this member before it gave up, and reading it again could
    // have a second effect. The node is cleared first, so the stored value is handed out once and
    // later evaluations read afresh.
    if (m_replay.node == &m) [[unlikely]] {
        m_replay.node = nullptr;
        return std::move(m_replay.value);
    }
    if (Object* item = namedItemOf(m)) return invokeMember(m, *item, InvokeKind::Get, {});
    Value objValue = m.object ? eval(*m.object, f) : withObject(f);
    Object* o = objectOf(objValue);
    if (m.object && m.object->kind == ExprKind::Me) {
        int32_t i = f.me->classDef().findMember(m.name);
        if (i < 0) errorWithName(kErrNoMember, m.name);
        return invokeClassMember(*f.me, i, InvokeKind::Get, {});
    }
    return invokeMember(m, *o, InvokeKind::Get, {});
}

// Fills out with the arguments of a call, from left to right. With byRef, variables and array
// elements are passed as pointers; everything else is evaluated into values. A null call
// expression leaves out as it was.
void Interpreter::evalArgs(const CallExpr* c, Frame& f, CallArgs& out, bool byRef) {
    if (!c) return;
    size_t n = c->args.size();
    out.values.resize(n);
    // Spare pointer vectors come back empty, so growing them fills them with nulls.
    if (out.refs.empty()) out.refs.resize(n);
    else out.refs.assign(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        const Expr* a = c->args[i].get();
        if (!a) {
            out.values[i] = missingArgument();
            continue;
        }
        if (byRef && a->kind == ExprKind::Name) {
            // An undeclared name is declared here, because the procedure may assign to its
            // parameter and the caller then has to find the value.
            if (Value* v = variableRef(*a, f, true)) {
                out.refs[i] = v;
                continue;
            }
        }
        if (byRef && a->kind == ExprKind::Call) {
            // An array element goes by reference too; the array is locked while the call runs.
            auto& call = static_cast<const CallExpr&>(*a);
            if (call.callee->kind == ExprKind::Name && !call.args.empty()) {
                // Does not create anything: if the name is no array yet, the expression is a call
                // or an error, and eval below sorts that out.
                Value* v = variableRef(*call.callee, f, false);
                if (v && v->isArray()) {
                    ArrayRef arr = v->asArray();
                    std::vector<int32_t> subs;
                    for (auto& s : call.args) {
                        if (!s) throwError(kErrSubscript);
                        subs.push_back(toLong(eval(*s, f), *m_locale));
                    }
                    // offset throws for a subscript out of range before the lock is taken. From
                    // the lock on, the array can be neither resized nor erased, so the pointer
                    // stays good until the destructor of CallArgs unlocks it.
                    out.refs[i] = &arr->items[arr->offset(subs)];
                    ++arr->locks;
                    out.locked.push_back(std::move(arr));
                    continue;
                }
            }
        }
        out.values[i] = eval(*a, f);
    }
}

namespace {

// True when evaluating e cannot assign to a variable of the running procedure: no procedure
// call (which could take one by reference or run Execute), no member call, no assignment.
bool isInert(const Expr& e) {
    switch (e.kind) {
    case ExprKind::Literal:
    case ExprKind::Name: return true;
    case ExprKind::Unary: return isInert(*static_cast<const UnaryExpr&>(e).operand);
    case ExprKind::Binary: {
        auto& b = static_cast<const BinaryExpr&>(e);
        return isInert(*b.left) && isInert(*b.right);
    }
    case ExprKind::Call: {
        auto& c = static_cast<const CallExpr&>(e);
        if (c.callee->kind != ExprKind::Name) return false;
        auto& n = static_cast<const NameExpr&>(*c.callee);
        if (n.binding != NameBinding::Builtin || !n.builtin->lendable) return false;
        for (auto& a : c.args)
            if (a && !isInert(*a)) return false;
        return true;
    }
    default: return false;
    }
}

// The answer depends only on the syntax tree, so it is worked out once and kept in the call:
// negative means unknown, then 0 or 1.
bool argumentsInert(const CallExpr& c) {
    if (c.argumentsInert < 0) {
        bool inert = true;
        for (auto& a : c.args)
            if (a && !isInert(*a)) inert = false;
        c.argumentsInert = inert ? 1 : 0;
    }
    return c.argumentsInert == 1;
}

bool argumentsPlain(const CallExpr& c) {
    if (c.argumentsPlain < 0) {
        // Four is the size of the pointer array in callBuiltin. An omitted argument also makes a
        // call not plain, since there would be nothing to point at.
        bool plain = c.args.size() <= 4;
        for (auto& a : c.args)
            if (!a || !isPlainOperand(*a)) plain = false;
        c.argumentsPlain = plain ? 1 : 0;
    }
    return c.argumentsPlain == 1;
}

} // namespace

// Answered anew each time, because it depends on what the variables hold at the moment: a local
// with an object could run script code when its default value is taken. Global names are refused,
// as they may stand for a Function.
bool Interpreter::runsNoScript(const Expr& e, Frame& f) {
    switch (e.kind) {
    case ExprKind::Literal: return true;
    case ExprKind::Name: {
        auto& n = static_cast<const NameExpr&>(e);
        if (n.binding == NameBinding::Local) return !f.slots[static_cast<size_t>(n.slot)]->isObject();
        return n.binding == NameBinding::Constant && !n.constant.isObject();
    }
    case ExprKind::Call: {
        auto& c = static_cast<const CallExpr&>(e);
        if (c.callee->kind != ExprKind::Name) return false;
        auto& n = static_cast<const NameExpr&>(*c.callee);
        if (n.binding != NameBinding::Builtin || !n.builtin->direct || !argumentsPlain(c)) return false;
        for (auto& a : c.args)
            if (!runsNoScript(*a, f)) return false;
        return true;
    }
    default: return false;
    }
}

bool Interpreter::appendInPlace(const AssignStmt& a, Frame& f) {
    // x = x & y with x a local text: y is added to x where it is instead of x being copied into
    // a new text. Only where y runs no script code, so that nothing can change x meanwhile.
    if (a.isSet || a.target->kind != ExprKind::Name || a.value->kind != ExprKind::Binary) return false;
    auto& target = static_cast<const NameExpr&>(*a.target);
    auto& b = static_cast<const BinaryExpr&>(*a.value);
    if (target.binding != NameBinding::Local || b.op != BinaryOp::Concat || b.left->kind != ExprKind::Name) return false;
    auto& left = static_cast<const NameExpr&>(*b.left);
    // Both names must be the same slot of this frame; s = t & x is no appending and goes the
    // general way.
    if (left.binding != NameBinding::Local || left.slot != target.slot) return false;
    Value* slot = f.slots[static_cast<size_t>(target.slot)];
    // A variable that is still Empty or holds a number is left alone as well. After the first
    // ordinary assignment it is a text, and appending starts with the next one.
    if (!slot->isString() || !runsNoScript(*b.right, f)) return false;
    Value scratch;
    const Value& r = evalRef(*b.right, f, scratch);
    if (r.isString()) {
        // Checked before anything is added, so that a text that would grow too long raises the
        // error and stays unchanged. In s = s & s the right side is the slot itself, which the
        // string's append allows.
        checkStringLength(slot->asString().size() + r.asString().size());
        slot->mutableString() += r.asString();
    } else if (!r.isNull()) {
        // Numbers, dates and the like are converted by the current locale. Null adds nothing, and
        // the text stays as it is.
        slot->mutableString() += toString(r, *m_locale);
    }
    return true;
}

// Checks the number of arguments and then picks one of three ways: direct with pointers to the
// arguments, a small buffer in place for up to four, or a vector. A null c means the name stood
// without parentheses.
Value Interpreter::callBuiltin(const BuiltinDef& def, const CallExpr* c, Frame& f) {
    size_t n = c ? c->args.size() : 0;
    // A negative maxArgs means there is no upper limit.
    if (static_cast<int>(n) < def.minArgs || (def.maxArgs >= 0 && static_cast<int>(n) > def.maxArgs)) {
        errorWithName(kErrWrongArgs, std::u16string(def.name));
    }
    if (def.direct && c && argumentsPlain(*c)) {
        // Arguments read where they are; an object among them goes the general way below (its
        // default value is taken), which reading them here has not disturbed.
        const Value* refs[4];
        bool objects = false;
        for (size_t i = 0; i < n; ++i) {
            const Expr& a = *c->args[i];
            if (a.kind == ExprKind::Literal) refs[i] = &static_cast<const LiteralExpr&>(a).value;
            else {
                // The cast holds because argumentsPlain admits literals and names only, and of the
                // names just locals and constants.
                auto& name = static_cast<const NameExpr&>(a);
                refs[i] = name.binding == NameBinding::Local ? f.slots[static_cast<size_t>(name.slot)] : &name.constant;
            }
            objects = objects || refs[i]->isObject();
        }
        if (!objects) return def.direct(*this, refs, n);
    }
    if (n <= 4) {
        // Built in place: no empty values made, moved into and destroyed for nothing.
        struct Arguments {
            alignas(Value) unsigned char raw[4 * sizeof(Value)];
            // Counts the values constructed so far. It is raised after each construction, so if
            // evaluating an argument throws, exactly the finished ones are destroyed.
            size_t made = 0;
            Value* at(size_t i) { return reinterpret_cast<Value*>(raw) + i; }
            ~Arguments() {
                while (made > 0) at(--made)->~Value();
            }
        } buf;
        // Texts of local variables lent to a built-in that only reads them: moved in once every
        // argument is evaluated (none of which can change them), and moved back whatever happens.
        struct Loans {
            // Declared after buf and so destroyed before it. The texts return to their variables
            // while the buffer's values still exist, also when the function throws.
            Value* from[4] = {};
            Arguments& to;
            ~Loans() {
                for (size_t i = 0; i < 4; ++i)
                    if (from[i]) *from[i] = std::move(*to.at(i));
            }
        } loans{{}, buf};
        const bool lend = def.lendable && argumentsInert(*c);
        for (size_t i = 0; i < n; ++i) {
            const Expr* a = c->args[i].get();
            if (!a) {
                new (buf.at(i)) Value(missingArgument());
                ++buf.made;
                continue;
            }
            if (lend && a->kind == ExprKind::Name && static_cast<const NameExpr*>(a)->binding == NameBinding::Local) {
                Value* variable = f.slots[static_cast<size_t>(static_cast<const NameExpr*>(a)->slot)];
                // A variable can be lent once. In f(s, s) the second argument is not found free
                // and is copied by eval, since the first one is going to take the text away.
                if (variable->isString() && std::find(loans.from, loans.from + i, variable) == loans.from + i) {
                    // A placeholder until the other arguments are evaluated. Moving the text now
                    // would let a later argument that reads the variable see it emptied.
                    new (buf.at(i)) Value();
                    ++buf.made;
                    loans.from[i] = variable;
                    continue;
                }
            }
            new (buf.at(i)) Value(eval(*a, f));
            ++buf.made;
            // Objects stand for their default value (a Match for its text ...).
            Value& v = *buf.at(i);
            // Nothing is passed on as it is. Functions marked rawObjects get the object itself.
            if (!def.rawObjects && v.isObject() && v.asObject()) v = letValue(std::move(v));
        }
        for (size_t i = 0; i < n; ++i)
            if (loans.from[i]) *buf.at(i) = std::move(*loans.from[i]);
        return def.fn(*this, std::span<Value>(buf.at(0), n));
    }
    std::vector<Value> args(n);
    for (size_t i = 0; i < n; ++i) {
        args[i] = c->args[i] ? eval(*c->args[i], f) : missingArgument();
        if (!def.rawObjects && args[i].isObject() && args[i].asObject()) args[i] = letValue(std::move(args[i]));
    }
    return def.fn(*this, args);
}

// Applies parentheses to a value: elements of an array, the default member of an object. Other
// values accept empty parentheses and give error 13 with the name otherwise.
Value Interpreter::callValue(const Value& target, std::span<Value> args, const std::u16string& name) {
    if (target.isArray()) {
        const ArrayData& arr = *target.asArray();
        // A fixed buffer holds the subscripts, so reading an element allocates nothing. More than
        // eight give error 9.
        if (args.size() <= 8) {
            int32_t subs[8];
            for (size_t i = 0; i < args.size(); ++i) subs[i] = toLong(args[i], *m_locale);
            return arr.items[arr.offset(std::span<const int32_t>(subs, args.size()))];
        }
        throwError(kErrSubscript);
    }
    if (target.isObject()) {
        Object* o = objectOf(target);
        return o->invoke(*this, kDefaultMember, InvokeKind::Get, args);
    }
    if (args.empty()) return target;
    typeMismatch(name);
}

// Decides what parentheses after an expression mean, which is known only at run time: a call, an
// array element or an object's default member. Procedures get their arguments by reference; arrays
// and default members get values.
Value Interpreter::evalCall(const CallExpr& c, Frame& f) {
    const Expr& callee = *c.callee;
    if (callee.kind == ExprKind::Name) {
        auto& n = static_cast<const NameExpr&>(callee);
        switch (n.binding) {
        case NameBinding::Builtin: return callBuiltin(*n.builtin, &c, f);
        case NameBinding::Local:
            // Inside a function its own name with arguments is a recursive call.
            if (n.slot == 0 && f.proc && (f.proc->kind == ProcKind::Function || f.proc->kind == ProcKind::PropertyGet)) {
                // Slot 0 holds the function's result. Without parentheses the same name reads that
                // result instead.
                CallArgs args;
                evalArgs(&c, f, args, true);
                return callProcedure(*f.proc, args, f.me);
            }
            break;
        case NameBinding::Field: {
            if (!f.me) throwError(kErrObjectRequired);
            const auto& m = f.me->classDef().members[static_cast<size_t>(n.slot)];
            // A field has neither a method nor a Property Get. It leaves the switch and is indexed
            // like a variable below.
            const Procedure* p = m.method ? m.method : m.get;
            if (p) {
                CallArgs args;
                evalArgs(&c, f, args, true);
                return callProcedure(*p, args, f.me);
            }
            break;
        }
        case NameBinding::Global:
        case NameBinding::Dynamic: {
            GlobalSymbol& g = m_globals.at(n.binding == NameBinding::Dynamic ? n.globalSlot : n.slot);
            if (g.kind == SymbolKind::Procedure) {
                CallArgs args;
                evalArgs(&c, f, args, true);
                return callProcedure(*g.proc, args, nullptr);
            }
            // A Dynamic name whose slot already holds something is treated as a local variable.
            // Otherwise the added objects are asked, and if none knows the name the error is "Type
            // mismatch: 'Foo'".
            if (g.kind == SymbolKind::Undefined) {
                if (n.binding == NameBinding::Dynamic && f.slots[static_cast<size_t>(n.slot)]->type() != VarType::Empty)
                    break;
                for (auto& obj : m_globalMembers) {
                    int32_t id = obj->memberId(n.name);
                    if (id != kUnknownMember) {
                        CallArgs args;
                        evalArgs(&c, f, args, false);
                        return obj->invoke(*this, id, InvokeKind::Get, args.values);
                    }
                }
                typeMismatch(n.name);
            }
            break;
        }
        default: break;
        }
        // A variable: array element or default member of an object.
        Value* v = variableRef(n, f, false);
        CallArgs args;
        evalArgs(&c, f, args, false);
        // The arguments are evaluated before the variable is read, so a call among them that
        // assigns to the variable has its effect first.
        if (v) return callValue(*v, args.values, n.name);
        // What remains are names without a variable, such as constants and named items.
        Value target = evalName(n, f);
        return callValue(target, args.values, n.name);
    }
    if (callee.kind == ExprKind::Member) {
        auto& m = static_cast<const MemberExpr&>(callee);
        Value objValue = m.object ? eval(*m.object, f) : withObject(f);
        Object* o = objectOf(objValue);
        if (m.object && m.object->kind == ExprKind::Me) {
            int32_t i = f.me->classDef().findMember(m.name);
            if (i < 0) errorWithName(kErrNoMember, m.name);
            const auto& mem = f.me->classDef().members[static_cast<size_t>(i)];
            const Procedure* p = mem.method ? mem.method : mem.get;
            CallArgs args;
            evalArgs(&c, f, args, p != nullptr);
            if (p) return callProcedure(*p, args, f.me);
            return invokeClassMember(*f.me, i, InvokeKind::Get, args.values);
        }
        CallArgs args;
        evalArgs(&c, f, args, true);
        // The arguments were collected by reference in any case. This says whether changes the
        // object makes to them are to be written back afterwards.
        bool byRef = o->byRefArgs() || dynamic_cast<ClassInstance*>(o) != nullptr;
        for (size_t i = 0; i < args.refs.size(); ++i) {
            // Host objects and fields take values, so the variables are copied in. The references
            // are kept beside them for the way back.
            if (args.refs[i]) args.values[i] = *args.refs[i];
        }
        if (auto* inst = dynamic_cast<ClassInstance*>(o)) {
            // Script classes take ByRef parameters the way procedures do.
            int32_t id = inst->memberId(m.name);
            if (id == kUnknownMember) errorWithName(kErrNoMember, m.name);
            const auto& mem = inst->classDef().members[static_cast<size_t>(id - 1)];
            const Procedure* p = mem.method ? mem.method : mem.get;
            if (p) {
                // The procedure works on the variables themselves, so the copies made above are
                // dropped before the call.
                for (size_t i = 0; i < args.refs.size(); ++i) {
                    if (args.refs[i]) args.values[i] = Value();
                }
                return callProcedure(*p, args, inst);
            }
            return inst->invoke(*this, id, InvokeKind::Get, args.values);
        }
        Value r = invokeMember(m, *o, InvokeKind::Get, args.values);
        if (byRef) {
            for (size_t i = 0; i < args.refs.size(); ++i) {
                // Written back after a successful call only; if invokeMember throws, the variables
                // keep their old values.
                if (args.refs[i]) *args.refs[i] = std::move(args.values[i]);
            }
        }
        return r;
    }
    // Some other expression is called, as in f(1)(2): the first call is evaluated, and its result
    // is indexed or asked for its default member.
    Value target = eval(callee, f);
    CallArgs args;
    evalArgs(&c, f, args, false);
    return callValue(target, args.values, u"");
}

// The table of earlier results of p, or null if p is not pure. The test is short because it is
// made on each call of a Function. An impure one goes through refreshResults, which finds its
// generation unchanged and returns null.
inline ResultCache* Interpreter::resultsOf(const Procedure& p) {
    // Nearly always known for the code and the locale as they are.
    if (p.purityGeneration == m_codeGeneration && p.results && p.results->locale == m_locale) [[likely]]
        return p.pure ? p.results.get() : nullptr;
    return refreshResults(p);
}

ResultCache* Interpreter::refreshResults(const Procedure& p) {
    if (p.purityGeneration != m_codeGeneration) {
        // The analysis depends on which procedures the names refer to, so it holds for one code
        // generation. The number goes into the procedure together with the answer.
        Purity purity = analysePurity(p, m_globals);
        p.purityGeneration = m_codeGeneration;
        p.pure = purity.pure;
        p.callChain = purity.chain;
        // The results were computed by code that called other procedures of the same names,
        // perhaps, so they cannot be used any more.
        if (p.results) p.results->clear();
    }
    if (!p.pure) return nullptr;
    if (!p.results) p.results = std::make_shared<ResultCache>();
    // Results may contain numbers or dates written out by the locale's rules. A table filled under
    // another locale is therefore emptied.
    if (p.results->locale != m_locale) {
        p.results->clear();
        p.results->locale = m_locale;
    }
    return p.results.get();
}

std::shared_ptr<CompiledFunction> Interpreter::compiledCode(const Procedure& p) {
    if (p.compiledGeneration != m_codeGeneration) {
        // Set before compiling. The compiler gets codeOfCallee, which leads back here; should it
        // ask for p itself, it finds the number current and gets null instead of starting over
        // without end.
        p.compiledGeneration = m_codeGeneration;
        p.compiled = nullptr;
        // Brings p.pure up to date, which the next line reads.
        resultsOf(p);
        if (p.pure) p.compiled = CompiledFunction::compile(p, m_globals, *this, codeOfCallee);
        else if (p.kind == ProcKind::Sub) p.compiled = CompiledFunction::compileSub(p, m_globals, *this, codeOfCallee);
    }
    return p.compiled;
}

// The ordinary call, where a result from the table is simply copied out.
Value Interpreter::callProcedure(const Procedure& p, CallArgs& args, ClassInstance* me) {
    return callOrRecall(p, args, me, [](const Value& earlier) { return earlier; });
}

// Runs a procedure by the cheapest way that applies. A Sub goes to its compiled code, a pure
// Function to the table of earlier results and then to its compiled code, and whatever is left to
// runProcedure. recall receives a result found in the table and decides how it is handed on.
template <class Recall>
Value Interpreter::callOrRecall(const Procedure& p, CallArgs& args, ClassInstance* me, Recall&& recall) {
    if (m_depth >= kMaxCallDepth) throwError(kErrOutOfStack);
    // A caller with On Error Resume Next in force is served by the general path, and so are
    // members of a class.
    if (p.kind == ProcKind::Sub && !me && m_compiledFunctions && m_frame && !m_frame->resumeNext) {
        CompiledFunction* code = currentCode(p);
        if (code && code->worthRunning()) return runCompiledSub(p, args, *code);
    }
    const size_t n = args.refs.size();
    // Wrong numbers of arguments also go to runProcedure, which raises the error. The depth test
    // covers the whole chain of calls below p, so a result from the table cannot hide an overflow
    // that really running them would have caused.
    if (me || p.kind != ProcKind::Function || n != p.params.size() || n > ResultCache::kMostArguments ||
        m_depth + p.callChain > kMaxCallDepth)
        return runProcedure(p, args, me);
    ResultCache* cache = resultsOf(p);
    if (!cache) return runProcedure(p, args, me);
    CompiledFunction* code = nullptr;
    if (m_compiledFunctions)
        code = currentCode(p);
    if (!cache->worthLooking()) return runPure(p, args, code);
    // A pure Function: a call with arguments seen before gives the earlier result. Only short
    // texts and plain values are kept.
    const Value* key[ResultCache::kMostArguments];
    size_t text = 0;
    for (size_t i = 0; i < n; ++i) {
        // The key is the current value, wherever it is kept, so f(x) and f(5) share an entry when
        // x is 5.
        key[i] = args.refs[i] ? args.refs[i] : &args.values[i];
        if (!ResultCache::keepable(*key[i])) return runPure(p, args, code);
        if (key[i]->isString()) text += key[i]->asString().size();
    }
    // Comparing and storing long arguments would cost more than it saves, so together the texts
    // may have 256 characters.
    if (text > 256) return runPure(p, args, code);
    const std::span<const Value* const> keys(key, n);
    const size_t hash = ResultCache::hashOf(keys);
    const Value* earlier = cache->find(keys, hash);
    cache->counted(earlier != nullptr);
    if (earlier) return recall(*earlier);
    // Stores the arguments before the call, because running the procedure may move them out of
    // args. The entry gets its result below; if the call throws, it stays without one.
    const size_t entry = cache->prepare(keys, hash);
    Value result = runPure(p, args, code);
    // Large results are returned but not kept, so the table stays small.
    if (ResultCache::keepable(result) && (!result.isString() || result.asString().size() <= 4096))
        cache->keep(entry, result);
    return result;
}

// Runs a pure Function, compiled if possible. If the code gives up, nothing outside it has changed
// and the arguments are still in place, as it only read them by pointer. The general path then
// starts from the beginning.
Value Interpreter::runPure(const Procedure& p, CallArgs& args, CompiledFunction* code) {
    if (code && code->worthRunning()) {
        const size_t n = args.refs.size();
        const Value* argv[ResultCache::kMostArguments];
        for (size_t i = 0; i < n; ++i) argv[i] = args.refs[i] ? args.refs[i] : &args.values[i];
        Value result;
        if (code->run(*this, std::span<const Value* const>(argv, n), result)) {
            ++m_compiledCalls.finished;
            return result;
        }
        ++m_compiledCalls.gaveUp;
    }
    return runProcedure(p, args, nullptr);
}

namespace {

// Most emptied frames one procedure keeps.
constexpr size_t kMostSpareFrames = 4;

// The slots of a call of p: those of an earlier call when one is kept (already empty and aimed
// at their values), else new ones.
void takeFrame(const Procedure& p, Frame& fr) {
    // Slot 0 takes the result, the parameters follow from slot 1, and the locals come after them.
    const size_t count = static_cast<size_t>(p.slotCount);
    if (p.spareFrameCount > 0) {
        Procedure::SpareFrame& s = p.spareFrames[--p.spareFrameCount];
        // Swapping vectors keeps their elements where they are in memory, so the pointers in slots
        // still lead to the values in storage.
        fr.storage.swap(s.storage);
        fr.slots.swap(s.slots);
        if (fr.storage.size() == count) return;
    }
    fr.storage.resize(count);
    fr.slots.resize(count);
    // The pointers lead into storage, which must not be resized from here on.
    for (size_t i = 0; i < count; ++i) fr.slots[i] = &fr.storage[i];
}

// Empties the values of a finished call of p (objects among them may run Class_Terminate, which
// may call p again) and keeps its slots for the next call; parameters taken by reference are
// aimed back at the frame's own values.
void keepFrame(const Procedure& p, Frame& fr, size_t params) noexcept {
    try {
        // Done before the spare frames are counted: a Class_Terminate run from here may call p,
        // which takes and gives frames of its own.
        emptyValues(fr.storage);
        // Only parameters can have been aimed at a caller's variable. Left as they are, the next
        // call would write into a variable that may no longer exist.
        for (size_t i = 1; i <= params && i < fr.slots.size(); ++i) fr.slots[i] = &fr.storage[i];
        // Four frames are enough for calls that do not recurse deeply; those beyond are freed with
        // fr.
        if (p.spareFrameCount >= kMostSpareFrames || fr.storage.empty()) return;
        if (p.spareFrameCount == p.spareFrames.size()) p.spareFrames.emplace_back();
        Procedure::SpareFrame& s = p.spareFrames[p.spareFrameCount++];
        s.storage.swap(fr.storage);
        s.slots.swap(fr.slots);
    } catch (...) {
        // only memory that is not reused
    }
}

// Keeps a call's frame for p's next call when the call ends, however it ends.
struct FrameRecycle {
    const Procedure& p;
    Frame& f;
    size_t params;
    ~FrameRecycle() { keepFrame(p, f, params); }
};

} // namespace

// Puts argument i into slot i + 1. ByVal parameters get a copy; ByRef ones are aimed at the
// caller's variable, or take over the evaluated value if there is no variable. Values are moved
// out of args, so they cannot be used for a second attempt.
void Interpreter::bindArguments(const Procedure& p, CallArgs& args, Frame& fr) {
    const size_t n = args.refs.size();
    for (size_t i = 0; i < n; ++i) {
        size_t slot = i + 1;
        if (args.refs[i]) {
            if (p.params[i].byVal) fr.storage[slot] = args.refs[i]->copied();
            else fr.slots[slot] = args.refs[i];
        } else {
            Value& v = args.values[i];
            fr.storage[slot] = p.params[i].byVal ? v.copied() : std::move(v);
        }
    }
}

// Tries the compiled code of a Sub. There are three endings: it finished; it stopped at a
// statement and the general path goes on from there; or it did not start, and the Sub runs from
// its beginning in the general way.
Value Interpreter::runCompiledSub(const Procedure& p, CallArgs& args, CompiledFunction& code) {
    const size_t n = args.refs.size();
    // A wrong number of arguments is among these cases and is reported by runProcedure. The chain
    // of calls has to fit, because the code does not check the depth at each of them.
    if (n != p.params.size() || n > 8 || m_depth + code.callChain() >= kMaxCallDepth)
        return runProcedure(p, args, nullptr);
    const Value* argv[8];
    for (size_t i = 0; i < n; ++i) {
        argv[i] = args.refs[i] ? args.refs[i] : &args.values[i];
        // The code reads a copy: a parameter bound to a variable other than the caller's own
        // (a global the Sub may set) is left to the general path.
        if (args.refs[i] && !p.params[i].byVal && !m_frame->owns(args.refs[i])) return runProcedure(p, args, nullptr);
    }
    SubRun run;
    {
        // Covers the compiled run and its continuation, since resumeProcedure does not count a
        // level itself. runProcedure does, so it is called after this block has ended.
        DepthGuard guard(m_depth);
        code.runSub(*this, std::span<const Value* const>(argv, n), run);
        if (run.end == SubRun::End::Finished) {
            ++m_compiledCalls.finished;
            return Value();
        }
        if (run.end == SubRun::End::Resume) {
            ++m_compiledCalls.gaveUp;
            return resumeProcedure(p, args, code, run);
        }
    }
    return runProcedure(p, args, nullptr);
}

// Reads a member for compiled code. A named item is asked directly; anything else goes through
// evalMember in the frame of the caller, which is the running one because compiled code has none
// of its own.
Value Interpreter::compiledGet(const MemberExpr& m) {
    if (Object* item = namedItemOf(m)) return invokeMember(m, *item, InvokeKind::Get, {});
    return evalMember(m, *m_frame);
}

namespace {

// The arguments of a call by value, as evalArgs gives them.
void copyArguments(std::span<const Value* const> from, std::vector<Value>& values, std::vector<Value*>& refs) {
    // The copies are needed because bindArguments moves values into the frame, and the originals
    // may be literals of a syntax tree or slots of compiled code.
    values.resize(from.size());
    if (refs.empty()) refs.resize(from.size());
    else refs.assign(from.size(), nullptr);
    for (size_t i = 0; i < from.size(); ++i) values[i] = *from[i];
}

} // namespace

void Interpreter::callSubWith(const Procedure& p, std::span<const Value* const> args) { callSubInline(p, args); }

// Takes the arguments by address and gives them as values: the Sub cannot change what the caller
// passed. The name says nothing about recursion; each level is counted as in runCompiledSub.
inline void Interpreter::callSubInline(const Procedure& p, std::span<const Value* const> args) {
    // callProcedure and runCompiledSub for this case, with the arguments copied only where the
    // general path takes them (it moves them into the frame).
    if (m_depth >= kMaxCallDepth) throwError(kErrOutOfStack);
    const size_t n = args.size();
    if (m_compiledFunctions && m_frame && !m_frame->resumeNext) {
        CompiledFunction* code = currentCode(p);
        if (code && code->worthRunning() && n == p.params.size() && n <= 8 &&
            m_depth + code->callChain() < kMaxCallDepth) {
            SubRun run;
            {
                // Ends with this block, so that the call of runProcedure further down is not
                // counted twice.
                DepthGuard guard(m_depth);
                code->runSub(*this, args, run);
                if (run.end == SubRun::End::Finished) {
                    ++m_compiledCalls.finished;
                    return;
                }
                if (run.end == SubRun::End::Resume) {
                    ++m_compiledCalls.gaveUp;
                    CallArgs a;
                    copyArguments(args, a.values, a.refs);
                    resumeProcedure(p, a, *code, run);
                    return;
                }
            }
        }
    }
    if (n == 0) {
        CallArgs none{CallArgs::None{}};
        runProcedure(p, none, nullptr);
        return;
    }
    CallArgs a;
    copyArguments(args, a.values, a.refs);
    runProcedure(p, a, nullptr);
}

// Goes on with a Sub that compiled code has left unfinished. It builds the frame the general path
// would have at that point, completes what the code had begun, and then runs the remaining
// statements. What the code has already done is not repeated.
Value Interpreter::resumeProcedure(const Procedure& p, CallArgs& args, const CompiledFunction& code, SubRun& run) {
    const size_t n = args.refs.size();
    Frame fr;
    takeFrame(p, fr);
    FrameRecycle recycle{p, fr, n};
    fr.proc = &p;
    fr.explicitNames = p.optionExplicit;
    bindArguments(p, args, fr);
    // The locals as the code left them (parameters it only reads).
    for (size_t i = n + 1; i < static_cast<size_t>(p.slotCount); ++i) fr.storage[i] = code.slot(static_cast<int32_t>(i));
    FrameGuard running(m_frame, &fr);
    size_t first = static_cast<size_t>(run.statement);
    if (run.pending) {
        // The host read of the statement before gave what the general path assigns.
        try {
            Value& slot = *fr.slots[static_cast<size_t>(run.pendingSlot)];
            Value v = std::move(run.taken->pendingValue);
            if (v.isObject() || v.isArray()) store(slot, std::move(v), false);
            else slot = std::move(v);
        } catch (ScriptException& e) {
            // The error belongs to the statement before the one to go on with, so its line is the
            // one reported.
            recover(e, *p.body[first - 1], fr);
        }
    }
    if (run.replayNode) {
        // The statement whose first read the code made: the general path takes its value.
        m_replay.node = run.replayNode;
        m_replay.value = std::move(run.taken->replayValue);
        // The statement can fail before it reaches the member. The value must not wait in m_replay
        // then, or a later evaluation of the same node would get it.
        struct Forget {
            Replay& r;
            ~Forget() {
                r.node = nullptr;
                r.value = Value();
            }
        } forget{m_replay};
        const Stmt& s = *p.body[first];
        Flow fl = Flow::Normal;
        try {
            fl = exec(s, fr);
        } catch (ScriptException& e) {
            recover(e, s, fr);
        }
        // An Exit Sub in this statement ends the procedure, so the rest of the body is not run.
        if (fl != Flow::Normal) return std::move(fr.storage[0]);
        ++first;
    }
    execBlockFrom(p.body, first, fr);
    return std::move(fr.storage[0]);
}

// Like execBlock, but from a given statement on. It does without the quick attempt, as it serves
// only the rest of an interrupted Sub.
Interpreter::Flow Interpreter::execBlockFrom(const Block& block, size_t first, Frame& f) {
    for (size_t k = first; k < block.size(); ++k) {
        const Stmt& s = *block[k];
        try {
            Flow fl = exec(s, f);
            if (fl != Flow::Normal) return fl;
        } catch (ScriptException& e) {
            recover(e, s, f);
        }
    }
    return Flow::Normal;
}

// The general way to run a procedure: count the level, check the time, build the frame, run the
// body, return slot 0. For a Sub that slot is normally Empty.
Value Interpreter::runProcedure(const Procedure& p, CallArgs& args, ClassInstance* me) {
    DepthGuard guard(m_depth);
    // Checked at each call, so a recursion without any loop is stopped by the time limit too.
    checkTime();
    size_t n = args.refs.size();
    // Tested before a frame is taken. bindArguments relies on it when it indexes p.params by the
    // number of arguments.
    if (n != p.params.size()) errorWithName(kErrWrongArgs, p.name);
    Frame fr;
    takeFrame(p, fr);
    FrameRecycle recycle{p, fr, n};  // after the result is taken from the frame
    fr.proc = &p;
    fr.me = me;
    fr.explicitNames = p.optionExplicit;
    bindArguments(p, args, fr);
    FrameGuard running(m_frame, &fr);
    // The Flow is dropped, as an Exit Sub or Exit Function has reached its goal here.
    execBlock(p.body, fr);
    return std::move(fr.storage[0]);
}

// A name that was only mentioned has an entry of kind Undefined, so finding it is not enough.
bool Interpreter::declares(std::u16string_view name) {
    int32_t i = m_globals.find(name);
    return i >= 0 && m_globals.at(i).kind != SymbolKind::Undefined;
}

bool Interpreter::isGlobalProcedure(std::u16string_view name) {
    int32_t i = m_globals.find(name);
    return i >= 0 && m_globals.at(i).kind == SymbolKind::Procedure;
}

// Looks the name up at each call. The arguments are passed as values, so a ByRef parameter does
// not reach the caller's variables. An unknown name gives error 5.
Value Interpreter::callGlobalProcedure(std::u16string_view name, std::span<Value> args) {
    int32_t i = m_globals.find(name);
    if (i < 0 || m_globals.at(i).kind != SymbolKind::Procedure) throwError(kErrInvalidCall);
    CallArgs call;
    call.values.assign(args.begin(), args.end());
    call.refs.assign(args.size(), nullptr);
    return callProcedure(*m_globals.at(i).proc, call, nullptr);
}

// ---------------------------------------------------------------------------
// Library functions that need the interpreter
// ---------------------------------------------------------------------------

namespace {

// What GetRef returns: its default member calls the procedure, found by name at each call so
// that code added later (or a reset) is seen as it is then.
class ProcedureRef : public Object {
public:
    // Keeps the name and not the procedure, together with the alive flag, as the object may
    // outlive the interpreter.
    ProcedureRef(Interpreter& interp, std::u16string name)
        : m_interp(&interp), m_alive(interp.aliveFlag()), m_name(std::move(name)) {}
    std::u16string typeName() const override { return u"Object"; }
    int32_t memberId(std::u16string_view) override { return kUnknownMember; }
    Value invoke(Context&, int32_t id, InvokeKind kind, std::span<Value> args) override {
        if (!*m_alive) throwError(kErrObjectNotSet);
        // Only a call through the default member is allowed. Named members are already turned away
        // by memberId.
        if (id != kDefaultMember || kind != InvokeKind::Get) throwError(kErrNoMember);
        return m_interp->callGlobalProcedure(m_name, args);
    }

private:
    Interpreter* m_interp;
    std::shared_ptr<bool> m_alive;
    std::u16string m_name;
};

// The library functions get a Context, which for the functions of this table has to be an
// Interpreter. The cast does not check that.
Interpreter& interp(Context& ctx) { return static_cast<Interpreter&>(ctx); }

Value fnEval(Context& ctx, std::span<Value> a) { return interp(ctx).evalFromScript(toString(a[0], ctx.locale())); }

Value fnExecute(Context& ctx, std::span<Value> a) {
    interp(ctx).executeLocal(toString(a[0], ctx.locale()));
    return {};
}

Value fnExecuteGlobal(Context& ctx, std::span<Value> a) {
    interp(ctx).executeGlobal(toString(a[0], ctx.locale()));
    return {};
}

Value fnGetRef(Context& ctx, std::span<Value> a) {
    std::u16string name = toString(a[0], ctx.locale());
    // Checked now so that a wrong name fails at GetRef and not at the first call. The object still
    // looks the name up again each time.
    if (!interp(ctx).isGlobalProcedure(name)) throwError(kErrInvalidCall);
    return Value::object(std::make_shared<ProcedureRef>(interp(ctx), std::move(name)));
}

Value fnScriptEngine(Context&, std::span<Value>) { return Value::string(u"VBScript"); }
Value fnMajor(Context&, std::span<Value>) { return Value::longValue(5); }
Value fnMinor(Context&, std::span<Value>) { return Value::longValue(8); }
Value fnBuild(Context&, std::span<Value>) { return Value::longValue(16384); }

// No user interface here: a message box is answered with OK, an input box with nothing.
Value fnMsgBox(Context&, std::span<Value>) { return Value::integer(1); }
Value fnInputBox(Context&, std::span<Value>) { return Value::string(u""); }

Value fnCreateObject(Context& ctx, std::span<Value> a) {
    std::u16string name = toString(a[0], ctx.locale());
    // Only the library's own objects: scripts get no files, processes, network or registry.
    ClassFactory f = BuiltinTable::standard().findProgId(name);
    // Reports the requested name along with error 429, as in "ActiveX component can't create
    // object: 'Foo'".
    if (!f) errorWithName(kErrCannotCreate, name);
    return Value::object(f());
}

Value fnGetObject(Context& ctx, std::span<Value> a) {
    std::u16string name = a.empty() ? std::u16string() : toString(a[0], ctx.locale());
    errorWithName(kErrCannotCreate, name);
}

// The answer is right only if the argument arrives unchanged. callBuiltin would otherwise replace
// an object by its default value, so the entry in the table below sets a flag that the others
// leave out.
Value fnIsObject(Context&, std::span<Value> a) { return Value::boolean(a[0].isObject()); }

Value fnGetLocale(Context& ctx, std::span<Value>) { return Value::longValue(static_cast<int32_t>(ctx.locale().lcid)); }

// Accepts nothing, a tag such as "en-us", a number written as text or a number, and returns the
// lcid that was in force before. A failed change raises error 5 and leaves the locale as it was.
Value fnSetLocale(Context& ctx, std::span<Value> a) {
    int32_t old = static_cast<int32_t>(ctx.locale().lcid);
    if (a.empty() || isMissing(a[0])) {
        ctx.setLocale(1053);
        return Value::longValue(old);
    }
    uint32_t lcid;
    if (a[0].isString()) {
        std::u16string s = foldCase(a[0].asString());
        static const std::pair<std::u16string_view, uint32_t> kTags[] = {
            {u"sv-se", 1053}, {u"sv", 1053}, {u"en-us", 1033}, {u"en", 1033}, {u"en-gb", 2057},
            {u"nb-no", 1044}, {u"no", 1044}, {u"da-dk", 1030}, {u"da", 1030}, {u"fi-fi", 1035},
            {u"fi", 1035},    {u"de-de", 1031}, {u"de", 1031},
        };
        lcid = 0;
        for (auto& [tag, id] : kTags) {
            if (tag == s) lcid = id;
        }
        // No tag matched, so the text is read as a number: "1033" works like 1033. A text that
        // gives 0 is an error, unlike the number 0 below.
        if (lcid == 0) {
            double d;
            if (!parseNumber(s, ctx.locale(), d)) throwError(kErrInvalidCall);
            lcid = static_cast<uint32_t>(d);
            if (lcid == 0) throwError(kErrInvalidCall);
        }
    } else {
        lcid = static_cast<uint32_t>(toLong(a[0], ctx.locale()));
    }
    // The number 0 stands for the default, the same 1053 that a call without arguments chooses.
    if (lcid == 0) lcid = 1053;
    if (!ctx.setLocale(lcid)) throwError(kErrInvalidCall);
    return Value::longValue(old);
}

} // namespace

// The two numbers are the fewest and the most arguments allowed. callBuiltin checks them before a
// call, so a function with a minimum of 1 may read a[0] without testing the size.
void registerScriptBuiltins(BuiltinTable& t) {
    t.addFunction({u"Eval", 1, 1, fnEval});
    t.addFunction({u"Execute", 1, 1, fnExecute});
    t.addFunction({u"ExecuteGlobal", 1, 1, fnExecuteGlobal});
    t.addFunction({u"GetRef", 1, 1, fnGetRef});
    t.addFunction({u"ScriptEngine", 0, 0, fnScriptEngine});
    t.addFunction({u"ScriptEngineMajorVersion", 0, 0, fnMajor});
    t.addFunction({u"ScriptEngineMinorVersion", 0, 0, fnMinor});
    t.addFunction({u"ScriptEngineBuildVersion", 0, 0, fnBuild});
    t.addFunction({u"MsgBox", 1, 5, fnMsgBox});
    t.addFunction({u"InputBox", 1, 7, fnInputBox});
    t.addFunction({u"CreateObject", 1, 2, fnCreateObject});
    t.addFunction({u"GetObject", 0, 2, fnGetObject});
    t.addFunction({u"IsObject", 1, 1, fnIsObject, true});
    t.addFunction({u"GetLocale", 0, 0, fnGetLocale});
    t.addFunction({u"SetLocale", 0, 1, fnSetLocale});
}

} // namespace vbs
