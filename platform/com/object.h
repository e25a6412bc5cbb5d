#pragma once
// com::Object: base of server classes, with reference counting and QueryInterface from the
// list of interfaces the class implements.
//
//   class Logger : public com::Object<ILogger, ISupportErrorInfo> { ... };
//   com::ComPtr<Logger> p = com::make<Logger>(args...);

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

#include <atomic>
#include <new>
#include <type_traits>

namespace com {

// Live objects plus LockServer locks of this module; DllCanUnloadNow answers from it.
long moduleLockCount();
// Counts one more object or lock.
void moduleLock();
// Counts one fewer object or lock.
void moduleUnlock();

namespace detail {
template <class I>
concept HasBase = requires { typename I::Base; };

// True when interface I answers riid: its own IID, IDispatch/IUnknown when it derives from them,
// and its declared Base chain.
template <class I>
constexpr bool answers(const IID& riid)
{
    if (riid == I::kIid) return true;
    if constexpr (std::is_base_of_v<IDispatch, I>)
        if (riid == IID_IDispatch) return true;
    if constexpr (HasBase<I>) {
        if constexpr (!std::is_same_v<typename I::Base, I>) return answers<typename I::Base>(riid);
    }
    return false;
}
template <class First, class...>
struct FirstOf {
    using type = First;
};
}  // namespace detail

// Implements IUnknown for a class deriving from the given interfaces. The first interface gives
// the object's identity (its IUnknown). Objects start with no reference: create them with
// com::make, which returns the first reference.
template <class... Interfaces>
class Object : public Interfaces... {
    using Primary = typename detail::FirstOf<Interfaces...>::type;

public:
    Object() { moduleLock(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { moduleUnlock(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        IUnknown* found = nullptr;
        if (riid == IID_IUnknown)
            found = identity();
        else
            (void)(... || (detail::answers<Interfaces>(riid) &&
                           (found = static_cast<IUnknown*>(static_cast<Interfaces*>(this)))));
        if (!found) found = queryOther(riid);
        if (!found) return E_NOINTERFACE;
        found->AddRef();
        *ppv = found;
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

    // The object's IUnknown (no AddRef).
    IUnknown* identity() { return static_cast<IUnknown*>(static_cast<Primary*>(this)); }

protected:
    // Interfaces beyond the base list (for example a tear-off); null when not supported.
    // The pointer returned is AddRef'ed by QueryInterface.
    virtual IUnknown* queryOther(REFIID) { return nullptr; }

private:
    std::atomic<ULONG> m_refs{0};
};

// Creates an object and returns the first reference; empty when construction fails.
template <class T, class... Args>
ComPtr<T> make(Args&&... args)
{
    try {
        return ComPtr<T>(new T(std::forward<Args>(args)...));
    } catch (...) {
        return ComPtr<T>();
    }
}

// Creates an object and returns its interface riid in *ppv, as IClassFactory::CreateInstance does.
template <class T, class... Args>
HRESULT createInstance(REFIID riid, void** ppv, Args&&... args)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ComPtr<T> object;
    try {
        object = ComPtr<T>(new T(std::forward<Args>(args)...));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
    return object->QueryInterface(riid, ppv);
}

}  // namespace com
