#pragma once
// TfrmAbout: the About box with the program's title and version.

#include <QDialog>

class QLabel;

namespace lumora {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // "Version: " and the program's version, or the text for a program without one.
    static QString versionText();
    QLabel* versionLabel() const { return m_version; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_version;
};

}  // namespace lumora
