// A program that logs through LumoraLogging when it is registered and carries on without a log
// when it is not, as the viewer does.
//
//   logging_test_client <log folder>
//
// Prints "create: <result code>" and, when the object exists, "logged".
#include "platform/com/activation.h"
#include "platform/com/dispatch_table.h"
#include "platform/text/utf.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: logging_test_client <log folder>\n");
        return 2;
    }
    com::ScopedCoInit init;
    com::ComPtr<IDispatch> log;
    const HRESULT hr = com::createInstance(u"LumoraLogging.LogCom", log);
    std::printf("create: %08X\n", static_cast<unsigned>(hr));
    if (SUCCEEDED(hr)) {
        const std::u16string folder = lumora::text::fromUtf8(argv[1]);
        com::callMethod(log.get(), u"Init", {com::Variant(SHORT(4)), com::Variant(folder)});
        com::callMethod(log.get(), u"LogTrace", {com::Variant(u"TModel"), com::Variant(u"Init()"), com::Variant(u"started")});
        com::callMethod(log.get(), u"LogError", {com::Variant(u"TModel"), com::Variant(u"Load()"), com::Variant(u"r\u00e4kning saknas")});
        std::printf("logged\n");
    }
    // The program's own work goes on with or without a log.
    std::printf("done\n");
    return 0;
}
