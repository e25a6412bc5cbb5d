/*
 * Lets callers walk an internal file by part and record, or collect field values from it, through
 * one InternalFileReader. Init opens the file; the reading methods then run their work inside
 * call, which requires an open file and turns exceptions into error objects. The reader holds the
 * current position, shared by the First, Next and Previous methods, while m_last keeps the values
 * of one part for GetAllFieldValuesFrom. Init, CloseFile and DeleteFile all drop those values,
 * because they belong to the file that was open.
 */
#include "engine/com/kado_xml.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <new>
#include <system_error>

#include "engine/messages/com_error.h"
#include "platform/text/utf.h"

namespace kado {

namespace {

// Does not test out: each method here rejects a null pointer before it gets this far.
HRESULT giveText(std::u16string_view text, BSTR* out)
{
    *out = com::allocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A new KadoRecord holding a copy of `record`.
HRESULT giveRecord(const XmlNode& record, IKadoRecord** out)
{
    com::ComPtr<CKadoRecord> object = com::make<CKadoRecord>();
    if (!object) return E_OUTOFMEMORY;
    // Copying may throw when memory runs out; the exception travels to call, which reports it as
    // an undefined error.
    object->assign(record);
    return object->QueryInterface(IID_IKadoRecord, reinterpret_cast<void**>(out));
}

// A new StringList holding `values`.
template <class Iterator>
HRESULT giveList(Iterator begin, Iterator end, const char* function, IStringList** out)
{
    com::ComPtr<CStringList> list = com::make<CStringList>();
    if (!list) return E_OUTOFMEMORY;
    list->Reserve(static_cast<std::size_t>(std::distance(begin, end)));
    for (Iterator it = begin; it != end; ++it) {
        const HRESULT hr = list->AddValue(*it);
        // A full list becomes an exception so that the caller gets an explanatory error object
        // through call, instead of a shortened list or a bare code.
        if (hr == DISP_E_OVERFLOW)
            throw KadoException::fromText(u"More than %d values were found; a list holds at most %d.", function,
                                          {CStringList::kMaxEntries, CStringList::kMaxEntries});
        if (FAILED(hr)) return hr;
    }
    return list->QueryInterface(IID_IStringList, reinterpret_cast<void**>(out));
}

HRESULT giveList(const std::vector<std::u16string>& values, const char* function, IStringList** out)
{
    return giveList(values.begin(), values.end(), function, out);
}

}  // namespace

// Common frame of the reading methods. An HRESULT returned by body passes through unchanged and
// without an error object; only exceptions are converted. No exception may leave a COM method,
// hence the final catch for everything else.
template <class Body>
HRESULT CKadoXML::call(const char* function, Body body)
{
    try {
        // Tested inside the try block so that a missing file is reported in the same way as any
        // other engine error.
        if (!m_reader.isOpen()) throw KadoException(msg::kInternalFileNotSet, function);
        return body();
    } catch (const KadoException& e) {
        return ReportKadoError(e, IID_IKadoXML, CLSID_KadoXML);
    } catch (...) {
        return ReportKadoError(KadoException(msg::kUndefined, function), IID_IKadoXML, CLSID_KadoXML);
    }
}

// Can be called again to switch files. The old file and its kept values are given up before the
// new one is opened, so after a failed open the object does not go on reading the previous file.
HRESULT CKadoXML::Init(BSTR filename)
{
    try {
        m_fileName.assign(com::bstrView(filename));
        // Set before opening, so the name is remembered for DeleteFile even if the open fails.
        m_haveFileName = true;
        m_last = LastValues{};
        m_reader.close();
        m_reader.open(lumora::text::toUtf8(m_fileName));
        return S_OK;
    } catch (const KadoException& e) {
        return ReportKadoError(e, IID_IKadoXML, CLSID_KadoXML);
    } catch (...) {
        return ReportKadoError(KadoException(msg::kUndefined, "CKadoXML::Init()"), IID_IKadoXML, CLSID_KadoXML);
    }
}

// The null check stands outside call, so E_POINTER comes back without an error object. The output
// is cleared first and remains null on failure.
HRESULT CKadoXML::GetFirstFilePart(BSTR* fileType)
{
    if (!fileType) return E_POINTER;
    *fileType = nullptr;
    constexpr const char* kFunction = "CKadoXML::GetFirstFilePart()";
    return call(kFunction, [&] {
        const std::u16string* type = m_reader.FirstFilePart();
        if (!type) throw KadoException(msg::kFilePartNotFound, kFunction, {0});
        return giveText(*type, fileType);
    });
}

// Running past the last part is reported as kFilePartNotFound, so a caller's loop over the parts
// ends with an error result, not with an empty name.
HRESULT CKadoXML::GetNextFilePart(BSTR* fileType)
{
    if (!fileType) return E_POINTER;
    *fileType = nullptr;
    constexpr const char* kFunction = "CKadoXML::GetNextFilePart()";
    return call(kFunction, [&] {
        const std::u16string* type = m_reader.NextFilePart();
        if (!type) throw KadoException(msg::kFilePartNotFound, kFunction, {0});
        return giveText(*type, fileType);
    });
}

// Parts are numbered from 1; 0 gets a message of its own, and a number beyond the last part gives
// kFilePartNotFound with that number.
HRESULT CKadoXML::GetFilePart(LONG FilePartNr, BSTR* fileType)
{
    if (!fileType) return E_POINTER;
    *fileType = nullptr;
    constexpr const char* kFunction = "CKadoXML::GetFilePart()";
    return call(kFunction, [&] {
        // Comes before the argument is checked, so a call that fails has also given up the earlier
        // position.
        m_reader.Rewind();
        if (FilePartNr == 0) throw KadoException(msg::kArgumentZero, kFunction);
        // A negative number walks past the last part, as counting up to it would.
        if (FilePartNr < 0) {
            m_reader.FilePartCount();
            throw KadoException(msg::kFilePartNotFound, kFunction, {static_cast<int>(FilePartNr)});
        }
        const std::u16string* type = m_reader.SelectFilePart(FilePartNr);
        if (!type) throw KadoException(msg::kFilePartNotFound, kFunction, {static_cast<int>(FilePartNr)});
        return giveText(*type, fileType);
    });
}

HRESULT CKadoXML::GetFilePartCount(LONG* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return call("CKadoXML::GetFilePartCount()", [&] {
        *count = static_cast<LONG>(m_reader.FilePartCount());
        return S_OK;
    });
}

// The caller receives a copy, which later moves of the reader or CloseFile do not affect.
HRESULT CKadoXML::GetFirstRecord(IKadoRecord** pval)
{
    if (!pval) return E_POINTER;
    *pval = nullptr;
    constexpr const char* kFunction = "CKadoXML::GetFirstRecord()";
    return call(kFunction, [&] {
        const XmlNode* record = m_reader.FirstRecord();
        if (!record) throw KadoException(msg::kRecordNotFound, kFunction);
        return giveRecord(*record, pval);
    });
}

// The end of the records shows up as kRecordNotFound, which loops over records must treat as their
// normal end.
HRESULT CKadoXML::GetNextRecord(IKadoRecord** pval)
{
    if (!pval) return E_POINTER;
    *pval = nullptr;
    constexpr const char* kFunction = "CKadoXML::GetNextRecord()";
    return call(kFunction, [&] {
        const XmlNode* record = m_reader.NextRecord();
        if (!record) throw KadoException(msg::kRecordNotFound, kFunction);
        return giveRecord(*record, pval);
    });
}

HRESULT CKadoXML::GetPreviousRecord(IKadoRecord** pval)
{
    if (!pval) return E_POINTER;
    *pval = nullptr;
    constexpr const char* kFunction = "CKadoXML::GetPreviousRecord()";
    return call(kFunction, [&] {
        const XmlNode* record = m_reader.PreviousRecord();
        if (!record) throw KadoException(msg::kRecordNotFound, kFunction);
        return giveRecord(*record, pval);
    });
}

HRESULT CKadoXML::GetFieldsWhere(BSTR RecordName, BSTR FieldName, IStringList** pval)
{
    if (!pval) return E_POINTER;
    *pval = nullptr;
    constexpr const char* kFunction = "CKadoXML::GetFieldsWhere()";
    return call(kFunction, [&] {
        // No match gives an empty list and success; more matches than a list can hold raises the
        // overflow message in giveList.
        return giveList(m_reader.FieldsWhere(com::bstrView(RecordName), com::bstrView(FieldName)), kFunction, pval);
    });
}

HRESULT CKadoXML::GetFieldValue(LONG FilePartNr, BSTR RecordName, BSTR FieldName, BSTR* Value)
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return call("CKadoXML::GetFieldValue()", [&] {
        const std::optional<std::u16string> value =
            m_reader.FieldValue(FilePartNr, com::bstrView(RecordName), com::bstrView(FieldName));
        // A value that is not found is passed on as an empty text, so the result does not tell a
        // missing field from an empty one.
        return giveText(value ? std::u16string_view(*value) : std::u16string_view(), Value);
    });
}

HRESULT CKadoXML::GetAllFieldValues(LONG FilePartNr, BSTR RecordName, BSTR FieldName, IStringList** pval)
{
    if (!pval) return E_POINTER;
    *pval = nullptr;
    constexpr const char* kFunction = "CKadoXML::GetAllFieldValues()";
    return call(kFunction, [&] {
        return giveList(m_reader.AllFieldValues(FilePartNr, com::bstrView(RecordName), com::bstrView(FieldName)),
                        kFunction, pval);
    });
}

// Reads one part's values in slices. A caller starts with First 0 and adds the size of each list
// received until an empty one arrives. Changing the record or field name reuses the kept values;
// changing the part number replaces them, so alternating between two parts walks the file each
// time.
HRESULT CKadoXML::GetAllFieldValuesFrom(LONG FilePartNr, BSTR RecordName, BSTR FieldName, LONG First,
                                        IStringList** pval)
{
    if (!pval) return E_POINTER;
    *pval = nullptr;
    constexpr const char* kFunction = "CKadoXML::GetAllFieldValuesFrom()";
    return call(kFunction, [&] {
        const std::u16string_view record = com::bstrView(RecordName), field = com::bstrView(FieldName);
        if (!m_last.valid || m_last.part != FilePartNr) {
            // Emptied first, and marked valid only after the walk, so that an exception in
            // AllFieldsValues cannot leave partial values to be served by the next call.
            m_last = LastValues{};
            m_last.records = m_reader.AllFieldsValues(FilePartNr);
            m_last.part = FilePartNr;
            m_last.valid = true;
        }
        // Stands in when the record or field does not occur, so values is never null and the slice
        // below comes out empty. Being static, it outlives the iterators taken from it.
        static const std::vector<std::u16string> kNone;
        const std::vector<std::u16string>* values = &kNone;
        if (const auto r = m_last.records.find(record); r != m_last.records.end())
            if (const auto f = r->second.find(field); f != r->second.end()) values = &f->second;
        // Clamped to the number of matches: with five values, First 7 gives from 5 and to 5, an
        // empty list, and First -2 starts at 0.
        const std::size_t from = First < 0 ? 0 : std::min<std::size_t>(std::size_t(First), values->size());
        // The cap keeps the slice within what one list holds, so giveList has no reason to report
        // an overflow here.
        const std::size_t to = std::min(values->size(), from + std::size_t(CStringList::kMaxEntries));
        // Straight from the kept values: a list of this size is not copied first.
        return giveList(values->begin() + std::ptrdiff_t(from), values->begin() + std::ptrdiff_t(to), kFunction,
                        pval);
    });
}

// Bypasses call and therefore reports success even when no file is open. The values kept in m_last
// stay, as they do not depend on the position.
HRESULT CKadoXML::Rewind()
{
    m_reader.Rewind();
    return S_OK;
}

// The file name is kept, so DeleteFile still works after this.
HRESULT CKadoXML::CloseFile()
{
    m_last = LastValues{};
    m_reader.close();
    return S_OK;
}

// Returns S_OK in every case, including when there is no name to delete.
HRESULT CKadoXML::DeleteFile()
{
    m_last = LastValues{};
    // The reader lets go of the file before it is removed; some platforms refuse to delete a file
    // that is still open.
    m_reader.close();
    if (!m_haveFileName) return S_OK;
    // Forgotten once deleted, so that a second call cannot remove a file made later under the
    // same name.
    m_haveFileName = false;
    try {
        // The error_code overloads report a missing or locked file without throwing. Because
        // symlink_status does not follow links, a link to a folder is not taken for a folder, and
        // remove deletes the link, not its target.
        std::error_code ec;
        const std::filesystem::path file(lumora::text::toUtf8(m_fileName));
        // Only a file: a folder given to Init by mistake is left alone.
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(file, ec)))
            std::filesystem::remove(file, ec);
    } catch (...) {
        // The outcome of the deletion is not reported.
    }
    m_fileName.clear();
    return S_OK;
}

