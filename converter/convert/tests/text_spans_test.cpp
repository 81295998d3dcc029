/*
 * Checks how GetTextAndStyle joins the runs of legacy document lines into one text and a flat
 * array of style spans, and how MakeSpan and RunFontSize produce those spans. The fixture builds a
 * small model of three run styles and two fonts and points source_ at it; text_, spans_ and state_
 * receive the results. The span array is usually larger than its content and the used count lives
 * in state_.nUsedStyleCount, so tests read the spans through Written(). Runs name styles and
 * styles name fonts by position, so the order in which SetUp adds them matters.
 */
#include "convert/TextSpans.h"

#include <base/String.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <cstring>
#include <string>
#include <vector>

namespace Zent {
namespace {

using Line = MakeDCTVardoXml::l;
using LegacyRun = MakeDCTVardoXml::r;

// font is a position in the font list. size is the raw stored number, which RunFontSize turns into
// a size that depends on the page width; 0 selects its fallback.
struct StyleSpec {
  int font;
  int size;
  const char* colour;  // null: no "vd:color"
  bool underline, italic, bold;
};

// One InitrPr and PushBackrPr pair appends one style, filled by the calls between them. Its
// position is the number a run gives as rStyle, so the first call makes style 0. A null colour
// leaves the attribute out, which is not the same as storing black.
void AddRunStyle(MakeDCTStylesXml* styles, const StyleSpec& s) {
  styles->InitrPr();
  styles->InputDCTinfo("vd:rFonts", "vd:ascii", std::to_string(s.font).c_str());
  styles->InputDCTinfo("vd:sz", "vd:val", std::to_string(s.size).c_str());
  if (s.colour) styles->InputDCTinfo("vd:color", "vd:val", s.colour);
  if (s.underline) styles->SetUnderline();
  if (s.italic) styles->SetItalic();
  if (s.bold) styles->SetBold();
  styles->PushBackrPr();
}

void AddFont(MakeDCTFontXml* fonts, const char* name) {
  fonts->InitFontXmlDCTInfo();
  fonts->InputDCTinfo("vd:font", "vd:name", name);
  fonts->PushBackFontXmlDCTInfo();
}

// The run starts zeroed and the copy stops one byte short of the buffer, so bulletText stays
// terminated even when the bullet is too long. length counts UTF-8 bytes, which equals characters
// only for ASCII text.
LegacyRun MakeRun(const std::string& text, int style, const char* bullet = "") {
  LegacyRun r{};
  std::strncpy(r.bulletText, bullet, sizeof r.bulletText - 1);
  r.text = text;
  r.length = static_cast<int>(text.size());
  r.rStyle = style;
  return r;
}

// The length of -1 marks the paragraph end; it has to be set after MakeRun, which stores 1 for the
// newline.
LegacyRun ParaEnd(int style) {
  LegacyRun r = MakeRun("\n", style);
  r.length = -1;
  return r;
}

// Size spans carry the bits of a float in their integer value. Copying the bytes restores the
// number, where a cast would convert the bit pattern as an integer.
float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string Utf8(const String& s) {
  std::vector<char> buf(static_cast<size_t>(s.GetUTF8Size()) + 1);
  s.GetUTF8(buf.data(), static_cast<int>(buf.size()));
  return buf.data();
}

class TextSpansTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddFont(&fonts_, "Sans");
    AddFont(&fonts_, "Serif");
    AddRunStyle(&styles_, {0, 20, nullptr, false, false, false});        // 0
    AddRunStyle(&styles_, {1, 24, "FF0000", true, true, true});          // 1
    AddRunStyle(&styles_, {7, 0, "00FF00", false, false, false});        // 2: font beyond
    source_.styles = &styles_;
    source_.fonts = &fonts_;
    source_.pageWidth = 800.7325f;
    ASSERT_TRUE(text_.Construct());
  }

  // The spans actually written.
  std::vector<TextSpanInfo> Written() const {
    return std::vector<TextSpanInfo>(spans_.data(), spans_.data() + state_.nUsedStyleCount);
  }

  // Both models are declared before source_, which points at them, so they are destroyed after it.
  MakeDCTStylesXml styles_;
  MakeDCTFontXml fonts_;
  SpanStyleSource source_;
  RStyleState state_;
  SpanArray spans_;
  String text_;
  zent_test::LogCapture log_;
};

TEST_F(TextSpansTest, FontSizeArithmetic) {
  // 20 * 1.3333333 * 0.125 is 3.3333 and 800.7325 / 200 is 4.00366, which gives 13.345. With
  // template15 the divisor is 230 and the result about 11.605.
  EXPECT_NEAR(RunFontSize(20, source_), 20 * 1.3333333 * 0.125 * (800.7325 / 200), 1e-4);
  EXPECT_NEAR(RunFontSize(20, source_), 13.345, 1e-3);
  source_.template15 = true;
  EXPECT_NEAR(RunFontSize(20, source_), 20 * 1.3333333 * 0.125 * (800.7325 / 230), 1e-4);
  // A size of 0 gives 7 instead of vanishing text, and the scale applies to that fallback too: 7 *
  // 0.5 = 3.5.
  EXPECT_FLOAT_EQ(RunFontSize(0, source_), 7.0f);
  source_.scaled = true;
  source_.scale = 0.5f;
  EXPECT_FLOAT_EQ(RunFontSize(0, source_), 3.5f);
}

