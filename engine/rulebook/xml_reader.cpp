// The engine's XML reading: expat fed block by block, building an XmlNode tree under "Root".
#include "engine/rulebook/xml_reader.h"

#include <expat.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_feed.h"
#include "platform/text/utf.h"

namespace kado {

namespace {
constexpr const char* kReadBlockFunction = "XMLReader::ReadNextBlock()";
}

// Where the bytes come from: a file read in text mode (CR LF reads as LF, 0x1A ends the
// input) or a string in memory, which gets the same treatment.
struct XMLReader::Impl {
    XML_Parser parser = nullptr;
    std::FILE* file = nullptr;
    std::string memory;
    std::size_t memoryPos = 0;
    bool fromMemory = false;
    // Latched at the end of the data or at 0x1A, so bytes behind a 0x1A are never delivered.
    bool inputEnded = false;
    XmlNode* current = nullptr;  // node receiving character data and children
    int depth = 0;
    std::exception_ptr handlerError;  // failure inside a handler, rethrown after XML_Parse
    std::string stopReason;           // our own reason for stopping the parser
    XmlFeed feed{kXmlBlockSize};      // block size, larger while a long token is pending
    std::vector<char> block;          // the block being fed

    ~Impl() {
        closeInput();
        if (parser) XML_ParserFree(parser);
    }

    // Also runs once the last block is parsed, while the tree lives on. Afterwards rawByte finds
    // neither memory nor file and returns EOF.
    void closeInput() {
        if (file) std::fclose(file);
        file = nullptr;
        memory.clear();
        memoryPos = 0;
        fromMemory = false;
    }

    // The cast keeps byte 0xFF at 255, apart from the negative EOF.
    int rawByte() {
        if (fromMemory)
            return memoryPos < memory.size() ? static_cast<unsigned char>(memory[memoryPos++])
                                             : EOF;
        return file ? getc_unlocked(file) : EOF;
    }

    // Takes back the latest rawByte. Callers push back one byte at most before reading again,
    // which is all that ungetc guarantees.
    void unread(int c) {
        if (c == EOF) return;
        if (fromMemory)
            --memoryPos;
        else
            ungetc(c, file);
    }

    bool readError() const { return !fromMemory && file && std::ferror(file); }

    // Next byte in text mode, EOF at the end.
    int nextByte() {
        if (inputEnded) return EOF;
        int c = rawByte();
        if (c == EOF || c == 0x1A) {
            inputEnded = true;
            return EOF;
        }
        if (c == '\r') {
            // Only CR LF collapses; a lone CR is kept and the byte after it goes back. "a\r\nb"
            // gives three bytes, and "\r\r\n" gives CR, LF.
            int following = rawByte();
            if (following == '\n') return '\n';
            unread(following);
        }
        return c;
    }

    // Peeks one byte, so the last block can be marked final even when it is full: 2000 plain bytes
    // make two blocks of 1000, with no empty third one.
    bool atInputEnd() {
        if (inputEnded) return true;
        int c = rawByte();
        if (c == EOF || c == 0x1A) {
            inputEnded = true;
            return true;
        }
        unread(c);
        return false;
    }
};

// expat's callbacks; they never let an exception cross the C parser.
struct XmlReaderHandlers {
    // Readies the parser for a new document whose nodes go under `root`.
    static void resetParser(XMLReader::Impl& impl, XmlNode* root);

    static void startElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
        auto* impl = static_cast<XMLReader::Impl*>(userData);
        // endElement makes the same test, so a skipped start also has its end skipped and depth
        // and current stay paired.
        if (name[0] == '?' || name[0] == '!') return;
        try {
            // The document element is level 1 and "Root" is not counted, so level 256 is accepted
            // and level 257 stops the parse.
            if (++impl->depth > kMaxXmlDepth) {
                impl->stopReason =
                    "elements nested deeper than " + std::to_string(kMaxXmlDepth) + " levels";
                // XML_FALSE makes the stop final: XML_Parse then returns an error, and
                // ReadNextBlock reports stopReason.
                XML_StopParser(impl->parser, XML_FALSE);
                return;
            }
            XmlNode* node = impl->current->appendChild(lumora::text::fromUtf8(name));
            // expat passes names and values alternately, ended by a null name.
            for (const XML_Char** a = attributes; a[0]; a += 2) {
                node->attributes[lumora::text::fromUtf8(a[0])] = lumora::text::fromUtf8(a[1]);
            }
            impl->current = node;
        } catch (...) {
            impl->handlerError = std::current_exception();
            XML_StopParser(impl->parser, XML_FALSE);
        }
    }

