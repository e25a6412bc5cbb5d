/*
 * Loads one file and tells the registered views what to show, falling back to plain text when a
 * load step fails. InitStartValues or the setters supply the file, index file and bank. Init then
 * runs the load in a fixed order: engine reader, report component, rule books, conversion to an
 * internal file, file parts, reports. The steps hand their results on through members, so their
 * order matters. Later choices of file part or report go to the component kept from that load. In
 * the GUI state, section 0 carries 1 for a report and 0 for text.
 */
#include "viewer/model/model.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "platform/com/activation.h"
#include "viewer/log/diagnostic_log.h"
#include "viewer/model/combination_group.h"
#include "viewer/model/engine_objects.h"
#include "viewer/model/gui_base.h"
#include "viewer/model/model_dialogs.h"
#include "viewer/model/report_view.h"
#include "viewer/model/switches.h"
#include "viewer/model/temp_file.h"
#include "viewer/settings/bank_settings.h"
#include "viewer/settings/message_dialog.h"
#include "viewer/settings/stored_values.h"

namespace lumora {

// SetReport recognises the text entry by comparing this string, so a view must hand it back
// unchanged.
const QString TModel::kUnformattedText = QStringLiteral("Oformaterad text");

namespace {

const QString kClass = QStringLiteral("TModel");

void trace(const char* function, const QString& message) { log::trace(kClass, QLatin1String(function), message); }
void error(const char* function, const QString& message) { log::error(kClass, QLatin1String(function), message); }
void showError(const QString& message) { ShowDialog(message, DialogKind::Error); }

// An empty path or a directory counts as missing.
bool fileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

}  // namespace

TModel::TModel() = default;
// Members go in reverse order of declaration, so the report component is released before the
// engine reader, the same order CleanUp uses.
TModel::~TModel() = default;

// The raw pointer is kept and there is no way to take it out again, so a view must outlive the
// last broadcast. Views added after InitStartValues miss the states and file name sent there.
void TModel::AddView(TGuiBase* form) { m_lstForms.push_back(form); }

QStringList TModel::arguments() const
{
    return m_arguments.isEmpty() ? QCoreApplication::arguments() : m_arguments;
}

// ----- start-up ---------------------------------------------------------------------------------

bool TModel::InitStartValues()
{
    log::note(QStringLiteral("API: InitStartValues."));
    // Section 3 is cleared first because SetFileName, at the end of this method, sets it to 1 when
    // a file was given.
    BroadcastGUIState(3, 0);
    const QStringList switches = InitSwitches(arguments());
    QString indexFile = settings::ReadRegValue(QString(), QStringLiteral("kadoindexfile"));
    QString bank = settings::GetBankName(settings::ReadRegValue(QString(), QStringLiteral("bank")));
    QString fileName;
    bool given = false;
    if (!switches.isEmpty()) {
        const QString file = switchValue(switches, QStringLiteral("FileName"));
        const QString index = switchValue(switches, QStringLiteral("IndexFile"));
        const QString bankSwitch = switchValue(switches, QStringLiteral("Bank"));
        if (!file.isEmpty()) fileName = file;
        if (!index.isEmpty()) indexFile = index;
        // A switch wins over the stored value: with bank A stored and bank B on the command line,
        // B is used. Both pass through GetBankName, so the model holds the same form of name
        // either way.
        if (!bankSwitch.isEmpty()) bank = settings::GetBankName(bankSwitch);
        // Set for a non-empty switch list, even when none of the three names above is among the
        // switches.
        given = true;
    }
    BroadcastGUIState(1, 1);
    // A path that does not exist is dropped here and the member keeps its earlier value; Init
    // reports a missing index file later.
    if (fileExists(indexFile)) SetIndexFile(indexFile);
    SetCustomerBank(bank);
    if (fileExists(fileName)) SetFileName(fileName);
    return given;
}

void TModel::ShowSettings()
{
    if (!m_dialogs) return;
    // A dialog closed without a choice leaves the bank as it was, which is why Init tests for an
    // empty bank again after calling this.
    if (const auto chosen = m_dialogs->showSettings(m_sCustomerBank)) m_sCustomerBank = *chosen;
}

// ----- reading a file ---------------------------------------------------------------------------

void TModel::Init(TReportView* crviewer, bool bStartUp, bool isAPICall)
{
    BroadcastStatus(QString::fromUtf8("Läser in fil..."));
    trace("Init()", QStringLiteral("Filename: %1, Indexfile: %2, Bank: %3").arg(m_sFileName, m_sIndexFile,
                                                                                 m_sCustomerBank));
    // The index file is checked before anything else since both the engine reader and the report
    // component are given its path. This exit, like those for a missing bank or file, leaves the
    // engine objects of an earlier load in place.
    if (!fileExists(m_sIndexFile)) {
        error("Init()", QStringLiteral("Indexfile %1 is missing").arg(m_sIndexFile));
        BroadcastStatus(QStringLiteral("Den angivna indexfilen saknas."));
        return;
    }
    if (m_sCustomerBank.isEmpty()) {
        ShowSettings();
        if (m_sCustomerBank.isEmpty()) {
            BroadcastStatus(QString::fromUtf8("Inläsning avbruten pga saknade inställningar."));
            return;
        }
    }
    if (bStartUp && !isAPICall && m_dialogs) m_dialogs->showSplash(m_splashWaitMs);
    if (m_sFileName.isEmpty()) {
        BroadcastGUIState(1, 1);
        BroadcastStatus(QString::fromUtf8("Välkommen till Lumora Presentation."));
        return;
    }
    if (!fileExists(m_sFileName)) {
        BroadcastGUIState(1, 1);
        BroadcastStatus(QString::fromUtf8("Inläsning avbruten. Inget filnamn angivet"));
        return;
    }
    // Section 2 follows m_bKadoInternalFileAvailable: both are cleared here and set again in
    // ParseFile once a conversion has succeeded.
    BroadcastGUIState(2, 0);
    m_bKadoInternalFileAvailable = false;
    // Without an engine reader nothing can be chosen or converted: the file is shown as text.
    const bool haveEngine = InitKado();
    // The result is not needed here, because the later steps test m_ViewEngine itself. Without a
    // component the load still goes through conversion and file parts.
    InitViewer(crviewer);
    // The test of haveEngine must come first: InitRulebooks uses m_KadoEngine without a null
    // check, and a failed InitKado leaves it null.
    if (!haveEngine || InitRulebooks() == 0) {
        error("Init()", QStringLiteral("Failed to init rulebooks"));
        ShowAsUnformattedText(QString::fromUtf8("Kunde ej välja regelbok till aktuell filtyp. Ev saknas regelboken."),
                              m_sFileName);
        return;
    }
    // This has to run before ParseFile, which replaces the stored path of the previous internal
    // file. Called afterwards, it would delete the file just converted and leave the old one
    // behind.
    DeleteTempFiles();
    if (!ParseFile()) {
        error("Init()", QStringLiteral("Failed to parse file"));
        ShowAsUnformattedText(QString::fromUtf8("Kan ej bestämma vilken regelbok som skall användas."), m_sFileName);
        return;
    }
    if (InitFilePart().isEmpty()) {
        error("Init()", QStringLiteral("No fileparts where found"));
        ShowAsUnformattedText(QString::fromUtf8("Hittar inga fildelar. En fil måste innehålla fildelar."),
                              m_sFileName);
        return;
    }
    if (!m_ViewEngine) {
        // No report runtime in this program yet: the converted file is shown as text.
        ShowWithoutReports();
        if (bStartUp) closeSplash();
        return;
    }
    // InitReports leaves the text entry out of its result, so an empty list means that the
    // component has no real report or that it failed.
    if (InitReports().isEmpty()) {
        error("Init()", QStringLiteral("No reports where found"));
        ShowAsUnformattedText(QString::fromUtf8("Rapporter saknas för aktuell filtyp."), m_sFileName);
        return;
    }
    BroadcastGUIState(0, 1);
    ViewReport();
    if (crviewer) crviewer->Zoom(1);
    BroadcastStatus(QString::fromUtf8("Inläsning klar"));
    // No later load sets this back to false, so it tells that some report has been shown, not that
    // the current file has one.
    m_bReportShown = true;
    if (bStartUp) closeSplash();
}

bool TModel::InitKado()
{
    trace("InitKado()", QStringLiteral("Entering"));
    // The old reader is dropped first, so a failed creation cannot leave the reader of the
    // previous file in use.
    m_KadoEngine.reset();
    const HRESULT hr = CoCreateInstance(CLSID_KadoReader, nullptr, CLSCTX_INPROC_SERVER, IKadoReader::kIid,
                                        m_KadoEngine.putVoid());
    // A success code with a null pointer is treated as a failure too.
    if (FAILED(hr) || !m_KadoEngine) {
        const QString message = comErrorMessage(hr);
        error("InitKado()", (hr == E_NOINTERFACE ? QStringLiteral("EIntfCastError: ") : QStringLiteral("EOleSysError: ")) +
                                message);
        showError(message);
        m_KadoEngine.reset();
        return false;
    }
    m_KadoEngine->put_IndexFile(bstr(m_sIndexFile).get());
    trace("InitKado()", QStringLiteral("Leaving"));
    return true;
}

// Makes a fresh component for the load and prepares it in the order init, index file, viewer.
// Creation and preparation have separate handlers so that the log tells which one failed. Errors
// end here: the caller sees a null m_ViewEngine and the load goes on towards text.
bool TModel::InitViewer(TReportView* crviewer)
{
    trace("InitViewer(crviewer)", QStringLiteral("Entering"));
    m_ViewEngine.reset();
    if (m_viewEngineFactory) {
        try {
            m_ViewEngine = m_viewEngineFactory();
        } catch (const ComponentError& e) {
            error("InitViewer(crviewer)",
                  (e.code() == E_NOINTERFACE ? QStringLiteral("EintFCastError was throw when creating m_ViewEngine: ")
                                             : QStringLiteral("EOleSysError was throw when creating m_ViewEngine: ")) +
                      e.message());
            showError(e.message());
        }
    }
    if (m_ViewEngine) {
        try {
            m_ViewEngine->init();
            m_ViewEngine->SetIndexFile(m_sIndexFile);
            m_ViewEngine->SetViewer(crviewer);
        } catch (const ComponentError& e) {
            error("InitViewer(crviewer)",
                  (e.code() == E_NOINTERFACE ? QStringLiteral("EintFCastError when calling m_ViewEngine.init(): ")
                                             : QStringLiteral("EOleSysError when calling m_ViewEngine.init(): ")) +
                      e.message());
            showError(e.message());
            // A component that is only half prepared is dropped, since the other methods take a
            // non-null pointer as ready for use.
            m_ViewEngine.reset();
        }
    }
    trace("InitViewer(crviewer)", QStringLiteral("Leaving"));
    return static_cast<bool>(m_ViewEngine);
}

// Picks one file type for the file, builds the list of types for Parse from it and returns the
// length of that list. Init treats 0 as no rule book. The choice goes from the least doubt to the
// most: a single candidate, the bank's own type if it is a candidate, the user's earlier pick, and
// last the chooser.
int TModel::InitRulebooks()
{
    trace("InitRulebooks()", QStringLiteral("Entering"));
    com::ComPtr<IStringList> possibleList;
    if (FAILED(m_KadoEngine->GetPossibleRuleBooks(bstr(m_sFileName).get(), possibleList.put()))) {
        // An engine that cannot try its rule books (a broken index file) has none to offer.
        trace("InitRulebooks()", QStringLiteral("GetPossibleRuleBooks failed: ") + comErrorMessage(E_FAIL));
        return 0;
    }
    const QStringList possible = ToStringList(possibleList.get());
    if (possible.isEmpty()) return 0;
    QString chosen;
    if (possible.size() == 1) {
        chosen = possible.first();
    } else {
        const QString preferred = settings::GetBankFileType(m_sCustomerBank);
        if (possible.contains(preferred)) {
            chosen = preferred;
        } else if (!fCurrentRulebook.isEmpty()) {
            chosen = fCurrentRulebook;
        } else {
            // Without dialogs nobody can be asked, so an ambiguous file ends as text, just as when
            // the user cancels.
            if (!m_dialogs) return 0;
            const auto picked = m_dialogs->chooseFromList(
                possible, QStringLiteral("Ange filtyp"),
                QString::fromUtf8("Programmet kan inte avgöra hur filen skall läsas in. Markera den filtyp som passar "
                                  "bäst för filen."));
            if (!picked || picked->isEmpty()) return 0;
            chosen = picked->first();
            // Remembered so that a later load which reaches this point does not ask again. Types
            // found by the first two rules are not remembered.
            fCurrentRulebook = chosen;
        }
    }
    QStringList types;
    if (chosen == QLatin1String("LB")) {
        types << chosen;
    } else {
        AddCombinationGroup(m_sIndexFile, chosen, types);
    }
    // The bank's own type ends the list, also when it repeats an earlier entry. A bank without
    // one adds nothing: the engine refuses an empty file type, which would fail every conversion.
    const QString bankType = settings::GetBankFileType(m_sCustomerBank);
    // With LB chosen and LB as the bank's type, the list is LB, LB and the method returns 2.
    if (!bankType.isEmpty()) types << bankType;
    com::ComPtr<IStringList> list = newStringList(types);
    if (!list) return 0;
    SetRuleBookList(list);
    trace("InitRulebooks()", QStringLiteral("Leaving"));
    return static_cast<int>(types.size());
}

// Converts the file into a newly reserved temporary file. The flag, GUI section 2 and the stored
// path change only after Parse has succeeded, so a failure leaves the flag at the false that Init
// gave it.
bool TModel::ParseFile()
{
    trace("ParseFile()", QStringLiteral("Entering"));
    const QString temp = GetTempFile();
    trace("ParseFile()", QStringLiteral("Temporary file: ") + temp);
    if (temp.isEmpty()) {
        error("ParseFile()", QStringLiteral("Failed to create internal file: ") + temp);
        ShowDialog(QStringLiteral("Kunde inte skapa kado internfil.\r\nError in ParseFile"), DialogKind::Error);
        return false;
    }
    const HRESULT hr =
        m_KadoEngine->Parse(bstr(m_sFileName).get(), bstr(temp).get(), m_elstRuleBookList.get(), 1);
    if (FAILED(hr)) {
        const QString message = comErrorMessage(hr);
        error("ParseFile()", QStringLiteral("EOleException when parsing: ") + message);
        showError(message);
        // The name reserved for this load goes with the failed conversion.
        QFile::remove(temp);
        return false;
    }
    BroadcastGUIState(2, 1);
    m_bKadoInternalFileAvailable = true;
    SetKadoInternalFile(temp);
    trace("ParseFile()", QStringLiteral("Leaving"));
    return true;
}

// Reads the file-part types from the internal file, then opens its first part in the report
// component. It needs the path stored by ParseFile. An empty result stands for no parts and for a
// failure alike, and Init answers both with text.
QStringList TModel::InitFilePart()
{
    QStringList list;
    trace("InitFilePart()", QStringLiteral("Create instance to KadoXML"));
    com::ComPtr<IKadoXML> xml;
    const HRESULT created =
        CoCreateInstance(CLSID_KadoXML, nullptr, CLSCTX_INPROC_SERVER, IKadoXML::kIid, xml.putVoid());
    if (FAILED(created) || !xml) {
        showError(comErrorMessage(created));
        return list;
    }
    trace("InitFilePart()", QStringLiteral("Call KadoXml.Init()"));
    LONG count = 0;
    if (FAILED(xml->Init(bstr(m_Kado_Internal_File).get())) || FAILED(xml->GetFilePartCount(&count))) {
        showError(comErrorMessage(E_FAIL));
        return list;
    }
    trace("InitFilePart()", QStringLiteral("FileParts to process: %1").arg(count));
    for (LONG i = 0; i < count; ++i) {
        com::Bstr type;
        // The call takes no index: each one moves on to the next part, so the order of the calls
        // gives the order of the list, and an entry's position is its 0-based part number.
        xml->GetNextFilePart(type.put());
        list << QString::fromStdU16String(std::u16string(type.view()));
    }
    trace("InitFilePart()", QStringLiteral("FileParts added: %1").arg(list.size()));
    // The reader lets go of the internal file before the component is given the same path.
    xml->CloseFile();
    xml.reset();
    if (m_ViewEngine) {
        try {
            m_ViewEngine->SetFileKado(m_Kado_Internal_File, 0);
        } catch (const ComponentError& e) {
            // The cast prints the code as a signed number: 0x80040234 appears as -2147220940. The
            // comparison below casts to unsigned to match the hexadecimal form.
            showError(QStringLiteral("%1, error code: %2").arg(e.message()).arg(static_cast<qint32>(e.code())));
            error("InitFilePart()", QStringLiteral("EOleException - SetFileKado(%1, 0)").arg(m_Kado_Internal_File));
            // The engine's "database could not be created" gets its bare message once more.
            if (static_cast<quint32>(e.code()) == 0x80040234u) showError(e.message());
            return {};
        } catch (const std::exception& e) {
            error("InitFilePart()", QStringLiteral("Exception - SetFileKado(%1, 0)").arg(m_Kado_Internal_File));
            showError(QString::fromUtf8(e.what()));
            return {};
        }
    }
    BroadcastFileParts(list, 0);
    return list;
}

// Builds the report list for the file part now open in the component and selects the default
// report. The views get the text entry as well, but the caller does not: with two reports the
// views receive three entries and the result has two. With none, the views receive one and the
// result is empty.
QStringList TModel::InitReports()
{
    trace("InitReports()", QStringLiteral("Entering"));
    QStringList list;
    if (!m_ViewEngine) return list;
    int nDefault = 0;
    // The model never sets this name itself; it comes in through setCurrentFilePartName. The
    // stored default applies to this one type, and a value that is not a number gives 0.
    if (fCurrentFilePartName == QLatin1String("BGMAX")) {
        bool ok = false;
        const int stored = settings::ReadRegValue(QString(), QStringLiteral("bgmaxreport")).toInt(&ok);
        nDefault = ok ? stored : 0;
    }
    try {
        const int count = m_ViewEngine->GetReportCount();
        for (int i = 0; i < count; ++i) {
            const QString name = m_ViewEngine->GetReportName(i);
            trace("InitReports()", QStringLiteral("Add report: ") + name);
            list << name;
        }
        // Placed last so that the positions of the real reports stay equal to the component's own
        // indexes, which SetReport relies on.
        list << kUnformattedText;
        if (count > 0) m_ViewEngine->SetReport(nDefault);
    } catch (const ComponentError& e) {
        showError(e.message());
        // Nothing has been broadcast at this point, so the views keep their former list until the
        // caller sends another.
        return {};
    }
    BroadcastReports(list, nDefault);
    list.removeLast();
    trace("InitReports()", QStringLiteral("Leaving"));
    return list;
}

// The common end of a load that failed after the engine was tried. The views are switched to text
// before the message is put up, so they already show the file by then. The list shrinks to the
// text entry, which leaves no report to select.
void TModel::ShowAsUnformattedText(const QString& message, const QString& fileName)
{
    BroadcastReports({kUnformattedText}, 0);
    BroadcastGUIState(0, 0);
    BroadcastTextFile(fileName);
    BroadcastStatus(message);
    ShowPlainMessage(
        QString::fromUtf8("Detta filformat är okänt för Presentation och filen kan endast visas som oformaterad text. "));
    closeSplash();
}

// Reached after a successful conversion, so it shows no message and reports the load as finished.
// The text comes from m_sFileName, the original, and not from the internal file.
void TModel::ShowWithoutReports()
{
    BroadcastReports({kUnformattedText}, 0);
    BroadcastGUIState(0, 0);
    BroadcastTextFile(m_sFileName);
    BroadcastStatus(QString::fromUtf8("Inläsning klar"));
}

// ----- other operations -------------------------------------------------------------------------

void TModel::SetFileName(const QString& sFileName)
{
    // The views are told before the member changes, so a view that calls GetFileName during the
    // update still gets the previous name. Nothing is loaded until Init runs.
    BroadcastFileName(sFileName);
    if (!sFileName.isEmpty()) BroadcastGUIState(3, 1);
    m_sFileName = sFileName;
}

void TModel::SetFilePart(int nFilePart)
{
    if (!m_ViewEngine) {
        ShowInTextMode();
        return;
    }
    // The component counts parts from 0, while fCurrentFilepart and fLastFilpart count from 1. The
    // part must be set before InitReports, which asks the component for the reports of the part it
    // has open.
    m_ViewEngine->SetFileKado(m_Kado_Internal_File, nFilePart);
    InitReports();
    BroadcastGUIState(0, 1);
    m_ViewEngine->ViewReport();
}

void TModel::SetReport(int nReportNr, const QString& sReportText)
{
    // The text entry has no counterpart in the component, so its position must not reach SetReport
    // there.
    if (sReportText == kUnformattedText || !m_ViewEngine) {
        BroadcastGUIState(0, 0);
        BroadcastTextFile(m_sFileName);
        return;
    }
    BroadcastGUIState(0, 1);
    m_ViewEngine->SetReport(nReportNr);
    ViewReport();
}

void TModel::ViewReport()
{
    trace("ViewReport()", QStringLiteral("Entering"));
    if (m_ViewEngine) m_ViewEngine->ViewReport();
    trace("ViewReport()", QStringLiteral("Leaving"));
}

std::shared_ptr<reports::Report> TModel::GetExistingReport() const
{
    return m_ViewEngine ? m_ViewEngine->GetExistingReport() : nullptr;
}

std::shared_ptr<reports::Report> TModel::GetReport() const
{
    return m_ViewEngine ? m_ViewEngine->GetReport() : nullptr;
}

QStringList TModel::GetSupportedFileTypes() const
{
    if (!m_ViewEngine) return {};
    // Empty pieces are dropped: "A;B;" gives A and B, and an empty string gives an empty list.
    return m_ViewEngine->GetSupportedFileTypes().split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

void TModel::ShowInTextMode()
{
    BroadcastGUIState(0, 0);
    BroadcastTextFile(m_sFileName);
}

void TModel::DeleteTempFiles()
{
    // The path stays in the member after the file is gone; ParseFile replaces it at the next
    // successful conversion.
    if (!m_Kado_Internal_File.isEmpty()) QFile::remove(m_Kado_Internal_File);
}

void TModel::CleanUp()
{
    // An exception while the component is released is swallowed so that the reader is still
    // released after it. The internal file stays on disk, as only DeleteTempFiles removes it.
    try {
        m_ViewEngine.reset();
    } catch (...) {
    }
    m_KadoEngine.reset();
}

void TModel::closeSplash()
{
    if (m_dialogs) m_dialogs->closeSplash();
}

// ----- broadcasts -------------------------------------------------------------------------------

void TModel::BroadcastGUIState(int nSection, int nValue)
{
    // Here and in the broadcasts below, a view must not call AddView while it is being told:
    // growing the vector can invalidate the running loop.
    for (TGuiBase* view : m_lstForms) view->UpdateGUIState(nSection, nValue);
}

void TModel::BroadcastStatus(const QString& text)
{
    for (TGuiBase* view : m_lstForms) view->UpdateStatus(text);
}

void TModel::BroadcastTextFile(const QString& fileName)
{
    for (TGuiBase* view : m_lstForms) view->ViewTextFile(fileName);
}

void TModel::BroadcastFileName(const QString& fileName)
{
    for (TGuiBase* view : m_lstForms) view->UpdateFileName(fileName);
}

void TModel::BroadcastFileParts(const QStringList& list, int nDefault)
{
    for (TGuiBase* view : m_lstForms) view->UpdateFileParts(list, nDefault);
}

void TModel::BroadcastReports(const QStringList& list, int nDefault)
{
    // nDefault is a 0-based position in this same list, so both must come from the same load step.
    for (TGuiBase* view : m_lstForms) view->UpdateReports(list, nDefault);
}

}  // namespace lumora
