#pragma once
// VARIANT: the tagged value passed through IDispatch, its SAFEARRAY, and the owning com::Variant.

#include "platform/com/dispatch.h"

#include <string>
#include <string_view>
#include <utility>

using VARTYPE = USHORT;          // variant type tag
using DATE = double;             // days since 1899-12-30, time as the fraction

// Boolean of variants: 16 bits, true is -1. A type of its own (not SHORT), so dispatch tables
// can tell a boolean parameter from a 16-bit integer; assign VARIANT_TRUE/VARIANT_FALSE.
enum VARIANT_BOOL : SHORT {
    VARIANT_FALSE = 0,   // false
    VARIANT_TRUE = -1,   // true
};

// Currency: a 64-bit integer scaled by 10000.
struct CY {
    LONGLONG int64;  // value * 10000
};

// Variant type tags (low 12 bits) and the modifiers VT_ARRAY and VT_BYREF.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,       // no value
    VT_NULL = 1,        // SQL-style null
    VT_I2 = 2,          // SHORT iVal
    VT_I4 = 3,          // LONG lVal
    VT_R4 = 4,          // FLOAT fltVal
    VT_R8 = 5,          // DOUBLE dblVal
    VT_CY = 6,          // CY cyVal
    VT_DATE = 7,        // DATE date
    VT_BSTR = 8,        // BSTR bstrVal (owned)
    VT_DISPATCH = 9,    // IDispatch* pdispVal (one reference owned)
    VT_ERROR = 10,      // SCODE scode
    VT_BOOL = 11,       // VARIANT_BOOL boolVal
    VT_VARIANT = 12,    // only with VT_BYREF or in arrays
    VT_UNKNOWN = 13,    // IUnknown* punkVal (one reference owned)
    VT_I1 = 16,         // char cVal
    VT_UI1 = 17,        // BYTE bVal
    VT_UI2 = 18,        // USHORT uiVal
    VT_UI4 = 19,        // ULONG ulVal
    VT_I8 = 20,         // LONGLONG llVal
    VT_UI8 = 21,        // ULONGLONG ullVal
    VT_INT = 22,        // INT intVal
    VT_UINT = 23,       // UINT uintVal
    VT_ARRAY = 0x2000,  // modifier: SAFEARRAY* parray of the base type
    VT_BYREF = 0x4000,  // modifier: pointer to a value owned elsewhere
    VT_TYPEMASK = 0x0FFF,
};

// Flags of VariantChangeType.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;  // do not ask objects for their default value
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;    // booleans to text as "True"/"False"
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Bounds of one dimension of a SAFEARRAY.
struct SAFEARRAYBOUND {
    ULONG cElements;  // number of elements
    LONG lLbound;     // lower bound
};

// A self-describing array of one element type; dimensions are numbered from 1 in the API.
struct SAFEARRAY {
    USHORT cDims;                   // number of dimensions
    USHORT fFeatures;               // unused flags
    ULONG cbElements;               // size of one element in bytes
    ULONG cLocks;                   // AccessData nesting; a locked array cannot be destroyed
    void* pvData;                   // elements, first dimension varying fastest
    VARTYPE vt;                     // element type (VT_VARIANT, VT_BSTR, VT_I4, ...)
    SAFEARRAYBOUND rgsabound[1];    // cDims bounds, in the order given to SafeArrayCreate
};

// The tagged value.
struct VARIANT {
    VARTYPE vt;         // type tag
    WORD wReserved1;    // unused
    WORD wReserved2;    // unused
    WORD wReserved3;    // unused
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        char cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        char* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
    };
};

// Sets a variant to VT_EMPTY without freeing anything.
void VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (string, reference, array) and sets it to VT_EMPTY.
HRESULT VariantClear(VARIANTARG* pvarg);
// Deep copy (strings and arrays duplicated, references AddRef'ed); clears the destination first.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Like VariantCopy, but a VT_BYREF source is copied as the value it points to.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// Converts to type vt (source and destination may be the same variant); DISP_E_TYPEMISMATCH or
// DISP_E_OVERFLOW when it cannot. Objects convert through their default member unless
// VARIANT_NOVALUEPROP. Text formats numbers with '.' and booleans as "True"/"False" with
// VARIANT_ALPHABOOL (else "-1"/"0").
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
// Same as VariantChangeType; the locale is ignored.
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                            VARTYPE vt);

