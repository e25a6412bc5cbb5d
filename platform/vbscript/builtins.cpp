/*
 * Keeps the library's names in four separate maps and builds the one shared table. Adding and
 * finding both fold the name first, so letter case is ignored and a later registration under the
 * same folded name replaces the earlier one. A failed lookup gives null.
 */
#include "platform/vbscript/builtins.h"

namespace vbs {

// Upper and lower case lie 32 apart in both ranges, so 0x41 becomes 0x61 and 0xC4 becomes 0xE4.
// 0xD7 is the multiplication sign, which would otherwise turn into the division sign 0xF7.
// Characters outside these ranges stay as they are.
std::u16string foldCase(std::u16string_view name) {
    std::u16string out(name);
    for (auto& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c = static_cast<char16_t>(c + 32);
    }
    return out;
}

// The key is an own copy, but the stored entry still holds def.name as a view, so that text must
// outlive the table.
void BuiltinTable::addFunction(const BuiltinDef& def) { m_functions[foldCase(def.name)] = def; }

void BuiltinTable::addConstant(std::u16string_view name, Value value) {
    m_constants[foldCase(name)] = std::move(value);
}

void BuiltinTable::addClass(std::u16string_view name, ClassFactory factory) { m_classes[foldCase(name)] = factory; }

void BuiltinTable::addProgId(std::u16string_view progId, ClassFactory factory) {
    m_progIds[foldCase(progId)] = factory;
}

// The pointer leads into the map; it survives later additions, but registering the name again
// overwrites what it points to.
const BuiltinDef* BuiltinTable::findFunction(std::u16string_view name) const {
    auto it = m_functions.find(foldCase(name));
    return it == m_functions.end() ? nullptr : &it->second;
}

const Value* BuiltinTable::findConstant(std::u16string_view name) const {
    auto it = m_constants.find(foldCase(name));
    return it == m_constants.end() ? nullptr : &it->second;
}

ClassFactory BuiltinTable::findClass(std::u16string_view name) const {
    auto it = m_classes.find(foldCase(name));
    return it == m_classes.end() ? nullptr : it->second;
}

ClassFactory BuiltinTable::findProgId(std::u16string_view progId) const {
    auto it = m_progIds.find(foldCase(progId));
    return it == m_progIds.end() ? nullptr : it->second;
}

const BuiltinTable& BuiltinTable::standard() {
    // Built on the first call only. Marking comes after registration because addFunction replaces
    // the whole entry, flag included.
    static const BuiltinTable table = [] {
        BuiltinTable t;
        registerConstants(t);
        registerStringBuiltins(t);
        registerConversionBuiltins(t);
        registerMathBuiltins(t);
        registerDateBuiltins(t);
        registerFormatBuiltins(t);
        registerRegExp(t);
        registerDictionary(t);
        registerScriptBuiltins(t);
        // Text functions that only read their arguments (checked: none calls back into a script).
        for (std::u16string_view name : {u"Len", u"Left", u"Right", u"Mid", u"InStr", u"InStrRev", u"Trim",
                                         u"LTrim", u"RTrim", u"UCase", u"LCase", u"StrComp", u"Asc", u"AscW",
                                         u"Replace", u"CStr", u"CLng", u"CInt", u"CDbl", u"IsNumeric"}) {
            // Uses find because operator[] would create an empty entry for an unregistered name.
            auto it = t.m_functions.find(foldCase(name));
            if (it != t.m_functions.end()) it->second.lendable = true;
        }
        return t;
    }();
    return table;
}

} // namespace vbs
