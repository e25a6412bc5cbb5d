/*
 * Picks the temporary folder from the environment and creates empty files there, named after the
 * current time packed into 32 bits.
 */
#include "viewer/model/temp_file.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumora {

QString tempFolder()
{
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value;
    }
    return QStringLiteral("/tmp");
}

qint32 dosDateTime(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // 2026-12-14 packs as 46, 12 and 14: 23552 + 384 + 14 = 23950.
    const quint32 date = (quint32(d.year() - 1980) << 9) | (quint32(d.month()) << 5) | quint32(d.day());
    const quint32 time = (quint32(t.hour()) << 11) | (quint32(t.minute()) << 5) | quint32(t.second() / 2);
    // From 2044 on the year reaches the top bit, so the number, and with it the file name, turns
    // negative.
    return static_cast<qint32>((date << 16) | time);
}

QString GetTempFile()
{
    const QString base = QDir(tempFolder()).filePath(QStringLiteral("KTF") +
                                                     QString::number(dosDateTime(QDateTime::currentDateTime())));
    // The stamp repeats for two seconds; O_EXCL makes the file system arbitrate between loads.
    for (int n = 0; n < 10000; ++n) {
        const QString path = base + (n ? QStringLiteral("_%1").arg(n) : QString()) + QStringLiteral(".tmp");
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another number; other errors, such as a missing folder, end
        // the search.
        if (errno != EEXIST) return QString();
    }
    return QString();
}

}  // namespace lumora
