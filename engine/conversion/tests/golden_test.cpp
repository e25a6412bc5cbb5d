// Golden cases: each folder under tests/golden holds a bank file (input.txt, absent for a
// missing input), a rule book (rulebook.xml) or an index file with rule books
// (KadoIndexFile.xml and types.txt), a file named "validate" when the field checks run, the
// expected internal file (expected_xml.txt, byte for byte) or, for a failing conversion, the
// expected error (expected_error.txt: code, function, and the Swedish description, with $CASE for
// the case folder). A failed conversion leaves nothing at the output path. KADO_GOLDEN_UPDATE=1
// rewrites expected_xml.txt from the actual output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/com/class_registration.h"
#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"
#include "engine/messages/messages.h"
#include "engine/rulebook/xml_reader.h"
#include "engine/script/record_scripts_factory.h"
#include "engine/validation/record_validator.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(LUMORA_SOURCE_DIR) / "engine/conversion/tests/golden";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> caseNames()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kGoldenDir))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class GoldenTest : public ::testing::TestWithParam<std::string> {
protected:
    // Format statements run in the script host, which needs the component classes.
    com::ScopedCoInit m_coInit;
    InProcessClasses m_classes;

    void SetUp() override { setInterfaceLanguage(Language::Swedish); }
    void TearDown() override { resetInterfaceLanguage(); }
};

TEST_P(GoldenTest, ConvertsByteForByte)
{
    const fs::path dir = kGoldenDir / GetParam();
    const std::string input = (dir / "input.txt").string();
    const fs::path output = fs::temp_directory_path() /
                            ("golden_" + GetParam() + "_" + std::to_string(::getpid()) + ".xml");

    KadoMain main;
    main.setScriptsFactory(scriptHandlerFactory());
    main.setRecordValidator(&fieldChecks());
    const bool validate = fs::exists(dir / "validate");
    std::string actualError;
    try {
        if (fs::exists(dir / "KadoIndexFile.xml")) {
            std::vector<std::u16string> types;
            std::istringstream lines(readFile(dir / "types.txt"));
            for (std::string line; std::getline(lines, line);)
                if (!line.empty())
                    types.push_back(lumora::text::fromUtf8(line));
            main.MakeInternalFile(input, output.string(), types, (dir / "KadoIndexFile.xml").string(),
                                  validate);
        } else {
            main.MakeInternalFile(input, output.string(), (dir / "rulebook.xml").string(), validate);
        }
    } catch (const KadoException& e) {
        actualError = std::to_string(e.code()) + "\n" + lumora::text::toUtf8(e.function()) + "\n" +
                      lumora::text::toUtf8(e.description());
        replaceAll(actualError, dir.string(), "$CASE");
    }

    const fs::path errorFile = dir / "expected_error.txt";
    EXPECT_EQ(actualError, fs::exists(errorFile) ? readFile(errorFile) : std::string());
    if (!actualError.empty()) {
        // A failed conversion puts nothing in place.
        EXPECT_FALSE(fs::exists(output));
        return;
    }
    const std::string actual = readFile(output);
    if (std::getenv("KADO_GOLDEN_UPDATE"))
        std::ofstream(dir / "expected_xml.txt", std::ios::binary) << actual;
    EXPECT_EQ(actual, readFile(dir / "expected_xml.txt"));
    EXPECT_NO_THROW(ParseXmlFile(output.string()));
    fs::remove(output);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace kado
