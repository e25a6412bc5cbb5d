// The report runtime's one failure: a message for the user (Swedish).
#pragma once

#include <QString>
#include <stdexcept>

namespace lumora::reports {

class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace lumora::reports
