// Nanoseconds per statement on the path a conversion takes for every field with a format or a
// check: the delivered BgMax rule book's script host, FIELDS placed on a field of a record,
// the statement run, RESULT read back. One iteration is one statement.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/com/class_registration.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/rulebook/xml_node.h"
#include "engine/script/record_scripts_factory.h"
#include "platform/com/activation.h"

namespace {

// The component runtime, the classes the host binds and the rule book, made once.
struct Setup {
    com::ScopedCoInit coInit;
    kado::InProcessClasses classes;
    kado::RegelBok ruleBook;
    std::unique_ptr<kado::LayoutNode> layout;
    std::unique_ptr<kado::IRecordScripts> scripts;

    Setup() {
        layout = ruleBook.Load(std::string(LUMORA_SOURCE_DIR) + "/data/rulebooks/bgmax.xml");
        scripts = kado::scriptHandlerFactory()(ruleBook.modules(), ruleBook.scripts());
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Runs the statement on a payment's amount field, giving the field the values in turn.
void runOnValues(benchmark::State& state, const char16_t* statement, const std::vector<std::u16string>& values) {
    kado::IRecordScripts& scripts = *setup().scripts;
    kado::XmlNode record(u"record");
    kado::XmlNode* field = record.appendChild(u"f");
    field->attributes[u"N"] = u"Betalningsbelopp";
    field->attributes[u"OID"] = u"Betalningsbelopp";
    const std::u16string text(statement);
    std::size_t next = 0;
    for (auto _ : state) {
        field->text = values[next];
        if (++next == values.size()) next = 0;
        scripts.runStatement(*field, text);
        benchmark::DoNotOptimize(field->text.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FieldStatement(benchmark::State& state, const char16_t* statement, const char16_t* value) {
    runOnValues(state, statement, {std::u16string(value)});
}

// A field value of the given kind for the n-th payment. Every value differs from the 4,095 before
// it, so the script host's result tables for pure functions do not answer and the procedures'
// loops run as they do on a real file.
enum class ValueKind { Amount, Digits, Kronor };

std::u16string nthValue(ValueKind kind, unsigned n) {
    const unsigned long long x = 1000003ULL * n + 12345;
    std::u16string digits;
    for (unsigned long long v = x; v; v /= 10) digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
    switch (kind) {
    case ValueKind::Amount: return std::u16string(18 - digits.size(), u'0') + digits;
    case ValueKind::Digits: return std::u16string(10 - std::min<std::size_t>(10, digits.size()), u'0') + digits.substr(0, 10);
    case ValueKind::Kronor: return digits.substr(0, digits.size() - 2) + u"," + digits.substr(digits.size() - 2);
    }
    return digits;
}

void BM_FieldStatementVaried(benchmark::State& state, const char16_t* statement, ValueKind kind) {
    std::vector<std::u16string> values;
    for (unsigned n = 0; n < 4096; ++n) values.push_back(nthValue(kind, n));
    runOnValues(state, statement, values);
}

// The rule book's formats: the most common one, and the amount of every payment.
BENCHMARK_CAPTURE(BM_FieldStatement, format_trim, u"FIELDS.FieldValue = Trim(FIELDS.FieldValue)",
                  u"Storgatan 2                        ");
BENCHMARK_CAPTURE(BM_FieldStatement, format_amount, u"FIELDS.FieldValue = BgBelopp(FIELDS.FieldValue, False)",
                  u"000000000000012345");
// Its checks: digits only, and an amount (which also adds it to the deposit's sum).
BENCHMARK_CAPTURE(BM_FieldStatement, check_digits, u"BgKollaSiffror", u"0009912346");
BENCHMARK_CAPTURE(BM_FieldStatement, check_amount, u"BgKollaBelopp", u"123,45");
// The same with a different value each time, as on a real file.
BENCHMARK_CAPTURE(BM_FieldStatementVaried, format_amount_varied,
                  u"FIELDS.FieldValue = BgBelopp(FIELDS.FieldValue, False)", ValueKind::Amount);
BENCHMARK_CAPTURE(BM_FieldStatementVaried, check_digits_varied, u"BgKollaSiffror", ValueKind::Digits);
BENCHMARK_CAPTURE(BM_FieldStatementVaried, check_amount_varied, u"BgKollaBelopp", ValueKind::Kronor);

}  // namespace

BENCHMARK_MAIN();
