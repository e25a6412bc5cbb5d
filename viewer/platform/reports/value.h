// One value of report data: text, integer, currency (exact, in ten-thousandths), date, truth
// value or nothing, with the comparisons and the Swedish display forms of reports.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

namespace lumora::reports {

// What a database column holds, from its declared type.
enum class ColumnType { Text, Integer, Currency, Date, Boolean };

// The column type of a declared SQL type ("CURRENCY", "DATETIME", "INTEGER", ...).
ColumnType columnTypeOf(const QString& declaredType);

class Value {
public:
    enum class Kind { Null, Text, Number, Currency, Date, Bool };

    Value() = default;
    static Value text(QString s);
    static Value number(double d);
    static Value currency(std::int64_t tenThousandths);
    static Value date(QDate d);
    static Value boolean(bool b);

    // Reads a stored text as a value of the column type; text that does not read as that type
    // stays text, so nothing stored is lost.
    static Value fromStored(const QString& stored, ColumnType type);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    const QString& textValue() const { return m_text; }
    double numberValue() const { return m_number; }
    std::int64_t currencyValue() const { return m_currency; }
    QDate dateValue() const { return m_date; }
    bool boolValue() const { return m_bool; }

    // The value as a number when it is one (number, currency, integer text), else nothing.
    std::optional<double> asNumber() const;

    // The value as it was stored (plain text, amounts with a point, dates CCYY-MM-DD).
    QString toPlainText() const;

    // -1, 0, 1; numbers and currency compare by amount, dates by date, the rest as text.
    // Nothing sorts before everything else.
    static int compare(const Value& a, const Value& b);

private:
    Kind m_kind = Kind::Null;
    QString m_text;
    double m_number = 0;
    std::int64_t m_currency = 0;
    QDate m_date;
    bool m_bool = false;
};

// Reads "1234,56", "-1234.5", "1 234,56" into ten-thousandths; nothing when it is no amount.
std::optional<std::int64_t> parseAmount(const QString& text);

// "1 234,56" and "-12,00": an amount with two decimals, blanks between thousands.
QString formatAmount(std::int64_t tenThousandths);

// How a report field shows a value: "amount", "integer", "date" (CCYY-MM-DD) or "text".
QString formatValue(const Value& value, const QString& format);

}  // namespace lumora::reports
