/*
 * Looks up which file types go with a given one by streaming through the index file's XML, and
 * appends either the whole group or the type alone to the caller's list, whose earlier entries
 * stay.
 */
#include "viewer/model/combination_group.h"

#include <QFile>
#include <QXmlStreamReader>

namespace lumora {

void AddCombinationGroup(const QString& indexFile, const QString& fileType, QStringList& list)
{
    QFile file(indexFile);
    if (file.open(QIODevice::ReadOnly)) {
        QXmlStreamReader xml(&file);
        // A group's members, while inside a group; depth counts elements below it.
        QStringList group;
        bool inGroup = false;
        bool seen = false;
        int depth = 0;
        QStringList found;  // the first group holding fileType
        bool haveFound = false;
        while (!xml.atEnd() && !xml.hasError()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (inGroup) {
                    // Only direct children are members: a child raises depth to 1 and counts, an
                    // element inside it raises depth to 2 and does not.
                    if (++depth == 1) {
                        const QXmlStreamAttributes attributes = xml.attributes();
                        // A child without attributes still takes a place in the group, as an empty
                        // entry.
                        const QString value = attributes.isEmpty() ? QString() : attributes.first().value().toString();
                        group << value;
                        if (value == fileType) seen = true;
                    }
                } else if (xml.name() == QLatin1String("CombinationGroup")) {
                    inGroup = true;
                    depth = 0;
                    group.clear();
                    seen = false;
                }
            } else if (token == QXmlStreamReader::EndElement && inGroup) {
                // At depth 0 the end tag is the group's own; deeper ones only undo their start
                // tag.
                if (depth == 0) {
                    inGroup = false;
                    // Reading goes on after the first match, because an error further down must
                    // still discard it.
                    if (seen && !haveFound) {
                        found = group;
                        haveFound = true;
                    }
                } else {
                    --depth;
                }
            }
        }
        // A document that cannot be read whole has no groups.
        if (haveFound && !xml.hasError()) {
            list << found;
            return;
        }
    }
    // Reached on every failure as well, so the caller gets at least the type it asked for.
    list << fileType;
}

}  // namespace lumora
