// Text boxes in memory: defaults, the text and its reset of spans and paragraph
// records, the overlap rules of spans and paragraphs, searching, removing text,
// the appearance setters, Copy, the drawn rect and failures.
#include <gtest/gtest.h>
#include <string.h>
#include <zent_test/log_capture.h>
#include <zent_test/string_fixture.h>

#include <string>
#include <vector>

#include "base/Error.h"
#include "base/List.h"
#include "base/String.h"
#include "content/HistoryManager.h"
#include "content/ObjectTextBox.h"
#include "content/ReservedData.h"

namespace {

using Zent::Error;
using Zent::List;
using Zent::ObjectBase;
using Zent::ObjectTextBox;
using Zent::RectF;
using Zent::ReservedData;
using Zent::String;
using Zent::TextParagraphInfo;
using Zent::TextSpanInfo;

using zent_test::Text;

// The positions are narrowed to 16 bits, so arguments have to lie between 0 and 65535. The text
// pointer is not set here; the font tests assign it themselves.
TextSpanInfo Span(uint32_t type, int start, int end, uint32_t value = 1, uint32_t flag = 0) {
  TextSpanInfo s;
  s.type = type;
  s.start = static_cast<uint16_t>(start);
  s.end = static_cast<uint16_t>(end);
  s.flag = flag;
  s.value = value;
  return s;
}

// Unlike Span, the value defaults to 0 here, so a test that depends on a record's value has to
// pass it.
TextParagraphInfo Para(uint32_t type, int start, int end, uint32_t value = 0, float second = 0) {
  TextParagraphInfo p;
  p.type = type;
  p.start = static_cast<uint16_t>(start);
  p.end = static_cast<uint16_t>(end);
  p.value = value;
  p.secondValue = second;
  return p;
}

// A span or record as (type, start, end, flag) for comparing whole lists.
struct Range {
  uint32_t type;
  int start;
  int end;
  // Holds a span's flag, or a paragraph record's value when the entry comes from Paras. A span's
  // value is not part of the comparison and has to be checked separately.
  uint32_t flag;
  bool operator==(const Range& o) const {
    return type == o.type && start == o.start && end == o.end && flag == o.flag;
  }
};

// GoogleTest finds this function through the namespace of Range, so a failed list comparison
// prints readable ranges instead of raw bytes.
void PrintTo(const Range& r, std::ostream* os) {
  *os << "{" << r.type << ", [" << r.start << ", " << r.end << "), " << r.flag << "}";
}

std::vector<Range> Spans(const List* list) {
  std::vector<Range> out;
  // A null list and an empty one both become an empty vector. Tests that care about the difference
  // look at GetSpans() directly.
  if (list == nullptr) return out;
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* s = static_cast<const TextSpanInfo*>(list->Get(i));
    out.push_back({s->type, s->start, s->end, s->flag});
  }
  return out;
}

std::vector<Range> Paras(const List* list) {
  std::vector<Range> out;
  if (list == nullptr) return out;
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* p = static_cast<const TextParagraphInfo*>(list->Get(i));
    // The record's value goes into the place where Spans puts the flag, so the fourth number of an
    // expected entry means something different for each kind of list.
    out.push_back({p->type, p->start, p->end, p->value});
  }
  return out;
}

// SetSpan from a table of spans.
bool SetSpans(ObjectTextBox* box, std::vector<TextSpanInfo> spans) {
  List list;
  EXPECT_TRUE(list.Construct());
  // The list points into the by-value vector, which is gone once the call is over. The tests read
  // the spans back after that, so SetSpan has to leave the box with its own copies.
  for (auto& s : spans) list.Add(&s);
  return box->SetSpan(&list);
}

struct Box : ObjectTextBox {
  // Gives tests a box that is already constructed. Tests of the unconstructed state declare a
  // plain ObjectTextBox instead.
  Box() { EXPECT_TRUE(Construct()); }
};

TEST(ObjectTextBox, ConstructGivesTheDefaults) {
  Box box;
  EXPECT_EQ(box.GetType(), ObjectBase::TYPE_TEXT_BOX);
  // Text, spans and paragraphs start as null, not as empty objects, so callers have to check for
  // null before reading them.
  EXPECT_EQ(box.GetText(), nullptr);
  EXPECT_EQ(box.GetSpans(), nullptr);
  EXPECT_EQ(box.GetParagraphs(), nullptr);
  EXPECT_EQ(box.GetLineBorderColor(), 0u);
  EXPECT_EQ(box.GetLineBorderWidth(), 0.0f);
  EXPECT_EQ(box.GetBorderType(), 0);
  EXPECT_EQ(box.GetBackgroundColor(), 0u);
  // A new box counts as changed even though nothing has been set, so later tests clear the flag
  // before watching it.
  EXPECT_TRUE(box.IsChanged());
  EXPECT_FALSE(box.IsReadOnlyEnabled());
  EXPECT_EQ(box.GetLeftMargin(), 5.0f);
  EXPECT_EQ(box.GetTopMargin(), 5.0f);
  EXPECT_EQ(box.GetRightMargin(), 5.0f);
  EXPECT_EQ(box.GetBottomMargin(), 5.0f);
  EXPECT_EQ(box.GetGravity(), 0u);
  EXPECT_EQ(box.GetAutoFitOption(), 3u);
  EXPECT_EQ(box.GetHintText(), nullptr);
  EXPECT_EQ(box.GetHintTextColor(), 0xFF000000u);
  EXPECT_EQ(box.GetHintTextFontSize(), 10.0f);
  EXPECT_FALSE(box.IsHintTextEnabled());
  EXPECT_EQ(box.GetCursorPos(), 0);
  EXPECT_EQ(box.GetEllipsisType(), 2);
  EXPECT_EQ(box.GetIMEActionType(), 1u);
  EXPECT_EQ(box.GetTextInputType(), 1u);
  EXPECT_EQ(box.GetVerticalPan(), 0.0f);
  EXPECT_FALSE(box.HasDrawableProperty());
  EXPECT_EQ(box.GetMinFormatVersion(), 18);

  // Constructing twice is refused; the template property therefore needs a second, separate
  // object.
  EXPECT_FALSE(box.Construct());
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  ObjectTextBox templ;
  ASSERT_TRUE(templ.Construct(true));
  EXPECT_TRUE(templ.GetTemplateProperty());
}

