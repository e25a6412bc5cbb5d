/*
 * Turns script text into a Unit whose names are already tied to where their values live. compile
 * parses the text, then a Binder interns the declared globals, procedures and classes, builds the
 * member list of each class and only then walks the scopes from the parser, since binding a name
 * looks at all of these. The caller passes in the GlobalTable, so texts compiled against the same
 * table share its indexes. Errors leave as a thrown ScriptException and do not take back names
 * already interned.
 */
#include "platform/vbscript/compiler.h"

#include <unordered_set>

#include "platform/vbscript/errors.h"

namespace vbs {

// ---------------------------------------------------------------------------
// GlobalTable
// ---------------------------------------------------------------------------

int32_t GlobalTable::find(std::u16string_view name) const {
    auto it = m_index.find(foldCase(name));
    return it == m_index.end() ? -1 : it->second;
}

int32_t GlobalTable::intern(std::u16string_view name) {
    auto folded = foldCase(name);
    auto it = m_index.find(folded);
    if (it != m_index.end()) return it->second;
    int32_t index = static_cast<int32_t>(m_symbols.size());
    GlobalSymbol s;
    s.name = std::u16string(name);
    // Room for the pointer is made before the symbol is added, so the push_back on m_places cannot
    // fail and leave the two out of step. A full capacity of 16 grows to 48.
    if (m_places.size() == m_places.capacity()) m_places.reserve(2 * m_places.size() + 16);
    m_symbols.push_back(std::move(s));
    m_places.push_back(&m_symbols.back());
    m_index.emplace(std::move(folded), index);
    return index;
}

// Voids the indexes handed out so far, so units bound against the table must not run afterwards:
// their slots would name nothing or something else.
void GlobalTable::clear() {
    m_places.clear();
    m_symbols.clear();
    m_index.clear();
}

// bindName stores this position as a slot, so members must keep its order once names are bound.
int32_t ClassDef::findMember(std::u16string_view name) const {
    auto folded = foldCase(name);
    for (size_t i = 0; i < members.size(); ++i) {
        if (foldCase(members[i].name) == folded) return static_cast<int32_t>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

namespace {

[[noreturn]] void compileError(int32_t number, int line) {
    ScriptException e;
    e.hresult = static_cast<int32_t>(kErrorBase + static_cast<uint32_t>(number));
    e.description = errorText(number);
    e.line = line;
    e.compile = true;
    throw e;
}

// Gives each name one member, so Get, Let and Set of a property share an entry. Fields go first,
// so that a procedure of the same name finds m.field set and is refused.
void buildMembers(ClassDef& cls) {
    auto memberFor = [&](const std::u16string& name, int line) -> ClassDef::Member& {
        int32_t i = cls.findMember(name);
        if (i >= 0) return cls.members[static_cast<size_t>(i)];
        (void)line;
        // This may move the vector, so a reference from memberFor holds only until the next call.
        cls.members.push_back({});
        cls.members.back().name = name;
        return cls.members.back();
    };
    for (size_t f = 0; f < cls.fields.size(); ++f) {
        if (cls.findMember(cls.fields[f].name) >= 0) compileError(kErrNameRedefined, 0);
        auto& m = memberFor(cls.fields[f].name, 0);
        m.field = static_cast<int32_t>(f);
        m.isPublic = cls.fields[f].isPublic;
    }
    for (auto& p : cls.procedures) {
        auto folded = foldCase(p->name);
        // Class_Initialize and Class_Terminate stay out of members, so findMember does not find
        // them.
        if (folded == u"class_initialize") {
            cls.initialize = p.get();
            continue;
        }
        if (folded == u"class_terminate") {
            cls.terminate = p.get();
            continue;
        }
        auto& m = memberFor(p->name, p->line);
        if (m.field >= 0) compileError(kErrNameRedefined, p->line);
        Procedure** slot = nullptr;
        switch (p->kind) {
        case ProcKind::Sub:
        case ProcKind::Function: slot = &m.method; break;
        case ProcKind::PropertyGet: slot = &m.get; break;
        case ProcKind::PropertyLet: slot = &m.let; break;
        case ProcKind::PropertySet: slot = &m.set; break;
        }
        // Refuses a second procedure of the same kind and a method beside a property of the same
        // name, while Get beside Let is fine. The tests rely on Sub and Function coming before the
        // property kinds in ProcKind.
        if (*slot || (p->kind <= ProcKind::Function && (m.get || m.let || m.set)) ||
            (p->kind > ProcKind::Function && m.method))
            compileError(kErrNameRedefined, p->line);
        *slot = p.get();
        m.isPublic = p->isPublic;
        if (p->isDefault) {
            // Get and Let of one property may both be marked default, as they share m.
            if (cls.defaultMember >= 0 && cls.members[static_cast<size_t>(cls.defaultMember)].name != m.name)
                compileError(1052, p->line);
            cls.defaultMember = cls.findMember(p->name);
        }
    }
}

class Binder {
public:
    Binder(ParsedUnit& parsed, GlobalTable& globals, const BuiltinTable& builtins, const Procedure* localScope)
        : m_parsed(parsed), m_globals(globals), m_builtins(builtins) {
        if (localScope) {
            for (size_t i = 0; i < localScope->localNames.size(); ++i) {
                // Slot 0 holds the result of a Function or Property Get. In other kinds it stands
                // for no variable and is left out.
                if (i == 0 && localScope->kind != ProcKind::Function && localScope->kind != ProcKind::PropertyGet) continue;
                m_outerLocals.emplace(foldCase(localScope->localNames[i]), static_cast<int32_t>(i));
            }
        }
        // Filled before any name is bound, so a global used above its declaration still hides a
        // library function of the same name.
        for (auto& v : parsed.globalVars) m_declared.insert(foldCase(v));
        for (auto& v : parsed.procedureNames) m_declared.insert(foldCase(v));
        for (auto& v : parsed.classNames) m_declared.insert(foldCase(v));
    }

    void run() {
        Unit& unit = *m_parsed.unit;
        for (auto& v : m_parsed.globalVars) unit.declaredGlobals.push_back(m_globals.intern(v));
        // One set serves procedures and classes, so Sub A and Class a in the same text clash.
        std::unordered_set<std::u16string> seen;
        for (auto& p : unit.procedures) {
            if (!seen.insert(foldCase(p->name)).second) compileError(kErrNameRedefined, p->line);
            unit.procBindings.emplace_back(m_globals.intern(p->name), p.get());
        }
        for (auto& c : unit.classes) {
            if (!seen.insert(foldCase(c->name)).second) compileError(kErrNameRedefined, 0);
            buildMembers(*c);
            unit.classBindings.emplace_back(m_globals.intern(c->name), c.get());
        }
        for (auto& [name, value] : m_parsed.globalConsts) unit.constBindings.emplace_back(m_globals.intern(name), value);
        for (auto& scope : m_parsed.scopes) bindScope(*scope);
        // Option Explicit holds for the procedures of the text that says it.
        for (auto& p : unit.procedures) p->optionExplicit = unit.optionExplicit;
        for (auto& c : unit.classes) {
            for (auto& p : c->procedures) p->optionExplicit = unit.optionExplicit;
        }
    }

private:
    void bindScope(ScopeNames& scope) {
        for (NameExpr* n : scope.names) bindName(scope, *n);
    }

    // The first match wins, from the procedure's own names through class members, err, the calling
    // procedure's locals and the globals to the library. Moving a test changes which names hide
    // which.
    void bindName(ScopeNames& scope, NameExpr& n) {
        auto folded = foldCase(n.name);
        Procedure* proc = scope.proc;
        if (proc) {
            auto it = scope.locals.find(folded);
            if (it != scope.locals.end()) {
                n.binding = NameBinding::Local;
                n.slot = it->second;
                return;
            }
            if ((proc->kind == ProcKind::Function || proc->kind == ProcKind::PropertyGet) &&
                folded == foldCase(proc->name)) {
                n.binding = NameBinding::Local;
                n.slot = 0;
                return;
            }
            auto c = scope.consts.find(folded);
            if (c != scope.consts.end()) {
                n.binding = NameBinding::Constant;
                n.constant = c->second;
                return;
            }
        }
        if (scope.cls) {
            int32_t m = scope.cls->findMember(n.name);
            if (m >= 0) {
                n.binding = NameBinding::Field;
                // An index into members, so it may stand for a method or property as well as a
                // field, despite the name of the binding.
                n.slot = m;
                return;
            }
        }
        if (folded == u"err") {
            n.binding = NameBinding::Err;
            return;
        }
        // Only the top level of the text sees the calling procedure's locals; procedures declared
        // in the text do not.
        if (!proc && !scope.cls && &scope == m_parsed.scopes.front().get()) {
            auto it = m_outerLocals.find(folded);
            if (it != m_outerLocals.end()) {
                n.binding = NameBinding::Local;
                n.slot = it->second;
                return;
            }
        }
        auto gc = m_parsed.globalConsts.find(folded);
        if (gc != m_parsed.globalConsts.end()) {
            n.binding = NameBinding::Constant;
            n.constant = gc->second;
            return;
        }
        int32_t existing = m_globals.find(n.name);
        if (existing >= 0 && m_globals.at(existing).kind == SymbolKind::Constant) {
            n.binding = NameBinding::Constant;
            n.constant = m_globals.at(existing).value;
            return;
        }
        // A symbol that was only mentioned is Undefined and does not count here, so its name can
        // still reach the library below.
        if (m_declared.count(folded) || (existing >= 0 && m_globals.at(existing).kind != SymbolKind::Undefined)) {
            n.binding = NameBinding::Global;
            n.slot = m_globals.intern(n.name);
            return;
        }
        if (const Value* c = m_builtins.findConstant(folded)) {
            n.binding = NameBinding::Constant;
            n.constant = *c;
            return;
        }
        if (const BuiltinDef* b = m_builtins.findFunction(folded)) {
            n.binding = NameBinding::Builtin;
            n.builtin = b;
            return;
        }
        if (proc) {
            // Not known now: a global declared later wins, else an implicit local.
            n.binding = NameBinding::Dynamic;
            n.globalSlot = m_globals.intern(n.name);
            auto it = scope.locals.find(folded);
            if (it == scope.locals.end()) {
                int32_t slot = proc->slotCount++;
                // Added together with the slot, because the Binder constructor takes the index in
                // localNames as the slot number when this procedure is a later localScope.
                proc->localNames.push_back(n.name);
                it = scope.locals.emplace(folded, slot).first;
            }
            n.slot = it->second;
            return;
        }
        n.binding = NameBinding::Global;
        n.slot = m_globals.intern(n.name);
    }

    ParsedUnit& m_parsed;
    GlobalTable& m_globals;
    const BuiltinTable& m_builtins;
    std::unordered_set<std::u16string> m_declared;
    std::unordered_map<std::u16string, int32_t> m_outerLocals; // the calling procedure's slots
};

} // namespace

// builtins has to outlive the unit, as bound names keep pointers to its functions. The raw
// pointers in procBindings and classBindings stay good after the move, since the unit owns what
// they point to.
std::unique_ptr<Unit> compile(std::u16string_view text, ParseMode mode, GlobalTable& globals,
                              const BuiltinTable& builtins, const Procedure* localScope) {
    auto parsed = parse(text, mode);
    Binder(*parsed, globals, builtins, localScope).run();
    return std::move(parsed->unit);
}

} // namespace vbs
