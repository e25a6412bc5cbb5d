// Fuzz entry: text from outside (script values, registry entries) converted to every variant
// type and parsed as a GUID must never crash, and a converted number printed and read back
// must give the same type.
#include "platform/com/guid.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr VARTYPE kTargets[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8, VT_R4,
                                           VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR, VT_EMPTY, VT_NULL};
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    std::string ascii(reinterpret_cast<const char*>(data), size);

    (void)com::parseGuid(text);
    (void)com::parseGuid(std::string_view(ascii));

    com::Variant source(text);
    com::Variant narrow(std::u16string(ascii.begin(), ascii.end()));
    for (VARTYPE vt : kTargets) {
        for (const com::Variant* from : {&source, &narrow}) {
            com::Variant out;
            if (FAILED(VariantChangeType(&out, from, 0, vt))) continue;
            com::Variant printed;
            if (FAILED(VariantChangeType(&printed, &out, 0, VT_BSTR))) continue;
            com::Variant back;
            if (vt != VT_ERROR && vt != VT_NULL && SUCCEEDED(VariantChangeType(&back, &printed, 0, vt)) &&
                back.vt != vt)
                std::abort();
        }
    }
    return 0;
}
