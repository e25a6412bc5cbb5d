// Record selection formulas: {Table.Field} = 'x', <>, <, >, <=, >=, and, or, not, parentheses,
// DateTime(y,m,d,h,m,s), Date(y,m,d), CCur(x), numbers, 'text' and "text", true and false.
// The text is parsed into an expression tree and evaluated row by row in C++: a value in the
// formula is only ever data, whatever it holds.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "viewer/platform/reports/value.h"

namespace lumora::reports {

class FormulaNode;

class Formula {
public:
    Formula();
    ~Formula();
    Formula(Formula&&) noexcept;
    Formula& operator=(Formula&&) noexcept;

    // Parses the text; an empty (or blank) text selects every row. Throws ReportError naming the
    // position of the first fault.
    static Formula parse(const QString& text);

    bool isEmpty() const { return !m_root; }
    const QString& text() const { return m_text; }

    // The fields named in the formula ("Table.Field"), each once, in order of first use.
    const QStringList& fieldNames() const { return m_fields; }

    // Whether a row is selected; `field(i)` gives the value of fieldNames()[i] for the row.
    // A condition on a missing value (nothing) is false.
    bool matches(const std::function<Value(int)>& field) const;

private:
    QString m_text;
    QStringList m_fields;
    std::unique_ptr<FormulaNode> m_root;
};

}  // namespace lumora::reports
