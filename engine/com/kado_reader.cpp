/*
 * Carries calls from COM clients into the conversion engine and turns the outcome into HRESULTs,
 * BSTRs and string lists. Parse and DoIt go through runConversion, which sets up a fresh KadoMain
 * per call and reports progress to connected event sinks. The index file is the state kept between
 * calls: put_IndexFile must succeed before Parse, the rule book lookups and the validations will
 * run, while DoIt, CanUseRuleBook and GetRuleFileType do without it. Engine exceptions are turned
 * into error reports before they reach the client. Script callers enter by dispatchTable, which
 * unpacks their arguments and calls the same methods.
 */
#include "engine/com/kado_reader.h"

#include <chrono>
#include <new>
#include <thread>

#include "engine/conversion/kado_main.h"
#include "engine/messages/com_error.h"
#include "engine/script/record_scripts_factory.h"
#include "platform/text/utf.h"

#ifdef KADO_HAVE_VALIDATION
#include "engine/validation/input_validation.h"
#include "engine/validation/internal_file_validation.h"
#include "engine/validation/record_validator.h"
#endif

namespace kado {

namespace {

// Texts reported for a null argument. They go out through literalError as they stand, before
// guarded is entered, so no engine exception is involved.
constexpr std::u16string_view kInFileNull = u"InFile=NULL";
constexpr std::u16string_view kOutFileNull = u"OutFile=NULL";
constexpr std::u16string_view kTypesNull = u"RuleFileTypes=NULL";

// The engine takes its file names as UTF-8, whereas COM hands them over as UTF-16.
std::string path(BSTR text) { return lumora::text::toUtf8(com::bstrView(text)); }

// On success the caller owns the string in `out`. A null from the allocation is the one failure,
// so an empty text must still come back as a non-null BSTR.
HRESULT giveText(std::u16string_view text, BSTR* out)
{
    *out = com::allocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Builds the list completely before handing it out, so a failure half way leaves `out` untouched
// and the ComPtr drops the partial list.
HRESULT giveList(const std::vector<std::u16string>& values, IStringList** out)
{
    com::ComPtr<CStringList> list = com::make<CStringList>();
    if (!list) return E_OUTOFMEMORY;
    for (const std::u16string& value : values) {
        com::Bstr text(value);
        const HRESULT hr = list->Add(text.get());
        if (FAILED(hr)) return hr;
    }
    // QueryInterface adds the reference the caller receives; the one held by `list` goes away on
    // return.
    return list->QueryInterface(IID_IStringList, reinterpret_cast<void**>(out));
}

// Both reports name IKadoReader as the source, which is the interface InterfaceSupportsErrorInfo
// answers for. A client that asks there first will then look for the error text.
HRESULT engineError(const KadoException& e) { return ReportKadoError(e, IID_IKadoReader, CLSID_KadoReader); }
HRESULT literalError(std::u16string_view text) { return ReportDispError(text, IID_IKadoReader, CLSID_KadoReader); }

// Runs body(); engine failures get the explanation frame, any other failure `otherText` (or,
// without one, the default engine failure).
template <class Body>
HRESULT guarded(std::u16string_view otherText, Body body)
{
    // No exception may cross the COM boundary, so this is the last stop for whatever body()
    // throws. KadoException has to be caught first, since the catch-all would lose its number and
    // explanation. With an `otherText`, a std::bad_alloc is reported under that text; with {} it
    // becomes the default KadoException.
    try {
        return body();
    } catch (const KadoException& e) {
        return engineError(e);
    } catch (...) {
        if (!otherText.empty()) return literalError(otherText);
        return engineError(KadoException());
    }
}

// Throws instead of returning a code, so it has to be called inside guarded. `function` is the
// name the exception carries as its origin.
void requireIndex(const IndexHandler& index, const char* function)
{
    if (!index.initialised()) throw KadoException(msg::kIndexFileNotSet, function);
}

// The script host and field checks every conversion of the component runs with.
void configure(KadoMain& main)
{
    main.setScriptsFactory(scriptHandlerFactory());
#ifdef KADO_HAVE_VALIDATION
    main.setRecordValidator(&fieldChecks());
#endif
}

// Being noreturn lets the lambdas that return HRESULT end with this call. Builds with validation
// don't call it, hence maybe_unused.
[[noreturn]] [[maybe_unused]] void validationMissing(const char* function)
{
    throw KadoException::fromText(u"File validation is not available in this build of the engine.", function);
}

}  // namespace

// A null list reads as an empty one. A failing Size or Get is thrown as the default KadoException,
// so the callers here stay inside guarded.
std::vector<std::u16string> listTexts(IStringList* list)
{
    std::vector<std::u16string> texts;
    if (!list) return texts;
    SHORT size = 0;
    if (FAILED(list->Size(&size))) throw KadoException();
    for (SHORT i = 0; i < size; ++i) {
        com::Bstr value;
        if (FAILED(list->Get(i, value.put()))) throw KadoException();
        texts.emplace_back(value.view());
    }
    return texts;
}

// m_events points at the connection point held by m_points, so it is valid just as long as that
// container and is not deleted separately.
CKadoReader::CKadoReader() : m_index(KadoMain::verifier()) { m_events = &m_points.add(DIID__IKadoReaderEvents); }

// Sinks are disconnected while the connection points still exist, before the members are
// destroyed.
CKadoReader::~CKadoReader() { m_events->disconnectAll(); }

bool CKadoReader::haveValidation()
{
#ifdef KADO_HAVE_VALIDATION
    return true;
#else
    return false;
#endif
}

void CKadoReader::fireProgress(long percent)
{
    // The event carries two LONGs: a first argument fixed at 1, then the percentage.
    m_events->fire(DISPID_KadoReaderProgress, {com::Variant(LONG{1}), com::Variant(static_cast<LONG>(percent))});
}

template <class Convert>
void CKadoReader::runConversion(Convert convert)
{
    // A new KadoMain for each conversion keeps settings and callback from leaking into the next
    // one. If convert throws, the exception passes straight through and the closing 100 is not
    // fired, so a sink can't take 100 for granted.
    KadoMain main;
    configure(main);
    // Callers without a sink pay nothing for progress. The driver's own 0 and 100 are left to
    // the ones fired here, so that a sink sees 0 once first and 100 once last.
    if (m_events->hasSinks()) {
        long last = 0;
        // `last` is captured by value and lives inside the callback, which is why the lambda is
        // mutable: it must remember the percentage between calls, after the local variable is out
        // of use.
        main.setProgressCallback([this, last](long, long percent) mutable {
            // Drops the ends and immediate repeats: reports of 0, 5, 5, 12, 100 reach the sink
            // from here as 5 and 12.
            if (percent <= 0 || percent >= 100 || percent == last) return;
            last = percent;
            fireProgress(percent);
        });
    } else {
        main.setReportProgress(false);
    }
    fireProgress(0);
    convert(main);
    // The output is complete once the conversion returns; the pause is kept for callers that
    // open the file at once and are used to it.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMilliseconds));
    fireProgress(100);
}

// The three pointers are checked before anything else, so a null argument is reported even when no
// index file is set.
HRESULT CKadoReader::Parse(BSTR InFile, BSTR OutFile, IStringList* pRuleFileTypes, LONG bValidate)
{
    if (!InFile) return literalError(kInFileNull);
    if (!OutFile) return literalError(kOutFileNull);
    if (!pRuleFileTypes) return literalError(kTypesNull);
    return guarded({}, [&] {
        requireIndex(m_index, "CKadoReader::Parse()");
        // The list is read before runConversion starts, so an unreadable list fails without a
        // progress event having been fired.
        const std::vector<std::u16string> types = listTexts(pRuleFileTypes);
        const std::string indexFile = path(m_indexFile.get());
        const bool validate = bValidate != 0;
        runConversion(
            [&](KadoMain& main) { main.MakeInternalFile(path(InFile), path(OutFile), types, indexFile, validate); });
        return S_OK;
    });
}

// Takes one rule file directly instead of a list of types, so no index file is needed and
// requireIndex is not called.
HRESULT CKadoReader::DoIt(BSTR InFile, BSTR OutFile, BSTR RuleFile, LONG bValidate)
{
    return guarded({}, [&] {
        const bool validate = bValidate != 0;
        runConversion(
            [&](KadoMain& main) { main.MakeInternalFile(path(InFile), path(OutFile), path(RuleFile), validate); });
        return S_OK;
    });
}

HRESULT CKadoReader::CanUseRuleBook(BSTR InFile, BSTR RuleFile, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        KadoMain main;
        configure(main);
        // A check is not a conversion: it bypasses runConversion, so sinks get no events and there
        // is no settling pause.
        main.setReportProgress(false);
        return giveText(main.VerifyRuleBook(path(InFile), path(RuleFile)), out);
    } catch (...) {
        // Whatever the reason, the answer is that this rule book cannot be used.
        return literalError(u"Unhandled execption when testing if a rulebook is ok.");
    }
}

HRESULT CKadoReader::GetRuleFileType(BSTR RuleFile, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    return guarded(u"Unhandled execption when getting rule book type",
                   [&] { return giveText(QuickFileType(path(RuleFile)), out); });
}

HRESULT CKadoReader::GetPossibleRuleBooks(BSTR InFile, IStringList** pval)
{
    if (!pval) return E_POINTER;
    *pval = nullptr;
    // With {} as the other text, a failure that is not a KadoException is reported as the default
    // engine error, unlike in GetCombination.
    return guarded({}, [&] {
        requireIndex(m_index, "IndexHandler::GetPossibleRuleBooks()");
        return giveList(m_index.GetPossibleRuleBooks(path(InFile)), pval);
    });
}

HRESULT CKadoReader::GetCombination(BSTR InRuleFileType, IStringList** pval)
{
    if (!pval) return E_POINTER;
    *pval = nullptr;
    return guarded(u"Unhandled execption when getting combination", [&] {
        requireIndex(m_index, "IndexHandler::GetCombination()");
        return giveList(m_index.GetCombination(com::bstrView(InRuleFileType)), pval);
    });
}

// `pIn` is both input and output: it brings the chosen types and, on success, is replaced by a new
// list. The caller owns both lists it gets back.
HRESULT CKadoReader::VerifyCombination(IStringList** pIn, IStringList** pChoose)
{
    if (!pIn || !pChoose) return E_POINTER;
    *pChoose = nullptr;
    return guarded(u"Unhandled execption when verifying combination", [&] {
        requireIndex(m_index, "IndexHandler::VerifyRuleBookCombination()");
        // The types are copied out of the COM list, and the list handed back is built from this
        // vector as the index check leaves it.
        std::vector<std::u16string> types = listTexts(*pIn);
        std::vector<std::u16string> choose;
        m_index.VerifyRuleBookCombination(types, choose);
        com::ComPtr<IStringList> remaining;
        com::ComPtr<IStringList> conflict;
        HRESULT hr = giveList(types, remaining.put());
        if (SUCCEEDED(hr)) hr = giveList(choose, conflict.put());
        // Both new lists must exist before the caller's is touched. Up to here a failure leaves
        // *pIn with its old list and reference, and *pChoose null.
        if (FAILED(hr)) return hr;
        // The caller's reference is given up because the pointer is about to be overwritten; a
        // null list on entry has nothing to release.
        if (*pIn) (*pIn)->Release();
        *pIn = remaining.detach();
        *pChoose = conflict.detach();
        return S_OK;
    });
}

HRESULT CKadoReader::get_IndexFile(BSTR* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_indexFile.copy();
    // A null result is a failure only when there was a text to copy. Before an index file is set,
    // the caller gets null with S_OK.
    return m_indexFile.get() && !*pVal ? E_OUTOFMEMORY : S_OK;
}

HRESULT CKadoReader::put_IndexFile(BSTR newVal)
{
    return guarded(u"Unhandled execption when setting index file", [&] {
        // The copy is made first and stored last: if the allocation or init throws, m_indexFile
        // keeps the previous name. Once init has succeeded, only a move remains.
        com::Bstr copy(com::bstrView(newVal));
        if (!copy.get()) throw std::bad_alloc();
        m_index.init(path(newVal));
        m_indexFile = std::move(copy);
        return S_OK;
    });
}

HRESULT CKadoReader::Validate(BSTR InFile, BSTR OutFile, LONG* result)
{
    if (!result) return E_POINTER;
    *result = 0;
    return guarded(u"Unhandled execption when validating.", [&]() -> HRESULT {
        // The index check comes before the build check, so a missing index file is the error
        // reported in either kind of build.
        requireIndex(m_index, "CKadoReader::Validate()");
#ifdef KADO_HAVE_VALIDATION
        *result = ValidateInternalFile(path(InFile), path(OutFile), path(m_indexFile.get())) ? 1 : 0;
        return S_OK;
#else
        (void)InFile;
        (void)OutFile;
        validationMissing("CKadoReader::Validate()");
#endif
    });
}

HRESULT CKadoReader::ValidateFile(BSTR InFile, BSTR OutFile, IStringList* pRuleFileTypes, INT* errorLinenr,
                                  BSTR* errorLine, BSTR* errorMessage, LONG* result)
{
    if (!result) return E_POINTER;
    *result = 0;
    // The three detail values are optional, and a null pointer skips that one. They are cleared
    // before the argument checks so that an early return leaves no stale values behind.
    if (errorLinenr) *errorLinenr = 0;
    if (errorLine) *errorLine = nullptr;
    if (errorMessage) *errorMessage = nullptr;
    if (!InFile) return literalError(kInFileNull);
    if (!OutFile) return literalError(kOutFileNull);
    if (!pRuleFileTypes) return literalError(kTypesNull);
    return guarded({}, [&]() -> HRESULT {
        requireIndex(m_index, "CKadoReader::ValidateFile()");
        const std::vector<std::u16string> types = listTexts(pRuleFileTypes);
#ifdef KADO_HAVE_VALIDATION
        InputValidation check;
        bool ok = false;
        std::u16string failure;
        // This inner try keeps engine failures away from guarded, so a failed check returns S_OK
        // with *result 0. Other exceptions still reach guarded and become an error.
        try {
            ok = check.ValidateInput(path(InFile), types, path(m_indexFile.get()));
        } catch (const KadoException& e) {
            // Not a component error: the caller reads the outcome from the out values. When the
            // check recorded no message of its own, the engine's explains what went wrong.
            failure = e.description();
        }
        *result = ok ? 1 : 0;
        if (!ok) {
            // The check's own message wins. If it recorded none and a KadoException was caught,
            // the description of that exception is given instead.
            const std::u16string& message = check.errorMessage().empty() ? failure : check.errorMessage();
            if (errorLinenr) *errorLinenr = check.errorLinenr();
            if (errorLine && !(*errorLine = com::allocBstr(check.errorLine()))) return E_OUTOFMEMORY;
            if (errorMessage && !(*errorMessage = com::allocBstr(message))) return E_OUTOFMEMORY;
        }
        return S_OK;
#else
        (void)types;
        validationMissing("CKadoReader::ValidateFile()");
#endif
    });
}

// Has to agree with the IID passed in engineError and literalError.
HRESULT CKadoReader::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_IKadoReader ? S_OK : S_FALSE; }

