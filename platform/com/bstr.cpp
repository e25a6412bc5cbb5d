/*
 * Allocates, measures and frees length-prefixed strings on the malloc heap. New strings are built
 * by allocate(), which returns a pointer just past the byte count. The length and free functions
 * step back over that count, so they must be given null or a pointer that allocate() returned.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

// Layout: a 32-bit byte count, then the units, then a NUL unit. The BSTR points at the units,
// so it can be read as a NUL-terminated string too.
namespace {

constexpr std::size_t kHeader = sizeof(std::uint32_t);

BSTR allocate(const OLECHAR* pch, std::size_t len)
{
    // Keeps the block size within 32 bits: the largest len, 2147483644, needs 4 + 2147483645 * 2 =
    // 4294967294 bytes.
    if (len > (std::numeric_limits<std::uint32_t>::max() - kHeader) / sizeof(OLECHAR) - 1) return nullptr;
    auto* block = static_cast<char*>(std::malloc(kHeader + (len + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    const auto bytes = static_cast<std::uint32_t>(len * sizeof(OLECHAR));
    std::memcpy(block, &bytes, kHeader);
    auto* units = reinterpret_cast<OLECHAR*>(block + kHeader);
    if (pch)
        std::memcpy(units, pch, len * sizeof(OLECHAR));
    else
        std::memset(units, 0, len * sizeof(OLECHAR));
    units[len] = u'\0';
    return units;
}

std::size_t unitLength(const OLECHAR* psz)
{
    std::size_t n = 0;
    while (psz[n]) ++n;
    return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz) return nullptr;
    return allocate(psz, unitLength(psz));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT len) { return allocate(pch, len); }

BOOL SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    if (!pbstr) return FALSE;
    // Copied before the old string is freed, so psz may point into *pbstr, and a failed allocation
    // leaves the old string intact.
    BSTR fresh = psz ? allocate(psz, unitLength(psz)) : nullptr;
    if (psz && !fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

BOOL SysReAllocStringLen(BSTR* pbstr, const OLECHAR* pch, UINT len)
{
    if (!pbstr) return FALSE;
    // Same order as in SysReAllocString, but a null pch gives len zeroed units, not a null BSTR.
    BSTR fresh = allocate(pch, len);
    if (!fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstr)
{
    if (bstr) std::free(reinterpret_cast<char*>(bstr) - kHeader);
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr) return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(bstr) - kHeader, kHeader);
    return bytes;
}

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

namespace com {

// An empty view still gives a real zero-length BSTR, not null.
BSTR allocBstr(std::u16string_view text) { return allocate(text.data(), text.size()); }

}  // namespace com
