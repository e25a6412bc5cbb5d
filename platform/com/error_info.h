#pragma once
// Error objects: rich error details travelling beside a failing result code, one per thread.

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

#include <string_view>

// Read side of an error object.
struct IErrorInfo : IUnknown {
    static constexpr IID kIid = com::guid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
    // IID of the interface that raised the error.
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    // Source (ProgID or program name), caller frees.
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    // Description text, caller frees.
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    // Help file path, caller frees.
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    // Help context id.
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

// Write side of an error object, from CreateErrorInfo.
struct ICreateErrorInfo : IUnknown {
    static constexpr IID kIid = com::guid("{22F03340-547D-101B-8E65-08002B2BD119}");
    virtual HRESULT SetGUID(REFGUID rguid) = 0;               // sets the interface IID
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;         // sets the source
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0; // sets the description
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;     // sets the help file
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;  // sets the help context
};

// Lets callers ask whether an interface sets error objects.
struct ISupportErrorInfo : IUnknown {
    static constexpr IID kIid = com::guid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
    // S_OK when riid reports errors through error objects, else S_FALSE.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

inline constexpr IID IID_IErrorInfo = IErrorInfo::kIid;                // IID of IErrorInfo
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::kIid;    // IID of ICreateErrorInfo
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::kIid;  // IID of ISupportErrorInfo

// New empty error object.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// Makes perrinfo (may be null) the current error object of this thread.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Takes the current error object of this thread (S_FALSE and null when there is none); clears it.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

namespace com {

// Sets the thread's error object from the parts given and returns hr, for `return com::setError(...)`.
HRESULT setError(HRESULT hr, std::u16string_view source, std::u16string_view description,
                 const IID& iid = IID_NULL, std::u16string_view helpFile = {}, DWORD helpContext = 0);

// Plain copy of an error object's contents.
struct ErrorDetails {
    GUID iid = GUID_NULL;        // interface that raised it
    std::u16string source;       // source
    std::u16string description;  // description
    std::u16string helpFile;     // help file
    DWORD helpContext = 0;       // help context
};

// Takes the thread's error object (as GetErrorInfo); false when there is none.
bool takeError(ErrorDetails& out);

}  // namespace com
