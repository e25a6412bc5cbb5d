#pragma once
// TModel: the viewer's one application model. It owns what belongs to the file being viewed (its
// name, the index file, the customer's bank, the engine reader, the simple viewer component, the
// chosen rule books and the temporary internal file) and tells its views what to show.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "engine/com/kado_reader.h"
#include "engine/com/string_list.h"
#include "viewer/model/report_component.h"

namespace lumora {

class TGuiBase;
class TModelDialogs;
class TReportView;

class TModel {
public:
    // The text pseudo-report, always the last entry of the report list.
    static const QString kUnformattedText;

    // Create: an empty view list.
    TModel();
    ~TModel();
    TModel(const TModel&) = delete;
    TModel& operator=(const TModel&) = delete;

    // Appends a view; broadcasts reach the views in this order.
    void AddView(TGuiBase* form);
    // The dialogs the model opens (settings, chooser, splash); none are opened without them.
    void setDialogs(TModelDialogs* dialogs) { m_dialogs = dialogs; }
    // The maker of the simple viewer component; without one every file read ends as text.
    void setViewEngineFactory(TViewEngineFactory factory) { m_viewEngineFactory = std::move(factory); }
    // The command line InitSwitches reads (arguments[0] is the program); the process's own by default.
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }
    QStringList arguments() const;
    // How long the splash window stays up at a command-line start.
    void setSplashWait(int milliseconds) { m_splashWaitMs = milliseconds; }

    // Loads m_sFileName: rule books, conversion, file parts, reports, or the text fallback.
    void Init(TReportView* crviewer, bool bStartUp, bool isAPICall);
    // Reads switches, registry and ini; true when at least one switch was given.
    bool InitStartValues();
    // The settings dialog; a bank chosen there becomes the model's bank.
    void ShowSettings();

    void SetFileName(const QString& sFileName);
    QString GetFileName() const { return m_sFileName; }
    // Shows file part nFilePart (0-based) through the simple viewer component.
    void SetFilePart(int nFilePart);
    void SetReport(int nReportNr, const QString& sReportText);
    void ViewReport();
    // Deletes the current internal file; failures are ignored.
    void DeleteTempFiles();
    // Releases the simple viewer component and the engine reader.
    void CleanUp();
    // Shows the file as text in every view (text mode).
    void ShowInTextMode();

    QString GetKadoInternalFile() const { return m_Kado_Internal_File; }
    bool GetIsInternalFileAvailable() const { return m_bKadoInternalFileAvailable; }
    IStringList* GetRuleBookList() const { return m_elstRuleBookList.get(); }
    QString GetIndexFile() const { return m_sIndexFile; }
    QString GetCustomerBank() const { return m_sCustomerBank; }
    void SetIndexFile(const QString& sIndexFile) { m_sIndexFile = sIndexFile; }
    void SetCustomerBank(const QString& sBank) { m_sCustomerBank = sBank; }
    bool reportShown() const { return m_bReportShown; }
    // The component of the current load, or null.
    TViewEngine* viewEngine() const { return m_ViewEngine.get(); }
    // The report shown now, and a new report object of the selected report; null without a
    // component. GetReport may throw ComponentError.
    std::shared_ptr<reports::Report> GetExistingReport() const;
    std::shared_ptr<reports::Report> GetReport() const;
    // The file types the component has reports for, in its order; empty without a component.
    QStringList GetSupportedFileTypes() const;

    int LastFilepart() const { return fLastFilpart; }
    void setLastFilepart(int n) { fLastFilpart = n; }
    int CurrentFilepart() const { return fCurrentFilepart; }
    void setCurrentFilepart(int n) { fCurrentFilepart = n; }
    QString CurrentFilePartName() const { return fCurrentFilePartName; }
    void setCurrentFilePartName(const QString& name) { fCurrentFilePartName = name; }
    QString CurrentRuleBook() const { return fCurrentRulebook; }
    void setCurrentRuleBook(const QString& type) { fCurrentRulebook = type; }
    bool AllowedToUpdateFP() const { return fAllowedToEnter; }
    void setAllowedToUpdateFP(bool allowed) { fAllowedToEnter = allowed; }

private:
    bool InitKado();
    bool InitViewer(TReportView* crviewer);
    int InitRulebooks();
    bool ParseFile();
    QStringList InitFilePart();
    QStringList InitReports();
    void ShowAsUnformattedText(const QString& message, const QString& fileName);
    // The end of a read that has no simple viewer component: the file shown as text.
    void ShowWithoutReports();
    void SetRuleBookList(com::ComPtr<IStringList> list) { m_elstRuleBookList = std::move(list); }
    void SetKadoInternalFile(const QString& path) { m_Kado_Internal_File = path; }

    void BroadcastGUIState(int nSection, int nValue);
    void BroadcastStatus(const QString& text);
    void BroadcastTextFile(const QString& fileName);
    void BroadcastFileName(const QString& fileName);
    void BroadcastFileParts(const QStringList& list, int nDefault);
    void BroadcastReports(const QStringList& list, int nDefault);
    void closeSplash();

    int fLastFilpart = 0;                        // file part current before a reload (1-based)
    int fCurrentFilepart = 0;                    // current file part (1-based)
    QString fCurrentFilePartName;                // display name of the current file part
    QString fCurrentRulebook;                    // the user's pick in the file-type chooser
    bool fAllowedToEnter = false;                // false while the main window starts
    bool m_bReportShown = false;                 // a report has been shown
    std::vector<TGuiBase*> m_lstForms;           // the registered views
    QString m_sFileName;                         // the file being viewed
    QString m_sCustomerBank;                     // the customer's bank name
    QString m_sIndexFile;                        // the engine's index file
    com::ComPtr<IKadoReader> m_KadoEngine;       // engine reader of the current load
    std::unique_ptr<TViewEngine> m_ViewEngine;   // simple viewer component of the current load
    com::ComPtr<IStringList> m_elstRuleBookList; // rule-book file types handed to Parse
    QString m_Kado_Internal_File;                // the current temporary internal file
    bool m_bKadoInternalFileAvailable = false;   // a conversion succeeded

    TModelDialogs* m_dialogs = nullptr;          // the dialogs the model opens
    TViewEngineFactory m_viewEngineFactory;      // makes the simple viewer component
    QStringList m_arguments;                     // the command line, when not the process's
    int m_splashWaitMs = 2000;                   // splash time at a command-line start
};

}  // namespace lumora
