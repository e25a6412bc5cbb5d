// The service classes as callers of the engine's component server reach them: by ProgID from the
// build's registry, with libKadoCOM.so loaded for them (this program links only the runtime).
#include <gtest/gtest.h>

#include "engine/com/convert2access.h"
#include "engine/com/field_info.h"
#include "engine/com/internal_file_handler.h"
#include "engine/com/tests/services_test_support.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"

namespace kado {
namespace {

using testing::utf8;

// Follows the route of a late-bound caller: the ProgID gives a CLSID, the CLSID gives an object,
// and the object must offer both its own interface and IDispatch. The versioned and the plain
// ProgID of a class must lead to the same CLSID.
TEST(ServiceServer, ClassesAreCreatableByProgIdWithTheirInterfaces)
{
    // COM has to be initialised on this thread before CoCreateInstance. Declared first, this
    // object is also destroyed last, after the interface pointers below have been released.
    com::ScopedCoInit coInit;
    struct Row {
        const char16_t* progId;
        const CLSID& clsid;
        const IID& iid;
    };
    const Row rows[] = {
        {u"KadoCOM.InternalFileHandler.1", CLSID_InternalFileHandler, IID_IInternalFileHandler},
        {u"KadoCOM.InternalFileHandler", CLSID_InternalFileHandler, IID_IInternalFileHandler},
        {u"KadoCOM.Convert2Access.1", CLSID_Convert2Access, IID_IConvert2Access},
        {u"KadoCOM.Convert2Access", CLSID_Convert2Access, IID_IConvert2Access},
        {u"KadoCOM.FieldInfo.1", CLSID_FieldInfo, IID_IFieldInfo},
        {u"KadoCOM.FieldInfo", CLSID_FieldInfo, IID_IFieldInfo},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(utf8(row.progId));
        CLSID clsid{};
        // Asserted rather than expected, since the creation below needs a resolved CLSID.
        ASSERT_EQ(CLSIDFromProgID(row.progId, &clsid), S_OK);
        EXPECT_TRUE(clsid == row.clsid);
        // The pointer asked for is that of row.iid, yet it can be held as IUnknown because a COM
        // interface starts with the IUnknown methods.
        com::ComPtr<IUnknown> object;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, row.iid,
                                   reinterpret_cast<void**>(object.put())),
                  S_OK);
        com::ComPtr<IDispatch> dispatch;
        EXPECT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put())), S_OK);
    }
}

// What the build's registration wrote for each service class.
TEST(ServiceServer, ClassesAreRegisteredAsInProcessApartmentServers)
{
    using lumora::registry::Root;
    struct Row {
        std::u16string clsid, description, progId;
    };
    const Row rows[] = {
        {u"{33065B6B-EA36-42EC-9B7B-28A2FAB3E005}", u"InternalFileHandler Class", u"KadoCOM.InternalFileHandler"},
        {u"{624792E5-CFFD-42DC-B9BB-6A29E9E75E2D}", u"Convert2Access Class", u"KadoCOM.Convert2Access"},
        {u"{64BB1606-422C-11D6-BADB-0050DA515E84}", u"FieldInfo Class", u"KadoCOM.FieldInfo"},
    };
    // The result of readString is not looked at; the preset "<missing>" is what the comparison
    // shows when the call leaves value untouched.
    auto read = [](const std::u16string& key, const std::u16string& name = u"") {
        std::u16string value = u"<missing>";
        lumora::registry::readString(Root::ClassesRoot, key, name, value);
        return utf8(value);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(utf8(row.description));
        const std::u16string key = u"CLSID\\" + row.clsid;
        EXPECT_EQ(read(key), utf8(row.description));
        // Only the file name is compared, so the check does not depend on the folder the library
        // was built into.
        EXPECT_EQ(std::filesystem::path(read(key + u"\\InprocServer32")).filename(), "libKadoCOM.so");
        EXPECT_EQ(read(key + u"\\InprocServer32", u"ThreadingModel"), "Apartment");
        EXPECT_TRUE(lumora::registry::keyExists(Root::ClassesRoot, key + u"\\Programmable"));
        EXPECT_EQ(read(key + u"\\TypeLib"), "{CF5E06DD-A788-11D5-BAA8-0050DA515DA1}");
        // The table holds the plain ProgID and the versioned one is derived from it:
        // KadoCOM.FieldInfo gives KadoCOM.FieldInfo.1, which CurVer under the plain ProgID must
        // name as well.
        EXPECT_EQ(read(key + u"\\ProgID"), utf8(row.progId) + ".1");
        EXPECT_EQ(read(key + u"\\VersionIndependentProgID"), utf8(row.progId));
        EXPECT_EQ(read(row.progId + u"\\CurVer"), utf8(row.progId) + ".1");
    }
}

// Goes one step beyond creation: strings are passed into an object that lives in the loaded
// library, and one allocated there comes back.
TEST(ServiceServer, FieldInfoAnswersThroughTheServer)
{
    com::ScopedCoInit coInit;
    com::ComPtr<IFieldInfo> info;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"KadoCOM.FieldInfo", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFieldInfo,
                               reinterpret_cast<void**>(info.put())),
              S_OK);
    // Init comes before GetType because it names the section and the index file that the question
    // about field A relates to; without it the answer below would mean nothing.
    ASSERT_EQ(info->Init(com::Bstr(u"FIELDS").get(), testing::bstr(testing::kServicesIndex).get()), S_OK);
    com::Bstr type;
    EXPECT_EQ(info->GetType(com::Bstr(u"A").get(), type.put()), S_OK);
    EXPECT_EQ(utf8(type.view()), "Number");
}

}  // namespace
}  // namespace kado
