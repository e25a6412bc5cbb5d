#include "engine/com/internal/part_records.h"

#include "engine/messages/kado_exception.h"

namespace kado::internal {

namespace {

// Removes the first `count` children of `node`.
void dropFront(XmlNode& node, std::size_t count)
{
    if (count == 0) return;
    node.children.erase(node.children.begin(), node.children.begin() + static_cast<std::ptrdiff_t>(count));
    node.renumberChildren();
}

}  // namespace

PartRecords::PartRecords(const std::string& path) { m_reader.SetFile(path); }

void PartRecords::checkShape(const XmlNode& document) const
{
    // Another kind of XML file, or records outside a file part, would export as nothing at all.
    if (document.name != u"KadoInternalFile")
        throw KadoException(msg::kMissingTag, "CConvert2Access::GetFileType", {u"KadoInternalFile"});
    for (const auto& part : document.children)
        if (part->name != u"file") throw KadoException(msg::kMissingTag, "CConvert2Access::GetFileType", {u"file"});
}

const XmlNode* PartRecords::seekPart(long number)
{
    m_part = nullptr;
    if (number < 0) return nullptr;
    long passed = 0;
    for (;;) {
        if (XmlNode* document = m_reader.documentElement()) {
            checkShape(*document);
            document->text.clear();  // blanks between parts
            // Parts read completely before the wanted one are of no further use.
            std::size_t closed = 0;
            while (closed < document->children.size() && passed < number &&
                   document->children[closed]->closed) {
                ++closed;
                ++passed;
            }
            dropFront(*document, closed);
            if (!document->children.empty()) {
                XmlNode& front = *document->children.front();
                if (passed == number) {
                    m_part = &front;
                    return m_part;
                }
                // A long part being passed: keep only its open record.
                std::size_t done = 0;
                while (done < front.children.size() && front.children[done]->closed) ++done;
                dropFront(front, done);
                front.text.clear();
            }
            if (document->closed) return nullptr;
        }
        if (m_reader.atEnd()) return nullptr;
        m_reader.ReadNextBlock();
    }
}

void PartRecords::forEachRecord(const std::function<void(const XmlNode&)>& visit)
{
    if (!m_part) return;
    for (;;) {
        std::size_t done = 0;
        while (done < m_part->children.size() && m_part->children[done]->closed) {
            visit(*m_part->children[done]);
            ++done;
        }
        dropFront(*m_part, done);
        m_part->text.clear();
        if (m_part->closed || m_reader.atEnd()) return;
        m_reader.ReadNextBlock();
    }
}

}  // namespace kado::internal
