// The service classes as callers of the engine's component server reach them: by ProgID from the
// build's registry, with libKadoCOM.so loaded for them (this program links only the runtime).
#include <gtest/gtest.h>

#include "engine/com/convert2access.h"
#include "engine/com/field_info.h"
#include "engine/com/internal_file_handler.h"
#include "engine/com/tests/services_test_support.h"
#include "platform/com/activation.h"

namespace kado {
namespace {

using testing::utf8;

TEST(ServiceServer, ClassesAreCreatableByProgIdWithTheirInterfaces)
{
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
        ASSERT_EQ(CLSIDFromProgID(row.progId, &clsid), S_OK);
        EXPECT_TRUE(clsid == row.clsid);
        com::ComPtr<IUnknown> object;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, row.iid,
                                   reinterpret_cast<void**>(object.put())),
                  S_OK);
        com::ComPtr<IDispatch> dispatch;
        EXPECT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put())), S_OK);
    }
}

TEST(ServiceServer, FieldInfoAnswersThroughTheServer)
{
    com::ScopedCoInit coInit;
    com::ComPtr<IFieldInfo> info;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"KadoCOM.FieldInfo", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFieldInfo,
                               reinterpret_cast<void**>(info.put())),
              S_OK);
    ASSERT_EQ(info->Init(com::Bstr(u"FIELDS").get(), testing::bstr(testing::kServicesIndex).get()), S_OK);
    com::Bstr type;
    EXPECT_EQ(info->GetType(com::Bstr(u"A").get(), type.put()), S_OK);
    EXPECT_EQ(utf8(type.view()), "Number");
}

}  // namespace
}  // namespace kado
