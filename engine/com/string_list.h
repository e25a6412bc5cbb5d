// CStringList: the engine's list of strings that doubles as a key -> value table (StringList).
#pragma once

#include <string>
#include <vector>

#include "platform/com/dispatch_table.h"

// The engine's list of strings, as scripts, the viewer and the engine's callers see it.
struct IStringList : IDispatch {
    static constexpr IID kIid = com::guid("{5583ADF6-BCA9-11D5-BAAC-0050DA515DA1}");
    virtual HRESULT Size(SHORT* Size) = 0;                        // [1] number of entries
    virtual HRESULT Clear() = 0;                                  // [2] removes every entry
    virtual HRESULT Get(SHORT pos, BSTR* val) = 0;                // [3] value at pos, null outside
    virtual HRESULT Remove(SHORT pos) = 0;                        // [4] removes the entry at pos
    virtual HRESULT Add(BSTR val) = 0;                            // [5] appends with an automatic key
    virtual HRESULT GetVariable(BSTR key, BSTR* val) = 0;         // [6] value of the first entry with key
    virtual HRESULT RemoveVariable(BSTR key) = 0;                 // [7] removes the first entry with key
    virtual HRESULT AddVariable(BSTR key, BSTR val) = 0;          // [8] always appends (key, val)
    virtual HRESULT RemoveDoubles() = 0;                          // [9] drops later repeats of a value
};

// The engine's own, wider view of the same object (virtual table only, no dispatch ids).
struct IStringListTotal : IStringList {
    static constexpr IID kIid = com::guid("{8D94F1EE-F1CF-4382-A99F-CCFF8F9BECCA}");
    using Base = IStringList;
    virtual HRESULT GetValueAt(SHORT pos, BSTR* val) = 0;               // same as Get
    virtual HRESULT SetVariable(BSTR key, BSTR val) = 0;                // replaces or appends
    virtual HRESULT AppendVariable(BSTR key, BSTR val, BSTR separator) = 0;  // old + sep + val, or appends
    virtual HRESULT GetKeyOfValue(BSTR val, BSTR* key) = 0;             // key of the first entry with val
    virtual HRESULT GetKeyAt(SHORT pos, BSTR* key) = 0;                 // key at pos, null outside
    virtual HRESULT IndexOfKey(BSTR key, SHORT* pos) = 0;               // position of key, or -1
    virtual HRESULT RemoveAt(SHORT pos) = 0;                            // same as Remove
    virtual HRESULT GetEntryAt(SHORT pos, BSTR* key, BSTR* val) = 0;    // key and value at pos
    virtual HRESULT HasKey(BSTR key, LONG* has) = 0;                    // 1 when key is present, else 0
    virtual HRESULT SetExtra1(BSTR key, BSTR val) = 0;                  // Extra1 of key (entry added if missing)
    virtual HRESULT SetExtra2(BSTR key, BSTR val) = 0;                  // Extra2 of key (entry added if missing)
    virtual HRESULT GetExtra1(BSTR key, BSTR* val) = 0;                 // Extra1 of key, null if missing
    virtual HRESULT GetExtra2(BSTR key, BSTR* val) = 0;                 // Extra2 of key, null if missing
};

inline constexpr IID IID_IStringList = IStringList::kIid;             // IID of IStringList
inline constexpr IID IID_IStringListTotal = IStringListTotal::kIid;   // IID of IStringListTotal
inline constexpr CLSID CLSID_StringList = com::guid("{5583ADF7-BCA9-11D5-BAAC-0050DA515DA1}");  // StringList

namespace kado {

// The component class StringList. Positions and counts are 16-bit; a bad position or a missing
// key is never an error. Strings are compared as exact UTF-16 code units (see equalText).
class CStringList : public com::DispatchObject<CStringList, IStringListTotal> {
public:
    // Most entries a list holds: the interface cannot express larger counts or positions.
    static constexpr int kMaxEntries = 32767;
    // Extra1 and Extra2 of a new entry.
    static constexpr std::u16string_view kEmpty = u"Empty";

    // IStringList
    HRESULT Size(SHORT* Size) override;
    HRESULT Clear() override;
    HRESULT Get(SHORT pos, BSTR* val) override;
    HRESULT Remove(SHORT pos) override;
    HRESULT Add(BSTR val) override;
    HRESULT GetVariable(BSTR key, BSTR* val) override;
    HRESULT RemoveVariable(BSTR key) override;
    HRESULT AddVariable(BSTR key, BSTR val) override;
    HRESULT RemoveDoubles() override;

    // IStringListTotal
    HRESULT GetValueAt(SHORT pos, BSTR* val) override;
    HRESULT SetVariable(BSTR key, BSTR val) override;
    HRESULT AppendVariable(BSTR key, BSTR val, BSTR separator) override;
    HRESULT GetKeyOfValue(BSTR val, BSTR* key) override;
    HRESULT GetKeyAt(SHORT pos, BSTR* key) override;
    HRESULT IndexOfKey(BSTR key, SHORT* pos) override;
    HRESULT RemoveAt(SHORT pos) override;
    HRESULT GetEntryAt(SHORT pos, BSTR* key, BSTR* val) override;
    HRESULT HasKey(BSTR key, LONG* has) override;
    HRESULT SetExtra1(BSTR key, BSTR val) override;
    HRESULT SetExtra2(BSTR key, BSTR val) override;
    HRESULT GetExtra1(BSTR key, BSTR* val) override;
    HRESULT GetExtra2(BSTR key, BSTR* val) override;

    // Add for the server's own callers: the value as text, without a BSTR on the way.
    HRESULT AddValue(std::u16string_view val);
    // Makes room for `entries` entries in all (a hint).
    void Reserve(std::size_t entries);

    // Members and dispatch ids of IStringList, for scripts.
    static const com::DispatchTable<CStringList>& dispatchTable();

private:
    // One entry; the four parts always come and go together.
    struct Entry {
        std::u16string key;  // empty for an automatic key
        std::u16string value;
        std::u16string extra1;
        std::u16string extra2;
        // An automatic key ("key N") is kept as its number N, -1 for none: a long list of values
        // then makes no key texts.
        int autoKey = -1;
    };
    // The key of an entry as text, in `buffer` when it is automatic.
    static std::u16string_view keyOf(const Entry& entry, char16_t (&buffer)[16]);

    // Position of the first entry whose key equals key, or -1.
    int find(std::u16string_view key) const;
    // True when pos names an entry.
    bool valid(SHORT pos) const { return pos >= 0 && pos < static_cast<int>(m_entries.size()); }
    // Appends (key, val, "Empty", "Empty"); DISP_E_OVERFLOW when the list is full.
    HRESULT append(std::u16string_view key, std::u16string_view val);
    // Sets Extra1 (which == 1) or Extra2 of key, adding the entry when missing.
    HRESULT setExtra(BSTR key, BSTR val, int which);

    std::vector<Entry> m_entries;  // in insertion order
};

// Equality of list texts. Keys and values here are file types, field names and bank-file values,
// for which the user-locale comparison the list is defined with amounts to comparing the UTF-16
// code units one by one: so that is what we do (case-sensitive, no normalisation).
bool equalText(std::u16string_view a, std::u16string_view b);

}  // namespace kado
