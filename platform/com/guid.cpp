/*
 * Converts GUIDs to and from text and makes random ones. Both parseGuid overloads use the template
 * in the header, and the Windows-style functions at the end wrap them with null checks and result
 * codes. UTF-16 output is the ASCII text widened character by character.
 */
#include "platform/com/guid.h"

#include <cstdio>
#include <random>

namespace com {

std::optional<GUID> parseGuid(std::string_view text)
{
    GUID g{};
    if (!detail::parseGuid(text.data(), text.size(), g)) return std::nullopt;
    return g;
}

std::optional<GUID> parseGuid(std::u16string_view text)
{
    GUID g{};
    if (!detail::parseGuid(text.data(), text.size(), g)) return std::nullopt;
    return g;
}

std::string toString(const GUID& g)
{
    // The braced form is 38 characters, 39 with the NUL, so it fits.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::u16string toU16String(const GUID& g)
{
    const std::string s = toString(g);
    return std::u16string(s.begin(), s.end());
}

GUID newGuid()
{
    // Each thread seeds its own engine on first use, so no lock is needed.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    GUID g{};
    const std::uint64_t a = engine();
    const std::uint64_t b = engine();
    g.Data1 = static_cast<std::uint32_t>(a >> 32);
    g.Data2 = static_cast<std::uint16_t>(a >> 16);
    // Keeps 12 random bits and sets the version nibble to 4: 0xABCD becomes 0x4BCD.
    g.Data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
    // Sets the top two bits to binary 10, the standard variant: 0xFF becomes 0xBF.
    g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

}  // namespace com

int StringFromGUID2(REFGUID rguid, char16_t* lpsz, int cchMax)
{
    const std::u16string s = com::toU16String(rguid);
    // cchMax includes the terminator: 39 is enough, 38 writes nothing.
    if (!lpsz || cchMax < static_cast<int>(s.size()) + 1) return 0;
    s.copy(lpsz, s.size());
    lpsz[s.size()] = u'\0';
    return static_cast<int>(s.size()) + 1;
}

HRESULT CLSIDFromString(const char16_t* lpsz, CLSID* pclsid)
{
    if (!pclsid) return E_INVALIDARG;
    *pclsid = GUID_NULL;
    if (!lpsz) return S_OK;  // a null string means CLSID_NULL
    const auto g = com::parseGuid(std::u16string_view(lpsz));
    // The output was already zeroed, so malformed text leaves GUID_NULL there.
    if (!g) return CO_E_CLASSSTRING;
    *pclsid = *g;
    return S_OK;
}

HRESULT IIDFromString(const char16_t* lpsz, IID* lpiid)
{
    if (!lpiid) return E_INVALIDARG;
    *lpiid = GUID_NULL;
    if (!lpsz) return S_OK;
    const auto g = com::parseGuid(std::u16string_view(lpsz));
    // Shares its code with a null lpiid, unlike CLSIDFromString.
    if (!g) return E_INVALIDARG;
    *lpiid = *g;
    return S_OK;
}