TEST_F(TextSpansTest, OneStyleRunSetPerRangeWithColourAsStored) {
  std::vector<Line> lines(1);
  lines[0].runs = {MakeRun("Hel", 1), MakeRun("lo", 1), MakeRun(" you", 0)};
  EXPECT_EQ(GetTextAndStyle(&state_, source_, lines, &text_, &spans_), 9);
  EXPECT_EQ(Utf8(text_), "Hello you");
  // Room is reserved at nine spans per run, so three runs give 27 although only nine spans get
  // used here.
  EXPECT_EQ(spans_.capacity(), 27);

  std::vector<TextSpanInfo> spans = Written();
  // Style 1: colour, size, underline, italic, bold, font over [0, 5); style 0:
  // colour, size, font over [5, 9).
  ASSERT_EQ(spans.size(), 9u);
  const uint32_t types[] = {1, 3, 7, 6, 5, 4, 1, 3, 4};
  for (size_t i = 0; i < spans.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(spans[i].type, types[i]);
    EXPECT_EQ(spans[i].start, i < 6 ? 0 : 5);
    EXPECT_EQ(spans[i].end, i < 6 ? 5 : 9);
    EXPECT_EQ(spans[i].extra, 0u);
  }
  EXPECT_EQ(spans[0].value, 0xFFFF0000u);  // not 0xFEFF0000
  // The flag tells a colour stated by the style (3) from the black filled in when it has none (0).
  EXPECT_EQ(spans[0].flag, 3u);
  EXPECT_EQ(spans[6].value, 0xFF000000u);  // no colour: opaque black
  EXPECT_EQ(spans[6].flag, 0u);
  EXPECT_NEAR(FloatOf(spans[1].value), RunFontSize(24, source_), 0);
  EXPECT_EQ(spans[2].value, 1u);
  ASSERT_NE(spans[5].text, nullptr);
  EXPECT_EQ(Utf8(*spans[5].text), "Serif");
  ASSERT_NE(spans[8].text, nullptr);
  EXPECT_EQ(Utf8(*spans[8].text), "Sans");
}

TEST_F(TextSpansTest, FontNumberZeroOrBeyondTakesTheFirstFont) {
  std::vector<Line> lines(1);
  lines[0].runs = {MakeRun("a", 2)};
  // Style 2 asks for font 7 where only 0 and 1 exist, so Sans stands in.
  GetTextAndStyle(&state_, source_, lines, &text_, &spans_);
  std::vector<TextSpanInfo> spans = Written();
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_FLOAT_EQ(FloatOf(spans[1].value), 7.0f);
  EXPECT_EQ(Utf8(*spans[2].text), "Sans");

  MakeDCTFontXml noFonts;
  source_.fonts = &noFonts;
  GetTextAndStyle(&state_, source_, lines, &text_, &spans_);
  // state_ still holds 3 from the first call; ending at 2 shows that GetTextAndStyle starts the
  // count afresh.
  EXPECT_EQ(state_.nUsedStyleCount, 2);  // no font span without fonts
}

TEST_F(TextSpansTest, BulletsAndParagraphEnds) {
  std::vector<Line> lines(2);
  lines[0].runs = {MakeRun("x", 0, "l"), MakeRun("one", 0), ParaEnd(0)};
  // The letters l, n, the byte C3 and u become a circle, a square, a root sign and a diamond,
  // while * has no symbol and passes through unchanged.
  lines[1].runs = {MakeRun("", 0, "n"), MakeRun("", 0, "\xC3"), MakeRun("", 0, "u"),
                   MakeRun("", 0, "*"), ParaEnd(0)};
  int length = GetTextAndStyle(&state_, source_, lines, &text_, &spans_);
  // The bullet letter replaces the run's text; the paragraph end between the
  // lines stays, the one closing the last line does not.
  EXPECT_EQ(Utf8(text_), "\xE2\x97\x8F" "one\n\xE2\x96\xA0\xE2\x88\x9A\xE2\x97\x86*");
  // The length counts characters, not UTF-8 bytes: 1 bullet, 3 letters, 1 newline and 4 bullets
  // make 9.
  EXPECT_EQ(length, 9);
  std::vector<TextSpanInfo> spans = Written();
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].end, 9);
}

