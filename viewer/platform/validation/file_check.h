#pragma once
// The structure check of a bank file, run by the engine's KadoReader through the component
// runtime: which file types read the file, and the first line that none of them accepts.

#include <QString>
#include <QStringList>

namespace lumora::validation {

struct FileCheckResult {
    enum class Outcome {
        Passed,      // every line follows the rule book
        Failed,      // lineNumber, line and message name the first bad line
        NoFileType,  // no rule book of the index file reads the file
        NotChecked,  // the engine could not be reached or failed; message says why
    };
    Outcome outcome = Outcome::NotChecked;
    QStringList fileTypes;  // the engine's file types the file was checked against
    int lineNumber = 0;     // 1-based line of the failure (Failed)
    QString line;           // that line's text (Failed)
    QString message;        // the engine's message (Failed, NotChecked)
};

// Identifies the file through the index file and checks it line by line. Never throws; every
// failure is an outcome with a message.
FileCheckResult checkFile(const QString& fileName, const QString& indexFile);

// Text of the thread's current error object, else a description of the result code.
QString describeFailure(long hr);

}  // namespace lumora::validation
