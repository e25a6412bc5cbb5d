/*
 * Turns a help folder's toc.xml into a list of topics and answers page lookups and word searches
 * from memory. load fills the folder, the contents name, the topics and their texts together; the
 * lookups then join the folder with a stored file name. Topics and texts share their positions,
 * which search relies on. findHelpFolder finds a folder that load can be given.
 */
#include "viewer/help/help_book.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>
#include <QXmlStreamReader>

namespace lumora::help {

namespace {

// Goes through an HTML document so that tags vanish and entities are decoded, leaving the words a
// reader would see. An unreadable page gives an empty text.
QString plainText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    return document.toPlainText();
}

}  // namespace

bool HelpBook::load(const QString& folder) {
    // Emptied before anything can fail, so a failed load does not leave the previous book's pages
    // behind.
    m_folder.clear();
    m_contents.clear();
    m_topics.clear();
    m_texts.clear();
    QFile toc(QDir(folder).filePath(QStringLiteral("toc.xml")));
    if (!toc.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader xml(&toc);
    QString contents;
    QList<HelpTopic> topics;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("helptoc")) {
            contents = xml.attributes().value(QLatin1String("contents")).toString();
        } else if (xml.name() == QLatin1String("topic")) {
            const auto attributes = xml.attributes();
            // toInt gives 0 for a missing or non-numeric context, the same number that means none.
            HelpTopic topic{attributes.value(QLatin1String("title")).toString(),
                            attributes.value(QLatin1String("file")).toString(),
                            attributes.value(QLatin1String("context")).toInt()};
            // Pages come from this folder only.
            if (topic.file.isEmpty() || topic.file.contains(u'/') || topic.file.contains(u'\\')) {
                return false;
            }
            topics << topic;
        }
    }
    // atEnd is also true after a parse error, so the end of the loop alone does not prove a whole
    // document. The members are set only after this check.
    if (xml.hasError() || contents.isEmpty()) return false;
    m_folder = QDir(folder).absolutePath();
    m_contents = contents;
    m_topics = topics;
    // An unreadable page still adds an entry, which keeps m_texts in step with m_topics.
    for (const HelpTopic& topic : m_topics) m_texts << plainText(pagePath(topic));
    return true;
}

QString HelpBook::contentsPage() const {
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(m_contents);
}

QString HelpBook::pagePath(const HelpTopic& topic) const { return QDir(m_folder).filePath(topic.file); }

QString HelpBook::pageForContext(int context) const {
    for (const HelpTopic& topic : m_topics) {
        // Topics without a context carry 0, so 0 must not match them. With duplicate numbers the
        // first topic wins.
        if (topic.context == context && context != 0) return pagePath(topic);
    }
    return contentsPage();
}

QList<HelpTopic> HelpBook::search(const QString& query) const {
    const QStringList words = query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QList<HelpTopic> found;
    // Without this return a blank query would match every topic, as there is no word to fail on.
    if (words.isEmpty()) return found;
    for (qsizetype i = 0; i < m_topics.size(); ++i) {
        // The line break keeps the title's last word from running into the text's first: "Skriv"
        // and "Ut" do not match "skrivut".
        const QString haystack = m_topics[i].title + u'\n' + m_texts.value(i);
        bool all = true;
        for (const QString& word : words) {
            if (!haystack.contains(word, Qt::CaseInsensitive)) {
                all = false;
                break;
            }
        }
        if (all) found << m_topics[i];
    }
    return found;
}

QString findHelpFolder() {
    const QDir program(QCoreApplication::applicationDirPath());
    QStringList candidates{program.filePath(QStringLiteral("help")),
                           program.filePath(QStringLiteral("../share/lumora/help"))};
#ifdef LUMORA_SOURCE_HELP_DIR
    candidates << QStringLiteral(LUMORA_SOURCE_HELP_DIR);
#endif
    for (const QString& folder : candidates) {
        if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("toc.xml")))) {
            return QDir::cleanPath(QDir(folder).absolutePath());
        }
    }
    return {};
}

}  // namespace lumora::help
