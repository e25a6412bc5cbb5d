/*
 * Reads and edits ini files as a list of text lines, so that comments, blank lines and the order
 * of entries survive an edit. Every public call loads the file afresh and nothing is cached
 * between calls. Loading decodes the bytes and remembers encoding and line ending; a section is
 * then located as a range of line indexes and a key as one index within it. Edits change the list
 * and pass it to save(), which encodes it as it was read and swaps the file in by a rename. The
 * only state shared between calls is the counter that keeps temporary names apart.
 */
#include "platform/registry/ini_file.h"

#include "platform/text/char_class.h"
#include "platform/text/code_page.h"
#include "platform/text/utf.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::registry {

namespace {

// Utf8 and Utf8Bom differ only in whether the mark is written back; Ansi also stands for plain
// ASCII and for a file that does not exist yet.
enum class Encoding { Ansi, Utf8, Utf8Bom, Utf16Bom };

// The lines of an ini file with what is needed to write it back the same way.
struct IniText {
    // Without their line endings; save() puts newline back between them.
    std::vector<std::u16string> lines;
    Encoding encoding = Encoding::Ansi;
    std::u16string newline = u"\r\n";
    bool exists = false;
    // False only when the text ends without a line break, so that saving does not add one.
    bool finalNewline = true;
};

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trim(std::u16string_view s)
{
    while (!s.empty() && (isBlank(s.front()) || s.front() == u'\r' || s.front() == u'\n'))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == u'\r' || s.back() == u'\n'))
        s.remove_suffix(1);
    return s;
}

// The decoder reports a malformed sequence as U+FFFD. The same character can also be properly
// present as the three bytes EF BF BD, so only a U+FFFD that did not come from those bytes counts
// as an error.
bool validUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        char32_t c;
        const std::size_t n = text::decodeUtf8One(bytes, c, true);
        if (c == 0xFFFD && !(n == 3 && bytes.substr(0, 3) == "\xEF\xBF\xBD"))
            return false;
        bytes.remove_prefix(n);
    }
    return true;
}

IniText load(const std::filesystem::path& path)
{
    // A file that cannot be opened yields no lines and the defaults: ANSI, CR LF and a final line
    // break. A first write therefore creates a file in that form.
    IniText ini;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ini;
    ini.exists = true;
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string bytes = std::move(ss).str();

    std::u16string content;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        ini.encoding = Encoding::Utf16Bom;
        text::decode(text::kCodePageUtf16Le, std::string_view(bytes).substr(2), content);
    } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        ini.encoding = Encoding::Utf8Bom;
        content = text::fromUtf8(std::string_view(bytes).substr(3));
    } else if (validUtf8(bytes)) {
        // Pure ASCII is the same in both; calling it ANSI keeps later writes in the ANSI page.
        bool ascii = true;
        for (char c : bytes)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        ini.encoding = ascii ? Encoding::Ansi : Encoding::Utf8;
        content = text::fromUtf8(bytes);
    } else {
        ini.encoding = Encoding::Ansi;
        content = text::fromAnsi(bytes);
    }

    // Lines end in CR LF, LF or a lone CR; the first ending seen is kept for writing.
    bool newlineSeen = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char16_t c = content[i];
        if (c != u'\n' && c != u'\r')
            continue;
        std::size_t len = 1;
        if (c == u'\r' && i + 1 < content.size() && content[i + 1] == u'\n')
            len = 2;
        if (!newlineSeen) {
            // A file with mixed endings is written back with this one throughout.
            ini.newline = content.substr(i, len);
            newlineSeen = true;
        }
        ini.lines.push_back(content.substr(start, i - start));
        // Together with the loop's own increment this steps over both characters of a CR LF. For
        // "a\r\nb" the break is found at 1 with len 2, "a" is stored and start becomes 3.
        i += len - 1;
        start = i + 1;
    }
    // Text left after the last break is a line of its own. An empty file does not get here and
    // keeps finalNewline true.
    if (start < content.size()) {
        ini.lines.push_back(content.substr(start));
        ini.finalNewline = false;
    }
    return ini;
}

// The section name of a "[name]" line, or nothing.
std::optional<std::u16string_view> sectionName(std::u16string_view line)
{
    line = trim(line);
    if (line.empty() || line.front() != u'[')
        return std::nullopt;
    line.remove_prefix(1);
    // Without a closing bracket find() gives npos and the rest of the line is the name, so "[Main"
    // and "[ Main ] text" both name "Main".
    const std::size_t close = line.find(u']');
    return trim(line.substr(0, close));
}

