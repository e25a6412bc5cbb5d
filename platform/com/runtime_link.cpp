// One per-thread runtime state for the whole process.
//
// Every library that links this runtime statically carries its own copy of it. The first
// module (normally the program) owns the state; when it loads a server it hands the server its
// link, and from then on the server's SetErrorInfo, GetErrorInfo, CoInitialize and
// CoCreateInstance go to the program's, so an error object set inside a server is read back by
// its caller.
#include "platform/com/internal/runtime.h"

#include <atomic>

namespace com {

namespace {

const RuntimeLink kOwnLink{
    1,
    &internal::localSetErrorInfo,
    &internal::localGetErrorInfo,
    &internal::localIsInitialized,
    &internal::localInitialize,
    &internal::localUninitialize,
    &internal::localCreateInstance,
};

std::atomic<const RuntimeLink*> g_attached{nullptr};

}  // namespace

const RuntimeLink& runtimeLink()
{
    const RuntimeLink* link = g_attached.load(std::memory_order_acquire);
    return link ? *link : kOwnLink;
}

void attachRuntime(const RuntimeLink* link)
{
    if (!link || link == &kOwnLink || link->version < 1) return;
    // The first link wins: a module keeps the state it started with.
    const RuntimeLink* expected = nullptr;
    g_attached.compare_exchange_strong(expected, link, std::memory_order_acq_rel);
}

}  // namespace com
