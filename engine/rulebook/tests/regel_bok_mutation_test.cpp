// Random damage to a valid rule book must end in a load or a KadoException, never a crash or hang.
#include <gtest/gtest.h>

#include <random>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/rulebook/tests/test_support.h"

namespace kado {
namespace {

// Characters that matter to the attribute parsers and to XML.
constexpr std::string_view kAlphabet = "0123456789-=!;\\nt|dA Z<>\"'&/?";

std::string randomText(std::mt19937& rng, std::size_t maxLength) {
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string out;
    for (std::size_t i = length(rng); i > 0; --i) out += kAlphabet[pick(rng)];
    return out;
}

std::string mutate(const std::string& xml, std::mt19937& rng) {
    std::uniform_int_distribution<std::size_t> position(0, xml.size() - 1);
    std::string out = xml;
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:  // truncation
            out.resize(position(rng));
            break;
        case 1:  // swapped characters
            for (int i = 0; i < 3; ++i) std::swap(out[position(rng)], out[position(rng)]);
            break;
        case 2: {  // a random attribute value (quotes inside may break the XML too)
            std::vector<std::size_t> quotes;
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (out[i] == '"' && i > 0 && out[i - 1] == '=') quotes.push_back(i);
            }
            const std::size_t open =
                quotes[std::uniform_int_distribution<std::size_t>(0, quotes.size() - 1)(rng)];
            const std::size_t close = out.find('"', open + 1);
            out.replace(open + 1, close - open - 1, randomText(rng, 12));
            break;
        }
        default:  // inserted junk
            out.insert(position(rng), randomText(rng, 6));
            break;
    }
    return out;
}

TEST(RegelBokMutation, EveryMutationLoadsOrFailsCleanly) {
    setInterfaceLanguage(Language::English);
    const std::string basic = testing::readFile(testing::dataDir() / "basic.xml");
    testing::ScratchDir dir("mutation");
    for (const char* name : {"inc/more_scripts.xml", "inc/nested.xml", "inc/self.xml"}) {
        testing::writeFile(dir.path() / name, testing::readFile(testing::dataDir() / name));
    }
    const std::string directory = dir.path().string() + "/";
    std::mt19937 rng(20261214);
    int loaded = 0;
    int failed = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string xml = mutate(basic, rng);
        RegelBok book;
        try {
            auto root = book.LoadContent(xml, directory);
            ASSERT_TRUE(root) << xml;
            bool mayEnd = false;
            bool inOrder = false;
            try {
                book.GetCandidates(*root, mayEnd, inOrder);
            } catch (const KadoException&) {
                // a sequence without a first state is reported, not a crash
            }
            ++loaded;
        } catch (const KadoException& e) {
            EXPECT_GT(e.code(), 0);
            ++failed;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected " << e.what() << " for\n" << xml;
        }
    }
    // Both outcomes occur, so the mutations neither all break the file nor all miss.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(failed, 0);
    resetInterfaceLanguage();
}

}  // namespace
}  // namespace kado
