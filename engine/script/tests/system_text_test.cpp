/*
 * Checks systemErrorText against a table of HRESULTs and exact texts: system messages, numbered
 * dispatch errors and the hexadecimal fallback.
 */
#include "engine/script/internal/system_text.h"

#include <gtest/gtest.h>

namespace kado::internal {
namespace {

TEST(SystemText, KnownCodesAndTheTwoFallbacks)
{
    struct Row {
        const char* name;
        HRESULT hr;
        const char* text;
    };
    // Dispatch numbers are the decimal offset from 0x80040200: 0x80040215 gives 0x15 = 21, and
    // 0x8004FFFF gives 0xFDFF = 65023.
    const Row rows[] = {
        {"unspecified", E_FAIL, "Unspecified error"},
        {"class not registered (below the dispatch range)", REGDB_E_CLASSNOTREG, "Class not registered"},
        {"first code of the dispatch range", static_cast<HRESULT>(0x80040200u), "IDispatch error #0"},
        {"inside the dispatch range", static_cast<HRESULT>(0x80040215u), "IDispatch error #21"},
        {"last code of the dispatch range", static_cast<HRESULT>(0x8004FFFFu), "IDispatch error #65023"},
        {"script error", static_cast<HRESULT>(0x800A000Du), "Unknown error 0x800A000D"},
        {"success code", S_FALSE, "Unknown error 0x1"},
    };
    for (const Row& r : rows) {
        // Names the row in a failure, since EXPECT_EQ lets the loop go on.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(systemErrorText(r.hr), r.text);
    }
}

}  // namespace
}  // namespace kado::internal
