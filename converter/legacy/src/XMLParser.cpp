/*
 * Streams a tagged text file through a fixed window and reports its tags to a pair of callbacks,
 * without building a tree or checking the nesting. The file must be opened with createParser
 * before setHandler or a scan will work, and a scan then reads on to the end of the file. Scan
 * finds the tags, subParse splits one into name, attributes and events, and ReadAttributes fills a
 * set owned by the parser that the next opening tag overwrites. Values and text are handed on as
 * raw bytes, with entities left undecoded.
 */
#include "legacy/XMLParser.h"

#include <cstring>
#include <string>
#include <string_view>

namespace Zent {

namespace {

// kGeneric reports all tags and gathers the text of text elements; kFiltered drops tags outside a
// prefix list and gives no text; kOnlyCDATA hands each end tag the bytes just before it.
enum class ScanMode { kGeneric, kFiltered, kOnlyCDATA };

struct PrefixFilter {
  const char* const* prefixes;
  size_t count;
};

// Matching is by prefix, so "<vd:page" also admits "<vd:pagePr". End tags need entries of their
// own, or the end handler would run only for self-closing elements.
const char* const kMasterPrefixes[] = {"<vd:pagePr",   "<v:imagedata", "<vd:page",
                                       "<vd:VardoObj", "</vd:page",    "</vd:VardoObj"};
const char* const kFontPrefixes[] = {"<vd:font", "</vd:font"};
const char* const kNumberingPrefixes[] = {"<vd:bulletOrgType", "</vd:bulletOrgType"};
const char* const kStylePrefixes[] = {"<vd:pPr",     "</vd:pPr", "<vd:rPr",  "</vd:rPr",
                                      "<vd:spacing", "<vd:jc",   "<vd:ind",  "<vd:bidi",
                                      "<vd:rFonts",  "<vd:sz",   "<vd:color"};

template <size_t N>
PrefixFilter Filter(const char* const (&prefixes)[N]) {
  return PrefixFilter{prefixes, N};
}

bool MatchesFilter(std::string_view tag, const PrefixFilter& filter) {
  for (size_t i = 0; i < filter.count; ++i) {
    if (tag.starts_with(filter.prefixes[i])) return true;
  }
  return false;
}

// The blank or '>' after the name keeps a longer name such as "<vd:tab>" from opening text.
bool OpensTextElement(std::string_view tag) {
  return tag.find("<vd:t ") != std::string_view::npos || tag == "<vd:t>" ||
         tag == "<vd:bulletText>";
}

bool ClosesTextElement(std::string_view tag) {
  return tag == "</vd:t>" || tag == "</vd:bulletText>";
}

// Allocated at the first opening tag and then reused, so a handler must copy what it wants to
// keep.
XMLParser_attribute_set* AttributeSet(XMLParser_main* main) {
  if (!main->attributes) main->attributes.reset(new XMLParser_attribute_set);
  return main->attributes.get();
}

// Fills `set` from the tag. Every '=' takes a slot; the 384th and later ones
// share the last slot, which is never delivered.
void ReadAttributes(const char* tag, size_t length, XMLParser_attribute_set* set) {
  set->count = 0;
  size_t i = 0;
  while (i < length) {
    if (tag[i] != '=') {
      ++i;
      continue;
    }
    // In <vd:sz vd:val="20"/> the '=' is at 13 and the blank before the name at 6, so the name is
    // bytes 7 to 12. The value is bytes 15 and 16, and the scan resumes at 18.
    size_t nameStart = i;
    while (nameStart > 0 && tag[nameStart - 1] != ' ') --nameStart;
    if (nameStart == 0) nameStart = 1;  // no blank: the name follows the '<'
    XMLParser_attribute& slot = set->attribute[set->count];
    slot.name[0] = '\0';
    slot.value[0] = '\0';
    size_t nameLength = i > nameStart ? i - nameStart : 0;
    // A name that does not fit stays empty, and so does an oversized value below; the slot is
    // still counted.
    if (nameLength < sizeof slot.name) {
      std::memcpy(slot.name, tag + nameStart, nameLength);
      slot.name[nameLength] = '\0';
    }
    // Resume after the closing quote, so that an '=' inside the value never
    // starts an attribute, whether or not the value was stored.
    size_t resume = i + 1;
    const void* open = std::memchr(tag + i + 1, '"', length - i - 1);
    if (open) {
      size_t valueStart = static_cast<const char*>(open) - tag + 1;
      const void* close = std::memchr(tag + valueStart, '"', length - valueStart);
      if (close) {
        size_t valueEnd = static_cast<const char*>(close) - tag;
        size_t valueLength = valueEnd - valueStart;
        if (valueLength < sizeof slot.value) {
          std::memcpy(slot.value, tag + valueStart, valueLength);
          slot.value[valueLength] = '\0';
        }
        resume = valueEnd + 1;
      }
    }
    if (set->count < kXMLParserMaxAttributes) ++set->count;
    i = resume;
  }
}

// The window scan shared by every mode. A tag must lie within one window of
// 5,120 bytes. The window is window[begin, length): consumed tags move `begin`
// on, and the bytes left are moved to the front only before the next read.
bool Scan(XMLParser_main* main, ScanMode mode, const PrefixFilter& filter) {
  if (!main || !main->file) return false;
  // The extra byte holds the terminator at which ss_strchr stops.
  std::unique_ptr<char[]> owned(new char[kXMLParserWindowSize + 1]);
  char* window = owned.get();
  int begin = 0;
  int length = 0;
  window[0] = '\0';
  bool atEnd = false;
  bool inText = false;
  std::string collected;  // text of the open text element from earlier windows
  for (;;) {
    if (begin > 0) {
      std::memmove(window, window + begin, length - begin);
      length -= begin;
      begin = 0;
      window[length] = '\0';
    }
    if (!atEnd && length < kXMLParserWindowSize) {
      size_t got = std::fread(window + length, 1, kXMLParserWindowSize - length, main->file);
      // A short read is not the end; only a read of zero bytes is, and a read error looks the
      // same.
      if (got == 0) atEnd = true;
      length += static_cast<int>(got);
      window[length] = '\0';
    }
    for (;;) {
      int position = begin;
      int open = ss_strchr(window, '<', &position, length - 1);
      int close = -1;
      if (open >= 0) {
        position = open + 1;
        close = ss_strchr(window, '>', &position, length - 1);
      }
      if (open < 0 || close < 0) {
        if (length - begin == kXMLParserWindowSize) {
          // A full window without a complete tag. A tag that starts inside it
          // is carried into the next window; one that starts at its first byte
          // is longer than a window and is lost.
          int keepFrom = open > begin ? open : length;
          // Text is saved before its bytes are dropped, as the closing tag may come windows later.
          // With a tag starting at 5,000 in a full window, 5,000 bytes are saved, 120 are carried
          // over and the next read asks for 5,000.
          if (inText) collected.append(window + begin, keepFrom - begin);
          begin = keepFrom;
        } else if (atEnd) {
          // A last tag without its '>' is dropped, and the scan still counts as a success.
          return true;
        }
        break;
      }
      // Both views point into the window and hold only until its bytes are moved, so the tag is
      // handled at once.
      std::string_view tag(window + open, close - open + 1);
      std::string_view before(window + begin, open - begin);
      if (mode == ScanMode::kGeneric) {
        if (OpensTextElement(tag)) {
          collected.clear();
          inText = true;
        }
        if (ClosesTextElement(tag)) {
          inText = false;
          collected.append(before);
          subParse(main, tag.data(), tag.size(), collected.c_str());
          collected.clear();
        } else {
          // Other end handlers get no text: a self-closing "vd:bulletText"
          // must not take the text of an earlier element.
          subParse(main, tag.data(), tag.size(), "");
        }
      } else if (mode == ScanMode::kFiltered) {
        if (MatchesFilter(tag, filter)) subParse(main, tag.data(), tag.size(), "");
      } else {
        std::string text;
        if (tag.find("</") != std::string_view::npos) text.assign(before);
        subParse(main, tag.data(), tag.size(), text.c_str());
      }
      begin = close + 1;
    }
  }
}

}  // namespace

XMLParser_main::XMLParser_main() : handler(nullptr), file(nullptr) {}

XMLParser_main::~XMLParser_main() { closeParser(this); }

bool createParser(XMLParser_main* main, const char* path) {
  if (!main || !path) return false;
  // Reopening closes the earlier file first; the handler stays as it was.
  closeParser(main);
  main->file = std::fopen(path, "r");
  return main->file != nullptr;
}

bool isWellFormed(XMLParser_main*) { return true; }

bool startParse(XMLParser_main* main) { return Scan(main, ScanMode::kGeneric, PrefixFilter{}); }

bool startParseForMasterXml(XMLParser_main* main) {
  return Scan(main, ScanMode::kFiltered, Filter(kMasterPrefixes));
}

bool startParseForFontXml(XMLParser_main* main) {
  return Scan(main, ScanMode::kFiltered, Filter(kFontPrefixes));
}

bool startParseForNumberingXml(XMLParser_main* main) {
  return Scan(main, ScanMode::kFiltered, Filter(kNumberingPrefixes));
}

bool startParseForStyleXml(XMLParser_main* main) {
  return Scan(main, ScanMode::kFiltered, Filter(kStylePrefixes));
}

bool startParseOnlyCDATA(XMLParser_main* main) {
  return Scan(main, ScanMode::kOnlyCDATA, PrefixFilter{});
}

bool setHandler(XMLParser_main* main, const XMLParser_handler* handler) {
  if (!main || !main->file) return false;
  // Only the pointer is kept, so the handler must outlive the scan.
  main->handler = handler;
  return true;
}

int subParse(XMLParser_main* main, const char* tag, size_t length, const char* text) {
  // Declarations such as "<?xml ...?>" raise no event; 0 tells them apart from handled tags.
  if (length >= 2 && tag[1] == '?') return 0;
  bool closingTag = length >= 2 && tag[1] == '/';
  size_t nameStart = closingTag ? 2 : 1;
  size_t nameEnd = nameStart;
  while (nameEnd < length) {
    char c = tag[nameEnd];
    if (c == ' ' || c == '>' || c == '?') break;
    if (c == '/' && nameEnd + 1 < length && tag[nameEnd + 1] == '>') break;
    ++nameEnd;
  }
  char name[kXMLParserNameSize];
  name[0] = '\0';
  // An overlong name becomes an empty one, and the handlers are still called with it.
  if (nameEnd >= nameStart && nameEnd - nameStart < sizeof name) {
    std::memcpy(name, tag + nameStart, nameEnd - nameStart);
    name[nameEnd - nameStart] = '\0';
  }
  bool selfClosing = length >= 2 && tag[length - 1] == '>' && tag[length - 2] == '/';
  bool opening = !closingTag;
  // A self-closing tag raises a start and then an end, except "<vd:t/>", which gets no end and so
  // delivers no empty text.
  bool closing = closingTag || (selfClosing && std::strcmp(name, "vd:t") != 0);

  const XMLParser_handler* handler = main ? main->handler : nullptr;
  if (opening && handler && handler->startElement) {
    XMLParser_attribute_set* set = AttributeSet(main);
    ReadAttributes(tag, length, set);
    handler->startElement(name, set);
  }
  if (closing && handler && handler->endElement) handler->endElement(name, text ? text : "");
  return 1;
}

int subParse(XMLParser_main* main, const char* tag, const char* text) {
  return subParse(main, tag, tag ? std::strlen(tag) : 0, text);
}

// Searches from *position up to and including limit. A hit leaves *position on the character, a
// zero byte leaves it there with -1, and running past the limit resets it to 0. Searching "ab<c"
// for '<' from 0 with limit 3 gives 2; with limit 1 it gives -1.
int ss_strchr(const char* buffer, char c, int* position, int limit) {
  int i = *position;
  for (;;) {
    if (i > limit) {
      *position = 0;
      return -1;
    }
    if (buffer[i] == c) {
      *position = i;
      return i;
    }
    if (buffer[i] == '\0') {
      *position = i;
      return -1;
    }
    ++i;
  }
}

void closeParser(XMLParser_main* main) {
  if (main && main->file) {
    std::fclose(main->file);
    // Clearing the pointer makes a second call, such as the destructor's after an explicit close,
    // do nothing.
    main->file = nullptr;
  }
}

}  // namespace Zent
