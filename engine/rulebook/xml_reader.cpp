#include "engine/rulebook/xml_reader.h"

namespace kado {
struct XMLReader::Impl {};
XMLReader::XMLReader() = default;
XMLReader::~XMLReader() = default;
void XMLReader::SetFile(const std::string&) {}
void XMLReader::SetContent(std::string, std::string) {}
bool XMLReader::ReadNextBlock() { return false; }
XmlNode* XMLReader::MakeXMLTree() { return nullptr; }
XmlNode* XMLReader::documentElement() const { return nullptr; }
std::unique_ptr<XmlNode> XMLReader::releaseTree() { return std::move(m_root); }
void XMLReader::close() {}
std::unique_ptr<XmlNode> ParseXmlFile(const std::string&) { return nullptr; }
std::unique_ptr<XmlNode> ParseXmlString(std::string) { return nullptr; }
}
