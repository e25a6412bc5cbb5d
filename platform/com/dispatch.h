#pragma once
// IDispatch: late-bound calls by member name, as script hosts make them.

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct VARIANT;
using VARIANTARG = VARIANT;  // argument variant, same type
struct ITypeInfo;            // not provided by this runtime; GetTypeInfo answers E_NOTIMPL

using DISPID = LONG;    // dispatch identifier of a member
using MEMBERID = DISPID;  // same, for type information

inline constexpr DISPID DISPID_UNKNOWN = -1;        // name not known
inline constexpr DISPID DISPID_VALUE = 0;           // default member
inline constexpr DISPID DISPID_PROPERTYPUT = -3;    // named argument holding the value of a put
inline constexpr DISPID DISPID_NEWENUM = -4;        // enumerator member
inline constexpr DISPID DISPID_EVALUATE = -5;       // bracket evaluation
inline constexpr DISPID DISPID_CONSTRUCTOR = -6;    // constructor
inline constexpr DISPID DISPID_DESTRUCTOR = -7;     // destructor
inline constexpr DISPID DISPID_COLLECT = -8;        // collect

inline constexpr WORD DISPATCH_METHOD = 0x1;          // call as a method
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;     // read a property
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;     // assign a property (Let)
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;  // assign an object reference (Set)

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;    // the caller's locale
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;  // the system locale

// Arguments of IDispatch::Invoke; rgvarg holds them in reverse order (last argument first).
struct DISPPARAMS {
    VARIANTARG* rgvarg;         // arguments, last first
    DISPID* rgdispidNamedArgs;  // ids of the named arguments (the first cNamedArgs of rgvarg)
    UINT cArgs;                 // number of arguments
    UINT cNamedArgs;            // number of named arguments
};

// Exception details filled by Invoke when it returns DISP_E_EXCEPTION.
struct EXCEPINFO {
    WORD wCode;               // error code, or 0 when scode is used
    WORD wReserved;           // unused
    BSTR bstrSource;          // source of the error (owned by the caller after the call)
    BSTR bstrDescription;     // description of the error
    BSTR bstrHelpFile;        // help file
    DWORD dwHelpContext;      // help context id
    void* pvReserved;         // unused
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);  // unused by this runtime (always null)
    SCODE scode;              // the failing result code
};

// Late-bound calls: names to ids, then Invoke by id.
struct IDispatch : IUnknown {
    static constexpr IID kIid = com::guid("{00020400-0000-0000-C000-000000000046}");
    // 1 when type information is available, else 0 (always 0 here).
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    // Type information; this runtime has none (E_NOTIMPL).
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    // Maps member names (case-insensitive) to ids; DISP_E_UNKNOWNNAME when one is unknown.
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    // Calls member dispIdMember as wFlags says (method, get, put, putref).
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;
};

inline constexpr IID IID_IDispatch = IDispatch::kIid;  // IID of IDispatch

// Releases the strings of an EXCEPINFO and zeroes it.
void ClearExcepInfo(EXCEPINFO* pei);