TEST(ObjectTextBox, ConstructRefusesAnotherKindsType) {
  // A box built under another kind's code would be read back as that kind.
  for (ObjectBase::Type type : {ObjectBase::TYPE_STROKE, ObjectBase::TYPE_IMAGE,
                                ObjectBase::TYPE_CONTAINER, static_cast<ObjectBase::Type>(5)}) {
    SCOPED_TRACE(static_cast<int>(type));
    ObjectTextBox box;
    // Resetting the error makes sure that E_INVALID_ARG comes from this round and not from the one
    // before.
    Error::SetError(0);
    EXPECT_FALSE(box.Construct(type, false));
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
    EXPECT_EQ(box.GetBinarySize(), -1);  // still unconstructed
    // The refused call must leave the object untouched enough that the same box can still be
    // constructed properly.
    ASSERT_TRUE(box.Construct(ObjectBase::TYPE_TEXT_BOX, true));
    EXPECT_EQ(box.GetType(), ObjectBase::TYPE_TEXT_BOX);
    EXPECT_TRUE(box.GetTemplateProperty());
  }
}

TEST(ObjectTextBox, UnconstructedBoxFailsWithInvalidState) {
  zent_test::LogCapture log;
  ObjectTextBox box;
  Text t("a");
  EXPECT_FALSE(box.SetText(&t));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  EXPECT_TRUE(log.Contains("@ Native Error"));
  // Some fallbacks differ from the defaults of a constructed box: the cursor is -1 instead of 0,
  // and the background and border colours are 0xFF000000 instead of 0. Others, such as the hint
  // font size of 10 and the auto-fit option 3, are the same in both states.
  EXPECT_EQ(box.GetCursorPos(), -1);
  EXPECT_EQ(box.GetBackgroundColor(), 0xFF000000u);
  EXPECT_EQ(box.GetLineBorderColor(), 0xFF000000u);
  EXPECT_EQ(box.GetHintTextColor(), 0xFF000000u);
  EXPECT_EQ(box.GetHintTextFontSize(), 10.0f);
  EXPECT_EQ(box.GetAutoFitOption(), 3u);
  EXPECT_EQ(box.GetText(), nullptr);
  EXPECT_FALSE(box.RemoveText(0, 1));
  EXPECT_FALSE(box.SetMargin(1, 1, 1, 1));
  EXPECT_FALSE(box.IsChanged());
  EXPECT_FALSE(box.HasDrawableProperty());
  RectF r = box.GetDrawnRect();
  // The getter returns a zero rectangle and still reports the invalid state through the error
  // value.
  EXPECT_EQ(r.right, 0.0f);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  box.ClearChangedFlag();  // does nothing
}

TEST(ObjectTextBox, SetTextCutsLongTextsAndKeepsSpansForAnEqualText) {
  Box box;
  std::string six(6000, 'x');
  Text longText(six.c_str());
  // A text over the limit is shortened, not refused: the call succeeds and 5000 of the 6000
  // characters remain.
  ASSERT_TRUE(box.SetText(&longText));
  ASSERT_NE(box.GetText(), nullptr);
  EXPECT_EQ(box.GetText()->GetLength(), 5000);
  // The box always has a span list after a text change.
  ASSERT_NE(box.GetSpans(), nullptr);
  EXPECT_EQ(box.GetSpans()->GetCount(), 0);

  Text hello("hello");
  ASSERT_TRUE(box.SetText(&hello));
  ASSERT_TRUE(SetSpans(&box, {Span(TextSpanInfo::TYPE_BOLD, 1, 3)}));
  Text same("hello");
  box.ClearChangedFlag();
  // The text has equal content but is a different object, so the comparison must go by characters.
  // An equal text leaves the spans and the changed flag alone; a different one would reset the
  // spans.
  ASSERT_TRUE(box.SetText(&same));
  EXPECT_FALSE(box.IsChanged());
  // The literal 5 is the value of TYPE_BOLD. The span starts at 1, so its flag stays 0.
  EXPECT_EQ(Spans(box.GetSpans()), (std::vector<Range>{{5, 1, 3, 0}}));

  // A null text removes the current one and counts as a change. Removing it again still succeeds.
  ASSERT_TRUE(box.SetText(nullptr));
  EXPECT_EQ(box.GetText(), nullptr);
  EXPECT_TRUE(box.IsChanged());
  EXPECT_TRUE(box.SetText(nullptr));
}

