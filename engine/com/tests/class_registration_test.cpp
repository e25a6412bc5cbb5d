/*
 * Checks the class tables in two ways: by creating objects through classes registered for the
 * running process, and by writing the script classes to a registry and reading the entries back.
 * Each test first sets up a registry folder of its own, so entries on the machine neither help nor
 * suffer. Both tests are driven by tables of rows, and a trace names the row that failed.
 */
#include "engine/com/class_registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/com/result_com.h"
#include "engine/com/string_list.h"
#include "engine/com/xml_com.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

namespace fs = std::filesystem;
using lumora::registry::Root;

// An empty registry folder of its own for one test (LUMORA_REGISTRY_DIR), removed afterwards.
class PrivateRegistry {
public:
    PrivateRegistry()
    {
        // The process id and the object's address make the folder name differ between test
        // processes running at once and between objects alive together.
        m_dir = fs::temp_directory_path() /
                ("kado-classes-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(m_dir);
        // The old setting must be read before it is overwritten, or the destructor would have
        // nothing to restore.
        if (const char* old = std::getenv("LUMORA_REGISTRY_DIR")) m_old = old;
        ::setenv("LUMORA_REGISTRY_DIR", m_dir.c_str(), 1);
    }
    ~PrivateRegistry()
    {
        // An unset variable and one set to an empty text are different states; the optional tells
        // them apart so each is put back as it was.
        if (m_old)
            ::setenv("LUMORA_REGISTRY_DIR", m_old->c_str(), 1);
        else
            ::unsetenv("LUMORA_REGISTRY_DIR");
        // With an error code, remove_all reports a failure there and does not throw out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

private:
    fs::path m_dir;
    std::optional<std::string> m_old;
};

TEST(ClassRegistration, InProcessClassesAreCreatableByClsidWithTheirInterfaces)
{
    // Declared first and therefore destroyed last, so the private folder is still in place while
    // COM shuts down.
    PrivateRegistry registry;
    com::ScopedCoInit coInit;
    struct Row {
        const char* name;
        const CLSID& clsid;
        const IID& iid;
        HRESULT expected;
    };
    const Row rows[] = {
        {"StringList as IStringList", CLSID_StringList, IID_IStringList, S_OK},
        {"StringList as IStringListTotal", CLSID_StringList, IID_IStringListTotal, S_OK},
        {"StringList as IDispatch", CLSID_StringList, IID_IDispatch, S_OK},
        {"XMLCOM as IXMLCOM", CLSID_XMLCOM, IID_IXMLCOM, S_OK},
        {"ResultCOM as IResultCOM", CLSID_ResultCOM, IID_IResultCOM, S_OK},
        {"ResultCOM is no list", CLSID_ResultCOM, IID_IStringList, E_NOINTERFACE},
    };
    {
        // The inner block ends the life of this object before the checks that follow it, which
        // need the registration to be gone.
        InProcessClasses classes;
        ASSERT_EQ(classes.result(), S_OK);
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            com::ComPtr<IUnknown> object;
            EXPECT_EQ(CoCreateInstance(r.clsid, nullptr, CLSCTX_ALL, r.iid, object.putVoid()), r.expected);
            // The pointer is checked along with the result, so a refused interface must also leave
            // it null.
            EXPECT_EQ(static_cast<bool>(object), r.expected == S_OK);
        }
    }
    // Withdrawn with the registration object; the (empty) registry does not know them either.
    com::ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_StringList, nullptr, CLSCTX_ALL, IID_IStringList, object.putVoid()),
              REGDB_E_CLASSNOTREG);
    // No registration gave out this cookie, so revoking it has to fail.
    EXPECT_EQ(CoRevokeClassObject(0xFFFFFFF0u), CO_E_OBJNOTREG);
}

TEST(ClassRegistration, ServerRegistrationWritesTheClassesProgIds)
{
    PrivateRegistry registry;
    ASSERT_EQ(com::registerServer(scriptClassEntries(), reinterpret_cast<const void*>(&scriptClassEntries)), S_OK);
    struct Row {
        const char16_t* progId;
        const CLSID& clsid;
        const char16_t* description;
    };
    const Row rows[] = {
        {u"KadoCOM.StringList.1", CLSID_StringList, u"StringList Class"},
        {u"KadoCOM.StringList", CLSID_StringList, u"StringList Class"},
        {u"KadoCOM.XMLCOM.1", CLSID_XMLCOM, u"XMLCOM Class"},
        {u"KadoCOM.XMLCOM", CLSID_XMLCOM, u"XMLCOM Class"},
        {u"KadoCOM.ResultCOM.1", CLSID_ResultCOM, u"ResultCOM Class"},
        {u"KadoCOM.ResultCOM", CLSID_ResultCOM, u"ResultCOM Class"},
    };
    // Every class has two rows, since the ProgID with a version and the one without must lead to
    // the same CLSID and description.
    for (const Row& r : rows) {
        SCOPED_TRACE(lumora::text::toUtf8(r.progId));
        // Starting from the null CLSID keeps a failed lookup from passing the comparison with a
        // value left over from before.
        CLSID clsid = CLSID_NULL;
        EXPECT_EQ(CLSIDFromProgID(r.progId, &clsid), S_OK);
        EXPECT_EQ(clsid, r.clsid);
        const std::u16string key = u"CLSID\\" + com::toU16String(r.clsid);
        std::u16string text;
        EXPECT_TRUE(lumora::registry::readString(Root::ClassesRoot, key, u"", text));
        EXPECT_EQ(text, r.description);
        EXPECT_TRUE(lumora::registry::readString(Root::ClassesRoot, key + u"\\InprocServer32", u"ThreadingModel", text));
        EXPECT_EQ(text, u"Apartment");
        EXPECT_TRUE(lumora::registry::readString(Root::ClassesRoot, key + u"\\TypeLib", u"", text));
        EXPECT_EQ(text, u"{CF5E06DD-A788-11D5-BAA8-0050DA515DA1}");
        EXPECT_TRUE(lumora::registry::keyExists(Root::ClassesRoot, key + u"\\Programmable"));
    }
}

}  // namespace
}  // namespace kado
