#pragma once
// TfrmLoading: the splash window shown while a file named on the command line is read.

#include <QWidget>

namespace lumora {

class TfrmLoading : public QWidget {
    Q_OBJECT
public:
    explicit TfrmLoading(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lumora