HRESULT CKadoReader::EnumConnectionPoints(IEnumConnectionPoints** ppEnum)
{
    return m_points.enumConnectionPoints(ppEnum);
}

HRESULT CKadoReader::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    return m_points.findConnectionPoint(riid, ppCP);
}

// ----- dispatch ------------------------------------------------------------------------------

namespace {

using Args = com::DispatchArgs;

// An IStringList argument (Nothing gives null).
HRESULT listArgument(const Args& args, UINT i, com::ComPtr<IStringList>& out)
{
    com::ComPtr<IDispatch> object;
    HRESULT hr = args.getObject(i, object);
    if (FAILED(hr)) return hr;
    // Nothing leaves `out` null with S_OK, so the called method decides whether a missing list is
    // acceptable: Parse rejects it, VerifyCombination takes it as empty.
    if (!object) return S_OK;
    hr = object->QueryInterface(IID_IStringList, out.putVoid());
    // An object that is no string list is reported as a type mismatch at argument `i`.
    return FAILED(hr) ? args.fail(i, DISP_E_TYPEMISMATCH) : S_OK;
}

// Stores a value into a by-reference argument of the kinds scripts pass.
void storeByRef(VARIANT& target, const com::Variant& value)
{
    // An argument passed by value has nowhere to store to and is skipped silently, so a script may
    // pass a constant where it does not want the result.
    if (!(target.vt & VT_BYREF)) return;
    // Without the flag, the type tells what the pointer refers to: VT_BYREF | VT_I4 (0x4003)
    // becomes VT_I4 (3).
    const VARTYPE vt = static_cast<VARTYPE>(target.vt & ~VT_BYREF);
    if (vt == VT_VARIANT) {
        // A reference to a whole VARIANT takes the value with its own type, so no conversion is
        // needed; the old content is cleared first.
        VariantClear(target.pvarVal);
        VariantCopy(target.pvarVal, &value);
        return;
    }
    com::Variant converted;
    // A value that cannot be converted leaves the script's variable as it was.
    if (FAILED(VariantChangeType(&converted, &value, 0, vt))) return;
    switch (vt) {
    case VT_I4: *target.plVal = converted.lVal; break;
    case VT_I2: *target.piVal = converted.iVal; break;
    case VT_INT: *target.pintVal = converted.intVal; break;
    case VT_BSTR:
        // The old string is freed and the new one moves to the script's variable. Marking
        // `converted` as VT_EMPTY gives up its ownership, otherwise the string would be freed a
        // second time.
        SysFreeString(*target.pbstrVal);
        *target.pbstrVal = converted.bstrVal;
        converted.vt = VT_EMPTY;
        break;
    case VT_DISPATCH:
        // The same hand-over for an object: the old reference is released, and the one in
        // `converted` passes to the variable without an AddRef.
        if (*target.ppdispVal) (*target.ppdispVal)->Release();
        *target.ppdispVal = converted.pdispVal;
        converted.vt = VT_EMPTY;
        break;
    default: break;
    }
}

}  // namespace

