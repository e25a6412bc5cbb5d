// The script handler behind the internal file writer: a rule book's formats run as statements.
#include "engine/script/record_scripts_factory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/com/class_registration.h"
#include "engine/output/destination_handler.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"
#include "platform/com/activation.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

TEST(RuleBookScripts, FormatsDeleteRenameCombineAndCarryValuesThroughTheWriter)
{
    // Declared first and so destroyed last: the script objects created further down are also
    // released while the runtime is still initialised.
    com::ScopedCoInit coInit;
    InProcessClasses classes;
    const fs::path data = fs::path(LUMORA_SOURCE_DIR) / "engine/script/tests/data";
    // The process id keeps test processes that run at the same time from writing to the same file.
    const fs::path out = fs::temp_directory_path() / ("rule_book_scripts_" + std::to_string(::getpid()) + ".xml");

    RegelBok ruleBook;
    const std::unique_ptr<LayoutNode> layout = ruleBook.Load((data / "formats.xml").string());
    ASSERT_EQ(ruleBook.modules().size(), 1u);
    {
        // The block ends the writer's life before the file is read back.
        DestinationHandler handler;
        handler.setRuleBook(ruleBook);
        handler.setScriptsFactory(scriptHandlerFactory());
        handler.BeginOutput(out.string());
        const std::pair<const char16_t*, const char16_t*> records[][3] = {
            {{u"A", u"a1"}, {u"B", u"b1"}, {u"C", u"c1"}},
            {{u"A", u"a2"}, {u"B", u"b2"}, {u"C", u"c2"}},
        };
        // One handler writes both records, with clear() between them. C shows what outlives that
        // call: the first record gives "/c1", as nothing was kept yet, and the second "c1/c2",
        // with the first record's C in front. A is missing from the output, yet its value still
        // reaches B, as in "a1+b1".
        for (const auto& fields : records) {
            ReadContext& record = handler.root().beginUnit(ruleBook.unit(u"Rec"), u"Rec");
            for (const auto& [id, value] : fields) record.beginUnit(ruleBook.unit(id), id).setValue(value);
            handler.SaveRecord(u"R");
            handler.clear();
        }
        handler.finish();
    }
    std::ifstream in(out, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Removed before the comparison, so a mismatch leaves no file behind.
    fs::remove(out);
    EXPECT_EQ(text.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadoInternalFile><file FileType=\"TEST\">"
              "<record N=\"R\"><f N=\"Belopp\" OID=\"B\">a1+b1</f><f N=\"C\" OID=\"C\">/c1</f></record>"
              "<record N=\"R\"><f N=\"Belopp\" OID=\"B\">a2+b2</f><f N=\"C\" OID=\"C\">c1/c2</f></record>"
              "</file></KadoInternalFile>");
}

}  // namespace
}  // namespace kado
