#pragma once
// Result codes and the basic Windows scalar types of the component runtime.

#include <cstdint>

using BYTE = std::uint8_t;        // unsigned 8-bit
using WORD = std::uint16_t;       // unsigned 16-bit
using DWORD = std::uint32_t;      // unsigned 32-bit
using SHORT = std::int16_t;       // signed 16-bit
using USHORT = std::uint16_t;     // unsigned 16-bit
using LONG = std::int32_t;        // signed 32-bit, as on Windows
using ULONG = std::uint32_t;      // unsigned 32-bit, as on Windows
using LONGLONG = std::int64_t;    // signed 64-bit
using ULONGLONG = std::uint64_t;  // unsigned 64-bit
using INT = int;                  // machine int
using UINT = unsigned int;        // machine unsigned int
using BOOL = int;                 // Windows BOOL (TRUE/FALSE)
using FLOAT = float;              // 32-bit float
using DOUBLE = double;            // 64-bit float
using LCID = std::uint32_t;       // locale id (ignored by this runtime)
using HRESULT = std::int32_t;     // result of every interface call
using SCODE = std::int32_t;       // status code, same values as HRESULT

inline constexpr BOOL TRUE = 1;   // Windows TRUE
inline constexpr BOOL FALSE = 0;  // Windows FALSE

// True when a result code means success (S_OK, S_FALSE, ...).
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
// True when a result code means failure.
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// Builds a result code from severity (0/1), facility and code.
constexpr HRESULT MAKE_HRESULT(unsigned sev, unsigned fac, unsigned code)
{
    return static_cast<HRESULT>((static_cast<std::uint32_t>(sev) << 31) |
                                (static_cast<std::uint32_t>(fac) << 16) |
                                static_cast<std::uint32_t>(code & 0xFFFF));
}
// Facility part of a result code.
constexpr unsigned HRESULT_FACILITY(HRESULT hr) { return (static_cast<std::uint32_t>(hr) >> 16) & 0x1FFF; }
// Code part (low 16 bits) of a result code.
constexpr unsigned HRESULT_CODE(HRESULT hr) { return static_cast<std::uint32_t>(hr) & 0xFFFF; }
// Maps a Win32 error number to a result code (FACILITY_WIN32).
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t err)
{
    return err == 0 ? 0 : static_cast<HRESULT>((err & 0xFFFF) | (7u << 16) | 0x80000000u);
}

inline constexpr unsigned SEVERITY_SUCCESS = 0;   // severity bit clear
inline constexpr unsigned SEVERITY_ERROR = 1;     // severity bit set
inline constexpr unsigned FACILITY_NULL = 0;      // generic
inline constexpr unsigned FACILITY_DISPATCH = 2;  // IDispatch errors
inline constexpr unsigned FACILITY_ITF = 4;       // interface-defined errors
inline constexpr unsigned FACILITY_WIN32 = 7;     // Win32 error numbers

namespace com::detail {
constexpr HRESULT hr(std::uint32_t v) { return static_cast<HRESULT>(v); }
}  // namespace com::detail

inline constexpr HRESULT S_OK = 0;     // success
inline constexpr HRESULT S_FALSE = 1;  // success, answer "no"
inline constexpr HRESULT NOERROR = 0;  // same as S_OK

inline constexpr HRESULT E_NOTIMPL = com::detail::hr(0x80004001);      // not implemented
inline constexpr HRESULT E_NOINTERFACE = com::detail::hr(0x80004002);  // interface not supported
inline constexpr HRESULT E_POINTER = com::detail::hr(0x80004003);      // null pointer argument
inline constexpr HRESULT E_ABORT = com::detail::hr(0x80004004);        // operation aborted
inline constexpr HRESULT E_FAIL = com::detail::hr(0x80004005);         // unspecified failure
inline constexpr HRESULT E_UNEXPECTED = com::detail::hr(0x8000FFFF);   // catastrophic failure
inline constexpr HRESULT E_ACCESSDENIED = com::detail::hr(0x80070005); // access denied
inline constexpr HRESULT E_HANDLE = com::detail::hr(0x80070006);       // invalid handle
inline constexpr HRESULT E_OUTOFMEMORY = com::detail::hr(0x8007000E);  // out of memory
inline constexpr HRESULT E_INVALIDARG = com::detail::hr(0x80070057);   // invalid argument

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = com::detail::hr(0x80020001);  // riid not IID_NULL
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = com::detail::hr(0x80020003);    // no such member/kind
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = com::detail::hr(0x80020004);     // parameter missing
inline constexpr HRESULT DISP_E_TYPEMISMATCH = com::detail::hr(0x80020005);      // argument type mismatch
inline constexpr HRESULT DISP_E_UNKNOWNNAME = com::detail::hr(0x80020006);       // unknown member name
inline constexpr HRESULT DISP_E_NONAMEDARGS = com::detail::hr(0x80020007);       // named args unsupported
inline constexpr HRESULT DISP_E_BADVARTYPE = com::detail::hr(0x80020008);        // bad variant type
inline constexpr HRESULT DISP_E_EXCEPTION = com::detail::hr(0x80020009);         // see EXCEPINFO
inline constexpr HRESULT DISP_E_OVERFLOW = com::detail::hr(0x8002000A);          // value out of range
inline constexpr HRESULT DISP_E_BADINDEX = com::detail::hr(0x8002000B);          // index out of range
inline constexpr HRESULT DISP_E_UNKNOWNLCID = com::detail::hr(0x8002000C);       // unknown locale
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = com::detail::hr(0x8002000D);     // array is locked
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = com::detail::hr(0x8002000E);     // wrong argument count
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = com::detail::hr(0x8002000F);  // argument required
inline constexpr HRESULT DISP_E_DIVBYZERO = com::detail::hr(0x80020012);         // division by zero
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = com::detail::hr(0x8002802B);   // no type information

inline constexpr HRESULT CLASS_E_NOAGGREGATION = com::detail::hr(0x80040110);      // no aggregation
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = com::detail::hr(0x80040111);  // server lacks class
inline constexpr HRESULT REGDB_E_READREGDB = com::detail::hr(0x80040150);          // registry unreadable
inline constexpr HRESULT REGDB_E_WRITEREGDB = com::detail::hr(0x80040151);         // registry unwritable
inline constexpr HRESULT REGDB_E_CLASSNOTREG = com::detail::hr(0x80040154);        // class not registered
inline constexpr HRESULT SELFREG_E_CLASS = com::detail::hr(0x80040201);            // class registration failed
inline constexpr HRESULT CONNECT_E_NOCONNECTION = com::detail::hr(0x80040200);     // bad cookie
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = com::detail::hr(0x80040201);      // too many sinks
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = com::detail::hr(0x80040202);    // sink lacks interface
inline constexpr HRESULT CO_E_NOTINITIALIZED = com::detail::hr(0x800401F0);        // CoInitialize missing
inline constexpr HRESULT CO_E_CLASSSTRING = com::detail::hr(0x800401F3);           // malformed class string
inline constexpr HRESULT CO_E_DLLNOTFOUND = com::detail::hr(0x800401F8);           // server library missing
inline constexpr HRESULT CO_E_ERRORINDLL = com::detail::hr(0x800401F9);            // server library broken
inline constexpr HRESULT RPC_E_CHANGED_MODE = com::detail::hr(0x80010106);         // threading model changed
