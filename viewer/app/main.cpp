// LumoraPresentation: the viewer of Swedish bank and payment files.
//
//   LumoraPresentation [debugmode] [-filename FILE] [-indexfile INDEXFILE] [-bank BANK]
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>

#include "platform/com/activation.h"
#include "viewer/app/ui_script.h"
#include "viewer/forms/about_box.h"
#include "viewer/forms/choose_from_list.h"
#include "viewer/forms/dialog_host.h"
#include "viewer/forms/loading_window.h"
#include "viewer/forms/main_window.h"
#include "viewer/report/simple_viewer_engine.h"
#include "viewer/forms/tool_commands.h"
#include "viewer/log/diagnostic_log.h"
#include "viewer/model/component_servers.h"
#include "viewer/model/model.h"
#include "viewer/settings/settings_dialog.h"
#include "viewer/settings/stored_values.h"

namespace {

// Folders that may hold the component servers: beside the program, the installed library folder,
// and the build tree's own (a program started from its build).
QStringList serverFolders()
{
    const QString program = lumora::settings::programFolder();
    QStringList folders = {program, QDir(program).filePath(QStringLiteral("../lib/lumora")),
                           QDir(program).filePath(QStringLiteral("../lib"))};
#ifdef LUMORA_BUILD_SERVER_DIRS
    folders << QString::fromUtf8(LUMORA_BUILD_SERVER_DIRS).split(QLatin1Char('|'));
#endif
    return folders;
}

// What an installation step would have stored: the delivered index file, when none is stored or
// the stored one is gone (an installation removed or moved), which would stop every read.
void rememberDeliveredIndexFile()
{
    using namespace lumora::settings;
    const QString stored = ReadRegValue(QString(), QStringLiteral("kadoindexfile"));
    if (!stored.isEmpty() && QFileInfo::exists(stored)) return;
    const QString index = findDataFile(QStringLiteral("rulebooks/KadoIndexFile.xml"));
    if (index.isEmpty()) return;
    WriteRegValue(QString(), QStringLiteral("kadoindexfile"), index);
    lumora::log::remember(QStringLiteral("TModel"), QStringLiteral("InitStartValues()"),
                          QStringLiteral("Stored the delivered index file: ") + index);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumora Presentation"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumora Presentation"));
    QApplication::setApplicationVersion(QStringLiteral(LUMORA_PRESENTATION_VERSION));
    // The icon the installation puts into the desktop's icon theme.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("lumora-presentation")));
    com::ScopedCoInit coInit;

    // A first start from a build or an installation registers the servers it finds beside it.
    for (const QString& line : lumora::registerMissingServers(lumora::viewerServers(), serverFolders())) {
        lumora::log::remember(QStringLiteral("LumoraPresentation"), QStringLiteral("main()"), line);
        qInfo("%s", qPrintable(line));
    }
    rememberDeliveredIndexFile();

    lumora::log::note(QStringLiteral("Application start"));
    lumora::log::createLogObject();
    lumora::log::note(QStringLiteral("Creating model instance."));
    lumora::TModel model;
    model.setViewEngineFactory(lumora::simpleViewerFactory());

    lumora::TfrmVXMain mainWindow(model);
    lumora::TfrmSettings settings(&mainWindow);
    lumora::TfrmAbout about(&mainWindow);
    lumora::TfrmLoading splash;
    lumora::TfrmChooseFromList chooser(&mainWindow);
    lumora::DialogHost dialogs(&settings, &chooser, &splash);
    model.setDialogs(&dialogs);
    mainWindow.toolCommands().setAboutBox(&about);

    // Tests of the installed program drive it through a script of user steps.
    const QString script = lumora::UiScript::scriptFromEnvironment();
    if (!script.isEmpty() && !(new lumora::UiScript(mainWindow, script))->start()) return 3;

    mainWindow.show();
    const int result = app.exec();
    lumora::log::releaseLogObject();
    return result;
}
