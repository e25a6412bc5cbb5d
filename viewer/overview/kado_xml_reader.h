#pragma once
// The viewer's handle on the engine's internal file reader (KadoXML), created by class id through
// the component runtime and called late-bound, so that the viewer never links engine classes.

#include <QString>
#include <QStringList>
#include <stdexcept>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace lumora {

// A failure the reader reported; text is the engine's error description.
class KadoXmlError : public std::runtime_error {
public:
    KadoXmlError(const QString& text, long code);
    QString text() const { return m_text; }  // the description shown to the user
    long code() const { return m_code; }      // the failing result code
private:
    QString m_text;
    long m_code;
};

// The reader object could not be made (server not registered, no IKadoXML).
class KadoXmlCreateError : public KadoXmlError {
public:
    using KadoXmlError::KadoXmlError;
};

// One KadoXML object. Every call either succeeds or throws KadoXmlError.
class KadoXmlReader {
public:
    // Creates the object by CLSID and opens the internal file with Init. Throws
    // KadoXmlCreateError when the object cannot be made, KadoXmlError when Init fails.
    explicit KadoXmlReader(const QString& internalFile);

    int filePartCount();
    QString filePart(int filePartNr);
    // Value of the first field `field` of a record named `record` in part filePartNr; "" if none.
    QString fieldValue(int filePartNr, const QString& record, const QString& field);
    // Values of field `field` of every record named `record` in part filePartNr, in file order.
    QStringList allFieldValues(int filePartNr, const QString& record, const QString& field);
    // The same values once each, in the order they first occur.
    QStringList distinctFieldValues(int filePartNr, const QString& record, const QString& field);

private:
    // Hands each value of allFieldValues to take(std::u16string_view), valid during the call.
    template <class Take>
    void readFieldValues(int filePartNr, const QString& record, const QString& field, Take take);

    com::ComPtr<IDispatch> m_xml;  // the KadoXML object, through its dispatch interface
};

}  // namespace lumora
