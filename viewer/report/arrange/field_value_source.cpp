/*
 * Returns a callable that creates its reader on the first call and shares it among all its copies,
 * since std::function needs copyable captures and a unique_ptr is not copyable.
 */
#include "viewer/report/arrange/field_value_source.h"

#include <memory>

#include "viewer/overview/kado_xml_reader.h"

namespace lumora {

TFieldValueSource MakeFieldValueSource(const QString& internalFile, int filepartNr) {
    auto reader = std::make_shared<std::unique_ptr<KadoXmlReader>>();
    return [reader, internalFile, filepartNr](const QString& record, const QString& field) {
        if (!*reader) *reader = std::make_unique<KadoXmlReader>(internalFile);
        return (*reader)->distinctFieldValues(filepartNr, record, field);
    };
}

}  // namespace lumora
