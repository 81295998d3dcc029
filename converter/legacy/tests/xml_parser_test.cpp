/*
 * Runs the XML scanner over single tags, whole files and damaged input, and compares the handler
 * calls it makes with expected ones. The handlers are plain functions without a context argument,
 * so they append to one global list. The fixture clears that list before each test, and a loop
 * over cases has to clear it again before each row. Single tags go straight to the tag parser,
 * while whole documents are written to a file and scanned from there, with the same recorder
 * installed in both cases.
 */
#include <gtest/gtest.h>
#include <zent_test/temp_dir.h>

#include <string>
#include <vector>

#include "legacy/XMLParser.h"

namespace {

using Zent::XMLParser_attribute_set;
using Zent::XMLParser_handler;
using Zent::XMLParser_main;

// Holds its own copies of the names, values and text, so a call can still be inspected after the
// scan has finished and its parser is closed.
struct Call {
  bool start;
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // start only
  std::string text;                                             // end only
};

std::vector<Call> g_calls;

void RecordStart(const char* name, const XMLParser_attribute_set* set) {
  Call call{true, name, {}, {}};
  for (int i = 0; i < set->count; ++i) {
    call.attributes.emplace_back(set->attribute[i].name, set->attribute[i].value);
  }
  g_calls.push_back(call);
}

void RecordEnd(const char* name, const char* text) {
  g_calls.push_back(Call{false, name, {}, text});
}

const XMLParser_handler kRecorder{RecordStart, RecordEnd};

// "+name" for a start, "-name" for an end.
std::vector<std::string> Trace() {
  std::vector<std::string> out;
  for (const Call& c : g_calls) out.push_back((c.start ? "+" : "-") + c.name);
  return out;
}

class LegacyScannerTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }

  // Hands one tag with its length straight to the tag parser, so main_ needs a handler but no open
  // file. Scan uses a parser of its own and leaves main_ alone.
  int SubParse(const std::string& tag, const char* text = "") {
    main_.handler = &kRecorder;
    return Zent::subParse(&main_, tag.data(), tag.size(), text);
  }

  // Writes `xml` to a file and runs `scan` over it with the recorder.
  bool Scan(const std::string& xml, bool (*scan)(XMLParser_main*) = Zent::startParse) {
    std::string path = tmp_.WriteFile("part.xml", xml);
    XMLParser_main main;
    // The order matters: setHandler fails on a parser that has no open file, so createParser has
    // to come first.
    EXPECT_TRUE(Zent::createParser(&main, path.c_str()));
    EXPECT_TRUE(Zent::setHandler(&main, &kRecorder));
    bool ok = scan(&main);
    Zent::closeParser(&main);
    return ok;
  }

  // Returns the first matching end call, or null. The pointer leads into g_calls, so it is good
  // only until the list is cleared or grows.
  const Call* FindEnd(const std::string& name) {
    for (const Call& c : g_calls) {
      if (!c.start && c.name == name) return &c;
    }
    return nullptr;
  }

  XMLParser_main main_;
  zent_test::TempDir tmp_;
};

struct TagCase {
  const char* tag;
  int result;
  std::vector<std::string> trace;
};

// An XML declaration returns 0 and calls nothing, and a self-closing tag gives a start and an end.
// The exception is vd:t, which gets only its start even when self-closing. In the last row a tab
// does not end the element name, so the attribute becomes part of it.
TEST_F(LegacyScannerTest, OneTagCallsTheHandlersByItsShape) {
  const TagCase cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0, {}},
      {"<vd:page>", 1, {"+vd:page"}},
      {"</vd:page>", 1, {"-vd:page"}},
      {"<vd:pgSz vd:w=\"11906\" vd:h=\"16838\"/>", 1, {"+vd:pgSz", "-vd:pgSz"}},
      {"<vd:b/>", 1, {"+vd:b", "-vd:b"}},
      {"<vd:b />", 1, {"+vd:b", "-vd:b"}},
      {"<vd:t/>", 1, {"+vd:t"}},
      {"<vd:t />", 1, {"+vd:t"}},
      {"<vd:t xml:space=\"preserve\"/>", 1, {"+vd:t"}},
      {"<vd:a\tb=\"1\">", 1, {"+vd:a\tb=\"1\""}},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.tag);
    // SetUp runs once per test and not per row, so without this the trace would include the calls
    // of earlier rows.
    g_calls.clear();
    EXPECT_EQ(SubParse(c.tag), c.result);
    EXPECT_EQ(Trace(), c.trace);
  }
}

