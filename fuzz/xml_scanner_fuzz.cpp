// The XML tag scanner over a file of any bytes, in each of its scans. The
// handlers read every name, attribute and text they are given to their end, so
// a string handed over without its terminator shows.
#include <stdint.h>
#include <string.h>

#include "FuzzSupport.h"
#include "legacy/XMLParser.h"

namespace {

volatile size_t g_sink;

void Start(const char* name, const Zent::XMLParser_attribute_set* attributes) {
  size_t n = strlen(name);
  if (attributes->count < 0 || attributes->count > Zent::kXMLParserMaxAttributes) abort();
  // Every name and value ends within its slot.
  for (int i = 0; i < attributes->count; i++) {
    size_t name_length = strnlen(attributes->attribute[i].name, Zent::kXMLParserNameSize);
    size_t value_length = strnlen(attributes->attribute[i].value, Zent::kXMLParserValueSize);
    if (name_length == static_cast<size_t>(Zent::kXMLParserNameSize) ||
        value_length == static_cast<size_t>(Zent::kXMLParserValueSize)) {
      abort();
    }
    n += name_length + value_length;
  }
  g_sink = g_sink + n;
}

void End(const char* name, const char* text) { g_sink = g_sink + strlen(name) + strlen(text); }

const Zent::XMLParser_handler kHandler = {Start, End};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Zent;
  zent_fuzz::WriteFileOrDie("input.xml", data, size);
  bool (*const scans[])(XMLParser_main*) = {startParse,           startParseForMasterXml,
                                            startParseForFontXml, startParseForNumberingXml,
                                            startParseForStyleXml, startParseOnlyCDATA};
  for (auto scan : scans) {
    XMLParser_main main;
    if (!createParser(&main, "input.xml")) abort();
    setHandler(&main, &kHandler);
    scan(&main);
    closeParser(&main);
  }
  return 0;
}
