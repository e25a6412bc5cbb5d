#pragma once
// The viewer's windows beside the main window: the XML view, the help and the TIFF viewer of
// scanned payment forms, created once and reused, and the file check through the validation
// component. What the model's tool and help operations and a click in a BgMax report call.

#include <QString>
#include <memory>

class QWidget;

namespace lumora::help {
class THelpWindow;
}

namespace lumora::forms {

class TfrmMultiTiff;
class TfrmXmlView;

class TToolWindows {
public:
    // Texts the caller shows in its information dialog.
    static const QString kNoInternalFileText;  // no internal file for the XML view
    static const QString kNoHelpFileText;      // the help pages are missing

    // owner: the main window the tool windows belong to (may be null in tests).
    explicit TToolWindows(QWidget* owner = nullptr);
    ~TToolWindows();

    // The XML view of internalFile, made of fileName, shown not modally. False, and nothing
    // shown, when there is no internal file (empty name): the caller shows kNoInternalFileText.
    bool ShowKadoInternalFile(const QString& internalFile, const QString& fileName);
    // Has the validation component check fileName; "" when it ran, else the message of the
    // failure to create it (the caller shows it in an error dialog).
    QString Validate(const QString& fileName, const QString& indexFile);
    // Looks for the help pages; false when there are none (the caller shows kNoHelpFileText).
    bool InitHelpFile();
    // Opens the help at a context (its contents for a context it does not know). False when
    // there are no help pages.
    bool ShowHelp(int nHelpContext);
    // The scanned form named pageName among the files beside bankFile, shown not modally.
    bool ShowScannedForm(const QString& bankFile, const QString& pageName);

    TfrmXmlView* xmlView();
    help::THelpWindow* helpWindow();
    TfrmMultiTiff* tiffViewer();

private:
    QWidget* m_owner;
    std::unique_ptr<TfrmXmlView> m_xmlView;
    std::unique_ptr<help::THelpWindow> m_help;
    std::unique_ptr<TfrmMultiTiff> m_tiff;
    QString m_helpFolder;  // found by InitHelpFile
};

}  // namespace lumora::forms
