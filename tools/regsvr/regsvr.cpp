// regsvr: registers or unregisters a component server library.
//
//   regsvr [-u] [-s] path/libX.so
//
// Loads the library and calls its DllRegisterServer (or DllUnregisterServer with -u).
// Exit codes: 0 done, 1 bad usage, 2 library cannot be loaded, 3 entry point missing,
// 4 the entry point failed.
#include "platform/com/hresult.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

void usage()
{
    std::fprintf(stderr, "usage: regsvr [-u] [-s] path/libX.so\n"
                         "  -u  unregister instead of register\n"
                         "  -s  silent: print nothing on success\n");
}

}  // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    bool silent = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0) {
            unregister = true;
        } else if (std::strcmp(argv[i], "-s") == 0 || std::strcmp(argv[i], "/s") == 0) {
            silent = true;
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            usage();
            return 0;
        } else if (argv[i][0] == '-' || path) {
            usage();
            return 1;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        usage();
        return 1;
    }
    // An absolute path, so the library registers where it really is and dlopen does not search.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec || !std::filesystem::is_regular_file(full, ec)) {
        std::fprintf(stderr, "regsvr: %s: no such file\n", path);
        return 2;
    }
    void* handle = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::fprintf(stderr, "regsvr: cannot load %s: %s\n", path, why ? why : "unknown error");
        return 2;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using Entry = HRESULT (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, entryName));
    if (!entry) {
        std::fprintf(stderr, "regsvr: %s has no %s entry point\n", path, entryName);
        return 3;
    }
    HRESULT hr = E_UNEXPECTED;
    try {
        hr = entry();
    } catch (...) {
        // A server that lets an exception out has failed; report it like any failure.
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "regsvr: %s in %s failed: 0x%08X\n", entryName, path, static_cast<unsigned>(hr));
        return 4;
    }
    if (!silent) std::printf("regsvr: %s in %s succeeded\n", entryName, path);
    // The library stays loaded until exit: its static objects may be referenced by the registry code.
    return 0;
}
