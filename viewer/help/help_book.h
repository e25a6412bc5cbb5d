#pragma once
// The help's pages: the contents (toc.xml of the help folder), the page of a help context, and
// a word search over the pages' text.

#include <QList>
#include <QString>
#include <QStringList>

namespace lumora::help {

struct HelpTopic {
    QString title;     // as the contents shows it
    QString file;      // page file name inside the help folder
    int context = 0;   // help context number, 0 when none
};

class HelpBook {
public:
    // Reads folder/toc.xml. False (and an empty book) when it is missing or malformed.
    bool load(const QString& folder);

    QString folder() const { return m_folder; }
    // The contents page's full path.
    QString contentsPage() const;
    const QList<HelpTopic>& topics() const { return m_topics; }
    // The full path of the page for a help context; the contents page for an unknown one.
    QString pageForContext(int context) const;
    // Topics whose title or text holds every word of the query (letter case ignored), in
    // contents order.
    QList<HelpTopic> search(const QString& query) const;
    // The full path of a topic's page.
    QString pagePath(const HelpTopic& topic) const;

private:
    QString m_folder;
    QString m_contents;           // contents page file name
    QList<HelpTopic> m_topics;
    QStringList m_texts;          // plain text of each topic, for the search
};

// The help folder delivered with the program: help/ beside it, ../share/lumora/help, else the
// source tree's data/help. Empty when none has a toc.xml.
QString findHelpFolder();

}  // namespace lumora::help
