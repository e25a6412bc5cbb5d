// Table-driven conformance cases: a script, an expression, and what the
// expression gives (its text under the locale) or which error it raises.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vbs::testing {

// One case: code run first with addCode (may be empty), then the expression evaluated.
struct Case {
    const char* name;          // shown when the case fails
    const char16_t* code;      // statements and declarations, or u""
    const char16_t* expr;      // expression to evaluate
    const char16_t* expected;  // CStr of the result; "<Null>", "<Empty>", "<Nothing>", "<Object:TypeName>", "<Array>"
    int32_t error = 0;         // expected error number instead of a result (e.g. 13)
};

// What a case produced.
struct Outcome {
    std::u16string text;  // as in Case::expected
    int32_t error = 0;    // language error number, 0 when none
    int line = 0;         // line of the error
};

// Runs code then evaluates expr on a fresh interpreter with the given locale.
Outcome evaluate(std::u16string_view code, std::u16string_view expr, uint32_t lcid = 1053);
// Runs every case, reporting each failure with the case's name.
void runCases(std::span<const Case> cases, uint32_t lcid = 1053);
// UTF-8 for messages.
std::string utf8(std::u16string_view text);

} // namespace vbs::testing
