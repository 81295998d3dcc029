// The text-box record: its byte layout, round trips, the older layouts it reads,
// scaling, and damaged records that must leave the box unchanged.
#include <gtest/gtest.h>
#include <string.h>
#include <zent_test/log_capture.h>

#include <string>
#include <vector>

#include "base/Error.h"
#include "base/List.h"
#include "base/String.h"
#include "content/ObjectTextBox.h"

namespace {

using Zent::Error;
using Zent::ObjectTextBox;
using Zent::String;
using Zent::TextParagraphInfo;
using Zent::TextSpanInfo;

using Bytes = std::vector<unsigned char>;

// Little-endian appends.
struct Out {
  Bytes b;
  // Keeps the low 8 bits and returns the object, so a record can be written as one chain in field
  // order.
  Out& u8(uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  Out& u16(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Out& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  // Appends the float's bit pattern, not a converted integer.
  Out& f32(float f) {
    uint32_t v;
    memcpy(&v, &f, sizeof v);
    return u32(v);
  }
  // Writes a 16-bit character count and then one 16-bit unit per character, with no terminator:
  // "hint" takes 2 + 8 bytes. Widening bytes this way is right for ASCII only.
  Out& text(const char* ascii) {
    u16(static_cast<uint32_t>(strlen(ascii)));
    for (const char* c = ascii; *c; ++c) u16(static_cast<unsigned char>(*c));
    return *this;
  }
  Out& raw(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

uint32_t U32(const Bytes& b, size_t at) {
  // The top byte is cast before the shift, because a byte of 0x80 or more shifted by 24 would
  // overflow int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint32_t U16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
float F32(const Bytes& b, size_t at) {
  uint32_t v = U32(b, at);
  float f;
  memcpy(&f, &v, sizeof f);
  return f;
}

struct Box : ObjectTextBox {
  // Tests that need an unconstructed box use ObjectTextBox directly. EXPECT is used because fatal
  // assertions are not allowed in constructors.
  Box() { EXPECT_TRUE(Construct()); }
};

Bytes Record(const ObjectTextBox& box, int* version = nullptr) {
  int size = box.GetBinarySize();
  EXPECT_GT(size, 0);
  // Eight guard bytes follow the announced size; a changed one shows that GetBinary wrote more
  // than GetBinarySize promised.
  Bytes b(static_cast<size_t>(size) + 8, 0xAA);
  int v = box.GetBinary(b.data());
  if (version != nullptr) *version = v;
  // Nothing past the size given.
  for (size_t i = static_cast<size_t>(size); i < b.size(); ++i) EXPECT_EQ(b[i], 0xAA);
  b.resize(static_cast<size_t>(size));
  return b;
}

// The bytes are taken by value, so a caller's record can be applied several times whatever happens
// to this copy.
bool Apply(ObjectTextBox* box, Bytes b, unsigned version = 30, float scale = 1.0f) {
  return box->ApplyBinary(b.data(), version, static_cast<int>(b.size()), scale, 0, 0, 0);
}

// The common record of a new box (B bytes).
Bytes Common() {
  Box box;
  // Taking the common record from a real box keeps the hand-made records independent of its inner
  // layout.
  Bytes whole = Record(box);
  uint32_t b = U32(whole, 0);
  // The size word is left out; Make writes it again, in the place its layout needs.
  return Bytes(whole.begin() + 4, whole.begin() + 4 + b);
}

// A record of the current layout (or, with old set, of versions up to 6).
Bytes Make(uint32_t flags, uint32_t mask, const char* text, const Bytes& optional,
           bool old = false) {
  Bytes common = Common();
  const uint32_t B = static_cast<uint32_t>(common.size());
  const uint32_t n = static_cast<uint32_t>(strlen(text));
  Out o;
  if (old) {
    // The offset is counted from the record start: 9 frame bytes, the size word 4, the common
    // record B, the text count 2 and 2 for each character. An empty mask means no optional area
    // and an offset of 0.
    o.u32(mask ? 9 + 4 + B + 2 + 2 * n : 0).u8(1).u8(flags).u8(2).u16(mask).u32(B).raw(common);
  } else {
    // Here the size word and common record come first, and 11 is the 9 frame bytes plus the text
    // count. For "x" the optional area starts at B + 17. Both layouts give the same offset, as
    // only the order differs.
    o.u32(B).raw(common).u32(mask ? 4 + B + 11 + 2 * n : 0).u8(1).u8(flags).u8(2).u16(mask);
  }
  o.text(text).raw(optional);
  return o.b;
}

std::string Utf8(const String* s) {
  // Keeps a null string apart from an empty one in comparisons.
  if (s == nullptr) return "<null>";
  std::string out(static_cast<size_t>(s->GetUTF8Size()), '\0');
  s->GetUTF8(&out[0], static_cast<int>(out.size()));
  // The UTF-8 size includes the closing 0 byte, which is dropped here.
  out.resize(out.size() - 1);
  return out;
}

// The list must exist: GetSpans can return null, so tests that use this check the count or know
// that spans were loaded.
const TextSpanInfo* SpanAt(const ObjectTextBox& box, int i) {
  return static_cast<const TextSpanInfo*>(box.GetSpans()->Get(i));
}
const TextParagraphInfo* ParaAt(const ObjectTextBox& box, int i) {
  return static_cast<const TextParagraphInfo*>(box.GetParagraphs()->Get(i));
}

TEST(TextBoxRecord, ANewBoxIsWrittenWithItsMarginsOnly) {
  Box box;
  int version = 0;
  Bytes b = Record(box, &version);
  const uint32_t B = U32(b, 0);
  // 4 + B for the common part, 11 for the frame with an empty text and 16 for four margins make B
  // + 31. The optional area starts 16 bytes before the end, at B + 15.
  ASSERT_EQ(b.size(), B + 31);
  EXPECT_EQ(version, 18);
  EXPECT_EQ(U32(b, 4 + B), B + 15);  // optional-area offset
  EXPECT_EQ(b[8 + B], 1);
  EXPECT_EQ(b[9 + B], 0);
  EXPECT_EQ(b[10 + B], 2);
  EXPECT_EQ(U16(b, 11 + B), 0x0010u);
  EXPECT_EQ(U16(b, 13 + B), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(F32(b, 15 + B + 4 * i), 5.0f);
}

TEST(TextBoxRecord, FieldsAreWrittenInMaskOrderAndReadBack) {
  Box box;
  String text;
  ASSERT_TRUE(text.Construct("ab\ncd"));
  ASSERT_TRUE(box.SetText(&text));
  String name;
  ASSERT_TRUE(name.Construct("Sans"));
  TextSpanInfo font;
  font.type = TextSpanInfo::TYPE_FONT_NAME;
  font.start = 1;
  font.end = 4;
  font.value = 0x12345678;
  font.extra = 9;
  font.text = &name;
  ASSERT_TRUE(box.AppendSpan(&font));
  TextSpanInfo bold;
  bold.type = TextSpanInfo::TYPE_BOLD;
  bold.end = 2;
  bold.value = 1;
  ASSERT_TRUE(box.AppendSpan(&bold));
  TextParagraphInfo align;
  align.type = TextParagraphInfo::TYPE_ALIGN;
  align.start = 1;
  align.end = 2;
  align.value = 2;
  ASSERT_TRUE(box.AppendParagraph(&align));
  ASSERT_TRUE(box.SetBackgroundColor(0x11223344));
  ASSERT_TRUE(box.SetLineBorderWidth(1.5f));
  ASSERT_TRUE(box.SetGravity(ObjectTextBox::GRAVITY_CENTER));
  ASSERT_TRUE(box.SetHintTextFontSize(12.0f));
  ASSERT_TRUE(box.SetIMEActionType(static_cast<ObjectTextBox::IMEActionType>(3)));
  ASSERT_TRUE(box.SetReadOnlyEnabled(true));

  int version = 0;
  Bytes b = Record(box, &version);
  EXPECT_GE(version, 15);
  const uint32_t B = U32(b, 0);
  // Each bit stands for one optional field, and the fields follow in rising bit order: background
  // colour, border width, margins, gravity, spans, paragraphs, hint font size, input action. The
  // margins bit is there although the test never sets margins.
  const uint32_t mask = 0x0001 | 0x0004 | 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x0400 | 0x2000;
  EXPECT_EQ(U16(b, 11 + B), mask);
  EXPECT_EQ(b[9 + B], 1);  // read-only
  // The five characters of the text take 2 bytes each; the line break counts as one.
  size_t at = 15 + B + 2 * 5;
  EXPECT_EQ(U32(b, 4 + B), at);
  EXPECT_EQ(U32(b, at), 0x11223344u);
  EXPECT_EQ(F32(b, at + 4), 1.5f);
  // Steps over the colour and border width (8) and the four margins (16).
  at += 8 + 16;
  EXPECT_EQ(b[at], 1);  // gravity
  at += 1;
  EXPECT_EQ(U16(b, at), 2u);
  // The font span: 20 bytes, then m = UTF-8 size plus its 0 byte, and the bytes.
  EXPECT_EQ(U32(b, at + 2), 4u);
  EXPECT_EQ(U16(b, at + 6), 1u);
  EXPECT_EQ(U16(b, at + 8), 4u);
  // Within a span the type takes 4 bytes, start and end 2 each, then three words follow; the last,
  // extra, lies 16 bytes into the entry.
  EXPECT_EQ(U32(b, at + 18), 9u);
  EXPECT_EQ(U16(b, at + 22), 5u);
  // The length of 5 makes the expected string include the closing 0 byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 24]), 5), std::string("Sans", 5));
  // Count 2, font span 20, its string length 2 and bytes 5, then the bold span 20. The bold span
  // has no string, so not even a length is stored for it.
  at += 2 + 20 + 2 + 5 + 20;
  EXPECT_EQ(U16(b, at), 1u);
  EXPECT_EQ(U32(b, at + 2), 3u);
  EXPECT_EQ(U32(b, at + 10), 2u);
  // A paragraph entry is 16 bytes, 4 less than a span, because it has no extra word.
  at += 2 + 16;
  EXPECT_EQ(F32(b, at), 12.0f);
  EXPECT_EQ(b[at + 4], 3);
  EXPECT_EQ(at + 5, b.size());

  Box copy;
  ASSERT_TRUE(Apply(&copy, b));
  EXPECT_FALSE(copy.IsChanged());
  EXPECT_EQ(Utf8(copy.GetText()), "ab\ncd");
  ASSERT_EQ(copy.GetSpans()->GetCount(), 2);
  EXPECT_EQ(Utf8(SpanAt(copy, 0)->text), "Sans");
  // The value word of a string span carries nothing.
  EXPECT_EQ(SpanAt(copy, 0)->value, 0u);
  EXPECT_EQ(SpanAt(copy, 0)->extra, 9u);
  EXPECT_EQ(SpanAt(copy, 1)->type, TextSpanInfo::TYPE_BOLD);
  // The bold state was given through value, yet it is flag that carries it after reading.
  EXPECT_EQ(SpanAt(copy, 1)->flag, 1u);
  EXPECT_EQ(ParaAt(copy, 0)->start, 1);
  EXPECT_EQ(copy.GetBackgroundColor(), 0x11223344u);
  EXPECT_EQ(copy.GetLineBorderWidth(), 1.5f);
  EXPECT_EQ(copy.GetGravity(), 1u);
  EXPECT_EQ(copy.GetHintTextFontSize(), 12.0f);
  EXPECT_EQ(copy.GetIMEActionType(), 3u);
  EXPECT_TRUE(copy.IsReadOnlyEnabled());
  EXPECT_TRUE(copy.HasDrawableProperty());
  // Writing the copy again must give the same bytes, which also covers fields not compared one by
  // one.
  EXPECT_EQ(Record(copy), b);
}

TEST(TextBoxRecord, ZeroMarginsAreWrittenAndReadBack) {
  Box box;
  // Zero differs from the reader's starting margin of 5, so leaving zeros out as if they were
  // defaults would bring back 5.
  ASSERT_TRUE(box.SetMargin(0, 0, 0, 0));
  Bytes b = Record(box);
  const uint32_t B = U32(b, 0);
  EXPECT_EQ(b.size(), B + 31);
  EXPECT_EQ(U32(b, 4 + B), B + 15);
  EXPECT_EQ(U16(b, 11 + B), 0x0010u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(F32(b, 15 + B + 4 * i), 0.0f);
  Box read;
  ASSERT_TRUE(Apply(&read, b));
  EXPECT_EQ(read.GetLeftMargin(), 0.0f);
  EXPECT_EQ(read.GetBottomMargin(), 0.0f);
  // A record of another writer that leaves them out keeps the reader's.
  Box other;
  ASSERT_TRUE(Apply(&other, Make(0, 0x0020, "", Bytes{1})));
  EXPECT_EQ(other.GetLeftMargin(), 5.0f);
  EXPECT_EQ(other.GetGravity(), ObjectTextBox::GRAVITY_CENTER);
}

TEST(TextBoxRecord, HintTextAndByteFieldsRoundTripAtTheirSize) {
  Out o;
  // Values follow the mask order: margins, hint text, hint colour, then one byte each for
  // ellipsis, auto fit, input action and input type.
  o.f32(1).f32(2).f32(3).f32(4).text("hint").u32(0xFF00FF00).u8(0).u8(1).u8(7).u8(4);
  Bytes b = Make(0x2, 0x0010 | 0x0100 | 0x0200 | 0x0800 | 0x1000 | 0x2000 | 0x4000, "", o.b);
  Box box;
  ASSERT_TRUE(Apply(&box, b));
  EXPECT_EQ(Utf8(box.GetHintText()), "hint");
  EXPECT_TRUE(box.IsHintTextEnabled());
  EXPECT_TRUE(box.HasDrawableProperty());
  EXPECT_EQ(box.GetHintTextColor(), 0xFF00FF00u);
  EXPECT_EQ(box.GetEllipsisType(), 0);
  EXPECT_EQ(box.GetAutoFitOption(), 1u);
  EXPECT_EQ(box.GetIMEActionType(), 7u);
  EXPECT_EQ(box.GetTextInputType(), 4u);
  // A text of length 0 is read as no text at all, unlike the empty hint text below.
  EXPECT_EQ(box.GetText(), nullptr);
  Bytes again = Record(box);
  EXPECT_EQ(static_cast<int>(again.size()), box.GetBinarySize());
  // The ellipsis byte of 0 must be written again too; dropping it would change both mask and size.
  EXPECT_EQ(again, b);

  // An empty hint text is still written.
  Out e;
  e.text("");
  Box empty;
  ASSERT_TRUE(Apply(&empty, Make(0, 0x0100, "", e.b)));
  ASSERT_NE(empty.GetHintText(), nullptr);
  // 0x0100 is the hint text and 0x0010 the margins, which the writer adds although the record read
  // had none.
  EXPECT_EQ(U16(Record(empty), 11 + U32(Record(empty), 0)), 0x0110u);
}

TEST(TextBoxRecord, OldVersionsReadTheirLayouts) {
  // Version 6: the frame before the common record; 16-byte spans; no input types.
  Out o;
  // The span ends after its value word, and 5 and 6 stand where the two input types would be.
  o.u16(1).u32(TextSpanInfo::TYPE_BOLD).u16(0).u16(2).u32(1).u32(1).u8(5).u8(6);
  Box old;
  // Set beforehand to show that loading an old record resets the field to 1 rather than keeping 5
  // or taking the stored byte.
  ASSERT_TRUE(old.SetIMEActionType(static_cast<ObjectTextBox::IMEActionType>(5)));
  ASSERT_TRUE(Apply(&old, Make(0x1, 0x0040 | 0x2000 | 0x4000, "abc", o.b, true), 6));
  EXPECT_EQ(Utf8(old.GetText()), "abc");
  EXPECT_TRUE(old.IsReadOnlyEnabled());
  ASSERT_EQ(old.GetSpans()->GetCount(), 1);
  EXPECT_EQ(SpanAt(old, 0)->end, 2);
  EXPECT_EQ(SpanAt(old, 0)->extra, 0u);
  EXPECT_EQ(old.GetIMEActionType(), 1u);
  EXPECT_EQ(old.GetTextInputType(), 1u);

  // Paragraph ranges are used from version 21.
  Out p;
  // The stored range 4 to 5 is meant to be ignored by version 20, which uses 0 to 3 instead; the
  // text has three pieces, split at \n and at \r.
  p.u16(1).u32(TextParagraphInfo::TYPE_ALIGN).u16(4).u16(5).u32(1).f32(0);
  for (unsigned version : {20u, 21u}) {
    SCOPED_TRACE(version);
    Box box;
    ASSERT_TRUE(Apply(&box, Make(0, 0x0080, "a\nb\rc", p.b), version));
    EXPECT_EQ(ParaAt(box, 0)->start, version == 20 ? 0 : 4);
    EXPECT_EQ(ParaAt(box, 0)->end, version == 20 ? 3 : 5);
  }

  // A background span over the whole text is the box's background up to 24.
  Out s;
  // The range 0 to 7 matches the seven characters of the text below, as the conversion needs the
  // span to cover the whole text.
  s.u16(1).u32(TextSpanInfo::TYPE_BACKGROUND_COLOR).u16(0).u16(7).u32(0).u32(0xFF445566).u32(0);
  for (unsigned version : {24u, 25u}) {
    SCOPED_TRACE(version);
    Box box;
    ASSERT_TRUE(Apply(&box, Make(0, 0x0040, "seven..", s.b), version));
    if (version == 24) {
      EXPECT_EQ(box.GetBackgroundColor(), 0xFF445566u);
      // The span is moved, not copied: its colour goes to the box and no list remains.
      EXPECT_EQ(box.GetSpans(), nullptr);
    } else {
      EXPECT_EQ(box.GetBackgroundColor(), 0u);
      ASSERT_EQ(box.GetSpans()->GetCount(), 1);
    }
  }
}

TEST(TextBoxRecord, VersionsAtTheEdgesOfEachLayout) {
  // Version 7 puts the common record first but still has 16-byte spans; the extra
  // word comes with version 8.
  for (unsigned version : {7u, 8u}) {
    SCOPED_TRACE(version);
    Out o;
    o.u16(1).u32(TextSpanInfo::TYPE_ITALIC).u16(1).u16(3).u32(0).u32(1);
    if (version >= 8) o.u32(0x5A5A);
    o.u8(1);  // the ellipsis byte after the spans: found only with the right entry size
    Box box;
    ASSERT_TRUE(Apply(&box, Make(0, 0x0040 | 0x0800, "abcd", o.b), version));
    ASSERT_EQ(box.GetSpans()->GetCount(), 1);
    EXPECT_EQ(SpanAt(box, 0)->end, 3);
    EXPECT_EQ(SpanAt(box, 0)->extra, version >= 8 ? 0x5A5Au : 0u);
    EXPECT_EQ(box.GetEllipsisType(), 1);
  }
  // The input types are read from version 15.
  for (unsigned version : {14u, 15u}) {
    SCOPED_TRACE(version);
    Out o;
    o.u8(4).u8(2);
    Box box;
    // Starting from 3 tells a reset to 1 in version 14 apart from a field left alone.
    ASSERT_TRUE(box.SetTextInputType(static_cast<ObjectTextBox::TextInputType>(3)));
    ASSERT_TRUE(Apply(&box, Make(0, 0x2000 | 0x4000, "", o.b), version));
    EXPECT_EQ(box.GetIMEActionType(), version >= 15 ? 4u : 1u);
    EXPECT_EQ(box.GetTextInputType(), version >= 15 ? 2u : 1u);
  }
}

TEST(TextBoxRecord, ScaleMultipliesLengths) {
  Out o;
  o.f32(1.5f).f32(1).f32(2).f32(3).f32(4);
  o.u16(1).u32(TextSpanInfo::TYPE_FONT_SIZE).u16(0).u16(1).u32(0).f32(12.0f).u32(0);
  // Two entries of the same type differ in their first value: with 1 the second value, 1.5, must
  // stay as it is; with 0 it is a length, and 6 becomes 12.
  o.u16(2).u32(4).u16(0).u16(1).u32(1).f32(1.5f).u32(4).u16(0).u16(1).u32(0).f32(6.0f);
  Box box;
  ASSERT_TRUE(Apply(&box, Make(0, 0x0004 | 0x0010 | 0x0040 | 0x0080, "x", o.b), 30, 2.0f));
  EXPECT_EQ(box.GetLineBorderWidth(), 3.0f);
  EXPECT_EQ(box.GetLeftMargin(), 2.0f);
  EXPECT_EQ(box.GetBottomMargin(), 8.0f);
  // The record has no hint font size, so the box's own default of 10 is scaled.
  EXPECT_EQ(box.GetHintTextFontSize(), 20.0f);
  // A font size is kept as float bits in an integer word, so it is copied out before comparing.
  float size;
  memcpy(&size, &SpanAt(box, 0)->value, sizeof size);
  EXPECT_EQ(size, 24.0f);
  EXPECT_EQ(ParaAt(box, 0)->secondValue, 1.5f);
  EXPECT_EQ(ParaAt(box, 1)->secondValue, 12.0f);

  // Without an optional area nothing is scaled.
  Box plain;
  ASSERT_TRUE(Apply(&plain, Make(0, 0, "x", {}), 30, 2.0f));
  EXPECT_EQ(plain.GetHintTextFontSize(), 10.0f);
  EXPECT_EQ(plain.GetLeftMargin(), 5.0f);
}

TEST(TextBoxRecord, DamagedRecordsFailAndLeaveTheBoxUnchanged) {
  Box source;
  String text;
  ASSERT_TRUE(text.Construct("keep"));
  ASSERT_TRUE(source.SetText(&text));
  TextSpanInfo bold;
  bold.type = TextSpanInfo::TYPE_BOLD;
  bold.end = 3;
  ASSERT_TRUE(source.AppendSpan(&bold));
  ASSERT_TRUE(source.SetMargin(1, 1, 1, 1));
  Bytes good = Record(source);

  Box box;
  String mine;
  ASSERT_TRUE(mine.Construct("mine"));
  ASSERT_TRUE(box.SetText(&mine));
  box.ClearChangedFlag();
  zent_test::LogCapture log;
  // The same box takes each cut in turn, so the checks at the end would show a change left by any
  // of them.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    Bytes b(good.begin(), good.begin() + static_cast<long>(cut));
    // Reserving one byte gives the empty cut a real buffer instead of a possibly null pointer.
    b.reserve(b.size() + 1);
    EXPECT_FALSE(box.ApplyBinary(b.data(), 30, static_cast<int>(cut), 1.0f, 0, 0, 0));
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
  }
  // A span count past the record, an optional-area offset past it, a base size
  // past it.
  const uint32_t B = U32(good, 0);
  Bytes count = good;
  // Past the text (8 bytes) and the margins (16) lies the low byte of the span count, which goes
  // from 1 to 255.
  count[15 + B + 8 + 16] = 0xFF;
  Bytes offset = good;
  offset[4 + B] = 0xFF;
  offset[5 + B] = 0xFF;
  Bytes base = good;
  base[3] = 0x7F;
  for (Bytes* b : {&count, &offset, &base}) {
    EXPECT_FALSE(Apply(&box, *b));
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
  }
  EXPECT_FALSE(box.ApplyBinary(good.data(), 30, -1, 1.0f, 0, 0, 0));
  EXPECT_EQ(Utf8(box.GetText()), "mine");
  EXPECT_EQ(box.GetSpans()->GetCount(), 0);
  EXPECT_EQ(box.GetLeftMargin(), 5.0f);
  EXPECT_FALSE(box.IsChanged());
  // A box that has refused records still accepts a good one.
  ASSERT_TRUE(Apply(&box, good));
  EXPECT_EQ(Utf8(box.GetText()), "keep");
}

TEST(TextBoxRecord, CursorGoesToTheEndWhenAsked) {
  Bytes b = Make(0, 0, "four", {});
  Box box;
  ObjectTextBox::initialCursorPos = 1;
  bool ok = Apply(&box, b);
  // The setting is static and shared by all boxes, so it is put back before the assertion, which
  // could otherwise leave the test with it still on.
  ObjectTextBox::initialCursorPos = 0;
  ASSERT_TRUE(ok);
  EXPECT_EQ(box.GetCursorPos(), 4);
  Box other;
  ASSERT_TRUE(Apply(&other, b));
  EXPECT_EQ(other.GetCursorPos(), 0);
  // The cursor follows removals.
  ASSERT_TRUE(box.RemoveText(1, 2));
  // Two characters removed in front of the cursor move it from 4 to 2.
  EXPECT_EQ(box.GetCursorPos(), 2);
}

TEST(TextBoxRecord, UnconstructedBoxFails) {
  zent_test::LogCapture log;
  ObjectTextBox box;
  // The size query reports failure as -1, while GetBinary below returns 0, so callers can't test
  // both in the same way.
  EXPECT_EQ(box.GetBinarySize(), -1);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  unsigned char buffer[64] = {};
  EXPECT_EQ(box.GetBinary(buffer), 0);
  EXPECT_FALSE(box.ApplyBinary(buffer, 30, 64, 1.0f, 0, 0, 0));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
}

}  // namespace
