// CResultCOM: the RESULT object through which a validation script accepts or rejects a field.
#pragma once

#include <string>

#include "platform/com/dispatch_table.h"

// What a script leaves behind: a truth value and a text.
struct IResultCOM : IDispatch {
    static constexpr IID kIid = com::guid("{5CB1CF57-EA49-11D5-BAB8-0050DA515DA1}");
    virtual HRESULT get_BoolVal(LONG* pVal) = 0;     // [1] the I4 value
    virtual HRESULT put_BoolVal(LONG newVal) = 0;    // [1]
    virtual HRESULT get_StringVal(BSTR* pVal) = 0;   // [2] a copy of the text
    virtual HRESULT put_StringVal(BSTR newVal) = 0;  // [2] a null string keeps the old text
    virtual HRESULT Init() = 0;                      // [3] StringVal empty, BoolVal 1
};

inline constexpr IID IID_IResultCOM = IResultCOM::kIid;                                        // IID of IResultCOM
inline constexpr CLSID CLSID_ResultCOM = com::guid("{5CB1CF58-EA49-11D5-BAB8-0050DA515DA1}");  // ResultCOM

namespace kado {

// The component class ResultCOM.
class CResultCOM : public com::DispatchObject<CResultCOM, IResultCOM> {
public:
    HRESULT get_BoolVal(LONG* pVal) override;
    HRESULT put_BoolVal(LONG newVal) override;
    HRESULT get_StringVal(BSTR* pVal) override;
    HRESULT put_StringVal(BSTR newVal) override;
    HRESULT Init() override;

    // Members and dispatch ids of IResultCOM, for scripts.
    static const com::DispatchTable<CResultCOM>& dispatchTable();

    // BoolVal and StringVal as they stand, for the engine (no copy into a BSTR).
    LONG boolVal() const { return m_boolVal; }
    const std::u16string& stringVal() const { return m_stringVal; }

private:
    LONG m_boolVal = 0;          // BoolVal
    std::u16string m_stringVal;  // StringVal, empty when created
};

}  // namespace kado
