// Fuzz entry: arbitrary bytes read in each encoding through lines, fields, patterns and the
// unit choice. Every loop must end and nothing may be read outside the text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/reading/unit_locator.h"

namespace {

using kado::InputBuffer;
using kado::UnitDefinition;

const std::u16string_view kEncodings[] = {u"ISO-8859-1", u"UTF-8", u"UTF-16", u"ASCII+", u"UTF-7"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two bytes are taken as settings; with fewer, size - 2 would wrap around.
    if (size < 2) return 0;
    const std::u16string_view encoding = kEncodings[data[0] % std::size(kEncodings)];
    const bool inOrder = (data[1] & 1) != 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 2), size - 2));

    UnitDefinition line;
    line.line = true;
    line.maxStartPos = 2;
    line.conditions = {{false, u"\\d||\\u", 0, 0}};
    UnitDefinition tagged;
    tagged.startText = u"\\u\\d";
    tagged.endText = u"\\n";
    tagged.replacements = {{u"\\e", u""}};
    UnitDefinition field;
    // The second byte also varies the units: 7 gives in-order choice, index 2 + 1 = 3 and, below,
    // length 1 + 7 = 8.
    field.index = 2 + data[1] % 3;
    UnitDefinition fixed;
    fixed.length = 1 + data[1] % 9;
    fixed.conditions = {{true, u"\\p", 0, 0}};
    // Holds pointers to the locals above, so they must outlive every use of the list.
    const std::vector<const UnitDefinition*> candidates = {&line, &tagged, &field, &fixed};

    InputBuffer text;
    text.attach(in, encoding);
    text.SetReplacements({{u"A\\d", u"xy"}});
    while (!text.AtEnd(0)) {
        while (kado::ChosenUnit chosen = kado::ChooseUnit(candidates, text, inOrder)) {
            // Runs the choice again on the text of the chosen unit, as for nested units; the
            // result is not needed.
            kado::ChooseUnit({&field, &fixed}, chosen.text, true);
        }
        // When no candidate fits, skipping one unit moves the outer loop on towards the end.
        text.skip(1);
    }
    return 0;
}
