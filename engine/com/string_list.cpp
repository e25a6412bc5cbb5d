/*
 * Stores entries of key, value and two extra texts in one vector, in insertion order, and serves
 * them by position or by key. Lookups by key go through find, which scans from the front, so the
 * first of several equal keys wins. Getters hand out fresh string copies and answer a bad position
 * or unknown key with a null string and success. Both ways of appending stop at kMaxEntries, which
 * keeps counts and positions within 16 bits.
 */
#include "engine/com/string_list.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace kado {

namespace {

// Hands a copy of text out through an [out] BSTR.
HRESULT giveText(std::u16string_view text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = com::allocBstr(text);
    // The copy belongs to the caller, so later changes to the list do not affect it.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The "nothing there" answer of the getters: a null string, and still success.
HRESULT giveNothing(BSTR* out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

}  // namespace

bool equalText(std::u16string_view a, std::u16string_view b) { return a == b; }

// The returned view points into the entry or into buffer, so it must be used before either changes
// or goes away.
std::u16string_view CStringList::keyOf(const Entry& entry, char16_t (&buffer)[16])
{
    if (entry.autoKey < 0) return entry.key;
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, entry.autoKey).ptr;
    // Four characters of prefix, then the digits: number 7 becomes "key 7". The highest automatic
    // number is 32766, which makes nine characters and fits the sixteen of the buffer.
    std::copy(u"key ", u"key " + 4, buffer);
    std::copy(static_cast<const char*>(digits), end, buffer + 4);
    return std::u16string_view(buffer, 4 + static_cast<std::size_t>(end - digits));
}

int CStringList::find(std::u16string_view key) const
{
    // One buffer serves every round, because each key is compared before the next overwrites it.
    // Automatic keys are matched by their text, so a search for "key 2" finds them too.
    char16_t buffer[16];
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (equalText(keyOf(m_entries[i], buffer), key)) return static_cast<int>(i);
    return -1;
}

HRESULT CStringList::append(std::u16string_view key, std::u16string_view val)
{
    // Past this the count and the positions would wrap around in their 16 bits.
    if (m_entries.size() >= static_cast<std::size_t>(kMaxEntries)) return DISP_E_OVERFLOW;
    try {
        // autoKey keeps its default of -1 here, which marks the key text as the real key even when
        // it is empty.
        m_entries.push_back(Entry{std::u16string(key), std::u16string(val), std::u16string(kEmpty),
                                  std::u16string(kEmpty)});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// ----- IStringList ---------------------------------------------------------------------------

HRESULT CStringList::Size(SHORT* size)
{
    if (!size) return E_POINTER;
    *size = static_cast<SHORT>(m_entries.size());
    return S_OK;
}

HRESULT CStringList::Clear()
{
    m_entries.clear();
    return S_OK;
}

HRESULT CStringList::Get(SHORT pos, BSTR* val)
{
    if (!valid(pos)) return giveNothing(val);
    return giveText(m_entries[pos].value, val);
}

HRESULT CStringList::Remove(SHORT pos)
{
    // Later entries move down one position but keep their automatic numbers. After removing
    // position 0 from "key 0", "key 1", "key 2", two entries remain, so the next Add makes a
    // second "key 2".
    if (valid(pos)) m_entries.erase(m_entries.begin() + pos);
    return S_OK;
}

HRESULT CStringList::Add(BSTR val) { return AddValue(com::bstrView(val)); }

HRESULT CStringList::AddValue(std::u16string_view val)
{
    if (m_entries.size() >= static_cast<std::size_t>(kMaxEntries)) return DISP_E_OVERFLOW;
    try {
        // The automatic key counts the entries before this one, so after a removal it may repeat an
        // older key; lookups then find the older entry.
        m_entries.push_back(Entry{std::u16string(), std::u16string(val), std::u16string(kEmpty), std::u16string(kEmpty),
                                  static_cast<int>(m_entries.size())});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CStringList::Reserve(std::size_t entries)
{
    try {
        // The request is capped at the most the list can hold, so a huge number from a caller does
        // not reserve memory that could not be used.
        m_entries.reserve(std::min(entries, static_cast<std::size_t>(kMaxEntries)));
    } catch (const std::bad_alloc&) {
        // Only a hint.
    }
}

HRESULT CStringList::GetVariable(BSTR key, BSTR* val)
{
    const int at = find(com::bstrView(key));
    if (at < 0) return giveNothing(val);
    return giveText(m_entries[at].value, val);
}

HRESULT CStringList::RemoveVariable(BSTR key)
{
    const int at = find(com::bstrView(key));
    // Just the first match goes; a later entry with the same key is what the next lookup finds.
    if (at >= 0) return Remove(static_cast<SHORT>(at));
    return S_OK;
}

HRESULT CStringList::AddVariable(BSTR key, BSTR val)
{
    return append(com::bstrView(key), com::bstrView(val));
}

HRESULT CStringList::RemoveDoubles()
{
    // The first entry of each value stays and later ones are dropped with their keys and extras.
    // With values a, b, a, a the scan for i = 0 keeps b, erases position 2 twice and leaves a, b.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        for (std::size_t j = i + 1; j < m_entries.size();) {
            if (equalText(m_entries[j].value, m_entries[i].value))
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(j));  // j now holds the next
            else
                ++j;
        }
    }
    return S_OK;
}

// ----- IStringListTotal ----------------------------------------------------------------------

HRESULT CStringList::GetValueAt(SHORT pos, BSTR* val) { return Get(pos, val); }

HRESULT CStringList::SetVariable(BSTR key, BSTR val)
{
    const int at = find(com::bstrView(key));
    // A new key takes the AddVariable path and so can fail with DISP_E_OVERFLOW on a full list;
    // replacing a value needs no room and works even then.
    if (at < 0) return AddVariable(key, val);
    try {
        m_entries[at].value.assign(com::bstrView(val));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CStringList::AppendVariable(BSTR key, BSTR val, BSTR separator)
{
    const int at = find(com::bstrView(key));
    // The separator is left out for a new key, so appending "x" and then "y" with separator ","
    // gives "x" and then "x,y".
    if (at < 0) return AddVariable(key, val);
    try {
        std::u16string& value = m_entries[at].value;
        value.append(com::bstrView(separator));
        value.append(com::bstrView(val));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CStringList::GetKeyOfValue(BSTR val, BSTR* key)
{
    for (const Entry& e : m_entries)
        if (equalText(e.value, com::bstrView(val))) {
            char16_t buffer[16];
            // For an automatic key the text lives in the local buffer, and giveText copies it
            // before the buffer goes out of scope.
            return giveText(keyOf(e, buffer), key);
        }
    return giveNothing(key);
}

HRESULT CStringList::GetKeyAt(SHORT pos, BSTR* key)
{
    if (!valid(pos)) return giveNothing(key);
    char16_t buffer[16];
    return giveText(keyOf(m_entries[pos], buffer), key);
}

HRESULT CStringList::IndexOfKey(BSTR key, SHORT* pos)
{
    // A missing key is reported as -1 with success, so callers must test the position and not the
    // HRESULT.
    if (!pos) return E_POINTER;
    *pos = static_cast<SHORT>(find(com::bstrView(key)));
    return S_OK;
}

HRESULT CStringList::RemoveAt(SHORT pos) { return Remove(pos); }

HRESULT CStringList::GetEntryAt(SHORT pos, BSTR* key, BSTR* val)
{
    // Both pointers are checked and both results cleared before anything is allocated, so a caller
    // finds null in them on a bad position.
    if (!key || !val) return E_POINTER;
    *key = nullptr;
    *val = nullptr;
    if (!valid(pos)) return S_OK;
    char16_t buffer[16];
    HRESULT hr = giveText(keyOf(m_entries[pos], buffer), key);
    if (SUCCEEDED(hr)) hr = giveText(m_entries[pos].value, val);
    if (FAILED(hr)) {
        // If the value cannot be copied, the key that was already allocated is released, so the
        // caller gets both strings or neither. SysFreeString accepts null, which covers a failure
        // of the key itself.
        SysFreeString(*key);
        *key = nullptr;
    }
    return hr;
}

HRESULT CStringList::HasKey(BSTR key, LONG* has)
{
    if (!has) return E_POINTER;
    *has = find(com::bstrView(key)) >= 0 ? 1 : 0;
    return S_OK;
}

HRESULT CStringList::setExtra(BSTR key, BSTR val, int which)
{
    int at = find(com::bstrView(key));
    if (at < 0) {
        const HRESULT hr = append(com::bstrView(key), kEmpty);
        if (FAILED(hr)) return hr;
        // append puts the new entry at the end, so its position is the last one. Its value, and
        // the extra not being set, hold the text "Empty".
        at = static_cast<int>(m_entries.size()) - 1;
    }
    try {
        (which == 1 ? m_entries[at].extra1 : m_entries[at].extra2).assign(com::bstrView(val));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CStringList::SetExtra1(BSTR key, BSTR val) { return setExtra(key, val, 1); }

HRESULT CStringList::SetExtra2(BSTR key, BSTR val) { return setExtra(key, val, 2); }

HRESULT CStringList::GetExtra1(BSTR key, BSTR* val)
{
    const int at = find(com::bstrView(key));
    if (at < 0) return giveNothing(val);
    return giveText(m_entries[at].extra1, val);
}

HRESULT CStringList::GetExtra2(BSTR key, BSTR* val)
{
    const int at = find(com::bstrView(key));
    if (at < 0) return giveNothing(val);
    return giveText(m_entries[at].extra2, val);
}

// ----- dispatch ------------------------------------------------------------------------------

const com::DispatchTable<CStringList>& CStringList::dispatchTable()
{
    using M = com::DispatchMember<CStringList>;
    // Only IStringList is described to scripts; the wider interface is reached by virtual table.
    static const com::DispatchTable<CStringList> table{
        M(u"Size", 1).method(&CStringList::Size),
        M(u"Clear", 2).method(&CStringList::Clear),
        M(u"Get", 3).method(&CStringList::Get),
        M(u"Remove", 4).method(&CStringList::Remove),
        M(u"Add", 5).method(&CStringList::Add),
        M(u"GetVariable", 6).method(&CStringList::GetVariable),
        M(u"RemoveVariable", 7).method(&CStringList::RemoveVariable),
        M(u"AddVariable", 8).method(&CStringList::AddVariable),
        M(u"RemoveDoubles", 9).method(&CStringList::RemoveDoubles),
    };
    return table;
}

}  // namespace kado
