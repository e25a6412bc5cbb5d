/*
 * Keeps this module's count of live objects and locks, compares COM objects by identity, and frees
 * the strings an EXCEPINFO owns.
 */
#include "platform/com/object.h"

#include <atomic>

namespace com {

namespace {
// Per module: each server library has its own copy of this counter.
std::atomic<long> g_moduleLocks{0};
}  // namespace

long moduleLockCount() { return g_moduleLocks.load(); }

void moduleLock() { ++g_moduleLocks; }

void moduleUnlock() { --g_moduleLocks; }

bool sameObject(IUnknown* a, IUnknown* b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    ComPtr<IUnknown> ia, ib;
    // An object may hand out a different pointer for each interface, but its IUnknown pointer
    // stays the same, so that is what gets compared.
    if (FAILED(a->QueryInterface(IID_IUnknown, ia.putVoid())) || FAILED(b->QueryInterface(IID_IUnknown, ib.putVoid())))
        return false;
    return ia.get() == ib.get();
}

}  // namespace com

void ClearExcepInfo(EXCEPINFO* pei)
{
    if (!pei) return;
    SysFreeString(pei->bstrSource);
    SysFreeString(pei->bstrDescription);
    SysFreeString(pei->bstrHelpFile);
    *pei = EXCEPINFO{};
}
