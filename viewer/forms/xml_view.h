#pragma once
// The XML view: the internal file of the current bank file in the embedded browser, so that a
// user can see what the engine made of the file. One window, reused; it keeps its document until
// it is given another.

#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

namespace lumora {
class WebBrowser;
}

namespace lumora::forms {

class TfrmXmlView : public QWidget {
    Q_OBJECT
public:
    // Internal files above this size are shown in part: the browser's XML tree of a file this big
    // takes minutes and gigabytes.
    static constexpr qint64 kDefaultLargeFileLimit = 50LL * 1024 * 1024;
    // How much of a large internal file is shown.
    static constexpr qint64 kDefaultPreviewSize = 1024 * 1024;

    explicit TfrmXmlView(QWidget* parent = nullptr);
    ~TfrmXmlView() override;

    // Shows sXmlFile, the internal file made of the bank file sOriginalFile.
    void Init(const QString& sXmlFile, const QString& sOriginalFile);

    lumora::WebBrowser* browser() const { return wbXmlView; }
    // True when the last Init showed only the beginning of a large file.
    bool showsPart() const { return m_bShowsPart; }

    void setLargeFileLimit(qint64 bytes, qint64 previewBytes);

private:
    // Writes an HTML page with the beginning of the file and a note; its path, or "" on failure.
    QString writePreview(const QString& sXmlFile, const QString& sOriginalFile, qint64 size);

    lumora::WebBrowser* wbXmlView;              // fills the window
    std::unique_ptr<QTemporaryDir> m_preview;   // holds the preview page of a large file
    qint64 m_largeFileLimit = kDefaultLargeFileLimit;
    qint64 m_previewSize = kDefaultPreviewSize;
    bool m_bShowsPart = false;
};

}  // namespace lumora::forms