TEST_F(LegacyScannerTest, SelfClosingPageSizeDeliversBothAttributes) {
  SubParse("<vd:pgSz vd:w=\"11906\" vd:h=\"16838\"/>");
  ASSERT_EQ(g_calls.size(), 2u);
  std::vector<std::pair<std::string, std::string>> expected = {{"vd:w", "11906"},
                                                               {"vd:h", "16838"}};
  EXPECT_EQ(g_calls[0].attributes, expected);
  EXPECT_EQ(g_calls[1].name, "vd:pgSz");
}

TEST_F(LegacyScannerTest, AttributeSyntax) {
  struct Case {
    const char* tag;
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  const Case cases[] = {
      // An '=' inside a value starts no attribute.
      {"<a x=\"p=q\" y=\"2\">", {{"x", "p=q"}, {"y", "2"}}},
      // No closing quote: the slot counts, the value is not stored.
      {"<a x=\"abc>", {{"x", ""}}},
      // Entities are handed over undecoded.
      {"<a v=\"&lt;&amp;\">", {{"v", "&lt;&amp;"}}},
      {"<a>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    g_calls.clear();
    SubParse(c.tag);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].attributes, c.attributes);
  }
}

// A name holds up to 95 bytes and a value up to 1535. Anything longer is stored as an empty
// string, but the slot still counts and the other half of the pair is kept, which is why "next" is
// expected at index 1 in every row.
TEST_F(LegacyScannerTest, NameAndValueLimits) {
  struct Case {
    size_t nameLength;
    size_t valueLength;
    bool nameKept;
    bool valueKept;
  };
  const Case cases[] = {
      {95, 1535, true, true},
      {96, 1535, false, true},
      {95, 1536, true, false},
      {1, 5000, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nameLength << "/" << c.valueLength);
    g_calls.clear();
    std::string name(c.nameLength, 'n');
    std::string value(c.valueLength, 'v');
    SubParse("<e " + name + "=\"" + value + "\" next=\"1\">");
    ASSERT_EQ(g_calls.size(), 1u);
    ASSERT_EQ(g_calls[0].attributes.size(), 2u);
    EXPECT_EQ(g_calls[0].attributes[0].first, c.nameKept ? name : "");
    EXPECT_EQ(g_calls[0].attributes[0].second, c.valueKept ? value : "");
    // The walk goes on after an oversized value.
    EXPECT_EQ(g_calls[0].attributes[1], std::make_pair(std::string("next"), std::string("1")));
  }
}

// An element name of 96 bytes still causes a start call, but with an empty name, so a handler has
// to cope with one.
TEST_F(LegacyScannerTest, ElementNameLimit) {
  SubParse("<" + std::string(95, 'e') + ">");
  SubParse("<" + std::string(96, 'e') + ">");
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].name, std::string(95, 'e'));
  EXPECT_EQ(g_calls[1].name, "");
}

// Of 400 attributes the first 383 arrive in order, a0 to a382. The rest are dropped without losing
// the call itself.
TEST_F(LegacyScannerTest, AttributeFloodDeliversTheFirst383) {
  std::string tag = "<flood";
  for (int i = 0; i < 400; ++i) tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  tag += ">";
  SubParse(tag);
  ASSERT_EQ(g_calls.size(), 1u);
  const auto& attributes = g_calls[0].attributes;
  ASSERT_EQ(attributes.size(), 383u);
  for (int i = 0; i < 383; ++i) {
    ASSERT_EQ(attributes[i].first, "a" + std::to_string(i));
    ASSERT_EQ(attributes[i].second, std::to_string(i));
  }
}

