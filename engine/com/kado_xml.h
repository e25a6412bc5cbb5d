// CKadoXML: the component through which callers read an internal file by file part, record and
// field (KadoXML).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/com/internal_file_reader.h"
#include "engine/com/kado_record.h"
#include "platform/com/error_info.h"

// Reading an internal file. Failures carry an error object and 0x80040000 + message number.
struct IKadoXML : IDispatch {
    static constexpr IID kIid = com::guid("{8B32E41D-2D4C-4F29-B586-47FD60C5B86E}");
    virtual HRESULT Init(BSTR filename) = 0;                                              // [1] opens a file
    virtual HRESULT GetNextRecord(IKadoRecord** pval) = 0;                                // [2]
    virtual HRESULT GetNextFilePart(BSTR* fileType) = 0;                                  // [3]
    virtual HRESULT GetFirstRecord(IKadoRecord** pval) = 0;                               // [4]
    virtual HRESULT GetPreviousRecord(IKadoRecord** pval) = 0;                            // [5]
    virtual HRESULT GetFirstFilePart(BSTR* fileType) = 0;                                 // [6]
    virtual HRESULT GetFieldsWhere(BSTR RecordName, BSTR FieldName, IStringList** pval) = 0;  // [8]
    virtual HRESULT CloseFile() = 0;                                                      // [9]
    virtual HRESULT DeleteFile() = 0;                                                     // [10]
    virtual HRESULT Rewind() = 0;                                                         // [11]
    virtual HRESULT GetFilePartCount(LONG* count) = 0;                                    // [12]
    virtual HRESULT GetFilePart(LONG FilePartNr, BSTR* fileType) = 0;                     // [13]
    virtual HRESULT GetFieldValue(LONG FilePartNr, BSTR RecordName, BSTR FieldName, BSTR* Value) = 0;  // [14]
    virtual HRESULT GetAllFieldValues(LONG FilePartNr, BSTR RecordName, BSTR FieldName,
                                      IStringList** pval) = 0;                            // [15]
    // As GetAllFieldValues, from match number First (0-based) on and at most as many as a list
    // holds, so that a caller reads a part of any size list by list.
    virtual HRESULT GetAllFieldValuesFrom(LONG FilePartNr, BSTR RecordName, BSTR FieldName, LONG First,
                                          IStringList** pval) = 0;                        // [16]
};

inline constexpr IID IID_IKadoXML = IKadoXML::kIid;                                          // IID of IKadoXML
inline constexpr CLSID CLSID_KadoXML = com::guid("{BC5C0FBF-C5AA-4C4A-84D4-CC902CB14334}");  // KadoXML

namespace kado {

// The component class KadoXML over an InternalFileReader. Methods that need a file fail with
// message 563 while none is open, touching no file.
class CKadoXML : public com::DispatchObject<CKadoXML, IKadoXML, ISupportErrorInfo> {
public:
    HRESULT Init(BSTR filename) override;
    HRESULT GetNextRecord(IKadoRecord** pval) override;
    HRESULT GetNextFilePart(BSTR* fileType) override;
    HRESULT GetFirstRecord(IKadoRecord** pval) override;
    HRESULT GetPreviousRecord(IKadoRecord** pval) override;
    HRESULT GetFirstFilePart(BSTR* fileType) override;
    HRESULT GetFieldsWhere(BSTR RecordName, BSTR FieldName, IStringList** pval) override;
    HRESULT CloseFile() override;
    HRESULT DeleteFile() override;
    HRESULT Rewind() override;
    HRESULT GetFilePartCount(LONG* count) override;
    HRESULT GetFilePart(LONG FilePartNr, BSTR* fileType) override;
    HRESULT GetFieldValue(LONG FilePartNr, BSTR RecordName, BSTR FieldName, BSTR* Value) override;
    HRESULT GetAllFieldValues(LONG FilePartNr, BSTR RecordName, BSTR FieldName, IStringList** pval) override;
    HRESULT GetAllFieldValuesFrom(LONG FilePartNr, BSTR RecordName, BSTR FieldName, LONG First,
                                  IStringList** pval) override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Members and dispatch ids of IKadoXML.
    static const com::DispatchTable<CKadoXML>& dispatchTable();

private:
    // Runs body() for method `function` with a file open, turning failures into error objects.
    template <class Body>
    HRESULT call(const char* function, Body body);

    std::u16string m_fileName;     // the name given to the last Init; forgotten once deleted
    bool m_haveFileName = false;   // Init was called since the last DeleteFile
    InternalFileReader m_reader;

    // Every field's values of every record of the part of the last GetAllFieldValuesFrom, so
    // that reading on, and reading other fields and records of the part, walks it once.
    struct LastValues {
        LONG part = 0;
        InternalFileReader::FieldValuesByRecord records;
        bool valid = false;
    } m_last;
};

}  // namespace kado
