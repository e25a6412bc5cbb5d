// A scratch folder for the service tests and the paths of their fixtures.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/com/bstr.h"
#include "platform/text/utf.h"

namespace kado::testing {

namespace fs = std::filesystem;

// The fixtures: rule books with their index file, and an internal file to export.
inline const fs::path kServicesData = fs::path(LUMORA_SOURCE_DIR) / "engine/com/tests/data/services";
inline const fs::path kServicesIndex = kServicesData / "KadoIndexFile.xml";

// A folder of its own for one test, removed with its contents afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kado-services-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return m_path; }

    // Writes `bytes` to `name` in the folder and returns its path.
    fs::path write(const std::string& name, const std::string& bytes) const
    {
        const fs::path file = m_path / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    fs::path m_path;
};

inline std::string utf8(std::u16string_view text) { return lumora::text::toUtf8(text); }
inline com::Bstr bstr(const fs::path& path) { return com::Bstr(lumora::text::fromUtf8(path.string())); }
inline com::Bstr bstr(const std::string& text) { return com::Bstr(lumora::text::fromUtf8(text)); }

}  // namespace kado::testing
