/*
 * Detects files whose lines end in a bare LF and writes a CR LF copy of such a file for reading.
 * HasUnixLineBreaks judges by the start of the file alone, while ConvertToCRLF rewrites all of it.
 * Neither calls the other, so a caller tests first and then converts.
 */
#include "viewer/model/line_ends.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "viewer/model/temp_file.h"

namespace lumora {

bool HasUnixLineBreaks(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(64 * 1024);
    // The first line's length without its line end, and whether anything follows it.
    qsizetype length = 0;
    while (length < head.size() && head[length] != '\n' && head[length] != '\r') ++length;
    qsizetype after = length;
    if (after < head.size() && head[after] == '\r') ++after;
    if (after < head.size() && head[after] == '\n') ++after;
    const bool onlyLine = after >= head.size() && file.atEnd();
    // With AB, LF and more text, length is 2 and the probe takes up to 12 bytes, reaching into
    // what follows; a lone line needs just the 2 bytes its line end can fill.
    const QByteArray probe = head.left(length + (onlyLine ? 2 : 10));
    if (probe.contains("\r\n")) return false;
    return probe.contains('\n');
}

QString ConvertToCRLF(const QString& fileName)
{
    QFile source(fileName);
    if (!source.open(QIODevice::ReadOnly)) return fileName;
    const QString name = QFileInfo(fileName).fileName();
    QString target = QDir(tempFolder()).filePath(name);
    // Writing the copy over its own source would lose the file.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath())
        target = QDir(tempFolder()).filePath(QStringLiteral("crlf-") + name);

    // QSaveFile puts the copy in place at commit, so a failed write leaves an older copy as it
    // was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return fileName;
    const QByteArray bytes = source.readAll();
    QByteArray converted;
    converted.reserve(bytes.size() + bytes.size() / 40 + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') continue;
        converted += bytes.mid(start, i - start);
        converted += "\r\n";
        // A CR LF pair is passed over as one break, or it would come out as two.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // The last line gets its line end too, as every line written does.
    if (start < bytes.size()) {
        converted += bytes.mid(start);
        converted += "\r\n";
    }
    if (out.write(converted) != converted.size() || !out.commit()) return fileName;
    return target;
}

}  // namespace lumora
