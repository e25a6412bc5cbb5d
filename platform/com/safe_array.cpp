// SAFEARRAY: dimensions numbered from 1, indices given dimension 1 first, dimension 1 varying
// fastest in memory (so SafeArrayRedim of the last dimension keeps the elements).
#include "platform/com/variant.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Bytes one element takes in pvData. The result 0 marks a type that cannot be stored, which
// SafeArrayCreate turns into a null array.
ULONG elementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8: return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

// Product of the counts of all dimensions: 3 by 4 gives 12, and a single empty dimension makes the
// whole array empty.
std::size_t totalElements(const SAFEARRAY* psa)
{
    std::size_t n = 1;
    for (USHORT d = 0; d < psa->cDims; ++d) n *= psa->rgsabound[d].cElements;
    return n;
}

// SAFEARRAY already has room for one bound, so only the dimensions after the first add to the
// size.
std::size_t headerSize(UINT cDims)
{
    return sizeof(SAFEARRAY) + (cDims > 1 ? (cDims - 1) * sizeof(SAFEARRAYBOUND) : 0);
}

// Frees what the elements [from, to) own and zeroes them.
void releaseElements(SAFEARRAY* psa, std::size_t from, std::size_t to)
{
    char* base = static_cast<char*>(psa->pvData);
    for (std::size_t i = from; i < to; ++i) {
        void* p = base + i * psa->cbElements;
        // Only strings, interface pointers and variants own something; the numeric types need no
        // more than the zeroing below.
        switch (psa->vt) {
        case VT_BSTR: SysFreeString(*static_cast<BSTR*>(p)); break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (auto* u = *static_cast<IUnknown**>(p)) u->Release();
            break;
        case VT_VARIANT: VariantClear(static_cast<VARIANT*>(p)); break;
        default: break;
        }
    }
    // Zeroed slots read as null or VT_EMPTY, so releasing the same range again would free nothing
    // twice.
    if (to > from) std::memset(base + from * psa->cbElements, 0, (to - from) * psa->cbElements);
}

// Turns one index per dimension into an address, with rgIndices holding cDims entries. With bounds
// of 3 elements from 0 and 4 elements from 1, the indices {2, 3} give 2 * 1 + (3 - 1) * 3 =
// element 8.
HRESULT elementPointer(SAFEARRAY* psa, const LONG* rgIndices, void** out)
{
    if (!psa || !rgIndices) return E_INVALIDARG;
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (USHORT d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = psa->rgsabound[d];
        // Subtracted in 64 bits, because a large index minus a negative lower bound may not fit a
        // LONG.
        const long long rel = static_cast<long long>(rgIndices[d]) - b.lLbound;
        // An empty dimension has no valid index, so it ends here for whatever index is given.
        if (rel < 0 || rel >= static_cast<long long>(b.cElements)) return DISP_E_BADINDEX;
        offset += static_cast<std::size_t>(rel) * stride;
        stride *= b.cElements;
    }
    *out = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

}  // namespace

