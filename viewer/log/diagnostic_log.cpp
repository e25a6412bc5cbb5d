/*
 * Passes trace and error lines to a single COM logging object and holds early lines back until
 * logging is switched on. createLogObject comes first, and switchOn then initialises the object
 * and writes out what remember has collected. The object and the waiting lines live in two
 * function-local statics that all functions here share.
 */
#include "viewer/log/diagnostic_log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "logging/ilog_com.h"
#include "platform/com/activation.h"

namespace lumora::log {

namespace {

// The program's one logging object; empty when it could not be created.
com::ComPtr<ILogCom>& logObject()
{
    // Built on first use, so it does not depend on the order in which other files' statics are
    // initialised.
    static com::ComPtr<ILogCom> object;
    return object;
}

// Lines kept until the log is switched on: class, function, message.
QList<QStringList>& rememberedLines()
{
    static QList<QStringList> lines;
    return lines;
}

// The callers use the result as a temporary, which lives until the logging call it is passed to
// has returned.
com::Bstr bstr(const QString& text) { return com::Bstr(text.toStdU16String()); }

}  // namespace

bool createLogObject()
{
    try {
        com::ComPtr<ILogCom> object;
        // Asks for both a success code and a pointer before the shared object is replaced.
        if (SUCCEEDED(CoCreateInstance(lumora::logging::CLSID_LogCom, nullptr, CLSCTX_INPROC_SERVER, ILogCom::kIid,
                                       object.putVoid())) &&
            object)
            logObject() = object;
    } catch (...) {
        // A program without its log works all the same.
    }
    return haveLogObject();
}

void releaseLogObject()
{
    try {
        logObject() = com::ComPtr<ILogCom>();
    } catch (...) {
    }
}

bool haveLogObject() { return static_cast<bool>(logObject()); }

QString logFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an empty one, so the log folder does not depend on
    // the working directory.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir(state).filePath(QStringLiteral("Orvik/Lumora Presentation"));
}

bool isDebugMode(const QStringList& arguments)
{
    // Entry 0 is the program's name, so a list of one has no argument to test.
    return arguments.size() > 1 && arguments.at(1).toLower() == QStringLiteral("debugmode");
}

void switchOn()
{
    ILogCom* object = logObject().get();
    if (!object) return;
    // Preset, so that Init gets a defined level even if the getter writes nothing.
    SHORT level = lumora::logging::LEVEL_TRACE;
    object->get_LEVEL_TRACE(&level);
    // The service creates one folder level; the state folder above it may not exist yet.
    const QString folder = logFolder();
    // path() is the parent: this creates "Orvik" and leaves "Lumora Presentation" to the service.
    QDir().mkpath(QFileInfo(folder).path());
    object->Init(level, bstr(folder).get());
    trace(QStringLiteral("TfrmVXMain"), QStringLiteral("FormShow()"), QStringLiteral("Application start"));
    for (const QStringList& line : std::as_const(rememberedLines())) trace(line.at(0), line.at(1), line.at(2));
    // Emptied so that a second switchOn does not write the lines again.
    rememberedLines().clear();
}

void remember(const QString& className, const QString& functionName, const QString& message)
{
    rememberedLines().append({className, functionName, message});
}

void trace(const QString& className, const QString& functionName, const QString& message)
{
    if (ILogCom* object = logObject().get())
        object->LogTrace(bstr(className).get(), bstr(functionName).get(), bstr(message).get());
}

void error(const QString& className, const QString& functionName, const QString& message)
{
    if (ILogCom* object = logObject().get())
        object->LogError(bstr(className).get(), bstr(functionName).get(), bstr(message).get());
}

}  // namespace lumora::log
