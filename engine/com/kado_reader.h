// CKadoReader: the engine's entry point for callers (KadoReader): rule-book choice,
// identification, conversion into an internal file and validation.
#pragma once

#include <string>
#include <vector>

#include "engine/com/kado_record.h"
#include "engine/rulebook/index/index_handler.h"
#include "platform/com/connection_point.h"
#include "platform/com/error_info.h"

// Choosing rule books, converting and validating bank files. Literal failures return
// DISP_E_EXCEPTION; engine failures 0x80040000 + message number (both with an error object).
struct IKadoReader : IDispatch {
    static constexpr IID kIid = com::guid("{CF5E06E9-A788-11D5-BAA8-0050DA515DA1}");
    virtual HRESULT Parse(BSTR InFile, BSTR OutFile, IStringList* pRuleFileTypes, LONG bValidate) = 0;  // [1]
    virtual HRESULT CanUseRuleBook(BSTR InFile, BSTR RuleFile, BSTR* out) = 0;                         // [2]
    virtual HRESULT GetRuleFileType(BSTR RuleFile, BSTR* out) = 0;                                     // [3]
    virtual HRESULT GetPossibleRuleBooks(BSTR InFile, IStringList** pval) = 0;                         // [4]
    virtual HRESULT GetCombination(BSTR InRuleFileType, IStringList** pval) = 0;                       // [5]
    virtual HRESULT VerifyCombination(IStringList** pIn, IStringList** pChoose) = 0;                   // [6]
    virtual HRESULT DoIt(BSTR InFile, BSTR OutFile, BSTR RuleFile, LONG bValidate) = 0;                // [7]
    virtual HRESULT get_IndexFile(BSTR* pVal) = 0;                                                     // [8]
    virtual HRESULT put_IndexFile(BSTR newVal) = 0;                                                    // [8]
    virtual HRESULT Validate(BSTR InFile, BSTR OutFile, LONG* result) = 0;                             // [9]
    virtual HRESULT ValidateFile(BSTR InFile, BSTR OutFile, IStringList* pRuleFileTypes, INT* errorLinenr,
                                 BSTR* errorLine, BSTR* errorMessage, LONG* result) = 0;               // [10]
};

// The events of KadoReader (dispatch only): Progress(task, percent) has dispatch id 1.
struct _IKadoReaderEvents : IDispatch {
    static constexpr IID kIid = com::guid("{CF5E06EB-A788-11D5-BAA8-0050DA515DA1}");
};

inline constexpr IID IID_IKadoReader = IKadoReader::kIid;                                        // IID of IKadoReader
inline constexpr IID DIID__IKadoReaderEvents = _IKadoReaderEvents::kIid;                         // event interface
inline constexpr CLSID CLSID_KadoReader = com::guid("{CF5E06EA-A788-11D5-BAA8-0050DA515DA1}");  // KadoReader
inline constexpr DISPID DISPID_KadoReaderProgress = 1;                                           // Progress

namespace kado {

// The component class KadoReader. Each call makes its own KadoMain; the object keeps only the
// index file and its IndexHandler.
class CKadoReader
    : public com::DispatchObject<CKadoReader, IKadoReader, ISupportErrorInfo, IConnectionPointContainer> {
public:
    // Time a successful conversion waits before reporting its end.
    static constexpr int kSettleMilliseconds = 500;

    CKadoReader();
    ~CKadoReader() override;

    HRESULT Parse(BSTR InFile, BSTR OutFile, IStringList* pRuleFileTypes, LONG bValidate) override;
    HRESULT CanUseRuleBook(BSTR InFile, BSTR RuleFile, BSTR* out) override;
    HRESULT GetRuleFileType(BSTR RuleFile, BSTR* out) override;
    HRESULT GetPossibleRuleBooks(BSTR InFile, IStringList** pval) override;
    HRESULT GetCombination(BSTR InRuleFileType, IStringList** pval) override;
    HRESULT VerifyCombination(IStringList** pIn, IStringList** pChoose) override;
    HRESULT DoIt(BSTR InFile, BSTR OutFile, BSTR RuleFile, LONG bValidate) override;
    HRESULT get_IndexFile(BSTR* pVal) override;
    HRESULT put_IndexFile(BSTR newVal) override;
    HRESULT Validate(BSTR InFile, BSTR OutFile, LONG* result) override;
    HRESULT ValidateFile(BSTR InFile, BSTR OutFile, IStringList* pRuleFileTypes, INT* errorLinenr, BSTR* errorLine,
                         BSTR* errorMessage, LONG* result) override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // Members and dispatch ids of IKadoReader.
    static const com::DispatchTable<CKadoReader>& dispatchTable();

    // Whether this build can check files (Validate, ValidateFile).
    static bool haveValidation();

private:
    // Sends Progress(1, percent) to every connected sink.
    void fireProgress(long percent);
    // A conversion between Progress 0 and Progress 100; convert(main) does the work.
    template <class Convert>
    void runConversion(Convert convert);

    com::Bstr m_indexFile;                  // null until IndexFile is set
    IndexHandler m_index;                   // initialised by IndexFile
    com::ConnectionPoints m_points{this};   // the event source
    com::ConnectionPoint* m_events = nullptr;
};

// The texts of a string list, read with Size and Get.
std::vector<std::u16string> listTexts(IStringList* list);

}  // namespace kado
