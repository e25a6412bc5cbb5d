/*
 * Implements the entry points of an in-process server on top of a table of ServerClass rows. An
 * activation passes through getClassObject, which finds the row and wraps its create function in a
 * ClassFactory, whose CreateInstance then builds the object. Factories, objects and LockServer
 * calls share the module lock count that canUnloadNow reads. Registration writes each row's keys
 * under ClassesRoot with the library's own path, and unregistration removes them again. Exceptions
 * are turned into result codes before they reach the caller.
 */
#include "platform/com/server.h"

#include "platform/registry/registry.h"
#include "platform/text/utf.h"

#include <dlfcn.h>

#include <filesystem>
#include <new>

namespace com {

namespace {

using lumora::registry::Root;

bool write(const std::u16string& key, const std::u16string& name, const std::u16string& value)
{
    return lumora::registry::writeString(Root::ClassesRoot, key, name, value);
}

// Deletes a ProgID key only when it still names this class (another server may own it now).
void deleteProgId(const char16_t* progId, const std::u16string& clsidText)
{
    if (!progId || !*progId) return;
    const std::u16string key(progId);
    std::u16string current;
    // The text is compared first and the parsed ids after it, so another spelling of the same id
    // still counts as this class. A ProgID without a CLSID entry is deleted; one whose CLSID text
    // cannot be parsed is kept.
    if (lumora::registry::readString(Root::ClassesRoot, key + u"\\CLSID", u"", current) && current != clsidText) {
        auto parsed = parseGuid(current);
        auto ours = parseGuid(clsidText);
        if (!parsed || !ours || !(*parsed == *ours)) return;
    }
    lumora::registry::deleteKey(Root::ClassesRoot, key);
}

}  // namespace

static HRESULT registerClasses(std::span<const ServerClass> classes, const void* moduleAddress);
static HRESULT unregisterClasses(std::span<const ServerClass> classes);

HRESULT ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    // An outer object would need an inner IUnknown that does not delegate, which Object does not
    // provide.
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    try {
        return m_create(riid, ppvObject);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT ClassFactory::LockServer(BOOL fLock)
{
    // Uses the same counter as live objects, so a lock keeps canUnloadNow at S_FALSE even with no
    // object left. Each TRUE call needs a matching FALSE call.
    if (fLock)
        moduleLock();
    else
        moduleUnlock();
    return S_OK;
}

HRESULT getClassObject(std::span<const ServerClass> classes, REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const ServerClass& c : classes) {
        if (c.clsid == rclsid) {
            if (!c.create) return CLASS_E_CLASSNOTAVAILABLE;
            // createInstance turns a throwing constructor into a result code.
            return createInstance<ClassFactory>(riid, ppv, c.create);
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT canUnloadNow() { return moduleLockCount() == 0 ? S_OK : S_FALSE; }

// Asks the loader which library contains the address. The result is made absolute, since the
// loader may report a relative name, and links are resolved where possible; if that fails the
// plain absolute path is used.
std::string modulePath(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(info.dli_fname, ec), ec);
    if (ec) p = std::filesystem::absolute(info.dli_fname, ec);
    return p.string();
}

HRESULT registerServer(std::span<const ServerClass> classes, const void* moduleAddress)
{
    try {
        return registerClasses(classes, moduleAddress);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

static HRESULT registerClasses(std::span<const ServerClass> classes, const void* moduleAddress)
{
    const std::string path = modulePath(moduleAddress);
    // Without a path InprocServer32 would name no library, so nothing is written at all.
    if (path.empty()) return SELFREG_E_CLASS;
    const std::u16string path16 = lumora::text::fromUtf8(path);
    // Each step runs only while ok is still true. The first failed write ends registration, and
    // the entries written before it stay in place.
    for (const ServerClass& c : classes) {
        const std::u16string clsid = toU16String(c.clsid);
        const std::u16string key = u"CLSID\\" + clsid;
        const std::u16string description = c.description ? c.description : u"";
        bool ok = write(key, u"", description) && write(key + u"\\InprocServer32", u"", path16) &&
                  write(key + u"\\InprocServer32", u"ThreadingModel", u"Apartment") &&
                  lumora::registry::createKey(Root::ClassesRoot, key + u"\\Programmable");
        if (ok && c.typeLib) ok = write(key + u"\\TypeLib", u"", toU16String(*c.typeLib));
        if (ok && c.version) ok = write(key + u"\\Version", u"", c.version);
        if (ok && c.progId && *c.progId) {
            ok = write(key + u"\\ProgID", u"", c.progId) && write(c.progId, u"", description) &&
                 write(std::u16string(c.progId) + u"\\CLSID", u"", clsid);
        }
        if (ok && c.versionIndependentProgId && *c.versionIndependentProgId) {
            const std::u16string vi(c.versionIndependentProgId);
            ok = write(key + u"\\VersionIndependentProgID", u"", vi) && write(vi, u"", description) &&
                 write(vi + u"\\CLSID", u"", clsid);
            // CurVer leads from the version-independent name to the versioned one, so it is
            // written only when the row has both.
            if (ok && c.progId && *c.progId) ok = write(vi + u"\\CurVer", u"", c.progId);
        }
        if (ok && c.appId) {
            const std::u16string appId = toU16String(*c.appId);
            const std::u16string file = lumora::text::fromUtf8(std::filesystem::path(path).filename().string());
            // Links both ways: the id's key holds the file name and the file's key holds the id.
            // Unregistering depends on the first to find the second.
            ok = write(key, u"AppID", appId) && write(u"AppID\\" + appId, u"", file) &&
                 write(u"AppID\\" + file, u"AppID", appId);
        }
        if (!ok) return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT unregisterServer(std::span<const ServerClass> classes)
{
    try {
        return unregisterClasses(classes);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

static HRESULT unregisterClasses(std::span<const ServerClass> classes)
{
    for (const ServerClass& c : classes) {
        const std::u16string clsid = toU16String(c.clsid);
        // Both names are checked against this class's id separately, so one can be removed while
        // the other, taken over by another server, stays.
        deleteProgId(c.progId, clsid);
        deleteProgId(c.versionIndependentProgId, clsid);
        lumora::registry::deleteKey(Root::ClassesRoot, u"CLSID\\" + clsid);
        if (c.appId) {
            const std::u16string appId = toU16String(*c.appId);
            std::u16string file;
            // The file name has to be read before the id's key is deleted below. A name with a
            // backslash is skipped, because it would reach a key deeper than the one registration
            // writes.
            if (lumora::registry::readString(Root::ClassesRoot, u"AppID\\" + appId, u"", file) && !file.empty() &&
                file.find(u'\\') == std::u16string::npos)
                lumora::registry::deleteKey(Root::ClassesRoot, u"AppID\\" + file);
            lumora::registry::deleteKey(Root::ClassesRoot, u"AppID\\" + appId);
        }
    }
    // Results of the deletions are ignored, so keys that are already gone do not make
    // unregistering fail.
    return S_OK;
}

}  // namespace com