// The key of a "key=value" line (a line without '=' is a key without value).
std::u16string_view entryKey(std::u16string_view line)
{
    return trim(line.substr(0, line.find(u'=')));
}

bool isComment(std::u16string_view line)
{
    line = trim(line);
    return !line.empty() && line.front() == u';';
}

// Both sides are trimmed, so blanks around a name passed in by a caller do not matter either.
bool sameName(std::u16string_view a, std::u16string_view b)
{
    return text::compareNoCase(trim(a), trim(b)) == 0;
}

// Line range of the first matching section: [header, end), where end is the next header.
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

// Later sections of the same name are not searched. For the lines "[a]", "x=1", "[b]" the section
// a gives header 0 and end 2; the last section ends at the number of lines.
std::optional<SectionRange> findSection(const IniText& ini, std::u16string_view section)
{
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        const auto name = sectionName(ini.lines[i]);
        if (!name || !sameName(*name, section))
            continue;
        std::size_t end = i + 1;
        while (end < ini.lines.size() && !sectionName(ini.lines[end]))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

// The result is an index into ini.lines, not into the section, and holds only until lines are
// inserted or erased.
std::optional<std::size_t> findKey(const IniText& ini, const SectionRange& range,
                                   std::u16string_view key)
{
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const std::u16string_view line = ini.lines[i];
        if (trim(line).empty() || isComment(line))
            continue;
        if (sameName(entryKey(line), key))
            return i;
    }
    return std::nullopt;
}

// Only the first '=' separates, so "a = 'b=c'" gives b=c. A line without '=' has an empty value.
std::u16string valueOf(std::u16string_view line)
{
    const std::size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos)
        return {};
    std::u16string_view v = trim(line.substr(eq + 1));
    // The length check keeps a value that is a single quote character whole, since that character
    // is both its front and its back.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::u16string(v);
}

// Writes a new file beside the old one and renames it over the path, so a reader sees either the
// old text or the new. On failure the temporary is removed and the old file is left as it was.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& bytes)
{
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the counter separates calls within one. O_EXCL below
    // makes open() fail if the name is taken after all.
    const std::string tmp =
        path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A rename needs write permission on the folder only, so without this check a read-only file
    // would be replaced.
    if (exists && ::access(path.c_str(), W_OK) != 0)
        return false;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    std::size_t done = 0;
    // write() may take only part of the bytes or be interrupted by a signal; the loop continues
    // from what has been accepted so far.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n >= 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // The temporary was created with 0644 less the umask, so the permission bits of the file being
    // replaced are copied over.
    if (ok && exists)
        ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close() comes first in the expression so that it runs after an earlier failure too; its own
    // error also prevents the rename.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

bool save(const std::filesystem::path& path, IniText& ini)
{
    std::u16string content;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        content += ini.lines[i];
        // The last line gets an ending only if the file had one or an edit asked for it.
        if (i + 1 < ini.lines.size() || ini.finalNewline)
            content += ini.newline;
    }
    std::string bytes;
    switch (ini.encoding) {
    case Encoding::Utf16Bom:
        bytes = "\xFF\xFE";
        // Low byte first, matching the FF FE mark just written.
        for (char16_t c : content) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        break;
    case Encoding::Utf8Bom:
        bytes = "\xEF\xBB\xBF" + text::toUtf8(content);
        break;
    case Encoding::Utf8:
        bytes = text::toUtf8(content);
        break;
    case Encoding::Ansi: {
        bool lossy = false;
        text::encode(text::ansiCodePage(), content, bytes, &lossy);
        if (lossy)
            bytes = text::toUtf8(content);  // rather change the encoding than lose characters
        break;
    }
    }
    return writeFileAtomically(path, bytes);
}

}  // namespace

std::u16string readIniValue(const std::filesystem::path& path, std::u16string_view section,
                            std::u16string_view key, std::u16string_view defaultValue)
{
    const IniText ini = load(path);
    if (const auto range = findSection(ini, section))
        if (const auto line = findKey(ini, *range, key))
            return valueOf(ini.lines[*line]);
    // Only the default loses its trailing blanks here; a value that was found has been trimmed by
    // valueOf(). A key that exists with an empty value returns empty, not the default.
    while (!defaultValue.empty() && isBlank(defaultValue.back()))
        defaultValue.remove_suffix(1);
    return std::u16string(defaultValue);
}