// Returns an unlocked array with zeroed elements, or null for an unsupported type, a bad dimension
// count, missing bounds, too many elements or no memory. The caller frees it with
// SafeArrayDestroy.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound)
{
    const ULONG size = elementSize(vt);
    if (size == 0 || cDims == 0 || cDims > 60 || !rgsabound) return nullptr;
    std::size_t count = 1;
    for (UINT d = 0; d < cDims; ++d) {
        // Dividing the limit instead of multiplying the counts keeps this test from overflowing.
        // The zero check avoids a division by zero; an empty dimension is allowed and makes the
        // count 0.
        if (rgsabound[d].cElements != 0 && count > (std::size_t(1) << 40) / rgsabound[d].cElements) return nullptr;
        count *= rgsabound[d].cElements;
    }
    auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, headerSize(cDims)));
    if (!psa) return nullptr;
    psa->cDims = static_cast<USHORT>(cDims);
    psa->cbElements = size;
    psa->vt = vt;
    for (UINT d = 0; d < cDims; ++d) psa->rgsabound[d] = rgsabound[d];
    // An empty array still gets one element of storage, so a null pvData can only mean that the
    // allocation failed. The zero fill matters too: releaseElements and SafeArrayPutElement read
    // the old slot as an owned pointer or a valid variant.
    psa->pvData = std::calloc(count ? count : 1, size);
    if (!psa->pvData) {
        std::free(psa);
        return nullptr;
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    SAFEARRAYBOUND b{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (!psa) return S_OK;
    // Someone still holds the pointer from SafeArrayAccessData, so nothing is freed until the lock
    // count is back to 0.
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    releaseElements(psa, 0, totalElements(psa));
    std::free(psa->pvData);
    std::free(psa);
    return S_OK;
}

// Makes a deep copy: strings are duplicated, interfaces get a reference of their own and variants
// go through VariantCopy. A null source is a success with a null result. The copy starts unlocked
// even when the source is locked.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut)
{
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    SAFEARRAY* copy = SafeArrayCreate(psa->vt, psa->cDims, psa->rgsabound);
    if (!copy) return E_OUTOFMEMORY;
    const std::size_t n = totalElements(psa);
    const char* from = static_cast<const char*>(psa->pvData);
    char* to = static_cast<char*>(copy->pvData);
    for (std::size_t i = 0; i < n; ++i) {
        const void* s = from + i * psa->cbElements;
        void* d = to + i * psa->cbElements;
        switch (psa->vt) {
        case VT_BSTR: {
            BSTR b = *static_cast<const BSTR*>(s);
            *static_cast<BSTR*>(d) = b ? SysAllocStringLen(b, SysStringLen(b)) : nullptr;
            if (b && !*static_cast<BSTR*>(d)) {
                // The slots not reached yet are still zero from SafeArrayCreate, so destroying the
                // half-filled copy releases just what was copied so far.
                SafeArrayDestroy(copy);
                return E_OUTOFMEMORY;
            }
            break;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            IUnknown* u = *static_cast<IUnknown* const*>(s);
            if (u) u->AddRef();
            *static_cast<IUnknown**>(d) = u;
            break;
        }
        case VT_VARIANT: {
            const HRESULT hr = VariantCopy(static_cast<VARIANT*>(d), static_cast<const VARIANT*>(s));
            if (FAILED(hr)) {
                SafeArrayDestroy(copy);
                return hr;
            }
            break;
        }
        default: std::memcpy(d, s, psa->cbElements); break;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt)
{
    if (!psa || !pvt) return E_INVALIDARG;
    *pvt = psa->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound)
{
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[nDim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound)
{
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    // The upper bound is inclusive, so an empty dimension reports one less than its lower bound:
    // lower bound 0 with no elements gives -1.
    const SAFEARRAYBOUND& b = psa->rgsabound[nDim - 1];
    *plUbound = static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

// The caller owns what lands in pv: a string to free, a reference to release or a variant to
// clear. The array keeps its own element unchanged.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv)
{
    if (!pv) return E_INVALIDARG;
    void* p = nullptr;
    const HRESULT hr = elementPointer(psa, rgIndices, &p);
    if (FAILED(hr)) return hr;
    switch (psa->vt) {
    case VT_BSTR: {
        BSTR b = *static_cast<BSTR*>(p);
        *static_cast<BSTR*>(pv) = b ? SysAllocStringLen(b, SysStringLen(b)) : nullptr;
        return (b && !*static_cast<BSTR*>(pv)) ? E_OUTOFMEMORY : S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* u = *static_cast<IUnknown**>(p);
        if (u) u->AddRef();
        *static_cast<IUnknown**>(pv) = u;
        return S_OK;
    }
    case VT_VARIANT:
        // The target is treated as uninitialised memory. VariantCopy would otherwise try to clear
        // whatever the caller's buffer held, and for the same reason a value already in it is not
        // released.
        VariantInit(static_cast<VARIANT*>(pv));
        return VariantCopy(static_cast<VARIANT*>(pv), static_cast<VARIANT*>(p));
    default: std::memcpy(pv, p, psa->cbElements); return S_OK;
    }
}

// Stores a copy of the value and releases the old element. For strings and interfaces pv is the
// BSTR or the interface pointer itself, and null empties the slot; for the other types pv points
// to the value and must not be null.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv)
{
    void* p = nullptr;
    const HRESULT hr = elementPointer(psa, rgIndices, &p);
    if (FAILED(hr)) return hr;
    switch (psa->vt) {
    case VT_BSTR: {
        auto src = static_cast<BSTR>(pv);
        // Copied before the old string is freed, so storing an element's own string back works and
        // a failed allocation leaves the element as it was.
        BSTR copy = src ? SysAllocStringLen(src, SysStringLen(src)) : nullptr;
        if (src && !copy) return E_OUTOFMEMORY;
        SysFreeString(*static_cast<BSTR*>(p));
        *static_cast<BSTR*>(p) = copy;
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        auto* u = static_cast<IUnknown*>(pv);
        // The new reference is taken before the old one is dropped. If both are the same object,
        // releasing first could destroy it.
        if (u) u->AddRef();
        IUnknown*& slot = *static_cast<IUnknown**>(p);
        if (slot) slot->Release();
        slot = u;
        return S_OK;
    }
    case VT_VARIANT:
        if (!pv) return E_INVALIDARG;
        return VariantCopy(static_cast<VARIANT*>(p), static_cast<const VARIANT*>(pv));
    default:
        if (!pv) return E_INVALIDARG;
        std::memcpy(p, pv, psa->cbElements);
        return S_OK;
    }
}

// Gives direct access to the elements. Each successful call needs one SafeArrayUnaccessData; until
// then SafeArrayDestroy and SafeArrayRedim answer DISP_E_ARRAYISLOCKED.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData)
{
    if (!psa || !ppvData) return E_INVALIDARG;
    ++psa->cLocks;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa)
{
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

// Replaces the bound of the last dimension. That dimension varies slowest in memory, so the kept
// elements stay at their offsets: going from 3 by 4 to 3 by 2 keeps elements 0 to 5 and releases 6
// to 11.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew)
{
    if (!psa || !psaboundNew || psa->cDims == 0) return E_INVALIDARG;
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    const std::size_t oldCount = totalElements(psa);
    std::size_t innerCount = 1;
    // Elements per step of the last dimension; it stays 1 for a vector, where the loop does not
    // run.
    for (USHORT d = 0; d + 1 < psa->cDims; ++d) innerCount *= psa->rgsabound[d].cElements;
    const std::size_t newCount = innerCount * psaboundNew->cElements;
    // Must come before the realloc, which may discard the tail along with the pointers stored in
    // it.
    if (newCount < oldCount) releaseElements(psa, newCount, oldCount);
    // At least one element is requested, because a realloc to size 0 may free the block and return
    // null.
    void* data = std::realloc(psa->pvData, (newCount ? newCount : 1) * psa->cbElements);
    if (!data) return E_OUTOFMEMORY;
    psa->pvData = data;
    if (newCount > oldCount)
        std::memset(static_cast<char*>(data) + oldCount * psa->cbElements, 0, (newCount - oldCount) * psa->cbElements);
    // The lower bound is replaced as well, so a kept element can answer to a different index
    // afterwards.
    psa->rgsabound[psa->cDims - 1] = *psaboundNew;
    return S_OK;
}