TEST_F(LegacyScannerTest, LongTextArrivesWhole) {
  // 12,000 bytes, and lengths that put the closing tag across a window edge.
  std::vector<size_t> lengths = {0, 1, 12000, 30000};
  // Stepping one byte at a time moves the closing tag across the edge, so the split falls at
  // different places in it.
  for (size_t n = 5100; n <= 5125; ++n) lengths.push_back(n);
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    g_calls.clear();
    std::string text;
    // The running alphabet makes a lost, repeated or shifted piece show up in the comparison,
    // which a single repeated letter could hide.
    for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
    ASSERT_TRUE(Scan("<?xml version=\"1.0\"?><vd:r><vd:t xml:space=\"preserve\">" + text +
                     "</vd:t></vd:r><after/>"));
    const Call* end = FindEnd("vd:t");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->text, text);
    EXPECT_EQ(Trace(),
              (std::vector<std::string>{"+vd:r", "+vd:t", "-vd:t", "-vd:r", "+after", "-after"}));
  }
}

// The second vd:t must hold only "second", so collected text may not carry over from one element
// to the next. Entities arrive undecoded, which leaves decoding to the handler's side.
TEST_F(LegacyScannerTest, TextElementsCollectTheirText) {
  ASSERT_TRUE(
      Scan("<vd:l><vd:bulletText>*</vd:bulletText><vd:t>a &amp; b</vd:t>"
           "<vd:t>second</vd:t></vd:l>"));
  std::vector<std::string> texts;
  for (const Call& c : g_calls) {
    if (!c.start && (c.name == "vd:t" || c.name == "vd:bulletText")) texts.push_back(c.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"*", "a &amp; b", "second"}));
  // No other end handler gets a text.
  for (const Call& c : g_calls) {
    if (!c.start && c.name == "vd:l") {
      EXPECT_EQ(c.text, "");
    }
  }
}

