/*
 * Turns stored database text into typed values and values back into text for reports. A declared
 * SQL type is first mapped to a column type, which decides how the stored text is parsed; text
 * that does not parse stays text. Amounts are held as whole ten-thousandths, so 1,00 is 10000, and
 * parsing and formatting them uses integer arithmetic only. A value has one kind and only the
 * field of that kind is filled, so callers look at the kind before they read a field.
 */
#include "viewer/platform/reports/value.h"

#include <cmath>

namespace lumora::reports {

// Only the DATE test is by prefix, so DATETIME is a date too. The other names must match whole,
// and an unknown type becomes Text, which keeps the stored string unchanged.
ColumnType columnTypeOf(const QString& declaredType)
{
    const QString t = declaredType.trimmed().toUpper();
    if (t == QLatin1String("CURRENCY") || t == QLatin1String("MONEY"))
        return ColumnType::Currency;
    if (t.startsWith(QLatin1String("DATE")))
        return ColumnType::Date;
    if (t == QLatin1String("INTEGER") || t == QLatin1String("INT") || t == QLatin1String("LONG"))
        return ColumnType::Integer;
    if (t == QLatin1String("BOOLEAN") || t == QLatin1String("YESNO"))
        return ColumnType::Boolean;
    return ColumnType::Text;
}

Value Value::text(QString s)
{
    Value v;
    v.m_kind = Kind::Text;
    v.m_text = std::move(s);
    return v;
}

Value Value::number(double d)
{
    Value v;
    v.m_kind = Kind::Number;
    v.m_number = d;
    return v;
}

Value Value::currency(std::int64_t tenThousandths)
{
    Value v;
    v.m_kind = Kind::Currency;
    v.m_currency = tenThousandths;
    return v;
}

Value Value::date(QDate d)
{
    Value v;
    v.m_kind = Kind::Date;
    v.m_date = d;
    return v;
}

Value Value::boolean(bool b)
{
    Value v;
    v.m_kind = Kind::Bool;
    v.m_bool = b;
    return v;
}

// Collects whole part and fraction as separate integers, so no binary rounding enters. "-1234.5"
// gives whole 1234 and fraction 5 with one digit, padded to 5000, and so -12345000.
std::optional<std::int64_t> parseAmount(const QString& text)
{
    QString s = text.trimmed();
    s.remove(QLatin1Char(' '));
    // The no-break space also occurs as a thousands separator, and trimming does not reach it
    // inside the number.
    s.remove(QChar(0x00A0));
    if (s.isEmpty())
        return std::nullopt;
    bool negative = false;
    int i = 0;
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        negative = s[0] == QLatin1Char('-');
        i = 1;
    }
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    bool inFraction = false;
    bool anyDigit = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit()) {
            anyDigit = true;
            const int d = c.digitValue();
            if (!inFraction) {
                // Tested before the multiplication, since signed overflow could not be detected
                // afterwards.
                if (whole > (INT64_MAX / 10000 - d) / 10)
                    return std::nullopt;  // beyond what the report can add up exactly
                whole = whole * 10 + d;
            } else if (fractionDigits < 4) {
                // Digits after the fourth decimal are checked but cut, not rounded: "0,12345"
                // gives 1234.
                fraction = fraction * 10 + d;
                ++fractionDigits;
            }
        } else if ((c == QLatin1Char(',') || c == QLatin1Char('.')) && !inFraction) {
            // The first comma or point starts the decimals and a second one fails, so "1.234,56"
            // is no amount.
            inFraction = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign or separator ends here, while ",5" and "5," both pass.
    if (!anyDigit)
        return std::nullopt;
    while (fractionDigits < 4) {
        fraction *= 10;
        ++fractionDigits;
    }
    const std::int64_t value = whole * 10000 + fraction;
    return negative ? -value : value;
}