TEST_F(TextSpansTest, RunWithoutTextJoinsAsEmpty) {
  std::vector<Line> lines(1);
  LegacyRun empty = MakeRun("", 1);
  empty.length = 0;
  lines[0].runs = {MakeRun("ab", 0), empty, MakeRun("cd", 0)};
  EXPECT_EQ(GetTextAndStyle(&state_, source_, lines, &text_, &spans_), 4);
  EXPECT_EQ(Utf8(text_), "abcd");
}

TEST_F(TextSpansTest, RejectedStyleDoesNotShiftTheNextRange) {
  std::vector<Line> lines(1);
  // The text of the run with the unknown style is kept, so the ranges are abc [0, 3), de [3, 5)
  // and fg [5, 7). Only de gets no spans, which leaves three for each of the others.
  lines[0].runs = {MakeRun("abc", 0), MakeRun("de", 99), MakeRun("fg", 0)};
  GetTextAndStyle(&state_, source_, lines, &text_, &spans_);
  EXPECT_TRUE(log_.Has("MakeSpan fail. wrong iRStyle:[99]"));
  std::vector<TextSpanInfo> spans = Written();
  ASSERT_EQ(spans.size(), 6u);
  EXPECT_EQ(spans[0].start, 0);
  EXPECT_EQ(spans[0].end, 3);
  // The run after the rejected one is styled where its own text lies.
  EXPECT_EQ(spans[3].start, 5);
  EXPECT_EQ(spans[3].end, 7);
}

TEST_F(TextSpansTest, EveryWriteIsCheckedAgainstTheCapacity) {
  // Style 1 needs six spans; an array of four takes four and stops.
  SpanArray small;
  small.Reset(4);
  RStyleState state;
  // Spans come in the order colour, size, underline, italic, bold, font, so the fourth is italic
  // (type 6) and the last two are dropped.
  MakeSpan(&state, source_, small.data(), 1, 5, small.capacity());
  EXPECT_EQ(state.nUsedStyleCount, 4);
  EXPECT_EQ(small.data()[3].type, 6u);
  EXPECT_TRUE(log_.Contains("MakeSpan fail. wrong tRStyle.nUsedStyleCount"));
  // A further run of another style finds the array full.
  log_.Clear();
  // The same state goes in again with its count at 4. The log was cleared first so that the
  // message of the first call cannot satisfy the next check.
  MakeSpan(&state, source_, small.data(), 0, 2, small.capacity());
  EXPECT_EQ(state.nUsedStyleCount, 4);
  EXPECT_TRUE(log_.Has("MakeSpan fail. wrong tRStyle.nUsedStyleCount:[4 / spanArrSize]"));

  // No styles model: every run is rejected.
  source_.styles = nullptr;
  RStyleState none;
  MakeSpan(&none, source_, small.data(), 0, 2, small.capacity());
  EXPECT_EQ(none.nUsedStyleCount, 0);
}

TEST_F(TextSpansTest, HugeRunCountsKeepTheTextAndBoundTheSpans) {
  std::vector<Line> lines(1);
  const int kRuns = 200000;
  lines[0].runs.reserve(kRuns);
  // Alternating styles keep neighbouring runs from merging. Half the runs need 3 spans and half
  // need 6, 900000 in all, against a cap of 9 * 65536 = 589824, so the array fills up while the
  // text stays complete.
  for (int i = 0; i < kRuns; ++i) lines[0].runs.push_back(MakeRun("a", i % 2));
  EXPECT_EQ(GetTextAndStyle(&state_, source_, lines, &text_, &spans_), kRuns);
  EXPECT_EQ(spans_.capacity(), 9 * 65536);
  EXPECT_LE(state_.nUsedStyleCount, spans_.capacity());
  EXPECT_TRUE(log_.Contains("MakeSpan fail. wrong tRStyle.nUsedStyleCount"));
}

TEST_F(TextSpansTest, EmptyLinesGiveEmptyText) {
  std::vector<Line> lines(3);
  EXPECT_EQ(GetTextAndStyle(&state_, source_, lines, &text_, &spans_), 0);
  EXPECT_EQ(spans_.capacity(), 0);
  EXPECT_EQ(state_.nUsedStyleCount, 0);
}

TEST_F(TextSpansTest, FontSizesKeepTheirMixedPrecision) {
  // The product in double precision with W / K in single precision: a double
  // ratio would give 13.345541000366211 for size 20 on this page, and a single
  // product 1.74072265625 for size 3 with K 230.
  EXPECT_EQ(RunFontSize(20, source_), 13.345541954040527f);
  source_.template15 = true;
  // 9 * 1.3333333 * 0.125 is 1.5, and times 800.7325 / 230 that is about 5.2222. The comparison is
  // exact because a tolerance would hide a change of precision.
  EXPECT_EQ(RunFontSize(9, source_), 5.22216796875f);
  EXPECT_EQ(RunFontSize(3, source_), 1.7407227754592896f);
}

}  // namespace
}  // namespace Zent