    static void endElement(void* userData, const XML_Char* name) {
        auto* impl = static_cast<XMLReader::Impl*>(userData);
        if (name[0] == '?' || name[0] == '!') return;
        --impl->depth;
        impl->current->closed = true;
        // Closing the document element brings current back to "Root", which has no parent and
        // stays current.
        if (impl->current->parent) impl->current = impl->current->parent;
    }

    static void characterData(void* userData, const XML_Char* data, int length) {
        auto* impl = static_cast<XMLReader::Impl*>(userData);
        try {
            // expat may deliver one run of text in several calls, so each piece is appended. Text
            // around child elements joins up too: <a>x<b/>y</a> leaves "xy" in a.
            impl->current->text +=
                lumora::text::fromUtf8(std::string_view(data, static_cast<std::size_t>(length)));
        } catch (...) {
            impl->handlerError = std::current_exception();
            XML_StopParser(impl->parser, XML_FALSE);
        }
    }
};

XMLReader::XMLReader() : m_impl(std::make_unique<Impl>()) {
    // With no encoding given, expat goes by the document's own declaration or byte order mark, and
    // otherwise assumes UTF-8.
    m_impl->parser = XML_ParserCreate(nullptr);
    if (!m_impl->parser) throw KadoException(msg::kOutOfMemory, "RegelBok::MakeXMLTree");
}

XMLReader::~XMLReader() = default;

void XMLReader::close() {
    m_impl->closeInput();
    // The cursors point into the tree, so they are emptied before it is freed.
    Rewind();
    m_root.reset();
    m_impl->current = nullptr;
    m_atEnd = true;
}

void XmlReaderHandlers::resetParser(XMLReader::Impl& impl, XmlNode* root) {
    // The reset keeps the parser for reuse but drops its handlers and user data, so they are all
    // set again below.
    XML_ParserReset(impl.parser, nullptr);
    XML_SetUserData(impl.parser, &impl);
    XML_SetElementHandler(impl.parser, &XmlReaderHandlers::startElement,
                          &XmlReaderHandlers::endElement);
    XML_SetCharacterDataHandler(impl.parser, &XmlReaderHandlers::characterData);
    impl.current = root;
    impl.depth = 0;
    impl.inputEnded = false;
    impl.handlerError = nullptr;
    impl.stopReason.clear();
}

void XMLReader::SetFile(const std::string& path) {
    // The old document goes first, so after a failed open the reader holds no tree and
    // ReadNextBlock returns false.
    close();
    m_fileName = path;
    std::error_code ec;
    // On Linux, fopen can open a directory for reading, so directories are turned away first.
    // Binary mode is right here because nextByte does the line-end translation itself.
    std::FILE* file =
        std::filesystem::is_directory(path, ec) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file)
        throw KadoException(msg::kFileOpen, "XMLReader::SetFile", {lumora::text::fromUtf8(path)});
    m_impl->file = file;
    m_root = std::make_unique<XmlNode>(u"Root");
    XmlReaderHandlers::resetParser(*m_impl, m_root.get());
    m_atEnd = false;
}

void XMLReader::SetContent(std::string bytes, std::string name) {
    close();
    m_fileName = std::move(name);
    // Must follow close(), which clears memory and fromMemory.
    m_impl->memory = std::move(bytes);
    m_impl->fromMemory = true;
    m_root = std::make_unique<XmlNode>(u"Root");
    XmlReaderHandlers::resetParser(*m_impl, m_root.get());
    m_atEnd = false;
}