// "12abc" gives 12 and "0x10" gives 0, because reading stops at the first character that is not a
// digit. A missing key, an empty value or a lone sign gives the default.
int readIniInt(const std::filesystem::path& path, std::u16string_view section,
               std::u16string_view key, int defaultValue)
{
    const std::u16string v = readIniValue(path, section, key, u"");
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+'))
        negative = v[i++] == u'-';
    if (i >= v.size() || !text::isDigit(v[i]))
        return defaultValue;
    long long n = 0;
    for (; i < v.size() && text::isDigit(v[i]); ++i) {
        n = n * 10 + (v[i] - u'0');
        // The cap is one above the largest int so that -2147483648 can still be reached. A
        // positive number at the cap is lowered to 2147483647 after the sign is applied.
        if (n > 0x7FFFFFFFLL + 1)
            n = 0x7FFFFFFFLL + 1;  // saturate rather than overflow
    }
    if (negative)
        n = -n;
    if (n > 0x7FFFFFFFLL)
        n = 0x7FFFFFFFLL;
    return static_cast<int>(n);
}

std::vector<std::u16string> readIniSections(const std::filesystem::path& path)
{
    std::vector<std::u16string> names;
    const IniText ini = load(path);
    for (const auto& line : ini.lines) {
        const auto name = sectionName(line);
        if (!name)
            continue;
        bool seen = false;
        // Compared without letter case, so "[Main]" followed by "[MAIN]" gives one name in the
        // first spelling.
        for (const auto& n : names)
            seen = seen || sameName(n, *name);
        if (!seen)
            names.emplace_back(*name);
    }
    return names;
}

std::vector<std::u16string> readIniKeys(const std::filesystem::path& path,
                                        std::u16string_view section)
{
    std::vector<std::u16string> keys;
    const IniText ini = load(path);
    const auto range = findSection(ini, section);
    if (!range)
        return keys;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const std::u16string_view line = ini.lines[i];
        if (trim(line).empty() || isComment(line))
            continue;
        // Repeated keys are listed as often as they occur, and a line without '=' is listed whole.
        keys.emplace_back(entryKey(line));
    }
    return keys;
}

bool writeIniValue(const std::filesystem::path& path, std::u16string_view section,
                   std::u16string_view key, std::u16string_view value)
{
    // What could not be read back as written is refused rather than corrupting the file.
    auto lineBreak = [](std::u16string_view s) {
        return s.find_first_of(u"\r\n") != std::u16string_view::npos;
    };
    // Checked after trimming because reading trims too: a key " ;x" would be stored as ";x" and
    // read as a comment.
    const std::u16string_view bareKey = trim(key);
    if (lineBreak(section) || lineBreak(key) || lineBreak(value) ||
        section.find(u']') != std::u16string_view::npos || key.find(u'=') != std::u16string_view::npos ||
        bareKey.empty() || bareKey.front() == u'[' || bareKey.front() == u';')
        return false;
    IniText ini = load(path);
    const std::u16string entry = std::u16string(trim(key)) + u"=" + std::u16string(value);
    if (const auto range = findSection(ini, section)) {
        if (const auto line = findKey(ini, *range, key)) {
            // Keep the key as the file spells it.
            std::u16string_view old = ini.lines[*line];
            // The right side is built in full before the assignment, which matters because old is
            // a view into the line being replaced.
            ini.lines[*line] = std::u16string(entryKey(old)) + u"=" + std::u16string(value);
        } else {
            std::size_t at = range->end;
            // Steps back over blank lines so that the gap before the next header stays below the
            // new entry. With "[a]", "x=1", "", "[b]" the range ends at 3 and the entry goes in at
            // 2.
            while (at > range->header + 1 && trim(ini.lines[at - 1]).empty())
                --at;
            ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        }
    } else {
        // Sets the new section off with an empty line, unless the file is empty or already ends in
        // a blank one.
        if (!ini.lines.empty() && !trim(ini.lines.back()).empty())
            ini.lines.emplace_back();
        ini.lines.push_back(u"[" + std::u16string(trim(section)) + u"]");
        ini.lines.push_back(entry);
    }
    ini.finalNewline = true;
    return save(path, ini);
}

// When there is nothing to remove, the function returns before save(), so the file is neither
// rewritten nor created.
bool deleteIniKey(const std::filesystem::path& path, std::u16string_view section,
                  std::u16string_view key)
{
    IniText ini = load(path);
    const auto range = findSection(ini, section);
    if (!range)
        return true;
    const auto line = findKey(ini, *range, key);
    if (!line)
        return true;
    ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(*line));
    return save(path, ini);
}

bool deleteIniSection(const std::filesystem::path& path, std::u16string_view section)
{
    IniText ini = load(path);
    const auto range = findSection(ini, section);
    if (!range)
        return true;
    // The range runs up to the next header, so comments and blank lines in between go as well,
    // including a comment placed just above that header.
    ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                    ini.lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    return save(path, ini);
}

}  // namespace lumora::registry