// A tag that is not admitted is skipped, but the tags inside it are still looked at: in the first
// row vd:master and v:shape are absent from the trace while vd:page and v:imagedata are there.
TEST_F(LegacyScannerTest, FilteredScansAdmitOnlyTheirPrefixes) {
  struct Case {
    bool (*scan)(XMLParser_main*);
    const char* xml;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {Zent::startParseForMasterXml,
       "<?xml?><vd:master><vd:page><vd:pagePr vd:pgNum=\"1\"/><vd:pgSz vd:w=\"1\"/>"
       "<vd:VardoObj><v:shape><v:imagedata r:id=\"rId1\"/></v:shape></vd:VardoObj>"
       "</vd:page></vd:master>",
       {"+vd:page", "+vd:pagePr", "-vd:pagePr", "+vd:VardoObj", "+v:imagedata", "-v:imagedata",
        "-vd:VardoObj", "-vd:page"}},
      // A prefix admits every longer tag that begins with it.
      {Zent::startParseForFontXml,
       "<vd:fonts><vd:font vd:name=\"A\"/><vd:x/></vd:fonts>",
       {"+vd:fonts", "+vd:font", "-vd:font", "-vd:fonts"}},
      {Zent::startParseForNumberingXml,
       "<vd:n><vd:bulletOrgType vd:val=\"2\"></vd:bulletOrgType><vd:x/></vd:n>",
       {"+vd:bulletOrgType", "-vd:bulletOrgType"}},
      {Zent::startParseForStyleXml,
       "<vd:style><vd:rPr><vd:b/><vd:sz vd:val=\"20\"/></vd:rPr></vd:style>",
       {"+vd:rPr", "+vd:sz", "-vd:sz", "-vd:rPr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    g_calls.clear();
    ASSERT_TRUE(Scan(c.xml, c.scan));
    EXPECT_EQ(Trace(), c.trace);
    for (const Call& call : g_calls) EXPECT_EQ(call.text, "");
  }
}

// In this scan an ordinary element such as "a" gets its text with the end call, where startParse
// gives text only to certain elements.
TEST_F(LegacyScannerTest, OnlyCDATAScanGivesClosingTagsTheBytesBeforeThem) {
  ASSERT_TRUE(Scan("<a>xyz</a><b>", Zent::startParseOnlyCDATA));
  const Call* end = FindEnd("a");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->text, "xyz");
}

// Damage never makes the scan report failure: it returns true in each row, and the trace shows
// what was salvaged. In the unterminated quote row the tag still ends at the first '>', so the
// element after it is found. An unclosed text element gets no end call.
TEST_F(LegacyScannerTest, DamagedInputEndsCleanly) {
  struct Case {
    const char* what;
    std::string xml;
    std::vector<std::string> trace;
  };
  // The explicit lengths are needed because the bytes contain NULs, at which a plain C string
  // would stop.
  std::string binary("\x01\x00<\xff\x00>", 6);
  for (int i = 0; i < 3000; ++i) binary += std::string("\x00\x3c\x3e\x7f", 4);
  const Case cases[] = {
      {"tag longer than a window is lost",
       "<a/><" + std::string(6000, 'x') + "><b/>",
       {"+a", "-a", "+b", "-b"}},
      {"unterminated tag at the end", "<a/><b c=\"1\"", {"+a", "-a"}},
      {"unterminated quote", "<a x=\"1><b/>", {"+a", "+b", "-b"}},
      {"unterminated comment", "<a/><!-- never closed", {"+a", "-a"}},
      {"empty file", "", {}},
      {"binary bytes", binary, {}},
      {"unclosed text element", "<vd:t>" + std::string(20000, 't'), {"+vd:t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    ASSERT_TRUE(Scan(c.xml));
    // For the binary row only the return value is checked, not the calls. Wrapping the literal in
    // std::string compares the characters and not two pointers.
    if (c.what != std::string("binary bytes")) {
      EXPECT_EQ(Trace(), c.trace);
    }
  }
}

TEST_F(LegacyScannerTest, NoFileMeansNoScan) {
  XMLParser_main main;
  EXPECT_FALSE(Zent::createParser(&main, tmp_.Sub("missing.xml").c_str()));
  EXPECT_FALSE(Zent::startParse(&main));
  EXPECT_FALSE(Zent::startParseForMasterXml(&main));
  EXPECT_FALSE(Zent::startParseOnlyCDATA(&main));
  EXPECT_FALSE(Zent::setHandler(&main, &kRecorder));
  // A parser without a file still counts as well formed, so this answer does not tell whether
  // anything was opened or scanned. Closing such a parser must be possible too, as the next line
  // does.
  EXPECT_TRUE(Zent::isWellFormed(&main));
  Zent::closeParser(&main);
}

// The position goes in as the start and comes back changed. On a match it is the offset found, at
// a NUL it is the offset of the NUL, and at the limit it returns to 0. The result is -1 for both
// failures, so only the position tells them apart.
TEST(LegacyScannerSearch, SsStrchr) {
  struct Case {
    const char* buffer;
    char c;
    int start;
    int limit;
    int result;
    int position;
  };
  const Case cases[] = {
      {"ab<cd", '<', 0, 4, 2, 2},
      {"ab<cd", '<', 3, 4, -1, 0},   // ran into the limit
      {"ab<cd", '<', 0, 1, -1, 0},   // the limit comes first
      {"ab\0<d", '<', 0, 4, -1, 2},  // a NUL comes first
  };
  for (const Case& c : cases) {
    // A fresh copy for each row, because the call writes through the pointer and the table is
    // const.
    int position = c.start;
    EXPECT_EQ(Zent::ss_strchr(c.buffer, c.c, &position, c.limit), c.result);
    EXPECT_EQ(position, c.position);
  }
}

}  // namespace
