/*
 * Implements the logging COM object as a thin front for one file writer that all objects in the
 * module share. The first object creates the writer and the last one deletes it, with the objects
 * counted under a lock. In between, calls convert their BSTR arguments to string views and go
 * straight to the writer, so a level set through one object holds for all. Clients that call by
 * name or DISPID are served through the dispatch table at the end.
 */
#include "logging/log_com.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace lumora::logging {

namespace {

// The writer and the object count are shared by all objects of the module. A lock guards
// them, so objects made on different threads cannot corrupt the count or the writer.
struct Shared {
    std::mutex mutex;
    std::unique_ptr<LogFileWriter> writer;
    int count = 0;
    // Passed to the writer when attachInstance creates one.
    Clock clock = localNow;
};

Shared& shared()
{
    static Shared* instance = new Shared;  // outlives every object, also at process exit
    return *instance;
}

// Patterns may hold one or two %d; with only one, b is ignored. Output beyond 99 characters is cut
// off, and widening char by char is right only for ASCII text.
std::u16string format100(const char* pattern, int a, int b = 0)
{
    char buf[100];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

// Every call must be matched by one detachInstance, since the returned writer lives only while the
// count is above zero. The first object creates the writer without a trace line; the second is
// logged as "nr: 2".
LogFileWriter& attachInstance()
{
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    if (!s.writer) {
        s.writer = std::make_unique<LogFileWriter>(s.clock);
        s.count = 1;
        return *s.writer;
    }
    ++s.count;
    s.writer->log(LEVEL_TRACE, u"CLogCom", u"CLogCom()", format100("New instance of CLogCom created - nr: %d", s.count));
    return *s.writer;
}

void detachInstance()
{
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    if (!s.writer) return;
    // The number is the current count, not an identity. With two objects, the first to go logs
    // "nr: 2 ... left: 1" whichever it is, and the other "nr: 1 ... left: 0".
    s.writer->log(LEVEL_TRACE, u"CLogCom", u"~CLogCom()",
                  format100("Delete instance nr: %d of CLogCom - instances left: %d", s.count, s.count - 1));
    if (--s.count > 0) return;
    s.writer->log(LEVEL_TRACE, u"CLogCom", u"~CLogCom()", u"Last instance of CLogCom, delete logger");
    // Both farewell lines have to be written before this. The next object then starts afresh with
    // a new writer and count 1.
    s.writer.reset();
    s.count = 0;
}

std::u16string_view view(BSTR b) { return com::bstrView(b); }

// Shared by the level getters: a null out pointer gives E_POINTER and nothing is written.
HRESULT constant(SHORT* pVal, SHORT value)
{
    if (!pVal) return E_POINTER;
    *pVal = value;
    return S_OK;
}

}  // namespace

int logComInstanceCount()
{
    std::lock_guard lock(shared().mutex);
    return shared().count;
}

// An empty clock restores the local time. Tests or hosts should set it before the first object,
// because it is passed on when a writer is created.
void setLogClock(Clock clock)
{
    std::lock_guard lock(shared().mutex);
    shared().clock = clock ? std::move(clock) : Clock(localNow);
}

CLogCom::CLogCom() : m_writer(attachInstance()) {}

CLogCom::~CLogCom() { detachInstance(); }

HRESULT CLogCom::get_logPath(BSTR* pVal)
{
    // By COM convention the caller frees the returned string.
    if (!pVal) return E_POINTER;
    *pVal = com::allocBstr(u"");
    return S_OK;
}

// Succeeds without storing anything, so clients that set the property carry on.
HRESULT CLogCom::put_logPath(BSTR) { return S_OK; }

HRESULT CLogCom::get_logLevel(SHORT* pVal) { return constant(pVal, m_writer.level()); }

HRESULT CLogCom::put_logLevel(SHORT newVal)
{
    m_writer.setLevel(newVal);
    return S_OK;
}

HRESULT CLogCom::Init(SHORT logLevel, BSTR logPath)
{
    m_writer.init(logLevel, view(logPath));
    return S_OK;
}

// The four methods below end here with a fixed level. The result is S_OK in every case and does
// not tell whether a line was written.
HRESULT CLogCom::Log(SHORT logLevel, BSTR className, BSTR functionName, BSTR message)
{
    m_writer.log(logLevel, view(className), view(functionName), view(message));
    return S_OK;
}

HRESULT CLogCom::LogError(BSTR className, BSTR functionName, BSTR message)
{
    return Log(LEVEL_ERROR, className, functionName, message);
}

HRESULT CLogCom::LogWarning(BSTR className, BSTR functionName, BSTR message)
{
    return Log(LEVEL_WARNING, className, functionName, message);
}

HRESULT CLogCom::LogInfo(BSTR className, BSTR functionName, BSTR message)
{
    return Log(LEVEL_INFO, className, functionName, message);
}

HRESULT CLogCom::LogTrace(BSTR className, BSTR functionName, BSTR message)
{
    return Log(LEVEL_TRACE, className, functionName, message);
}

HRESULT CLogCom::get_LEVEL_ERROR(SHORT* pVal) { return constant(pVal, LEVEL_ERROR); }
HRESULT CLogCom::get_LEVEL_WARNING(SHORT* pVal) { return constant(pVal, LEVEL_WARNING); }
HRESULT CLogCom::get_LEVEL_INFO(SHORT* pVal) { return constant(pVal, LEVEL_INFO); }
HRESULT CLogCom::get_LEVEL_TRACE(SHORT* pVal) { return constant(pVal, LEVEL_TRACE); }
HRESULT CLogCom::get_LEVEL_NONE(SHORT* pVal) { return constant(pVal, LEVEL_NONE); }

// The table is built once, on first use, and serves all objects. Its numbers must match the
// DISPIDs noted in ILogCom, because clients may call by number; a property's getter and setter
// share one.
const com::DispatchTable<CLogCom>& CLogCom::dispatchTable()
{
    using M = com::DispatchMember<CLogCom>;
    static const com::DispatchTable<CLogCom> table{
        M(u"logPath", 1).get(&CLogCom::get_logPath).put(&CLogCom::put_logPath),
        M(u"logLevel", 2).get(&CLogCom::get_logLevel).put(&CLogCom::put_logLevel),
        M(u"Init", 3).method(&CLogCom::Init),
        M(u"Log", 4).method(&CLogCom::Log),
        M(u"LogError", 5).method(&CLogCom::LogError),
        M(u"LogWarning", 6).method(&CLogCom::LogWarning),
        M(u"LogInfo", 7).method(&CLogCom::LogInfo),
        M(u"LogTrace", 8).method(&CLogCom::LogTrace),
        M(u"LEVEL_ERROR", 9).get(&CLogCom::get_LEVEL_ERROR),
        M(u"LEVEL_WARNING", 10).get(&CLogCom::get_LEVEL_WARNING),
        M(u"LEVEL_INFO", 11).get(&CLogCom::get_LEVEL_INFO),
        M(u"LEVEL_TRACE", 12).get(&CLogCom::get_LEVEL_TRACE),
        M(u"LEVEL_NONE", 13).get(&CLogCom::get_LEVEL_NONE),
    };
    return table;
}

}  // namespace lumora::logging
