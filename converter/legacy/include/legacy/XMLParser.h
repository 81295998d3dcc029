// Tag scanner for the XML parts of a legacy note and its stroke files.
//
// This is not a general XML parser: it builds no tree and checks nothing. It
// slides a fixed window over the file, cuts out one tag at a time ('<' to
// '>'), splits it into an element name and attributes, and calls a start and
// an end handler. Only two element names are known here, "vd:t" and
// "vd:bulletText", whose text is collected and handed to the end handler.
// Names, values and texts are handed over as they stand in the file: no
// character entity is decoded.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace Zent {

// Limits of the scanner.
constexpr int kXMLParserWindowSize = 5120;     // bytes of file text per window
constexpr int kXMLParserNameSize = 96;         // names hold at most 95 bytes
constexpr int kXMLParserValueSize = 1536;      // values hold at most 1,535 bytes
constexpr int kXMLParserAttributeSlots = 384;  // slots of one tag's attribute set
constexpr int kXMLParserMaxAttributes = 383;   // attributes delivered at most

struct XMLParser_attribute {
  char name[kXMLParserNameSize];
  char value[kXMLParserValueSize];
};

// The attributes of one tag: `count` slots are valid (at most 383). This is a
// working area of about 627 KB; the scanner keeps it on the heap.
struct XMLParser_attribute_set {
  int count;
  XMLParser_attribute attribute[kXMLParserAttributeSlots];
};

// Called with the element name and the tag's attributes for an opening tag.
typedef void (*XMLParser_startElement)(const char* name, const XMLParser_attribute_set* attributes);
// Called with the element name for a closing or self-closing tag. `text` is the
// collected text for the closing tags "</vd:t>" and "</vd:bulletText>" of the
// generic scan (and the bytes before a closing tag in the CDATA-only scan);
// empty for every other tag. Never null.
typedef void (*XMLParser_endElement)(const char* name, const char* text);

// Either callback may be null; a null callback is not called.
struct XMLParser_handler {
  XMLParser_startElement startElement;
  XMLParser_endElement endElement;
};

// The scanner's state for one file.
struct XMLParser_main {
  XMLParser_main();
  ~XMLParser_main();
  XMLParser_main(const XMLParser_main&) = delete;
  XMLParser_main& operator=(const XMLParser_main&) = delete;

  const XMLParser_handler* handler;                     // not owned
  FILE* file;                                           // null when no file is open
  std::unique_ptr<XMLParser_attribute_set> attributes;  // made on first use
};

// Opens `path` for reading and keeps the handle in `main` (a file already open
// there is closed first). False when the file cannot be opened.
bool createParser(XMLParser_main* main, const char* path);

// Always true: the scanner does not check well-formedness.
bool isWellFormed(XMLParser_main* main);

// The generic scan over the whole file: every tag is handed to subParse, and
// the text of "vd:t" and "vd:bulletText" arrives whole with their closing tag.
// False at once when `main` has no open file, else true.
bool startParse(XMLParser_main* main);

// Filtered scans: only tags that begin with one of the part's prefixes reach
// subParse (with an empty text); no text is collected. False when `main` has
// no open file.
bool startParseForMasterXml(XMLParser_main* main);
bool startParseForFontXml(XMLParser_main* main);
bool startParseForNumberingXml(XMLParser_main* main);
bool startParseForStyleXml(XMLParser_main* main);

// A scan without the text-element rule: every tag goes to subParse, and a tag
// that contains "</" gets the window's bytes before it as its text.
bool startParseOnlyCDATA(XMLParser_main* main);

// Replaces the handler pair (not owned; it must outlive the scan). False when
// `main` has no open file.
bool setHandler(XMLParser_main* main, const XMLParser_handler* handler);

// One tag, from '<' to '>' inclusive, `length` bytes. Returns 0 for a tag whose
// second character is '?' (nothing is called), 1 otherwise.
int subParse(XMLParser_main* main, const char* tag, size_t length, const char* text);
int subParse(XMLParser_main* main, const char* tag, const char* text);

// The index of the first `c` at or after *position in `buffer`, or -1 when a
// NUL comes first or the position passes `limit`. After a search that ran
// into the limit *position is set back to 0; after one that met a NUL it is
// left at the NUL.
int ss_strchr(const char* buffer, char c, int* position, int limit);

// Closes the file and clears the handle. Safe on a record without a file.
void closeParser(XMLParser_main* main);

}  // namespace Zent
