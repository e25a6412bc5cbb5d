// XMLReader: reads an XML file (or bytes) with expat, block by block, into an XmlNode tree.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/rulebook/xml_node.h"

namespace kado {

// Bytes handed to the parser per block.
inline constexpr std::size_t kXmlBlockSize = 1000;

// Deepest element nesting accepted; deeper documents fail with message 536.
inline constexpr int kMaxXmlDepth = 256;

// Parses one document at a time into a tree under an artificial "Root" node. The tree grows
// block by block, so a caller can navigate while reading only as much as it needs
// (ReadNextBlock until the node it wants exists or atEnd()).
class XMLReader {
public:
    // Creates the parser; failure raises 533 ("RegelBok::MakeXMLTree").
    XMLReader();
    ~XMLReader();
    XMLReader(const XMLReader&) = delete;
    XMLReader& operator=(const XMLReader&) = delete;

    // Opens `path` (UTF-8) in text mode and starts a fresh tree; failure raises 534
    // ("XMLReader::SetFile").
    void SetFile(const std::string& path);

    // Starts a fresh tree over in-memory bytes (UTF-8 XML) instead of a file; `name` is for
    // messages.
    void SetContent(std::string bytes, std::string name = {});

    // Feeds the next block (up to kXmlBlockSize bytes) to the parser, final at end of input.
    // Returns true while input remains. Raises 535 on a read error, 536 (line, expat's text) on
    // a parse error, both with "XMLReader::ReadNextBlock()".
    bool ReadNextBlock();

    // Reads to the end of input and returns the "Root" node (owned by the reader).
    // Raises 535 ("XMLReader::MakeXMLTree()") when no tree was started.
    XmlNode* MakeXMLTree();

    // The "Root" node of the current tree (null before SetFile/SetContent); owned by the reader.
    XmlNode* root() const { return m_root.get(); }

    // The document element (Root's first child) or null when not parsed yet.
    XmlNode* documentElement() const;

    // True once the last block has been handed to the parser (or nothing is open).
    bool atEnd() const { return m_atEnd; }

    // Hands the tree to the caller; the reader then holds none.
    std::unique_ptr<XmlNode> releaseTree();

    // The path given to SetFile (or the name given to SetContent).
    const std::string& fileName() const { return m_fileName; }

    // Closes the input and drops the tree.
    void close();

    // ---- Reading on demand (file parts and records of an internal file)
    // Each step looks in the tree and parses further blocks only while its answer is not
    // certain yet. A step that finds nothing returns null and leaves its cursor where it was.

    // Child `position` (1-based) of `parent`, reading on until it exists (with `complete`: until
    // its end tag is read) or it cannot come any more; null then.
    XmlNode* WaitForChild(XmlNode& parent, int position, bool complete);

    // The document element's first child, as soon as its start tag is read; moves the file-part
    // cursor.
    XmlNode* FirstFilePart();

    // The file part after the current one (the first when none is current); moves the cursor.
    XmlNode* NextFilePart();

    // The first complete record of the current file part (moving to the first file part when
    // none is current); moves the record cursor.
    XmlNode* FirstRecord();

    // The complete record after the current one (the first when none is current).
    XmlNode* NextRecord();

    // The record before the current one; the cursor stays.
    XmlNode* PreviousRecord() const;

    // Empties both cursors; the tree stays.
    void Rewind();

    XmlNode* currentFilePart() const { return m_filePart; }  // file-part cursor, or null
    XmlNode* currentRecord() const { return m_record; }      // record cursor, or null

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<XmlNode> m_root;
    std::string m_fileName;
    bool m_atEnd = true;
    XmlNode* m_filePart = nullptr;  // current file part
    XmlNode* m_record = nullptr;    // current record

    friend struct XmlReaderHandlers;
};

// Parses a whole file and returns its "Root" node (messages as XMLReader).
std::unique_ptr<XmlNode> ParseXmlFile(const std::string& path);

// Parses whole in-memory XML bytes and returns their "Root" node (messages as XMLReader).
std::unique_ptr<XmlNode> ParseXmlString(std::string bytes);

}  // namespace kado
