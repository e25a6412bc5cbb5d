#pragma once
// What a welcome-page link asks for: "exit", nothing, or a file relative to the launcher's base
// folder. A file is only ever resolved inside the base folder.

#include <QString>

namespace lumora::install {

struct LinkCommand {
    enum class Kind {
        None,     // empty command: nothing happens
        Exit,     // "exit": the window closes
        Open,     // a file inside the base folder: folder and filePath are set
        Missing,  // the named file does not exist
        Outside,  // the name leaves the base folder (absolute, "..", or a link pointing out)
    };
    Kind kind = Kind::None;
    QString folder;    // absolute folder that becomes the current folder (Open)
    QString filePath;  // absolute path of the file to open (Open)
};

// Resolves a page command against baseFolder (an absolute folder path). Both '/' and '\' separate
// folders, as pages written for other systems use either.
LinkCommand resolveLinkCommand(const QString& baseFolder, const QString& command);

}  // namespace lumora::install
