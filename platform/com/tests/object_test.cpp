/*
 * Tests a COM object base class, its creation helpers and its smart pointer by way of Dog, a small
 * class that implements two interfaces and counts its own destructions. The Object tests create a
 * Dog, ask it for interfaces by IID, then check pointer identity, null output on failure, and the
 * point at which the last release destroys it. The ComPtr test follows the reference count itself
 * through copy, move, detach and attach. The global destruction counter is shared, so a test that
 * reads it must reset it first.
 */
#include "platform/com/object.h"

#include "platform/com/error_info.h"

#include <gtest/gtest.h>

namespace {

struct IAnimal : IUnknown {
    static constexpr IID kIid = com::guid("{A0000000-0000-0000-0000-000000000001}");
    virtual HRESULT Legs(LONG* n) = 0;
};
struct IDog : IAnimal {
    // Dog lists only IDog, yet the first test expects this parent's IID to be answered too.
    static constexpr IID kIid = com::guid("{A0000000-0000-0000-0000-000000000002}");
    using Base = IAnimal;
    virtual HRESULT Bark() = 0;
};

int g_destroyed = 0;

class Dog : public com::Object<IDog, ISupportErrorInfo> {
public:
    ~Dog() override { ++g_destroyed; }
    HRESULT Legs(LONG* n) override
    {
        *n = 4;
        return S_OK;
    }
    HRESULT Bark() override { return S_OK; }
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

TEST(Object, QueryInterfaceAnswersTheListAndItsBases)
{
    auto dog = com::make<Dog>();
    ASSERT_TRUE(dog);
    struct Row {
        const char* name;
        IID iid;
        bool supported;
    };
    const Row rows[] = {
        {"IUnknown", IID_IUnknown, true},
        {"listed interface", IDog::kIid, true},
        {"its declared base", IAnimal::kIid, true},
        {"second listed interface", IID_ISupportErrorInfo, true},
        {"not implemented", IID_IDispatch, false},
        {"null IID", IID_NULL, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts non-null so that the failing rows prove QueryInterface itself wrote null, not
        // that the variable happened to be null.
        void* p = reinterpret_cast<void*>(1);
        const HRESULT hr = dog->QueryInterface(row.iid, &p);
        EXPECT_EQ(hr, row.supported ? S_OK : E_NOINTERFACE);
        if (row.supported) {
            ASSERT_NE(p, nullptr);
            // Success hands out a counted reference, so each supported row must give it back or
            // the Dog would outlive the test.
            static_cast<IUnknown*>(p)->Release();
        } else {
            EXPECT_EQ(p, nullptr);
        }
    }
    EXPECT_EQ(dog->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(Object, IdentityIsTheSameFromEveryInterface)
{
    auto dog = com::make<Dog>();
    com::ComPtr<ISupportErrorInfo> support = dog.as<ISupportErrorInfo>();
    com::ComPtr<IUnknown> a = dog.as<IUnknown>();
    com::ComPtr<IUnknown> b = support.as<IUnknown>();
    // COM identity rule: IUnknown pointers of one object are equal whichever interface was asked,
    // though the ISupportErrorInfo pointer itself may differ.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_TRUE(com::sameObject(support.get(), dog.as<IAnimal>().get()));
    EXPECT_EQ(static_cast<void*>(dog.as<IAnimal>().get()), static_cast<void*>(dog.as<IDog>().get()));
}

TEST(Object, LastReleaseDestroysAndModuleCountFollows)
{
    const long before = com::moduleLockCount();
    g_destroyed = 0;
    {
        auto dog = com::make<Dog>();
        EXPECT_EQ(com::moduleLockCount(), before + 1);
        com::ComPtr<IAnimal> animal = dog.as<IAnimal>();
        // The creating pointer goes first, so animal holds the last reference and the object must
        // survive until the block ends.
        dog.reset();
        EXPECT_EQ(g_destroyed, 0);
        LONG legs = 0;
        animal->Legs(&legs);
        EXPECT_EQ(legs, 4);
    }
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(com::moduleLockCount(), before);
}

TEST(Object, CreateInstanceReportsUnsupportedInterfaces)
{
    void* p = nullptr;
    EXPECT_EQ(com::createInstance<Dog>(IID_IDispatch, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(com::createInstance<Dog>(IDog::kIid, &p), S_OK);
    static_cast<IDog*>(p)->Release();
    EXPECT_EQ(com::createInstance<Dog>(IDog::kIid, nullptr), E_POINTER);
}

TEST(ComPtr, CountsReferences)
{
    auto dog = com::make<Dog>();
    IDog* raw = dog.get();
    // Reads the count without changing it: AddRef raises it by one and Release returns the value
    // after lowering it again. The raw pointer owns nothing, so it is usable only while dog lives.
    auto refs = [&] {
        raw->AddRef();
        return raw->Release();
    };
    EXPECT_EQ(refs(), 1u);
    {
        com::ComPtr<IDog> copy = dog;
        EXPECT_EQ(refs(), 2u);
        com::ComPtr<IDog> moved = std::move(copy);
        EXPECT_EQ(refs(), 2u);
        EXPECT_FALSE(copy);
        // Self-assignment must not release the only reference this pointer holds.
        moved = moved;
        EXPECT_EQ(refs(), 2u);
    }
    EXPECT_EQ(refs(), 1u);
    // Building from a raw pointer adds a reference and detach gives it up without releasing, so
    // the count goes from 1 to 2 and stays there after the temporary dies. Attach then adopts it
    // without another AddRef, and assigning null brings it back to 1.
    IDog* detached = com::ComPtr<IDog>(raw).detach();
    EXPECT_EQ(refs(), 2u);
    auto adopted = com::ComPtr<IDog>::attach(detached);
    EXPECT_EQ(refs(), 2u);
    adopted = nullptr;
    EXPECT_EQ(refs(), 1u);
}

}  // namespace
