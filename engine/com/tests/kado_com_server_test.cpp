// The engine's component server as its callers use it: a separate program that creates the
// classes by ProgID from the build's registry and loads libKadoCOM.so for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/com/kado_reader.h"
#include "engine/com/kado_xml.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

// The data is found from the source directory given by the build, so the tests do not depend on
// the directory they are started in.
const fs::path kData = fs::path(LUMORA_SOURCE_DIR) / "engine/com/tests/data";
const fs::path kIndexFile = kData / "rulebooks/KadoIndexFile.xml";
const fs::path kRuleBook = kData / "rulebooks/payments.xml";
const fs::path kInput = kData / "payments.txt";

std::string utf8(std::u16string_view text) { return lumora::text::toUtf8(text); }
com::Bstr bstr(const fs::path& path) { return com::Bstr(lumora::text::fromUtf8(path.string())); }

// Gives the values separated by commas, with the comma put before each value but the first. A null
// list gives "<null>" and an empty one gives "", so a list that was never returned can be told
// from one without values.
std::string joined(IStringList* list)
{
    if (!list) return "<null>";
    SHORT size = 0;
    list->Size(&size);
    std::string out;
    for (SHORT i = 0; i < size; ++i) {
        com::Bstr value;
        list->Get(i, value.put());
        out += (i ? "," : "") + utf8(value.view());
    }
    return out;
}

// A sink of _IKadoReaderEvents recording every Progress(task, percent).
class ProgressSink : public com::Object<_IKadoReaderEvents> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    // The sink offers no type information, which agrees with the count of 0 above. The event
    // source has to call Invoke with the DISPID it already knows.
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // The argument count is checked before the two array elements are read; other events and
        // other counts are refused and leave the record unchanged.
        if (id != DISPID_KadoReaderProgress || !params || params->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
        // Arguments arrive last first.
        calls.emplace_back(params->rgvarg[1].lVal, params->rgvarg[0].lVal);
        return S_OK;
    }
    // Kept in order of arrival. The test holds its own reference to the sink, so the list can
    // still be read after the connection is closed.
    std::vector<std::pair<LONG, LONG>> calls;
};

