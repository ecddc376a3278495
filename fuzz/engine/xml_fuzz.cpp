// Documents through the engine's XML reader, as the scene, mesh and COLLADA
// loaders read them: the first input byte chooses the wide-character reader
// or the UTF-8 one, the rest is the file (its byte-order mark chooses the
// encoding); every node, attribute and text is read.
#include <cstdint>
#include <string>
#include <vector>

#include "engine_fuzz.h"

namespace {

template <typename Reader>
void Walk(Reader* reader) {
  unsigned sum = 0;
  for (int nodes = 0; nodes < 100000 && reader->read(); ++nodes) {
    sum += reader->getNodeType();
    if (const auto* name = reader->getNodeName()) sum += name[0];
    if (const auto* text = reader->getNodeData()) sum += text[0];
    sum += reader->isEmptyElement();
    const int count = reader->getAttributeCount();
    for (int i = 0; i < count; ++i) {
      const auto* name = reader->getAttributeName(i);
      if (const auto* value = reader->getAttributeValue(i)) sum += value[0];
      if (name) {
        sum += static_cast<unsigned>(reader->getAttributeValueAsInt(name));
        sum += static_cast<unsigned>(reader->getAttributeValueAsFloat(name) != 0);
        if (const auto* safe = reader->getAttributeValueSafe(name)) sum += safe[0];
      }
    }
  }
  static volatile unsigned sink;
  sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  irr::io::IFileSystem* fs = qdfuzz::EngineDevice()->getFileSystem();
  irr::io::IReadFile* file = qdfuzz::InputFile(data + 1, size - 1, "x.xml");
  if (!file) return 0;
  if (data[0] & 1) {
    if (irr::io::IXMLReaderUTF8* reader = fs->createXMLReaderUTF8(file)) {
      Walk(reader);
      reader->drop();
    }
  } else if (irr::io::IXMLReader* reader = fs->createXMLReader(file)) {
    Walk(reader);
    reader->drop();
  }
  file->drop();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  irr::io::IFileSystem* fs = qdfuzz::EngineDevice()->getFileSystem();
  // The engine's XML writer: a header, nested elements with attributes,
  // text that needs escaping, a comment and an empty element.
  const std::string written = qdfuzz::WrittenBytes([&](irr::io::IWriteFile* file) {
    irr::io::IXMLWriter* writer = fs->createXMLWriter(file);
    writer->writeXMLHeader();
    writer->writeElement(L"scene", false, L"name", L"room <1>", L"version", L"1.0");
    writer->writeLineBreak();
    writer->writeComment(L"the table");
    writer->writeElement(L"node", true, L"type", L"mesh", L"scale", L"1, 2.5, -3e2");
    writer->writeElement(L"text", false);
    writer->writeText(L"a & b \"quoted\" 'single' \u00e9");
    writer->writeClosingTag(L"text");
    writer->writeClosingTag(L"scene");
    writer->drop();
  });
  const std::string plain =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE x>\n<a b='1' c=\"&amp;&lt;&gt;&quot;&apos;\">"
      "<![CDATA[raw <text>]]><!-- note --><d/>tail &#65;</a>\n";
  return {std::string(1, '\0') + written, std::string(1, '\1') + written, std::string(1, '\0') + plain,
          std::string(1, '\1') + plain, std::string(1, '\0') + "\xEF\xBB\xBF" + plain};
}