bool XMLReader::ReadNextBlock() {
    if (m_atEnd || !m_root) return false;
    std::vector<char>& block = m_impl->block;
    // The size counts bytes after line-end translation, so a block may use up more input than it
    // holds.
    block.resize(m_impl->feed.size());
    std::size_t length = 0;
    while (length < block.size()) {
        const int c = m_impl->nextByte();
        if (c == EOF) break;
        block[length++] = static_cast<char>(c);
    }
    // rawByte returns EOF for a failed read as well, so this check keeps a broken read from
    // passing for the end of the document.
    if (m_impl->readError()) {
        m_atEnd = true;
        throw KadoException(msg::kXmlRead, kReadBlockFunction);
    }
    const bool final = m_impl->atInputEnd();
    if (final) m_atEnd = true;
    // Empty input also gets here, with length 0 and the final flag, and expat reports it as a
    // document without an element.
    if (XML_Parse(m_impl->parser, block.data(), static_cast<int>(length), final ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_ERROR) {
        // A failed document cannot be continued.
        m_atEnd = true;
        // An exception caught in a handler comes first, since expat itself would only report an
        // aborted parse.
        if (m_impl->handlerError) std::rethrow_exception(m_impl->handlerError);
        const int line = static_cast<int>(XML_GetCurrentLineNumber(m_impl->parser));
        std::string reason =
            !m_impl->stopReason.empty()
                ? m_impl->stopReason
                : std::string(XML_ErrorString(XML_GetErrorCode(m_impl->parser)));
        // Which of several files (rule book, include, internal file) is broken.
        if (!m_fileName.empty()) reason = m_fileName + ": " + reason;
        throw KadoException(msg::kXmlParse, kReadBlockFunction,
                            {line, lumora::text::fromUtf8(reason)});
    }
    // With blocks of 1000, more than 500 bytes left unparsed make the next block 2000, and so on
    // up to 64 MiB; otherwise the size falls back to 1000.
    m_impl->feed.parsed(m_impl->parser);
    if (final) {
        // "Root" has no end tag of its own; closing it here tells WaitForChild that nothing more
        // can arrive under it.
        m_root->closed = true;
        m_impl->closeInput();
    }
    return !final;
}

XmlNode* XMLReader::MakeXMLTree() {
    if (!m_root) throw KadoException(msg::kXmlRead, "XMLReader::MakeXMLTree()");
    // Continues from wherever reading on demand has got to; the loop body is empty because each
    // call does the work.
    while (ReadNextBlock()) {
    }
    return m_root.get();
}

XmlNode* XMLReader::documentElement() const { return m_root ? m_root->child(1) : nullptr; }

std::unique_ptr<XmlNode> XMLReader::releaseTree() {
    // The parser must not write into a tree it no longer owns.
    m_impl->closeInput();
    Rewind();
    m_impl->current = nullptr;
    m_atEnd = true;
    // Leaves m_root null, so later reads return false until a new document is set.
    return std::move(m_root);
}

// ---------------------------------------------------------------------------------------------
// Reading on demand
// ---------------------------------------------------------------------------------------------

XmlNode* XMLReader::WaitForChild(XmlNode& parent, int position, bool complete) {
    // Looks the child up afresh after each block, since a block can add the child, close it, or do
    // both.
    auto ready = [&] {
        XmlNode* child = parent.child(position);
        return child && (!complete || child->closed);
    };
    // Once the parent is closed no further child can arrive.
    while (!ready() && !parent.closed && ReadNextBlock()) {
    }
    // Asked again because ReadNextBlock returns false for the final block even though that block
    // may just have delivered the child.
    return ready() ? parent.child(position) : nullptr;
}

XmlNode* XMLReader::FirstFilePart() {
    if (!m_root) return nullptr;
    XmlNode* document = WaitForChild(*m_root, 1, false);
    XmlNode* part = document ? WaitForChild(*document, 1, false) : nullptr;
    if (part) {
        m_filePart = part;
        m_record = nullptr;
    }
    return part;
}

XmlNode* XMLReader::NextFilePart() {
    if (!m_filePart) return FirstFilePart();
    // Reaching the next part means parsing the rest of the current one, whose records stay in the
    // tree.
    XmlNode* part = WaitForChild(*m_filePart->parent, m_filePart->index + 1, false);
    if (part) {
        m_filePart = part;
        // The record cursor belongs to the old part; once it is empty, NextRecord starts at record
        // 1 of the new part.
        m_record = nullptr;
    }
    return part;
}

XmlNode* XMLReader::FirstRecord() {
    if (!m_filePart && !NextFilePart()) return nullptr;
    XmlNode* record = WaitForChild(*m_filePart, 1, true);
    if (record) m_record = record;
    return record;
}

XmlNode* XMLReader::NextRecord() {
    if (!m_filePart && !NextFilePart()) return nullptr;
    // From record 4 this waits for child 5. At the end it returns null with the cursor still on 4,
    // so a repeated call returns null again.
    XmlNode* record = WaitForChild(*m_filePart, m_record ? m_record->index + 1 : 1, true);
    if (record) m_record = record;
    return record;
}

XmlNode* XMLReader::PreviousRecord() const {
    // Needs no reading, as earlier siblings are already in the tree.
    return m_record ? m_record->previousSibling() : nullptr;
}

void XMLReader::Rewind() {
    m_filePart = nullptr;
    m_record = nullptr;
}

std::unique_ptr<XmlNode> ParseXmlFile(const std::string& path) {
    XMLReader reader;
    reader.SetFile(path);
    reader.MakeXMLTree();
    // The tree moves out before the reader is destroyed, so the nodes outlive it; if parsing
    // throws, the reader frees them.
    return reader.releaseTree();
}

std::unique_ptr<XmlNode> ParseXmlString(std::string bytes) {
    XMLReader reader;
    reader.SetContent(std::move(bytes));
    reader.MakeXMLTree();
    return reader.releaseTree();
}

}  // namespace kado
