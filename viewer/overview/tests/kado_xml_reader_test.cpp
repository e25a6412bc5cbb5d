// The viewer's reader of the engine's value lists: every value in file order across the engine's
// 32,767-entry lists, each distinct value once, and the values' code units kept as they are.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/com/activation.h"
#include "viewer/overview/kado_xml_reader.h"

class KadoXmlReaderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SUCCEEDED(m_coInit.result())); }

    void valuesComeInFileOrderOnceOrAll() {
        // 40,000 payments over more than one engine list; payers repeat, one name begins with a
        // byte-order mark, which is part of the value.
        const QString bom = QString(QChar(0xFEFF)) + QStringLiteral("Åsa");
        const QStringList payers{QStringLiteral("Bo & Co"), bom, QStringLiteral("Örn"), QString()};
        constexpr int kPayments = 40000;
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadoInternalFile><file FileType=\"BGMAX\">";
        QStringList all;
        for (int i = 0; i < kPayments; ++i) {
            const QString payer = payers[(i * 7 / 3) % payers.size()];
            all << payer;
            QString escaped = payer;
            escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
            xml += "<record N=\"Betalning\"><f N=\"Nr\">" + QByteArray::number(i) + "</f><f N=\"Namn\">" +
                   escaped.toUtf8() + "</f></record>";
        }
        xml += "</file></KadoInternalFile>";
        const QString path = m_dir.filePath(QStringLiteral("payments.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
        file.close();

        lumora::KadoXmlReader reader(path);
        QCOMPARE(reader.allFieldValues(1, QStringLiteral("Betalning"), QStringLiteral("Namn")), all);
        const QStringList numbers = reader.allFieldValues(1, QStringLiteral("Betalning"), QStringLiteral("Nr"));
        QCOMPARE(numbers.size(), kPayments);
        QCOMPARE(numbers.last(), QString::number(kPayments - 1));

        QStringList distinct;
        for (const QString& payer : all)
            if (!distinct.contains(payer)) distinct << payer;
        QCOMPARE(reader.distinctFieldValues(1, QStringLiteral("Betalning"), QStringLiteral("Namn")), distinct);
        QCOMPARE(distinct.size(), payers.size());
        QVERIFY(distinct.contains(bom));
    }

private:
    com::ScopedCoInit m_coInit;
    QTemporaryDir m_dir;
};

QTEST_MAIN(KadoXmlReaderTest)
#include "kado_xml_reader_test.moc"