TEST(ObjectTextBox, ANewTextStretchesWholeTextSpansAndResetsParagraphs) {
  Box box;
  Text first("abcdef");
  ASSERT_TRUE(box.SetText(&first));
  // The bold span starts at 0 and is therefore stored with flag 1, meaning that it follows the
  // whole text. The colour span starts at 2 and keeps flag 0.
  ASSERT_TRUE(SetSpans(&box, {Span(TextSpanInfo::TYPE_BOLD, 0, 4),
                              Span(TextSpanInfo::TYPE_FOREGROUND_COLOR, 2, 6, 0xFF00FF00)}));
  EXPECT_EQ(Spans(box.GetSpans()), (std::vector<Range>{{5, 0, 4, 1}, {1, 2, 6, 0}}));
  for (int i = 0; i < 4; ++i) {
    // Makes four records of types 1 to 4 over the ranges [0, 1) to [3, 4), so the type shows which
    // of them survive the reset.
    TextParagraphInfo p = Para(static_cast<uint32_t>(i + 1), i, i + 1, 1);
    ASSERT_TRUE(box.AppendParagraph(&p));
  }
  Text second("0123\n56\r89");
  ASSERT_TRUE(box.SetText(&second));
  // The new text has 10 characters, so the span with flag 1 now reaches from 0 to 10 although it
  // ended at 4 before. The colour span with flag 0 is dropped. Both \n and \r end a paragraph
  // here, which gives the three paragraphs used below.
  EXPECT_EQ(Spans(box.GetSpans()), (std::vector<Range>{{5, 0, 10, 1}}));
  // The first three records by position cover the three paragraphs; the rest go.
  EXPECT_EQ(Paras(box.GetParagraphs()),
            (std::vector<Range>{{1, 0, 3, 1}, {2, 0, 3, 1}, {3, 0, 3, 1}}));

  // A reset that leaves no span keeps an empty list; the paragraph list stays.
  ASSERT_TRUE(SetSpans(&box, {Span(TextSpanInfo::TYPE_ITALIC, 2, 3)}));
  Text third("z");
  ASSERT_TRUE(box.SetText(&third));
  ASSERT_NE(box.GetSpans(), nullptr);
  EXPECT_EQ(box.GetSpans()->GetCount(), 0);
}