const com::DispatchTable<CKadoReader>& CKadoReader::dispatchTable()
{
    using M = com::DispatchMember<CKadoReader>;
    // Built on the first call and shared by all instances. Members whose arguments need no special
    // care are bound directly; the lambdas handle string lists and by-reference arguments. The
    // numbers are the dispatch ids clients may have bound to, so existing ones must stay.
    static const com::DispatchTable<CKadoReader> table{
        M(u"Parse", 1).method([](CKadoReader& self, Args& args, VARIANT*) -> HRESULT {
            if (HRESULT hr = args.requireCount(4, 4); FAILED(hr)) return hr;
            std::u16string in, out;
            LONG validate = 0;
            com::ComPtr<IStringList> types;
            // The chain stops at the first bad argument, so the error returned belongs to that
            // one.
            HRESULT hr = args.getString(0, in);
            if (SUCCEEDED(hr)) hr = args.getString(1, out);
            if (SUCCEEDED(hr)) hr = listArgument(args, 2, types);
            if (SUCCEEDED(hr)) hr = args.getLong(3, validate);
            if (FAILED(hr)) return hr;
            return self.Parse(com::Bstr(in).get(), com::Bstr(out).get(), types.get(), validate);
        }),
        M(u"CanUseRuleBook", 2).method(&CKadoReader::CanUseRuleBook),
        M(u"GetRuleFileType", 3).method(&CKadoReader::GetRuleFileType),
        M(u"GetPossibleRuleBooks", 4).method(&CKadoReader::GetPossibleRuleBooks),
        M(u"GetCombination", 5).method(&CKadoReader::GetCombination),
        M(u"VerifyCombination", 6).method([](CKadoReader& self, Args& args, VARIANT* result) -> HRESULT {
            if (HRESULT hr = args.requireCount(1, 1); FAILED(hr)) return hr;
            com::ComPtr<IStringList> in;
            if (HRESULT hr = listArgument(args, 0, in); FAILED(hr)) return hr;
            // The reference is detached because VerifyCombination may release this list and put
            // another in its place.
            IStringList* list = in.detach();
            IStringList* choose = nullptr;
            const HRESULT hr = self.VerifyCombination(&list, &choose);
            // Taken back before the result is tested: on failure `list` is still the original, on
            // success the replacement, and in both cases this releases it.
            com::ComPtr<IStringList> remaining = com::ComPtr<IStringList>::attach(list);
            if (FAILED(hr)) return hr;
            storeByRef(args.raw(0), com::Variant(static_cast<IDispatch*>(remaining.get())));
            result->vt = VT_DISPATCH;
            // The reference to `choose` passes to the result, so it is not released here.
            result->pdispVal = choose;
            return S_OK;
        }),
        M(u"DoIt", 7).method(&CKadoReader::DoIt),
        M(u"IndexFile", 8).get(&CKadoReader::get_IndexFile).put(&CKadoReader::put_IndexFile),
        M(u"Validate", 9).method(&CKadoReader::Validate),
        M(u"ValidateFile", 10).method([](CKadoReader& self, Args& args, VARIANT* result) -> HRESULT {
            if (HRESULT hr = args.requireCount(6, 6); FAILED(hr)) return hr;
            std::u16string in, out;
            com::ComPtr<IStringList> types;
            HRESULT hr = args.getString(0, in);
            if (SUCCEEDED(hr)) hr = args.getString(1, out);
            if (SUCCEEDED(hr)) hr = listArgument(args, 2, types);
            if (FAILED(hr)) return hr;
            INT line = 0;
            com::Bstr lineText, message;
            LONG ok = 0;
            hr = self.ValidateFile(com::Bstr(in).get(), com::Bstr(out).get(), types.get(), &line, lineText.put(),
                                   message.put(), &ok);
            if (FAILED(hr)) return hr;
            // The out values are written back whenever the call succeeds, even if the file is
            // valid. The script's variables then receive 0 and two empty texts, replacing what an
            // earlier call left there.
            storeByRef(args.raw(3), com::Variant(static_cast<LONG>(line)));
            storeByRef(args.raw(4), com::Variant(lineText.view()));
            storeByRef(args.raw(5), com::Variant(message.view()));
            result->vt = VT_I4;
            result->lVal = ok;
            return S_OK;
        }),
    };
    return table;
}

}  // namespace kado
