/*
 * Finds the folders the file-parts page is read from and written to, and writes it. The output
 * folder is a temporary one, created on first request and then shared by later calls through a
 * function-local static, unless an override is set. The template folder is found by probing a few
 * places for the template file. Writing copies the template's images first and saves the page
 * last, with its text turned into ANSI bytes and character references.
 */
#include "viewer/overview/page_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/text/code_page.h"

namespace lumora {

namespace {

std::unique_ptr<QTemporaryDir>& ownFolder() {
    static std::unique_ptr<QTemporaryDir> folder;  // removed by its destructor at exit
    return folder;
}

QString& folderOverride() {
    static QString folder;
    return folder;
}

bool copyOver(const QString& from, const QString& to) {
    // QFile::copy does not overwrite, so an existing target has to go first; if the copy then
    // fails, the old file is gone too.
    if (QFileInfo::exists(to) && !QFile::remove(to)) return false;
    return QFile::copy(from, to);
}

}  // namespace

QString temporaryRoot() {
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(name);
        // A variable that is set but empty counts as unset, and TEMP wins over TMPDIR.
        if (!value.isEmpty()) return value;
    }
    return QStringLiteral("/tmp");
}

QString viewerTempFolder() {
    // Checked on each call, so an override takes effect at once, and setting an empty one returns
    // to the temporary folder.
    if (!folderOverride().isEmpty()) return folderOverride();
    std::unique_ptr<QTemporaryDir>& folder = ownFolder();
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>(QDir(temporaryRoot()).filePath(QStringLiteral("lumora-XXXXXX")));
        if (!folder->isValid()) {
            // Dropping the failed folder lets the next call try again instead of returning an
            // unusable path.
            folder.reset();
            return QString();
        }
    }
    return folder->path();
}

void setViewerTempFolder(const QString& folder) { folderOverride() = folder; }

QString filePartsPagePath() {
    const QString folder = viewerTempFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromUtf16(kPageFileName));
}

QString programHtmlFolder() {
    const QDir program(QCoreApplication::applicationDirPath());
    QStringList candidates{program.filePath(QStringLiteral("Html")), program.filePath(QStringLiteral("html")),
                           program.filePath(QStringLiteral("../share/lumora/html"))};
#ifdef LUMORA_SOURCE_HTML_DIR
    candidates << QStringLiteral(LUMORA_SOURCE_HTML_DIR);
#endif
    for (const QString& folder : candidates)
        if (QFileInfo::exists(QDir(folder).filePath(QString::fromUtf16(kTemplateFileName))))
            return QDir::cleanPath(folder);
    // With no template found, the first candidate is still returned, so callers get a path but
    // opening the template there fails.
    return QDir::cleanPath(candidates.first());
}

QStringList templateImageNames() {
    QStringList names;
    for (int i = 1; i <= 8; ++i) names << QStringLiteral("Start.%1.gif").arg(i);
    for (int i = 9; i <= 11; ++i) names << QStringLiteral("Start.%1.jpg").arg(i);
    names << QStringLiteral("VX.jpg");
    return names;
}

QByteArray encodePage(const QString& html) {
    const int codePage = lumora::text::ansiCodePage();
    QByteArray out;
    out.reserve(html.size());
    std::string bytes;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c.unicode() < 0x80) {
            out.append(char(c.unicode()));
            continue;
        }
        // A pair of surrogates is one character: never representable in a single-byte code page.
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < html.size() && html.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, html.at(i + 1));
            ++i;
        } else {
            bool lost = false;
            bytes.clear();
            const char16_t unit = c.unicode();
            // A character is kept as bytes only if encoding succeeds and reports no loss;
            // otherwise it falls through to the reference below.
            if (lumora::text::encode(codePage, std::u16string_view(&unit, 1), bytes, &lost) && !lost) {
                out.append(bytes.data(), qsizetype(bytes.size()));
                continue;
            }
        }
        // A numeric reference does not depend on the page's character set. The pair D83D DE00
        // becomes the single reference for 128512 (0x1F600), its second half already skipped by
        // ++i.
        out.append("&#" + QByteArray::number(uint(code)) + ';');
    }
    return out;
}

bool writePageFiles(const QString& folder, const QString& templateFolder, const QString& html) {
    // Empty is what viewerTempFolder returns on failure; QDir would take it as the current
    // directory.
    if (folder.isEmpty()) return false;
    const QDir target(folder);
    if (!target.mkpath(QStringLiteral("bilder"))) return false;
    const QDir images(QDir(templateFolder).filePath(QStringLiteral("bilder")));
    for (const QString& name : templateImageNames()) {
        // An image missing from the template folder is skipped, but one that cannot be copied
        // stops the write before the page is touched.
        if (!QFileInfo::exists(images.filePath(name))) continue;
        if (!copyOver(images.filePath(name), target.filePath(QStringLiteral("bilder/") + name))) return false;
    }
    // Written aside and renamed, so that the browser never reads half a page.
    QSaveFile page(target.filePath(QString::fromUtf16(kPageFileName)));
    if (!page.open(QIODevice::WriteOnly)) return false;
    page.write(encodePage(html));
    // Also reports an error from the write above; in that case a page saved earlier stays as it
    // was.
    return page.commit();
}

}  // namespace lumora