// Only IKadoXML is named here, matching the IID that the methods pass to ReportKadoError.
HRESULT CKadoXML::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_IKadoXML ? S_OK : S_FALSE; }

const com::DispatchTable<CKadoXML>& CKadoXML::dispatchTable()
{
    using M = com::DispatchMember<CKadoXML>;
    // Callers that bind by number depend on these ids, so they must stay equal to those noted at
    // IKadoXML; 7 is not assigned in either place.
    static const com::DispatchTable<CKadoXML> table{
        M(u"Init", 1).method(&CKadoXML::Init),
        M(u"GetNextRecord", 2).method(&CKadoXML::GetNextRecord),
        M(u"GetNextFilePart", 3).method(&CKadoXML::GetNextFilePart),
        M(u"GetFirstRecord", 4).method(&CKadoXML::GetFirstRecord),
        M(u"GetPreviousRecord", 5).method(&CKadoXML::GetPreviousRecord),
        M(u"GetFirstFilePart", 6).method(&CKadoXML::GetFirstFilePart),
        M(u"GetFieldsWhere", 8).method(&CKadoXML::GetFieldsWhere),
        M(u"CloseFile", 9).method(&CKadoXML::CloseFile),
        M(u"DeleteFile", 10).method(&CKadoXML::DeleteFile),
        M(u"Rewind", 11).method(&CKadoXML::Rewind),
        M(u"GetFilePartCount", 12).method(&CKadoXML::GetFilePartCount),
        M(u"GetFilePart", 13).method(&CKadoXML::GetFilePart),
        M(u"GetFieldValue", 14).method(&CKadoXML::GetFieldValue),
        M(u"GetAllFieldValues", 15).method(&CKadoXML::GetAllFieldValues),
        M(u"GetAllFieldValuesFrom", 16).method(&CKadoXML::GetAllFieldValuesFrom),
    };
    return table;
}

}  // namespace kado
