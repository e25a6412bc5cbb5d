// Fuzz entry: arbitrary bytes walked line by line through rule books with a sequence, without
// one and with an InOrder root. Every walk must end, move forward or fail with the 562 it
// documents, and never read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/validation/parser.h"

namespace {

constexpr std::string_view kSections = "<actions/><formatings/><validations/><scripts/></KADOfile>";

const std::string kRuleBooks[] = {
    // A sequence with a state that may not end.
    R"(<KADOfile FileType="S"><layout ID="L" Sequence="M">
<R ID="A" Line="True" IdentifyString="1-1=A"/><R ID="B" Line="True" IdentifyString="2-3=BB;1-1=X"/>
<R ID="C" Line="True" IdentifyString="5-5=C"/><R ID="N" Line="True"/></layout>
<sequences><Seq ID="M"><State ID="S"><T NextUnit="A" NextState="T"/></State>
<State ID="T" EndSequence="False"><T NextUnit="N" NextState="T"/><T NextUnit="B" NextState="T"/>
<T NextUnit="C" NextState="E"/></State><State ID="E" EndSequence="True"/></Seq></sequences>)",
    // No sequence: any child, ending anywhere.
    R"(<KADOfile FileType="F"><layout ID="L"><R ID="A" Line="True" IdentifyString="1-1=A"/>
<R ID="B" Line="True" IdentifyString="3-3=B"/></layout><sequences/>)",
    // An InOrder root: each child at most once.
    R"(<KADOfile FileType="O"><layout ID="L" InOrder="True"><R ID="A" Line="True" IdentifyString="1-1=A"/>
<R ID="B" Line="True" IdentifyString="1-1=B"/><R ID="C" Line="True" IdentifyString="1-1=C"/></layout><sequences/>)",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 1) return 0;
    kado::RegelBok ruleBook;
    const std::unique_ptr<kado::LayoutNode> layout = ruleBook.LoadContent(
        kRuleBooks[bytes[0] % std::size(kRuleBooks)] + std::string(kSections), "/");
    const std::string data(reinterpret_cast<const char*>(bytes + 1), size - 1);

    std::size_t position = 0;
    while (position < data.size()) {
        ruleBook.states().clear();
        kado::Parser parser(ruleBook, data, u"fuzz", u"fuzz.xml");
        std::size_t next = position;
        try {
            next = parser.ValidateFile(*layout, position);
        } catch (const kado::KadoException&) {
            if (!parser.failed() || parser.errorLinenr() < 1) std::abort();
            break;
        }
        if (next > data.size()) std::abort();
        if (parser.acceptedLines() == 0) break;  // the check ends here as a failure
        if (next <= position) std::abort();      // a pass that accepted lines must move on
        position = next;
    }
    return 0;
}
