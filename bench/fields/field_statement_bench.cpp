// Nanoseconds per statement on the path a conversion takes for every field with a format or a
// check: the delivered BgMax rule book's script host, FIELDS placed on a field of a record,
// the statement run, RESULT read back. One iteration is one statement.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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

void BM_FieldStatement(benchmark::State& state, const char16_t* statement, const char16_t* value) {
    kado::IRecordScripts& scripts = *setup().scripts;
    kado::XmlNode record(u"record");
    kado::XmlNode* field = record.appendChild(u"f");
    field->attributes[u"N"] = u"Betalningsbelopp";
    field->attributes[u"OID"] = u"Betalningsbelopp";
    const std::u16string text(statement);
    for (auto _ : state) {
        field->text = value;
        scripts.runStatement(*field, text);
        benchmark::DoNotOptimize(field->text.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The rule book's formats: the most common one, and the amount of every payment.
BENCHMARK_CAPTURE(BM_FieldStatement, format_trim, u"FIELDS.FieldValue = Trim(FIELDS.FieldValue)",
                  u"Storgatan 2                        ");
BENCHMARK_CAPTURE(BM_FieldStatement, format_amount, u"FIELDS.FieldValue = BgBelopp(FIELDS.FieldValue, False)",
                  u"000000000000012345");
// Its checks: digits only, and an amount (which also adds it to the deposit's sum).
BENCHMARK_CAPTURE(BM_FieldStatement, check_digits, u"BgKollaSiffror", u"0009912346");
BENCHMARK_CAPTURE(BM_FieldStatement, check_amount, u"BgKollaBelopp", u"123,45");

}  // namespace

BENCHMARK_MAIN();