// A new span pushes aside spans of its own type and is put at the end of the list; other types
// stay as they are. The boxes here have no text, so the ranges are not held to a text length.
TEST(ObjectTextBox, AppendSpanCutsSplitsAndRemovesSpansOfItsType) {
  struct Case {
    const char* name;
    std::vector<TextSpanInfo> before;
    TextSpanInfo added;
    std::vector<Range> after;
  };
  const uint32_t B = TextSpanInfo::TYPE_BOLD;
  const uint32_t I = TextSpanInfo::TYPE_ITALIC;
  // Splitting [0, 10) with [2, 5) leaves a head [0, 2) with flag 1 and a tail [5, 10) with flag 3,
  // followed by the new span. Flag 3 marks a rest cut from a span that followed the whole text; a
  // cut span with flag 0 keeps 0. Type 9 gets no flag even when it starts at 0.
  const std::vector<Case> cases = {
      {"split", {Span(B, 0, 10)}, Span(B, 2, 5), {{B, 0, 2, 1}, {B, 5, 10, 3}, {B, 2, 5, 0}}},
      {"cut end", {Span(B, 1, 4)}, Span(B, 3, 8), {{B, 1, 3, 0}, {B, 3, 8, 0}}},
      {"covered", {Span(B, 3, 5), Span(I, 3, 5)}, Span(B, 2, 6), {{I, 3, 5, 0}, {B, 2, 6, 0}}},
      {"start moved", {Span(B, 0, 8)}, Span(B, 0, 3), {{B, 3, 8, 3}, {B, 0, 3, 1}}},
      {"apart", {Span(B, 6, 8)}, Span(B, 1, 3), {{B, 6, 8, 0}, {B, 1, 3, 0}}},
      {"type 9 never whole", {Span(9, 0, 8)}, Span(9, 0, 3), {{9, 3, 8, 0}, {9, 0, 3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Box box;
    // Going through AppendSpan, rather than filling a list, gives the starting spans the flags
    // they have in normal use.
    for (const TextSpanInfo& s : c.before) ASSERT_TRUE(box.AppendSpan(&s));
    ASSERT_TRUE(box.AppendSpan(&c.added));
    EXPECT_EQ(Spans(box.GetSpans()), c.after);
  }
  Box box;
  EXPECT_FALSE(box.AppendSpan(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(ObjectTextBox, FontNamesAreCopiedAndSplitWithTheirOwnString) {
  Box box;
  Text name("Serif");
  TextSpanInfo font = Span(TextSpanInfo::TYPE_FONT_NAME, 0, 10, 0);
  font.text = const_cast<String*>(&name);
  ASSERT_TRUE(box.AppendSpan(&font));
  // The middle span is given no name, yet it still splits the "Serif" span into [0, 3) and [5,
  // 10), with the new span third in the list.
  TextSpanInfo mid = Span(TextSpanInfo::TYPE_FONT_NAME, 3, 5, 0);
  ASSERT_TRUE(box.AppendSpan(&mid));
  ASSERT_EQ(box.GetSpans()->GetCount(), 3);
  auto* head = static_cast<const TextSpanInfo*>(box.GetSpans()->Get(0));
  auto* tail = static_cast<const TextSpanInfo*>(box.GetSpans()->Get(1));
  ASSERT_NE(head->text, nullptr);
  ASSERT_NE(tail->text, nullptr);
  // The box must hold its own string, not the caller's, and the two halves must not share one.
  // Otherwise removing one half would take the name away from the other.
  EXPECT_NE(head->text, &name);
  EXPECT_NE(head->text, tail->text);
  EXPECT_EQ(tail->text->CompareTo("Serif"), 0);
  // GetFont looks at the cursor (0).
  ASSERT_NE(box.GetFont(), nullptr);
  EXPECT_EQ(box.GetFont()->CompareTo("Serif"), 0);
}

TEST(ObjectTextBox, SetSpanComparesTheListsBeforeReplacing) {
  Box box;
  Text t("abcdefgh");
  ASSERT_TRUE(box.SetText(&t));
  std::vector<TextSpanInfo> spans = {Span(12, 1, 3, 7), Span(13, 2, 4, 9),
                                     Span(TextSpanInfo::TYPE_BOLD, 0, 2, 1)};
  ASSERT_TRUE(SetSpans(&box, spans));
  // As stored: the bold span starting at 0 follows the whole text.
  spans[2].flag = 1;
  box.ClearChangedFlag();
  // The list is equal to the stored one, so the call succeeds without marking a change. This works
  // only with the flag set to 1 above, because flags take part in the comparison.
  EXPECT_TRUE(SetSpans(&box, spans));
  EXPECT_FALSE(box.IsChanged());
  // Bold compares the low byte only.
  spans[2].value = 0x101;
  // 0x101 and the stored 1 have the same low byte, 1, so the list still counts as equal.
  EXPECT_TRUE(SetSpans(&box, spans));
  EXPECT_FALSE(box.IsChanged());
  // For type 12 the change from 7 to 8 is a real difference, so the whole list is replaced and the
  // change is marked.
  spans[0].value = 8;
  EXPECT_TRUE(SetSpans(&box, spans));
  EXPECT_TRUE(box.IsChanged());
  ASSERT_EQ(box.GetSpans()->GetCount(), 3);
  EXPECT_EQ(static_cast<const TextSpanInfo*>(box.GetSpans()->Get(0))->value, 8u);

  EXPECT_TRUE(box.SetSpan(nullptr));
  // Passing null removes the list itself, unlike a text change, which leaves an empty list behind.
  EXPECT_EQ(box.GetSpans(), nullptr);
}

TEST(ObjectTextBox, FindTakesRangesMeetingTheSearch) {
  Box box;
  const uint32_t C = TextSpanInfo::TYPE_FOREGROUND_COLOR;
  for (const TextSpanInfo& s : {Span(C, 3, 3), Span(3, 1, 5), Span(4, 0, 3), Span(5, 4, 6)}) {
    ASSERT_TRUE(box.AppendSpan(&s));
  }
  // Both ends of a span count as meeting the search. Position 3 matches the empty span [3, 3), the
  // span [1, 5) around it and [0, 3), which ends there; [4, 6) starts too late. The last match
  // shows flag 1 because it starts at 0.
  const List* found = box.FindSpans(3, 3);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Spans(found), (std::vector<Range>{{C, 3, 3, 0}, {3, 1, 5, 0}, {4, 0, 3, 1}}));
  // A reversed range, a negative start and a search that meets nothing all give null rather than
  // an empty list.
  EXPECT_EQ(box.FindSpans(4, 3), nullptr);
  EXPECT_EQ(box.FindSpans(-1, 3), nullptr);
  EXPECT_EQ(box.FindSpans(7, 9), nullptr);

  TextParagraphInfo align = Para(TextParagraphInfo::TYPE_ALIGN, 0, 2, 2);
  ASSERT_TRUE(box.AppendParagraph(&align));
  EXPECT_EQ(box.GetTextAlignment(), 2);
  zent_test::LogCapture log;
  EXPECT_NE(box.FindParagraphs(1, 1), nullptr);
  // The logged text is compared as it stands, including the spelling "emdPos", so changing the
  // message breaks this check.
  EXPECT_TRUE(log.Has("FindParagraphs - startPos : 1 / emdPos : 1"));
}

TEST(ObjectTextBox, AppendParagraphCutsOverlapsAndSkipsCoveredValues) {
  Box box;
  const uint32_t A = TextParagraphInfo::TYPE_ALIGN;
  TextParagraphInfo whole = Para(A, 0, 10, 1);
  ASSERT_TRUE(box.AppendParagraph(&whole));
  // Covered with the same value: nothing changes.
  TextParagraphInfo covered = Para(A, 2, 4, 0x201);
  zent_test::LogCapture log;
  ASSERT_TRUE(box.AppendParagraph(&covered));
  EXPECT_TRUE(log.Has("AppendParagraph - E_ALREADY_SET"));
  EXPECT_EQ(Paras(box.GetParagraphs()), (std::vector<Range>{{A, 0, 10, 1}}));
  TextParagraphInfo mid = Para(A, 2, 4, 2);
  // The different value 2 cuts [0, 10) into [0, 2) and [4, 10), and the new record goes to the
  // end.
  ASSERT_TRUE(box.AppendParagraph(&mid));
  EXPECT_EQ(Paras(box.GetParagraphs()),
            (std::vector<Range>{{A, 0, 2, 1}, {A, 4, 10, 1}, {A, 2, 4, 2}}));
  TextParagraphInfo over = Para(A, 1, 5, 3);
  // The range [1, 5) shortens the first record to [0, 1), moves the start of the second to 5 and
  // removes [2, 4), which it covers completely.
  ASSERT_TRUE(box.AppendParagraph(&over));
  EXPECT_EQ(Paras(box.GetParagraphs()),
            (std::vector<Range>{{A, 0, 1, 1}, {A, 5, 10, 1}, {A, 1, 5, 3}}));
  EXPECT_FALSE(box.AppendParagraph(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(ObjectTextBox, LineSpacingCoversTheTextAndRefusesUnknownTypes) {
  Box box;
  Text t("abcd");
  ASSERT_TRUE(box.SetText(&t));
  // The unknown type is refused before a record is made, so the paragraph list is still null
  // afterwards.
  EXPECT_FALSE(box.SetTextLineSpacingInfo(static_cast<ObjectTextBox::LineSpacingType>(2), 1.5f));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_EQ(box.GetParagraphs(), nullptr);
  ASSERT_TRUE(box.SetTextLineSpacingInfo(ObjectTextBox::LINE_SPACING_PERCENT, 1.5f));
  // The record of type 4 runs from 0 to 4, the length of "abcd", and its value 1 stands for the
  // percent type. The amount 1.5 is not part of Range, so the getter below checks it.
  EXPECT_EQ(Paras(box.GetParagraphs()), (std::vector<Range>{{4, 0, 4, 1}}));
  EXPECT_EQ(box.GetTextLineSpacingType(), ObjectTextBox::LINE_SPACING_PERCENT);
  EXPECT_EQ(box.GetTextLineSpacing(), 1.5f);
}

TEST(ObjectTextBox, RemoveTextAdjustsSpansAndTheCursor) {
  struct Case {
    const char* name;
    int position;
    int count;
    std::vector<TextSpanInfo> spans;
    std::vector<Range> after;
  };
  const uint32_t B = TextSpanInfo::TYPE_BOLD;
  const uint32_t I = TextSpanInfo::TYPE_ITALIC;
  // A negative count removes characters before the position: 3 with -2 takes out [1, 3), which
  // shortens [1, 4) to [1, 2). A span emptied by the removal survives when it matches the range
  // exactly, or when it follows the whole text and is the only span; otherwise it goes. For an
  // overlap at the end, [3, 6) loses one character to the removal of [2, 4) and moves to [2, 4).
  const std::vector<Case> cases = {
      {"before the position", 3, -2, {Span(B, 1, 4)}, {{B, 1, 2, 0}}},
      {"only whole-text span emptied", 0, 3, {Span(B, 0, 2)}, {{B, 0, 0, 1}}},
      {"whole-text span with company", 0, 3, {Span(B, 0, 2), Span(B, 4, 5)}, {{B, 1, 2, 0}}},
      {"exactly the range", 2, 2, {Span(I, 2, 4)}, {{I, 2, 2, 0}}},
      {"inside the range", 1, 4, {Span(I, 2, 3)}, {}},
      {"after", 1, 2, {Span(I, 4, 6)}, {{I, 2, 4, 0}}},
      {"overlap start", 2, 3, {Span(I, 1, 3)}, {{I, 1, 2, 0}}},
      {"overlap end", 2, 2, {Span(I, 3, 6)}, {{I, 2, 4, 0}}},
      {"moved to 0 follows the text", 0, 2, {Span(I, 1, 5)}, {{I, 0, 3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Box box;
    Text t("abcdef");
    ASSERT_TRUE(box.SetText(&t));
    // The flags come from AppendSpan: spans starting at 0 get flag 1. In the last case the span
    // reaches 0 only through the removal, and it takes on flag 1 then.
    for (const TextSpanInfo& s : c.spans) ASSERT_TRUE(box.AppendSpan(&s));
    ASSERT_TRUE(box.RemoveText(c.position, c.count));
    EXPECT_EQ(Spans(box.GetSpans()), c.after);
  }
  Box box;
  Text t("abcdef");
  ASSERT_TRUE(box.SetText(&t));
  ASSERT_TRUE(box.RemoveText(3, -2));
  EXPECT_EQ(box.GetText()->CompareTo("adef"), 0);
  // The count is cut at the end of the text.
  ASSERT_TRUE(box.RemoveText(2, 100));
  EXPECT_EQ(box.GetText()->CompareTo("ad"), 0);
  // The backward count is cut at the start of the text, so only the one character before position
  // 1 goes and "ad" becomes "d".
  ASSERT_TRUE(box.RemoveText(1, -5));
  EXPECT_EQ(box.GetText()->CompareTo("d"), 0);
  // The text has length 1, so position 1 is its end and still valid; position 2 below is past the
  // end and is refused.
  EXPECT_TRUE(box.RemoveText(1, 0));
  EXPECT_FALSE(box.RemoveText(2, 1));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_FALSE(box.RemoveText(-1, 1));
  Box empty;
  // Without the reset, the E_INVALID_ARG of the calls above would still be there. A box with no
  // text returns false without setting an error.
  Error::SetError(0);
  EXPECT_FALSE(empty.RemoveText(0, 1));
  EXPECT_EQ(Error::GetError(), 0u);
}

TEST(ObjectTextBox, RemoveTextMovesParagraphNumbers) {
  Box box;
  // Paragraphs: "ab" 1, "cd" 2, "ef" 3, "gh" 4.
  Text t("ab\ncd\nef\ngh");
  ASSERT_TRUE(box.SetText(&t));
  const uint32_t A = TextParagraphInfo::TYPE_ALIGN;
  const uint32_t P = TextParagraphInfo::TYPE_PARAGRAPH;
  const uint32_t L = TextParagraphInfo::TYPE_LINE_SPACING;
  const uint32_t X = TextParagraphInfo::TYPE_5;
  // The ranges here are paragraph numbers, not character positions. X covers 0 to 0, which lies
  // before the first paragraph and must stay as it is.
  for (const TextParagraphInfo& p :
       {Para(A, 4, 5, 1), Para(P, 1, 2), Para(L, 2, 3), Para(X, 0, 0)}) {
    ASSERT_TRUE(box.AppendParagraph(&p));
  }
  // Removes "d\ne", the break between paragraphs 2 and 3: A = 2, B = 3.
  ASSERT_TRUE(box.RemoveText(4, 3));
  EXPECT_EQ(box.GetText()->CompareTo("ab\ncf\ngh"), 0);
  // Paragraphs 2 and 3 become one, so later numbers drop by one: A moves from [4, 5) to [3, 4). P
  // ends at 2 and keeps its range, while L, which lay on exactly 2 to 3, is removed.
  EXPECT_EQ(Paras(box.GetParagraphs()),
            (std::vector<Range>{{A, 3, 4, 1}, {P, 1, 2, 0}, {X, 0, 0, 0}}));
}

TEST(ObjectTextBox, AppearanceSettersCheckTheirRanges) {
  zent_test::LogCapture log;
  Box box;
  box.ClearChangedFlag();
  // The margins are already 5, so the call succeeds without marking a change.
  EXPECT_TRUE(box.SetMargin(5, 5, 5, 5));
  EXPECT_FALSE(box.IsChanged());
  EXPECT_TRUE(box.SetMargin(1, 2, 3, 4));
  EXPECT_TRUE(box.IsChanged());
  EXPECT_EQ(box.GetRightMargin(), 3.0f);

  EXPECT_FALSE(box.SetLineBorderWidth(-1.0f));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(box.SetLineBorderWidth(2.0f));
  EXPECT_FALSE(box.SetHintTextFontSize(-1.0f));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(box.SetHintTextFontSize(14.0f));
  EXPECT_EQ(box.GetHintTextFontSize(), 14.0f);

  // An unknown gravity is treated differently from the other options: the call returns true,
  // writes a log line, and the getter then reports 0.
  EXPECT_TRUE(box.SetGravity(static_cast<ObjectTextBox::GravityType>(5)));
  EXPECT_TRUE(log.Has("SetGravity - out of bound : 5"));
  EXPECT_EQ(box.GetGravity(), 0u);
  EXPECT_TRUE(box.SetGravity(ObjectTextBox::GRAVITY_BOTTOM));
  EXPECT_EQ(box.GetGravity(), 2u);

  // The earlier refusals may have logged an error. Clearing the log makes sure that the check
  // below is about the auto-fit call alone, which has to fail without writing "@ Native Error".
  log.Clear();
  EXPECT_FALSE(box.SetAutoFitOption(static_cast<ObjectTextBox::AutoFitOption>(4)));
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_RANGE);
  EXPECT_FALSE(log.Contains("@ Native Error"));
  EXPECT_TRUE(box.SetAutoFitOption(ObjectTextBox::AUTO_FIT_NONE));
  EXPECT_EQ(box.GetAutoFitOption(), 0u);
  EXPECT_FALSE(box.SetIMEActionType(static_cast<ObjectTextBox::IMEActionType>(8)));
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_RANGE);
  // 7 is the highest action accepted and 8 the first one refused; for the text input type the same
  // border lies between 4 and 5.
  EXPECT_TRUE(box.SetIMEActionType(static_cast<ObjectTextBox::IMEActionType>(7)));
  EXPECT_EQ(box.GetIMEActionType(), 7u);
  EXPECT_FALSE(box.SetTextInputType(static_cast<ObjectTextBox::TextInputType>(5)));
  EXPECT_TRUE(box.SetTextInputType(static_cast<ObjectTextBox::TextInputType>(4)));
  EXPECT_EQ(box.GetTextInputType(), 4u);

  box.ClearChangedFlag();
  // The vertical pan is stored but does not mark the box as changed, while the read-only setting
  // does.
  EXPECT_TRUE(box.SetVerticalPan(12.0f));
  EXPECT_EQ(box.GetVerticalPan(), 12.0f);
  EXPECT_FALSE(box.IsChanged());
  EXPECT_TRUE(box.SetReadOnlyEnabled(true));
  EXPECT_TRUE(box.IsReadOnlyEnabled());
  EXPECT_TRUE(box.IsChanged());

  log.Clear();
  EXPECT_TRUE(box.SetBackgroundColor(0x80FFFFFFul));
  EXPECT_EQ(box.GetBackgroundColor(), 0x80FFFFFFul);
  // The log prints the colour in decimal: 2164260863 is 0x80FFFFFF.
  EXPECT_TRUE(log.Has("ObjectTextBox - Background Color = 2164260863"));
  EXPECT_TRUE(box.SetLineBorderColor(0xFF0000FFul));
  EXPECT_EQ(box.GetLineBorderColor(), 0xFF0000FFul);
}

TEST(ObjectTextBox, DrawablePropertyFollowsContentAndBackground) {
  Box box;
  EXPECT_FALSE(box.HasDrawableProperty());
  // The top byte, the alpha, decides: 0x00FFFFFF is fully transparent and draws nothing, while
  // 0x01000000 has alpha 1 and counts as drawable.
  ASSERT_TRUE(box.SetBackgroundColor(0x00FFFFFF));
  EXPECT_FALSE(box.HasDrawableProperty());
  ASSERT_TRUE(box.SetBackgroundColor(0x01000000));
  EXPECT_TRUE(box.HasDrawableProperty());
  // The background is made transparent again so that the next result can come only from the text.
  ASSERT_TRUE(box.SetBackgroundColor(0));
  Text t("x");
  ASSERT_TRUE(box.SetText(&t));
  EXPECT_TRUE(box.HasDrawableProperty());
  // A border without a border type draws nothing.
  ASSERT_TRUE(box.SetText(nullptr));
  ASSERT_TRUE(box.SetLineBorderWidth(3.0f));
  EXPECT_FALSE(box.HasDrawableProperty());
}

TEST(ObjectTextBox, DrawnRectGrowsByTheBorderAndRotates) {
  Box box;
  ASSERT_TRUE(box.SetRect(RectF{10, 20, 30, 40}, false));
  RectF r = box.GetDrawnRect();
  EXPECT_EQ(r.left, 10.0f);
  EXPECT_EQ(r.bottom, 40.0f);
  // The rectangle grows by the full border width on each side, so 10,20,30,40 becomes 8,18,32,42.
  // No border type is set here, so the growth does not depend on one.
  ASSERT_TRUE(box.SetLineBorderWidth(2.0f));
  r = box.GetDrawnRect();
  EXPECT_EQ(r.left, 8.0f);
  EXPECT_EQ(r.top, 18.0f);
  EXPECT_EQ(r.right, 32.0f);
  EXPECT_EQ(r.bottom, 42.0f);
  ASSERT_TRUE(box.SetRotation(90.0f));
  r = box.GetDrawnRect();
  // 24 x 24 about the centre (20, 30) stays 24 x 24.
  EXPECT_NEAR(r.left, 8.0f, 1e-3);
  EXPECT_NEAR(r.top, 18.0f, 1e-3);
  EXPECT_NEAR(r.right, 32.0f, 1e-3);
  EXPECT_NEAR(r.bottom, 42.0f, 1e-3);
}

TEST(ObjectTextBox, CopyTakesTextSpansParagraphsAndAppearance) {
  Box source;
  Text t("one\ntwo");
  Text name("Mono");
  ASSERT_TRUE(source.SetText(&t));
  TextSpanInfo font = Span(TextSpanInfo::TYPE_FONT_NAME, 0, 7, 0);
  font.text = const_cast<String*>(&name);
  ASSERT_TRUE(source.AppendSpan(&font));
  TextParagraphInfo p = Para(TextParagraphInfo::TYPE_ALIGN, 0, 2, 2);
  ASSERT_TRUE(source.AppendParagraph(&p));
  ASSERT_TRUE(source.SetMargin(1, 2, 3, 4));
  // 9 is outside the known gravity values; it is set on purpose to see what the copy receives.
  ASSERT_TRUE(source.SetGravity(static_cast<ObjectTextBox::GravityType>(9)));
  ASSERT_TRUE(source.SetLineBorderWidth(1.5f));
  ASSERT_TRUE(source.SetBackgroundColor(0xFF112233));
  ASSERT_TRUE(source.SetIMEActionType(static_cast<ObjectTextBox::IMEActionType>(3)));
  ASSERT_TRUE(source.SetVerticalPan(4.0f));
  ASSERT_TRUE(source.SetRect(RectF{0, 0, 50, 60}, false));

  Box box;
  // Clearing the flag first shows that the later change comes from Copy and not from Construct.
  box.ClearChangedFlag();
  ASSERT_TRUE(box.Copy(&source));
  EXPECT_TRUE(box.IsChanged());
  EXPECT_EQ(box.GetText()->CompareTo("one\ntwo"), 0);
  EXPECT_EQ(Spans(box.GetSpans()), Spans(source.GetSpans()));
  // The spans are equal in content but must be separate objects, so that changing one box cannot
  // alter the other.
  EXPECT_NE(box.GetSpans()->Get(0), source.GetSpans()->Get(0));
  EXPECT_EQ(box.GetFont()->CompareTo("Mono"), 0);
  EXPECT_EQ(Paras(box.GetParagraphs()), Paras(source.GetParagraphs()));
  EXPECT_EQ(box.GetTopMargin(), 2.0f);
  // Out-of-range values arrive as the getters report them.
  EXPECT_EQ(box.GetGravity(), 0u);
  EXPECT_EQ(box.GetLineBorderWidth(), 1.5f);
  EXPECT_EQ(box.GetBackgroundColor(), 0xFF112233u);
  EXPECT_EQ(box.GetIMEActionType(), 3u);
  EXPECT_EQ(box.GetVerticalPan(), 4.0f);
  EXPECT_EQ(box.GetRect().bottom, 60.0f);

  ObjectBase other;
  ASSERT_TRUE(other.Construct(ObjectBase::TYPE_IMAGE));
  EXPECT_FALSE(box.Copy(&other));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_FALSE(box.Copy(nullptr));

  // Objects that are no text box, whatever type code they carry, copy nothing.
  ObjectTextBox unconstructed;
  for (ObjectBase::Type type : {ObjectBase::TYPE_TEXT_BOX, static_cast<ObjectBase::Type>(5)}) {
    SCOPED_TRACE(static_cast<int>(type));
    ObjectBase plain;
    // The first round gives a plain ObjectBase the type code of a text box. Copy has to refuse it
    // all the same, so comparing type codes is not enough.
    ASSERT_TRUE(plain.Construct(type));
    ASSERT_TRUE(plain.SetRect(RectF{1, 1, 2, 2}, false));
    Error::SetError(0);
    EXPECT_FALSE(box.Copy(&plain));
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
    // The bottom edge is still 60 and not the 2 of the refused source, so the refusal comes before
    // the common part is copied.
    EXPECT_EQ(box.GetRect().bottom, 60.0f);
  }
  EXPECT_FALSE(box.Copy(&unconstructed));
  EXPECT_EQ(box.GetText()->CompareTo("one\ntwo"), 0);
}

TEST(ObjectTextBox, ClearChangedFlagClearsBothParts) {
  Box box;
  EXPECT_TRUE(box.IsChanged());
  box.ClearChangedFlag();
  EXPECT_FALSE(box.IsChanged());
  // The rectangle belongs to the common object part and the text to the text box part. Each is
  // changed after a clear of its own, so a flag left set or ignored in either part would show.
  ASSERT_TRUE(box.SetRect(RectF{0, 0, 10, 10}, false));
  EXPECT_TRUE(box.IsChanged());
  box.ClearChangedFlag();
  Text t("a");
  ASSERT_TRUE(box.SetText(&t));
  EXPECT_TRUE(box.IsChanged());
}

// A page's context with a history manager.
struct PageContext : ReservedData {
  // The context only points to the history manager, which therefore has to outlive it.
  explicit PageContext(Zent::HistoryManager* history) {
    historyManager = history;
    noteWidth = 800;
    noteHeight = 1200.0f;
    objectListener = new Zent::ObjectListenerTable();
    indexListener = new Zent::IndexListenerTable();
  }
  // OnAttach takes the context as an integer address, so the object must stay in place for as long
  // as a box is attached to it.
  long address() { return reinterpret_cast<long>(this); }
};

TEST(ObjectTextBox, AttachedSettersWithHistoryStillApplyTheirChanges) {
  Zent::HistoryManager history;
  ASSERT_TRUE(history.Construct());
  PageContext context(&history);
  Box box;
  box.OnAttach(context.address());
  // Makes sure that the box is really attached; otherwise the setters below would run without the
  // history manager and prove nothing new.
  ASSERT_NE(box.GetAttachedHandle(), nullptr);
  Text t("abc\ndef");
  ASSERT_TRUE(box.SetText(&t));
  ASSERT_TRUE(SetSpans(&box, {Span(TextSpanInfo::TYPE_BOLD, 0, 3)}));
  TextParagraphInfo p = Para(TextParagraphInfo::TYPE_ALIGN, 0, 2, 1);
  ASSERT_TRUE(box.AppendParagraph(&p));
  // Takes the "b" out of "abc\ndef". The bold span [0, 3) shrinks to [0, 2) and keeps flag 1, the
  // same result as for a detached box.
  ASSERT_TRUE(box.RemoveText(1, 1));
  EXPECT_EQ(box.GetText()->CompareTo("ac\ndef"), 0);
  EXPECT_EQ(Spans(box.GetSpans()), (std::vector<Range>{{5, 0, 2, 1}}));
  ASSERT_TRUE(box.SetMargin(0, 0, 0, 0));
  ASSERT_TRUE(box.SetBackgroundColor(0xFF000001));
  ASSERT_TRUE(box.SetLineBorderColor(2));
  ASSERT_TRUE(box.SetLineBorderWidth(3));
  ASSERT_TRUE(box.SetGravity(ObjectTextBox::GRAVITY_CENTER));
  ASSERT_TRUE(box.SetAutoFitOption(ObjectTextBox::AUTO_FIT_VERTICAL));
  ASSERT_TRUE(box.SetHintTextFontSize(7));
  ASSERT_TRUE(box.SetVerticalPan(2));
  EXPECT_EQ(box.GetLeftMargin(), 0.0f);
  EXPECT_EQ(box.GetBackgroundColor(), 0xFF000001u);
  EXPECT_EQ(box.GetGravity(), 1u);
  EXPECT_EQ(box.GetAutoFitOption(), 2u);
  Box source;
  Text s("copied");
  ASSERT_TRUE(source.SetText(&s));
  // The source is detached while the target is attached, so this copy replaces the text of a box
  // that has a history manager behind it.
  ASSERT_TRUE(box.Copy(&source));
  EXPECT_EQ(box.GetText()->CompareTo("copied"), 0);
  // Detaches while the context is still alive. The locals are destroyed in reverse order, so the
  // box goes before the context and the history manager.
  box.OnDetach();
}

}  // namespace