// Gives each test a new reader created by ProgID, a list holding the type TEST and a directory of
// its own. The index file is left unset, because some tests check what happens without it.
class KadoComServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SUCCEEDED also accepts S_FALSE, which COM gives when the thread has been initialised
        // already.
        ASSERT_TRUE(SUCCEEDED(m_coInit.result()));
        // Process id and test name together keep tests that run at the same time from writing to
        // each other's files.
        m_dir = fs::temp_directory_path() /
                ("kado_com_server_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        ASSERT_EQ(com::createInstance(u"KadoCOM.KadoReader", m_reader), S_OK) << utf8(com::lastActivationFailure());
        m_types = newList({u"TEST"});
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Builds the list through the server's own StringList class, so lists passed to the reader are
    // created in the same way as a caller would create them.
    com::ComPtr<IStringList> newList(std::initializer_list<std::u16string_view> values)
    {
        com::ComPtr<IStringList> list;
        EXPECT_EQ(com::createInstance(u"KadoCOM.StringList", list), S_OK);
        for (std::u16string_view v : values) list->Add(com::Bstr(v).get());
        return list;
    }
    HRESULT setIndex() { return m_reader->put_IndexFile(bstr(kIndexFile).get()); }

    // The thread's error object as "source|description", checking its interface.
    static std::string error(const IID& iid = IID_IKadoReader)
    {
        com::ErrorDetails details;
        if (!com::takeError(details)) return "<no error object>";
        // The default fits failures of the reader. Calls on a KadoXML object must pass
        // IID_IKadoXML, or this comparison fails even when the text is right.
        EXPECT_EQ(details.iid, iid);
        return utf8(details.source) + "|" + utf8(details.description);
    }

    // Connects a new sink to the reader's events.
    com::ComPtr<ProgressSink> connect()
    {
        // The connection point and cookie are kept in the fixture because Unadvise needs both.
        // There is room for one connection, so close it before calling this again, as the
        // conversion test does at each turn of its loop.
        com::ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(m_reader->QueryInterface(IID_IConnectionPointContainer, container.putVoid()), S_OK);
        EXPECT_EQ(container->FindConnectionPoint(DIID__IKadoReaderEvents, m_point.put()), S_OK);
        com::ComPtr<ProgressSink> sink = com::make<ProgressSink>();
        EXPECT_EQ(m_point->Advise(sink->identity(), &m_cookie), S_OK);
        return sink;
    }

    // Declared first so that it is destroyed last: the interface pointers below must be released
    // while COM is still initialised on this thread.
    com::ScopedCoInit m_coInit;
    fs::path m_dir;
    com::ComPtr<IKadoReader> m_reader;
    com::ComPtr<IStringList> m_types;
    com::ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// What the build's registration wrote for each class of the reader.
TEST(KadoComRegistration, ClassesAreRegisteredAsInProcessApartmentServers)
{
    using lumora::registry::Root;
    struct Row {
        std::u16string clsid, description, progId;
    };
    const Row rows[] = {
        {u"{CF5E06EA-A788-11D5-BAA8-0050DA515DA1}", u"KadoReader Class", u"KadoCOM.KadoReader"},
        {u"{BC5C0FBF-C5AA-4C4A-84D4-CC902CB14334}", u"KadoXML Class", u"KadoCOM.KadoXML"},
        {u"{31324283-7637-445A-8012-D9C9F3AD77A1}", u"KadoRecord Class", u"KadoCOM.KadoRecord"},
        {u"{35AD9165-C209-4A6E-866E-67EA5CB0ACA6}", u"KadoField Class", u"KadoCOM.KadoField"},
    };
    // An empty value name reads the key's default value, which is where COM keeps the description,
    // the library path and the ProgID links.
    auto read = [](const std::u16string& key, const std::u16string& name = u"") {
        std::u16string value = u"<missing>";
        lumora::registry::readString(Root::ClassesRoot, key, name, value);
        return utf8(value);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(utf8(row.description));
        const std::u16string key = u"CLSID\\" + row.clsid;
        EXPECT_EQ(read(key), utf8(row.description));
        // The directory depends on the build, so the name alone is compared. The path must still
        // be absolute, since a relative one would be looked up from wherever the calling program
        // runs.
        EXPECT_EQ(fs::path(read(key + u"\\InprocServer32")).filename(), "libKadoCOM.so");
        EXPECT_TRUE(fs::path(read(key + u"\\InprocServer32")).is_absolute());
        EXPECT_EQ(read(key + u"\\InprocServer32", u"ThreadingModel"), "Apartment");
        EXPECT_TRUE(lumora::registry::keyExists(Root::ClassesRoot, key + u"\\Programmable"));
        EXPECT_EQ(read(key + u"\\TypeLib"), "{CF5E06DD-A788-11D5-BAA8-0050DA515DA1}");
        // The class points to the versioned ProgID, for example KadoCOM.KadoXML.1, and also to the
        // one without a version. Both lead back to the same CLSID, and CurVer ties the second to
        // the first.
        EXPECT_EQ(read(key + u"\\ProgID"), utf8(row.progId) + ".1");
        EXPECT_EQ(read(key + u"\\VersionIndependentProgID"), utf8(row.progId));
        EXPECT_EQ(read(row.progId + u".1"), utf8(row.description));
        EXPECT_EQ(read(row.progId + u".1\\CLSID"), utf8(row.clsid));
        EXPECT_EQ(read(row.progId + u"\\CLSID"), utf8(row.clsid));
        EXPECT_EQ(read(row.progId + u"\\CurVer"), utf8(row.progId) + ".1");
    }
}

TEST_F(KadoComServerTest, DoItAndParseWriteTheInternalFileBetweenProgressZeroAndHundred)
{
    ASSERT_EQ(setIndex(), S_OK);
    struct Row {
        const char* name;
        std::function<HRESULT(IKadoReader&, BSTR out)> convert;
    };
    // The two calls reach the same rule book by different ways: DoIt is given its path, while
    // Parse is given file types and needs the index file to find it. The results must agree.
    const Row rows[] = {
        {"DoIt", [&](IKadoReader& r, BSTR out) { return r.DoIt(bstr(kInput).get(), out, bstr(kRuleBook).get(), 1); }},
        {"Parse", [&](IKadoReader& r, BSTR out) { return r.Parse(bstr(kInput).get(), out, m_types.get(), 1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path out = m_dir / (std::string(row.name) + ".xml");
        com::ComPtr<ProgressSink> sink = connect();
        // The streamed part is evaluated when the assertion fails and not otherwise, so the error
        // object is read just when there is a failure to explain.
        ASSERT_EQ(row.convert(*m_reader, bstr(out).get()), S_OK) << error();
        // Closed before the recorded calls are examined, so that the next row connects a new sink
        // and its counts start from nothing.
        EXPECT_EQ(m_point->Unadvise(m_cookie), S_OK);
        // Stops the test before front and back are used on an empty list. Two calls are the least
        // that can report both 0 and 100.
        ASSERT_GE(sink->calls.size(), 2u);
        EXPECT_EQ(sink->calls.front(), std::make_pair(LONG{1}, LONG{0}));
        EXPECT_EQ(sink->calls.back(), std::make_pair(LONG{1}, LONG{100}));
        // The percentage must rise at every call: 0, 40, 100 passes, while 0, 40, 40, 100 fails
        // because a value was reported twice.
        for (std::size_t i = 1; i < sink->calls.size(); ++i) {
            EXPECT_EQ(sink->calls[i].first, 1);
            EXPECT_GT(sink->calls[i].second, sink->calls[i - 1].second);
        }

        // The file reads back through KadoXML.
        com::ComPtr<IKadoXML> xml;
        ASSERT_EQ(com::createInstance(u"KadoCOM.KadoXML", xml), S_OK);
        ASSERT_EQ(xml->Init(bstr(out).get()), S_OK) << error(IID_IKadoXML);
        LONG parts = 0;
        EXPECT_EQ(xml->GetFilePartCount(&parts), S_OK);
        EXPECT_EQ(parts, 1);
        com::ComPtr<IStringList> amounts;
        ASSERT_EQ(xml->GetAllFieldValues(1, com::Bstr(u"Payment").get(), com::Bstr(u"Amount").get(), amounts.put()),
                  S_OK);
        // Amounts come back as text in file order with their leading zeros kept, so 1000 is read
        // as 00001000.
        EXPECT_EQ(joined(amounts.get()), "00001000,00000250,00000075");
    }
}

TEST_F(KadoComServerTest, LiteralFailuresOfNullArguments)
{
    ASSERT_EQ(setIndex(), S_OK);
    const fs::path out = m_dir / "out.xml";
    INT line = 0;
    LONG result = 0;
    com::Bstr lineText, message;
    struct Row {
        const char* name;
        std::function<HRESULT()> call;
        const char* description;
    };
    // The rows also fix the order of the checks. The first passes null for all three pointers and
    // must name InFile; the second has an input and must name OutFile; the third has both and must
    // name RuleFileTypes.
    const Row rows[] = {
        {"Parse without InFile", [&] { return m_reader->Parse(nullptr, nullptr, nullptr, 0); }, "InFile=NULL"},
        {"Parse without OutFile", [&] { return m_reader->Parse(bstr(kInput).get(), nullptr, nullptr, 0); },
         "OutFile=NULL"},
        {"Parse without types",
         [&] { return m_reader->Parse(bstr(kInput).get(), bstr(out).get(), nullptr, 1); }, "RuleFileTypes=NULL"},
        {"ValidateFile without InFile",
         [&] {
             return m_reader->ValidateFile(nullptr, bstr(out).get(), m_types.get(), &line, lineText.put(),
                                           message.put(), &result);
         },
         "InFile=NULL"},
        {"ValidateFile without types",
         [&] {
             return m_reader->ValidateFile(bstr(kInput).get(), bstr(out).get(), nullptr, &line, lineText.put(),
                                           message.put(), &result);
         },
         "RuleFileTypes=NULL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), DISP_E_EXCEPTION);
        EXPECT_EQ(error(), std::string("KadoCOM.KadoReader.1|") + row.description);
        // A refused call must not have created the output. All rows use the same path, so a file
        // left by one would make the later ones fail too.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(KadoComServerTest, EngineFailuresCarryTheMessageNumber)
{
    const fs::path missing = m_dir / "no_such_input.txt";
    const fs::path out = m_dir / "out.xml";
    // The low 16 bits of the result hold the message number: 0x20E is 526 here, and 0x20C further
    // down is 524. No index file is set, yet DoIt gets as far as the missing input, because its
    // rule book is given by path.
    EXPECT_EQ(m_reader->DoIt(bstr(missing).get(), bstr(out).get(), bstr(kRuleBook).get(), 0),
              static_cast<HRESULT>(0x8004020E));
    const std::string description = error();
    // The description is searched in pieces: it must name the source class, the file concerned and
    // the engine function that failed, whatever wording stands between them.
    EXPECT_NE(description.find("KadoCOM.KadoReader.1|"), std::string::npos) << description;
    EXPECT_NE(description.find(missing.string()), std::string::npos) << description;
    EXPECT_NE(description.find("KadoMain::MakeInternalFile"), std::string::npos) << description;

    // Before the index file is set, the calls that need it fail with 524 and write nothing.
    const fs::path parsed = m_dir / "parsed.xml";
    com::ComPtr<IStringList> list;
    EXPECT_EQ(m_reader->Parse(bstr(kInput).get(), bstr(parsed).get(), m_types.get(), 0),
              static_cast<HRESULT>(0x8004020C));
    EXPECT_EQ(m_reader->GetPossibleRuleBooks(bstr(kInput).get(), list.put()), static_cast<HRESULT>(0x8004020C));
    EXPECT_FALSE(fs::exists(parsed));
}

TEST_F(KadoComServerTest, RuleBookQuestions)
{
    ASSERT_EQ(setIndex(), S_OK);
    struct Row {
        const char* name;
        std::function<std::string()> call;
        std::string expected;
    };
    // The value is taken by reference and read in here, after the call has filled it. This matters
    // because the call and the string are arguments of one expression, whose order of evaluation
    // is not fixed.
    auto text = [](HRESULT hr, const com::Bstr& value) {
        return SUCCEEDED(hr) ? utf8(value.view()) : "failed " + error();
    };
    // The list comes as a plain pointer, copied when the arguments are evaluated. Callers
    // therefore store the result code in a variable first and call get() afterwards.
    auto list = [](HRESULT hr, IStringList* l) { return SUCCEEDED(hr) ? joined(l) : "failed " + error(); };
    const Row rows[] = {
        {"file type of a rule book",
         [&] {
             com::Bstr t;
             return text(m_reader->GetRuleFileType(bstr(kRuleBook).get(), t.put()), t);
         },
         "TEST"},
        {"file type standing after byte 400",
         [&] {
             com::Bstr t;
             // The brackets make an empty answer visible. "<>" means that the call succeeded
             // without finding a type; a failure would read "<failed ...>".
             return "<" + text(m_reader->GetRuleFileType(bstr(kData / "late_file_type.xml").get(), t.put()), t) + ">";
         },
         "<>"},
        {"file type of a missing rule book",
         [&] {
             com::Bstr t;
             return "<" + text(m_reader->GetRuleFileType(bstr(kData / "none.xml").get(), t.put()), t) + ">";
         },
         "<>"},
        {"the right rule book can be used",
         [&] {
             com::Bstr t;
             return text(m_reader->CanUseRuleBook(bstr(kInput).get(), bstr(kRuleBook).get(), t.put()), t);
         },
         "TEST"},
        {"a rule book of another type cannot",
         [&] {
             com::Bstr t;
             return text(
                 m_reader->CanUseRuleBook(bstr(kInput).get(), bstr(kData / "rulebooks/other.xml").get(), t.put()), t);
         },
         "failed KadoCOM.KadoReader.1|Unhandled execption when testing if a rulebook is ok."},
        {"possible rule books",
         [&] {
             com::ComPtr<IStringList> l;
             const HRESULT hr = m_reader->GetPossibleRuleBooks(bstr(kInput).get(), l.put());
             return list(hr, l.get());
         },
         "TEST"},
        {"combination",
         [&] {
             com::ComPtr<IStringList> l;
             const HRESULT hr = m_reader->GetCombination(com::Bstr(u"TEST").get(), l.put());
             return list(hr, l.get());
         },
         "TEST,EXTRA"},
        {"a type in no combination stands alone",
         [&] {
             com::ComPtr<IStringList> l;
             const HRESULT hr = m_reader->GetCombination(com::Bstr(u"LONE").get(), l.put());
             return list(hr, l.get());
         },
         "LONE"},
        {"types that exclude each other are to be chosen among",
         [&] {
             com::ComPtr<IStringList> in = newList({u"TEST", u"OTHER", u"EXTRA"});
             // Kept for comparing addresses later. It holds no reference, so it must not be used
             // to reach the list after the call.
             IStringList* before = in.get();
             // The list is passed in and out through one pointer. Detaching hands over the
             // reference, so the server can release the list and put another in its place without
             // the smart pointer releasing it a second time.
             IStringList* raw = in.detach();
             com::ComPtr<IStringList> choose;
             const HRESULT hr = m_reader->VerifyCombination(&raw, choose.put());
             // Takes over the reference that came back without adding one, which balances the
             // detach above.
             com::ComPtr<IStringList> remaining = com::ComPtr<IStringList>::attach(raw);
             // TEST and OTHER exclude each other, so they move to the list to choose from and
             // EXTRA remains. The ending "|new" shows that the caller gets a different list object
             // back, not the one passed in.
             return list(hr, remaining.get()) + "|" + joined(choose.get()) + (remaining.get() != before ? "|new" : "");
         },
         "EXTRA|TEST,OTHER|new"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
    }
}

TEST_F(KadoComServerTest, IndexFileProperty)
{
    com::Bstr path(u"x");
    EXPECT_EQ(m_reader->get_IndexFile(path.put()), S_OK);
    // A path that was never set is no failure: the call gives S_OK and a null string, which COM
    // treats as an empty one.
    EXPECT_EQ(path.get(), nullptr);
    ASSERT_EQ(setIndex(), S_OK);
    EXPECT_EQ(m_reader->get_IndexFile(path.put()), S_OK);
    EXPECT_EQ(utf8(path.view()), kIndexFile.string());
    // A failing put leaves the stored path.
    EXPECT_EQ(m_reader->put_IndexFile(bstr(m_dir / "missing.xml").get()), static_cast<HRESULT>(0x80040216));
    // Called for the interface check inside it; the text is dropped.
    error();
    EXPECT_EQ(m_reader->get_IndexFile(path.put()), S_OK);
    EXPECT_EQ(utf8(path.view()), kIndexFile.string());
}

TEST_F(KadoComServerTest, ValidateFileReportsTheFirstBadLineAsAnOutcome)
{
#ifndef KADO_HAVE_VALIDATION
    GTEST_SKIP() << "file validation is not in this build";
#endif
    ASSERT_EQ(setIndex(), S_OK);
    const fs::path out = m_dir / "out.xml";
    struct Row {
        const char* name;
        fs::path input;
        LONG result;
        INT line;
        std::string lineText, message;
    };
    const Row rows[] = {
        {"good file", kInput, 1, 0, "", ""},
        {"bad file", kData / "payments_bad.txt", 0, 1, "99 not a record of this file", "Ogiltig startpost hittad"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting at -1 shows that the call writes both numbers, since 0 is a real answer for
        // each of them.
        INT line = -1;
        LONG result = -1;
        com::Bstr lineText, message;
        ASSERT_EQ(m_reader->ValidateFile(bstr(row.input).get(), bstr(out).get(), m_types.get(), &line, lineText.put(),
                                         message.put(), &result),
                  S_OK)
            << error();
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(line, row.line);
        EXPECT_EQ(utf8(lineText.view()), row.lineText);
        EXPECT_EQ(utf8(message.view()), row.message);
    }
}

// Reads the bytes unchanged, so UTF-8 text can be compared with the literals here. A file that
// cannot be opened gives an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Field checks run by the rule book's script, during a conversion and again over a written file.
TEST_F(KadoComServerTest, ValidatingConversionAndRevalidation)
{
#ifndef KADO_HAVE_VALIDATION
    GTEST_SKIP() << "file validation is not in this build";
#endif
    ASSERT_EQ(setIndex(), S_OK);
    const fs::path converted = m_dir / "converted.xml";
    ASSERT_EQ(m_reader->DoIt(bstr(kInput).get(), bstr(converted).get(), bstr(kRuleBook).get(), 1), S_OK) << error();
    // A refused field does not stop the conversion. DoIt still returns S_OK, and the script's
    // message is stored in the output as an ErrorMsg attribute.
    EXPECT_NE(readFile(converted).find("ErrorMsg=\"Referensen REF002 är spärrad\""), std::string::npos);

    // Holds one payment with REF001, a reference that the script accepts. The stream is a
    // temporary, so the file is written out and closed at the end of this statement, before
    // Validate opens it.
    std::ofstream(m_dir / "clean.xml", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadoInternalFile><file FileType=\"TEST\">"
           "<record N=\"Payment\"><f N=\"Ref\" OID=\"Ref\">REF001</f></record></file></KadoInternalFile>";
    struct Row {
        const char* name;
        fs::path input;
        HRESULT hr;
        LONG result;
    };
    // The result is 0 both for a refused field and for a missing file; the return code is what
    // tells them apart.
    const Row rows[] = {
        {"a file whose checks pass", m_dir / "clean.xml", S_OK, 1},
        {"a file with a refused field", converted, S_OK, 0},
        {"a missing file", m_dir / "missing.xml", static_cast<HRESULT>(0x80040216), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path out = m_dir / "revalidated.xml";
        // Neither outcome is -1, so the last row proves that Validate sets the result to 0 even
        // when it fails.
        LONG result = -1;
        EXPECT_EQ(m_reader->Validate(bstr(row.input).get(), bstr(out).get(), &result), row.hr);
        EXPECT_EQ(result, row.result);
        if (FAILED(row.hr)) {
            EXPECT_NE(error().find(row.input.string()), std::string::npos);
            continue;
        }
        // The two reports must agree: the new file carries an ErrorMsg exactly when the result is
        // 0.
        EXPECT_EQ(readFile(out).find("ErrorMsg=") != std::string::npos, row.result == 0);
    }
}

TEST_F(KadoComServerTest, RecordsOutliveTheirReaderAcrossTheServer)
{
    ASSERT_EQ(setIndex(), S_OK);
    const fs::path out = m_dir / "out.xml";
    ASSERT_EQ(m_reader->DoIt(bstr(kInput).get(), bstr(out).get(), bstr(kRuleBook).get(), 0), S_OK) << error();
    // Declared outside the block so that it is still held when the KadoXML object that produced it
    // has been released.
    com::ComPtr<IKadoRecord> record;
    {
        com::ComPtr<IKadoXML> xml;
        ASSERT_EQ(com::createInstance(u"KadoCOM.KadoXML.1", xml), S_OK);
        ASSERT_EQ(xml->Init(bstr(out).get()), S_OK);
        ASSERT_EQ(xml->GetFirstRecord(record.put()), S_OK);
        // The second record takes the place of the first in the same pointer. The first is the
        // Opening record; this one is the first Payment, which the last check expects.
        ASSERT_EQ(xml->GetNextRecord(record.put()), S_OK);
        // A failure of the reader names its class as the source.
        com::ComPtr<IKadoRecord> none;
        EXPECT_EQ(xml->GetPreviousRecord(none.put()), S_OK);
        // File parts are numbered from 1, so 0 is refused; 0x231 is message 561. The temporary
        // string lives until the end of the statement, long enough for the call.
        EXPECT_EQ(xml->GetFilePart(0, com::Bstr().put()), static_cast<HRESULT>(0x80040231));
        // The source and its separator, "KadoCOM.KadoXML.1|", are 18 characters long. The
        // description after them is left out of the comparison.
        EXPECT_EQ(error(IID_IKadoXML).substr(0, 18), "KadoCOM.KadoXML.1|");
    }
    // The KadoXML object is gone here, so these answers must come from what the record itself
    // keeps alive.
    com::Bstr name, amount;
    EXPECT_EQ(record->get_Name(name.put()), S_OK);
    EXPECT_EQ(record->GetFieldByName(com::Bstr(u"Amount").get(), amount.put()), S_OK);
    EXPECT_EQ(utf8(name.view()) + " " + utf8(amount.view()), "Payment 00001000");
}

TEST_F(KadoComServerTest, MembersByNameThroughIDispatch)
{
    com::Variant result;
    ASSERT_EQ(com::putProperty(m_reader.get(), u"IndexFile", com::Variant(lumora::text::fromUtf8(kIndexFile.string()))),
              S_OK);
    // Written in small letters on purpose: members are found by name without regard to case, as
    // scripting languages expect.
    ASSERT_EQ(com::getProperty(m_reader.get(), u"indexfile", &result), S_OK);
    EXPECT_EQ(utf8(result.toString()), kIndexFile.string());
    ASSERT_EQ(com::callMethod(m_reader.get(), u"GetRuleFileType",
                              {com::Variant(lumora::text::fromUtf8(kRuleBook.string()))}, &result),
              S_OK);
    EXPECT_EQ(utf8(result.toString()), "TEST");
    ASSERT_EQ(com::callMethod(m_reader.get(), u"GetCombination", {com::Variant(u"TEST")}, &result), S_OK);
    // Checked before pdispVal is read, because the variant's members share storage and the pointer
    // means something for object types alone.
    ASSERT_EQ(result.vt, VT_DISPATCH);
    com::ComPtr<IStringList> list;
    ASSERT_EQ(result.pdispVal->QueryInterface(IID_IStringList, list.putVoid()), S_OK);
    EXPECT_EQ(joined(list.get()), "TEST,EXTRA");
}

// The reader classes as scripts use them: members by name, objects and lists as dispatch results.
TEST_F(KadoComServerTest, InternalFileByNameThroughIDispatch)
{
    const fs::path out = m_dir / "out.xml";
    ASSERT_EQ(m_reader->DoIt(bstr(kInput).get(), bstr(out).get(), bstr(kRuleBook).get(), 0), S_OK) << error();
    // Held as IDispatch alone, so the calls on the object go through names and variants as they do
    // from a script.
    com::ComPtr<IDispatch> xml;
    ASSERT_EQ(com::createInstance(u"KadoCOM.KadoXML", xml), S_OK);
    com::Variant result;
    ASSERT_EQ(com::callMethod(xml.get(), u"Init", {com::Variant(lumora::text::fromUtf8(out.string()))}), S_OK);
    ASSERT_EQ(com::callMethod(xml.get(), u"GetFieldValue",
                              {com::Variant(LONG{1}), com::Variant(u"Payment"), com::Variant(u"Ref")}, &result),
              S_OK);
    // With several Payment records in the part, the single lookup gives the value of the first;
    // the list below has all three in file order.
    EXPECT_EQ(utf8(result.toString()), "REF001");
    ASSERT_EQ(com::callMethod(xml.get(), u"GetAllFieldValues",
                              {com::Variant(LONG{1}), com::Variant(u"Payment"), com::Variant(u"Ref")}, &result),
              S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    com::ComPtr<IStringList> list;
    ASSERT_EQ(result.pdispVal->QueryInterface(IID_IStringList, list.putVoid()), S_OK);
    EXPECT_EQ(joined(list.get()), "REF001,REF002,REF003");

    ASSERT_EQ(com::callMethod(xml.get(), u"GetFirstRecord", {}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    // The record needs a reference of its own: result is used again for the next call, and
    // replacing its content releases the object it held.
    com::ComPtr<IDispatch> record(result.pdispVal);
    ASSERT_EQ(com::getProperty(record.get(), u"Name", &result), S_OK);
    EXPECT_EQ(utf8(result.toString()), "Opening");
    ASSERT_EQ(com::getProperty(record.get(), u"FieldCount", &result), S_OK);
    EXPECT_EQ(result.lVal, 2);
    ASSERT_EQ(com::callMethod(record.get(), u"GetField", {com::Variant(LONG{1})}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    com::ComPtr<IDispatch> field(result.pdispVal);
    ASSERT_EQ(com::getProperty(field.get(), u"Value", &result), S_OK);
    EXPECT_EQ(utf8(result.toString()), "20240131");

    // A failing member reaches the script as an exception carrying the engine's error.
    EXPECT_EQ(com::callMethod(xml.get(), u"GetFilePart", {com::Variant(LONG{0})}, &result), DISP_E_EXCEPTION);
    // The same call made directly gives 0x80040231. Through a name the caller sees
    // DISP_E_EXCEPTION instead, so the source and the failing function have to be read from the
    // error details.
    com::ErrorDetails details;
    ASSERT_TRUE(com::takeError(details));
    EXPECT_EQ(utf8(details.source), "KadoCOM.KadoXML.1");
    EXPECT_NE(utf8(details.description).find("CKadoXML::GetFilePart()"), std::string::npos);
}

}  // namespace