// New array of element type vt with cDims dimensions; null when vt is unsupported or out of memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
// New one-dimensional array.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Frees the array and what its elements own; DISP_E_ARRAYISLOCKED while data is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
// Deep copy.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
// Number of dimensions (0 for null).
UINT SafeArrayGetDim(SAFEARRAY* psa);
// Size of one element in bytes.
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
// Element type.
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// Lower bound of dimension nDim (1-based); DISP_E_BADINDEX when out of range.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
// Upper bound of dimension nDim (1-based).
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// Copies element rgIndices (one index per dimension, dimension 1 first) into pv (a copy: caller
// frees BSTR/VARIANT; a VARIANT destination is overwritten without being cleared).
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// Stores a copy of *pv (or pv itself for BSTR/IUnknown*/IDispatch*) at rgIndices.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// Locks the array and returns its data pointer.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
// Unlocks after SafeArrayAccessData.
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// Changes the bounds of the last dimension; the elements that remain keep their values.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);

namespace com {

// Owning VARIANT: cleared on destruction, deep-copied, moved cheaply.
class Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    // Deep copy of a raw variant.
    explicit Variant(const VARIANT& v)
    {
        VariantInit(this);
        VariantCopy(this, &v);
    }
    Variant(const Variant& v) : Variant(static_cast<const VARIANT&>(v)) {}
    Variant(Variant&& v) noexcept
    {
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
    Variant& operator=(const Variant& v)
    {
        if (this != &v) VariantCopy(this, &v);
        return *this;
    }
    Variant& operator=(Variant&& v) noexcept
    {
        if (this != &v) {
            VariantClear(this);
            *static_cast<VARIANT*>(this) = v;
            VariantInit(&v);
        }
        return *this;
    }
    ~Variant() { VariantClear(this); }

    // VT_I4.
    Variant(LONG value)
    {
        VariantInit(this);
        vt = VT_I4;
        lVal = value;
    }
    // VT_I2.
    Variant(SHORT value)
    {
        VariantInit(this);
        vt = VT_I2;
        iVal = value;
    }
    // VT_R8.
    Variant(double value)
    {
        VariantInit(this);
        vt = VT_R8;
        dblVal = value;
    }
    // VT_BOOL.
    Variant(bool value)
    {
        VariantInit(this);
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // VT_BSTR with a copy of the text.
    Variant(std::u16string_view text)
    {
        VariantInit(this);
        vt = VT_BSTR;
        bstrVal = allocBstr(text);
    }
    // VT_BSTR with a copy of the text.
    Variant(const char16_t* text) : Variant(std::u16string_view(text ? text : u"")) {}
    // VT_BSTR with a copy of the text.
    Variant(const std::u16string& text) : Variant(std::u16string_view(text)) {}
    // VT_DISPATCH holding a new reference (null allowed).
    Variant(IDispatch* object)
    {
        VariantInit(this);
        vt = VT_DISPATCH;
        pdispVal = object;
        if (object) object->AddRef();
    }
    // VT_UNKNOWN holding a new reference (null allowed).
    Variant(IUnknown* object)
    {
        VariantInit(this);
        vt = VT_UNKNOWN;
        punkVal = object;
        if (object) object->AddRef();
    }

    // VT_NULL.
    static Variant null()
    {
        Variant v;
        v.vt = VT_NULL;
        return v;
    }
    // VT_ERROR with the given code (DISP_E_PARAMNOTFOUND marks an omitted optional argument).
    static Variant error(SCODE code)
    {
        Variant v;
        v.vt = VT_ERROR;
        v.scode = code;
        return v;
    }
    // VT_BSTR taking ownership of b.
    static Variant attachBstr(BSTR b)
    {
        Variant v;
        v.vt = VT_BSTR;
        v.bstrVal = b;
        return v;
    }
    // Takes over a raw variant (which is left VT_EMPTY).
    static Variant attach(VARIANT& raw)
    {
        Variant v;
        *static_cast<VARIANT*>(&v) = raw;
        VariantInit(&raw);
        return v;
    }
    // Hands the value to a raw variant (this becomes VT_EMPTY); *dest must be empty or cleared.
    void detach(VARIANT* dest)
    {
        *dest = *this;
        VariantInit(this);
    }
    // Clears and returns the raw variant to receive an [out] value.
    VARIANT* put()
    {
        VariantClear(this);
        return this;
    }
    // Clears to VT_EMPTY.
    void clear() { VariantClear(this); }

    // The type tag.
    VARTYPE type() const { return vt; }
    // True for VT_EMPTY.
    bool isEmpty() const { return vt == VT_EMPTY; }
    // True for VT_NULL.
    bool isNull() const { return vt == VT_NULL; }
    // Converts in place; returns the result of VariantChangeType.
    HRESULT changeType(VARTYPE to, USHORT flags = 0) { return VariantChangeType(this, this, flags, to); }
    // The value as text ("" when it cannot be converted).
    std::u16string toString() const;
    // The value as a LONG (0 when it cannot be converted).
    LONG toLong() const;
    // The value as a double (0 when it cannot be converted).
    double toDouble() const;
    // The value as a bool (false when it cannot be converted).
    bool toBool() const;
};

static_assert(sizeof(Variant) == sizeof(VARIANT), "Variant arrays must be usable as VARIANT arrays");

}  // namespace com