QString formatAmount(std::int64_t tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // Rounded half away from zero to whole öre.
    std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(tenThousandths) : std::uint64_t(tenThousandths);
    // Adding 50 before the division rounds up from half an öre: 12350 gives 124, shown as 1,24.
    const std::uint64_t ore = (magnitude + 50) / 100;
    QString whole = QString::number(ore / 100);
    // Works from the right so that earlier insertions do not move later positions: 1234567 becomes
    // "1234 567", then "1 234 567".
    for (int pos = whole.size() - 3; pos > 0; pos -= 3)
        whole.insert(pos, QLatin1Char(' '));
    const QString cents = QStringLiteral("%1").arg(ore % 100, 2, 10, QLatin1Char('0'));
    // An amount that rounds to zero loses its minus: -49 gives "0,00".
    return (negative && ore != 0 ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') + cents;
}

// A case that cannot read the text breaks out to the last line, which keeps it untrimmed. The
// result is never Null: an empty string becomes an empty text.
Value Value::fromStored(const QString& stored, ColumnType type)
{
    switch (type) {
    case ColumnType::Currency:
        if (const auto amount = parseAmount(stored))
            return currency(*amount);
        break;
    case ColumnType::Integer: {
        bool ok = false;
        const qlonglong n = stored.trimmed().toLongLong(&ok);
        if (ok)
            return number(double(n));
        break;
    }
    case ColumnType::Date: {
        // The first ten characters hold the date, so a time of day after it is dropped.
        const QDate d = QDate::fromString(stored.left(10), Qt::ISODate);
        if (d.isValid())
            return date(d);
        break;
    }
    case ColumnType::Boolean: {
        const QString t = stored.trimmed().toLower();
        if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("-1"))
            return boolean(true);
        if (t == QLatin1String("0") || t == QLatin1String("false"))
            return boolean(false);
        break;
    }
    case ColumnType::Text:
        break;
    }
    return text(stored);
}

// Text counts when parseAmount accepts it, decimals included. Dates, truth values and Null give
// nothing.
std::optional<double> Value::asNumber() const
{
    switch (m_kind) {
    case Kind::Number:
        return m_number;
    case Kind::Currency:
        return double(m_currency) / 10000.0;
    case Kind::Text: {
        if (const auto amount = parseAmount(m_text))
            return double(*amount) / 10000.0;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString Value::toPlainText() const
{
    switch (m_kind) {
    case Kind::Null:
        return QString();
    case Kind::Text:
        return m_text;
    case Kind::Number:
        return QString::number(m_number, 'g', 15);
    case Kind::Currency: {
        // Reuses the display form, so the plain text also has two decimals: 12345600 gives "1
        // 234,56" and then "1234.56".
        QString s = formatAmount(m_currency);
        s.remove(QLatin1Char(' '));
        s.replace(QLatin1Char(','), QLatin1Char('.'));
        return s;
    }
    case Kind::Date:
        return m_date.toString(Qt::ISODate);
    case Kind::Bool:
        return m_bool ? QStringLiteral("true") : QStringLiteral("false");
    }
    return QString();
}

int Value::compare(const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.m_kind == Kind::Currency && b.m_kind == Kind::Currency)
        return a.m_currency < b.m_currency ? -1 : (a.m_currency > b.m_currency ? 1 : 0);
    if (a.m_kind == Kind::Date && b.m_kind == Kind::Date)
        return a.m_date < b.m_date ? -1 : (a.m_date > b.m_date ? 1 : 0);
    if (a.m_kind == Kind::Text && b.m_kind == Kind::Text) {
        const int c = a.m_text.compare(b.m_text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Reached by mixed kinds, two numbers or two truth values. Number against currency compares as
    // doubles; text is kept out even when it reads as an amount, so text "10" sorts before number
    // 9, by characters.
    const auto x = a.asNumber();
    const auto y = b.asNumber();
    if (x && y && a.m_kind != Kind::Text && b.m_kind != Kind::Text)
        return *x < *y ? -1 : (*x > *y ? 1 : 0);
    const int c = a.toPlainText().compare(b.toPlainText());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A format that does not suit the kind of the value, or is not known here, falls through to the
// plain text.
QString formatValue(const Value& value, const QString& format)
{
    if (value.isNull())
        return QString();
    if (format == QLatin1String("amount")) {
        if (value.kind() == Value::Kind::Currency)
            return formatAmount(value.currencyValue());
        // The product may land just beside the whole ten-thousandth, so it is rounded rather than
        // truncated.
        if (value.kind() == Value::Kind::Number)
            return formatAmount(std::llround(value.numberValue() * 10000.0));
        // Dates and truth values have an empty text, which parses to nothing, so they go on to the
        // plain text.
        if (const auto amount = parseAmount(value.textValue()))
            return formatAmount(*amount);
    }
    // Prints every digit, where the plain text turns to exponent form for numbers of more than 15
    // digits.
    if (format == QLatin1String("integer") && value.kind() == Value::Kind::Number)
        return QString::number(qlonglong(std::llround(value.numberValue())));
    return value.toPlainText();
}

}  // namespace lumora::reports
