/*
 * Implements a text object: its text, the format spans over character ranges, the paragraph
 * records, and appearance such as margins, colors and border. The state lives in textImpl_, which
 * exists only after a successful Construct; until then the getters return fixed defaults and the
 * setters refuse. A setter with undo checks its input, returns early when nothing would differ,
 * and passes its edit as a lambda to Change, which wraps it in two full snapshots for the history
 * manager. Searches fill result lists kept in the same state, and these borrow the records, so
 * edits that free records must empty them too.
 */
#include "content/ObjectTextBox.h"

#include <android/log.h>
#include <string.h>

#include <memory>
#include <new>

#include "ObjectBaseCommands.h"
#include "ObjectBaseImpl.h"
#include "ObjectTextBoxImpl.h"
#include "TextRanges.h"
#include "base/Error.h"
#include "content/CommandData.h"
#include "content/ModelGeometry.h"

#define LOG_TAG "Model_ObjectText"
#define CONTENT_PRINT_TAG "Model_ObjectTextBox"
#define CONSTRUCTED_IMPL textImpl_
#include "ContentLog.h"

namespace Zent {

int ObjectTextBox::initialCursorPos = 0;

// Gives the free functions and templates below, which are not members, a way to the box's two
// state pointers. Impl returns null for a box that has not been constructed.
struct ObjectTextBoxAccess {
  static ObjectTextBoxImpl* Impl(ObjectTextBox* box) { return box->textImpl_; }
  static ObjectBaseImpl* Base(ObjectTextBox* box) { return box->baseImpl_; }
};

namespace {

// Two nulls are equal, but null and an empty string are not, so going from no text to empty text
// counts as a change. Two empty strings are settled by length alone, without CompareTo.
bool SameText(const String* a, const String* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->GetLength() == b->GetLength() && (a->GetLength() == 0 || a->CompareTo(b) == 0);
}

// The command's values are whole snapshots of the text-box part; putting one
// back restores text, spans, paragraphs and appearance together.
void ApplyTextBoxCommand(CommandData* command, void* value, int flag) {
  ObjectTextBox* box = static_cast<ObjectTextBox*>(static_cast<ObjectBase*>(command->object));
  ObjectTextBoxImpl* impl = ObjectTextBoxAccess::Impl(box);
  // With flag zero the box's state stays as it is and only the common call below runs. The value
  // is one of the two snapshots Change handed over, so it has the same type as the live state.
  if (flag && impl != nullptr) impl->CopyStateFrom(*static_cast<ObjectTextBoxImpl*>(value));
  // The listener call of the common commands.
  ApplyVisibilityCommand(command, &command->flag, 0);
}

// Runs change on the box; with a history manager, first snapshots the state and
// afterwards hands the command with both snapshots. The result is change's, or the
// history manager's answer.
template <class F>
bool Change(ObjectTextBox* box, int code, F change) {
  ObjectTextBoxImpl* impl = ObjectTextBoxAccess::Impl(box);
  ObjectBaseImpl* base = ObjectTextBoxAccess::Base(box);
  // Without history the edit runs directly and no snapshot is paid for.
  if (!HasHistory(*base)) return change();
  ObjectTextBoxImpl before(box);
  ObjectTextBoxImpl after(box);
  // This must come before change, which edits impl in place. If the snapshot cannot be made, the
  // edit is not started, because there would be no state to go back to.
  if (!before.CopyStateFrom(*impl)) return false;
  // The drawn rectangle depends on the border width, so an edit may alter it. It is therefore
  // measured on both sides of the change, and the command carries both areas.
  RectF drawnBefore = box->GetDrawnRect();
  if (!change()) return false;
  if (!after.CopyStateFrom(*impl)) return false;
  RectF drawnAfter = box->GetDrawnRect();
  return SubmitCommand(base, code, ApplyTextBoxCommand, &before, &after, drawnBefore, drawnAfter);
}

// Closed-interval overlap of the record s..t with the query a..b: the record lies inside the
// query, reaches a from the left, or runs past b. Touching ends count. For a query 5..5, a record
// 0..5 matches by the second test and a record 5..8 by the third, so a cursor on a border finds
// both neighbours.
bool InRange(int s, int t, int a, int b) {
  return (a <= s && t <= b) || (s < a && a <= t) || (s <= b && b < t);
}

// Whether two spans count as equal for SetSpan.
bool SameSpan(const TextSpanInfo* x, const TextSpanInfo* y) {
  if (x == nullptr || y == nullptr) return x == y;
  if (x->type != y->type) return false;
  if (x->type < 1 || x->type > 13) return true;
  switch (x->type) {
    case TextSpanInfo::TYPE_FONT_SIZE: {
      float fx, fy;
      // The value field holds the bits of a float. Copying the bytes reads them without breaking
      // the aliasing rules, and comparing as floats makes 0.0 and -0.0 equal although their bits
      // differ.
      memcpy(&fx, &x->value, sizeof fx);
      memcpy(&fy, &y->value, sizeof fy);
      if (fx != fy) return false;
      break;
    }
    case TextSpanInfo::TYPE_FONT_NAME:
      if (!SameText(x->text, y->text)) return false;
      break;
    case TextSpanInfo::TYPE_BOLD:
    case TextSpanInfo::TYPE_ITALIC:
    case TextSpanInfo::TYPE_UNDERLINE:
      // Only the low byte carries the on/off state, so 0x101 and 0x001 count as the same setting.
      if ((x->value & 0xFF) != (y->value & 0xFF)) return false;
      break;
    default:
      if (x->value != y->value) return false;
  }
  return x->start == y->start && x->end == y->end && x->flag == y->flag;
}

// Compares position by position, so the same spans in another order count as different. A null
// list equals only another null list, not an empty one.
bool IsSameSpan(const List* a, const List* b) {
  if (a == nullptr || b == nullptr) return a == b;
  int n = a->GetCount();
  if (n != b->GetCount()) return false;
  for (int i = 0; i < n; ++i) {
    if (!SameSpan(static_cast<const TextSpanInfo*>(a->Get(i)),
                  static_cast<const TextSpanInfo*>(b->Get(i)))) {
      return false;
    }
  }
  return true;
}

// Expects both records to have the same type, since only the type of p picks the comparison;
// AppendParagraph checks that first. Alignment and line spacing compare just the low byte of
// value, and line spacing also needs an equal secondValue.
bool SameParagraphValue(const TextParagraphInfo& e, const TextParagraphInfo& p) {
  switch (p.type) {
    case TextParagraphInfo::TYPE_ALIGN:
      return (e.value & 0xFF) == (p.value & 0xFF);
    case TextParagraphInfo::TYPE_LINE_SPACING:
      return (e.value & 0xFF) == (p.value & 0xFF) && e.secondValue == p.secondValue;
    default:
      return e.value == p.value;
  }
}

// Search over a span or paragraph list into results; null when nothing is found.
template <class T>
const List* Find(const List* list, List* results, int a, int b) {
  // The result list is shared by successive searches, so a new search replaces what an earlier
  // caller still holds. It is emptied even when the range is then refused, which leaves no old
  // matches behind.
  results->RemoveAll();
  if (a > b || a < 0 || list == nullptr) return nullptr;
  for (int i = 0; i < list->GetCount(); ++i) {
    T* item = static_cast<T*>(list->Get(i));
    // The records' own pointers are added, not copies. They are valid only while the record stays
    // in its list, which is why edits that free records also clear the results.
    if (item != nullptr && InRange(item->start, item->end, a, b))
      results->Add(const_cast<void*>(static_cast<const void*>(item)));
  }
  return results->GetCount() > 0 ? results : nullptr;
}

// A text of at most MAX_TEXT_LENGTH units copied from text; null with 8 on failure.
String* MakeText(const String* text) {
  String* copy = new (std::nothrow) String();
  if (copy == nullptr) {
    __android_log_print(ANDROID_LOG_ERROR, "Model_TextObjectImpl", "Failed to Construct(5)");
    return nullptr;
  }
  bool ok;
  // A text that is too long is cut to the limit, not refused. The copy is built empty first and
  // then filled with the leading units; a shorter text is copied in one step.
  if (text->GetLength() > ObjectTextBox::MAX_TEXT_LENGTH) {
    ok = copy->Construct();
    if (!ok) {
      __android_log_print(ANDROID_LOG_ERROR, "Model_TextObjectImpl", "Failed to Construct(5)");
    } else if (!copy->CopyFrom(text, ObjectTextBox::MAX_TEXT_LENGTH)) {
      __android_log_print(ANDROID_LOG_ERROR, "Model_TextObjectImpl", "Failed to CopyFrom(5)");
      ok = false;
    }
  } else {
    ok = copy->Construct(text);
    if (!ok) {
      __android_log_print(ANDROID_LOG_ERROR, "Model_TextObjectImpl", "Failed to Construct(5)");
    }
  }
  // A half-built string is released here, so the caller gets either a complete copy that it owns
  // or null. Recording the error is left to the caller.
  if (!ok) {
    delete copy;
    return nullptr;
  }
  return copy;
}

// Spans and paragraph records after the text was replaced.
void ResetFormatting(ObjectTextBoxImpl* impl) {
  // Reads the length of the new text, so the caller must have put it in place already.
  const uint16_t length = static_cast<uint16_t>(impl->TextLength());
  if (impl->spans != nullptr) {
    for (int i = 0; i < impl->spans->GetCount();) {
      TextSpanInfo* s = static_cast<TextSpanInfo*>(impl->spans->Get(i));
      // Spans that follow the whole text are stretched over the new one; a span over part of the
      // old text has lost its meaning and is freed. The index advances only for a kept span,
      // because Remove moves the next one into the same slot.
      if (s != nullptr && s->flag == TextSpanInfo::FLAG_WHOLE_TEXT) {
        s->start = 0;
        s->end = length;
        ++i;
      } else {
        impl->spans->Remove(i);
        ObjectTextBoxImpl::FreeSpan(s);
      }
    }
    if (impl->spans->GetCount() == 0) impl->FreeSpans();
  }
  if (impl->paragraphs != nullptr) {
    // Paragraph ranges count lines, not characters, and a text has one line more than it has
    // breaks: "a\nb" has one break and gives the range 0..2.
    const uint16_t lines = static_cast<uint16_t>(CountLineBreaks(impl->text, length) + 1);
    for (int i = 0; i < impl->paragraphs->GetCount();) {
      TextParagraphInfo* p = static_cast<TextParagraphInfo*>(impl->paragraphs->Get(i));
      // The first three records are kept and widened to all lines, whatever their type; later ones
      // are deleted. Since i stops at 3, each further pass removes the record that has moved into
      // that slot.
      if (i < 3) {
        if (p != nullptr) {
          p->start = 0;
          p->end = lines;
        }
        ++i;
      } else {
        impl->paragraphs->Remove(i);
        delete p;
      }
    }
    if (impl->paragraphs->GetCount() == 0) impl->FreeParagraphs();
  }
  // Both result lists may still point to records freed above, so they are emptied last.
  impl->spanResults.RemoveAll();
  impl->paragraphResults.RemoveAll();
}

}  // namespace

ObjectTextBox::ObjectTextBox() : textImpl_(nullptr) {}

ObjectTextBox::~ObjectTextBox() {
  delete textImpl_;
  textImpl_ = nullptr;
}

bool ObjectTextBox::Construct(Type type, bool isTemplate) {
  // A second call is refused before the base is touched, so existing state is neither replaced nor
  // leaked.
  if (textImpl_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  // The record carries the kind's code, and a box under another code would be
  // read back as that kind.
  if (type != TYPE_TEXT_BOX) {
    LOGE("Construct - not a text box type : %d", static_cast<int>(type));
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (!ObjectBase::Construct(type, isTemplate)) {
    LOGD("Contruct fail");
    return false;
  }
  std::unique_ptr<ObjectTextBoxImpl> impl(new (std::nothrow) ObjectTextBoxImpl(this));
  if (!impl || !impl->Construct()) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // The pointer is stored only after the state has been fully built. On a failure before this,
  // unique_ptr frees the state and textImpl_ stays null, so the box still counts as not
  // constructed.
  textImpl_ = impl.release();
  return true;
}

bool ObjectTextBox::Construct() { return Construct(TYPE_TEXT_BOX, false); }

bool ObjectTextBox::Construct(bool isTemplate) { return Construct(TYPE_TEXT_BOX, isTemplate); }

bool ObjectTextBox::SetText(const String* text) {
  REQUIRE_CONSTRUCTED(false);
  LOGD("SetText(%p)", static_cast<const void*>(text));
  ObjectTextBoxImpl* impl = textImpl_;
  // Setting the same text again succeeds without resetting the formatting or adding a history
  // command.
  if (SameText(text, impl->text)) return true;
  String* copy = nullptr;
  // A null text is allowed and removes the current one. The copy is made before Change starts, so
  // a failed allocation leaves both the box and its history as they were.
  if (text != nullptr) {
    copy = MakeText(text);
    if (copy == nullptr) {
      NATIVE_ERROR(E_INVALID_STATE);
      return false;
    }
  }
  return Change(this, CMD_TEXTBOX_SET_TEXT, [&] {
    delete impl->text;
    impl->text = copy;
    impl->changed = true;
    // Follows the swap of the text because the new ranges are computed from impl->text.
    // EnsureSpans comes last, once the spans of the old text have been sorted out.
    ResetFormatting(impl);
    return impl->EnsureSpans();
  });
}

const String* ObjectTextBox::GetText() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return textImpl_->text;
}

namespace {

// Moves, empties or drops the spans for the removal of the units [p, q). False
// (2 recorded) without memory, before anything changed.
bool RewriteSpansForRemoval(ObjectTextBoxImpl* impl, int p, int q) {
  if (impl->spans == nullptr) return true;
  List* spans = impl->spans;
  // Counted before the rewrite: a span that follows the whole text survives
  // the removal of all it covered only when nothing else of its type remains.
  int total = spans->GetCount();
  int* sameType = new (std::nothrow) int[total > 0 ? total : 1];
  if (sameType == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  for (int i = 0; i < total; ++i) {
    const TextSpanInfo* s = static_cast<const TextSpanInfo*>(spans->Get(i));
    sameType[i] = 0;
    if (s == nullptr) continue;
    for (int j = 0; j < total; ++j) {
      const TextSpanInfo* o = static_cast<const TextSpanInfo*>(spans->Get(j));
      if (o != nullptr && o->type == s->type) ++sameType[i];
    }
  }
  // Two indexes are needed: k is the position before any removal and fits sameType, while i is the
  // position in the shrinking list. With spans A, B, C and B dropped at k = 1, i stays 1, and the
  // next pass reads C at i = 1 with its own count from sameType[2].
  for (int i = 0, k = 0; k < total; ++k) {
    TextSpanInfo* e = static_cast<TextSpanInfo*>(spans->Get(i));
    if (e == nullptr) {
      ++i;
      continue;
    }
    // The count includes the span itself, so 1 means that no other span of this type existed when
    // the removal began.
    const bool wholeTextAlone = e->flag == TextSpanInfo::FLAG_WHOLE_TEXT && sameType[k] == 1;
    const RangeAfterRemoval r = SpanAfterRemoval(e->start, e->end, p, q, wholeTextAlone);
    const bool keep = r.keep;
    const int s = r.start;
    const int t = r.end;
    if (!keep) {
      spans->Remove(i);
      ObjectTextBoxImpl::FreeSpan(e);
      continue;
    }
    e->start = static_cast<uint16_t>(s);
    e->end = static_cast<uint16_t>(t);
    // A kept span that now starts at 0 is marked as following the whole text, except for TYPE_9.
    // ResetFormatting later keeps and stretches the spans with this mark.
    if (s == 0 && e->type != TextSpanInfo::TYPE_9) e->flag = TextSpanInfo::FLAG_WHOLE_TEXT;
    ++i;
  }
  delete[] sameType;
  impl->spanResults.RemoveAll();
  return true;
}

// Joins the paragraph ranges for the removal of the units [p, q) of a text of
// length units.
void RewriteParagraphsForRemoval(ObjectTextBoxImpl* impl, int p, int q, int length) {
  // Counts breaks in the text as it was, so this must run before the units are removed from
  // impl->text. If no break lies in [p, q), no paragraphs are joined and the ranges stay valid.
  const int breaksRemoved = CountLineBreaks(impl->text, q) - CountLineBreaks(impl->text, p);
  // Line breaks at the end of the text end no paragraph that records could name.
  if (impl->paragraphs != nullptr && breaksRemoved > 0 && q < length) {
    // A and B are the 1-based paragraphs holding the two ends of the removal. For "a\nb\nc" with
    // the units [1, 2) removed, no break lies before 1 and one before 2, so A = 1, B = 2 and those
    // two paragraphs become one.
    const int A = 1 + CountLineBreaks(impl->text, p);
    const int B = 1 + CountLineBreaks(impl->text, q);
    List* list = impl->paragraphs;
    for (int i = 0; i < list->GetCount();) {
      TextParagraphInfo* e = static_cast<TextParagraphInfo*>(list->Get(i));
      // Records with the range 0..0 name no paragraph to be joined and are left alone.
      if (e == nullptr || (e->start == 0 && e->end == 0)) {
        ++i;
        continue;
      }
      const RangeAfterRemoval r = ParagraphAfterRemoval(e->start, e->end, A, B);
      const bool keep = r.keep;
      const int s = r.start;
      const int t = r.end;
      if (!keep) {
        list->Remove(i);
        delete e;
        continue;
      }
      e->start = static_cast<uint16_t>(s);
      e->end = static_cast<uint16_t>(t);
      ++i;
    }
    impl->paragraphResults.RemoveAll();
  }
}

}  // namespace

bool ObjectTextBox::RemoveText(int position, int count) {
  REQUIRE_CONSTRUCTED(false);
  ObjectTextBoxImpl* impl = textImpl_;
  if (impl->text == nullptr) return false;
  const int length = impl->text->GetLength();
  if (position < 0 || position > length) {
    LOGE("RemoveText - position out of bound : %d", position);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (count == 0) return true;
  int p = position;
  int n = count;
  // A negative count removes backwards from position: position 5 with count -3 becomes p = 2, n =
  // 3. If that would pass the start, it is cut: position 2 with count -5 gives p = 0, n = 2. The
  // cut also keeps -n from overflowing for the smallest int.
  if (n < 0) {
    if (static_cast<int64_t>(p) + n < 0) n = -p;
    p += n;
    n = -n;
  }
  // Written as a subtraction so that a huge count cannot overflow p + n. With length 10, p = 8 and
  // count 5, n becomes 2. A removal at the very end shrinks to nothing and succeeds without a
  // history command.
  if (n > length - p) n = length - p;
  if (n == 0) return true;
  const int q = p + n;
  return Change(this, CMD_TEXTBOX_REMOVE_TEXT, [&] {
    // The spans go first because that step can run out of memory, and it reports this before
    // altering anything. Spans and paragraphs both precede the removal from the text.
    if (!RewriteSpansForRemoval(impl, p, q)) return false;
    RewriteParagraphsForRemoval(impl, p, q, length);
    if (!impl->text->Remove(p, n)) return false;
    // A cursor behind the removed part moves back with its text, and one inside it or at its end
    // falls to p. With p = 2, q = 5, n = 3, cursor 7 goes to 4, cursors 4 and 5 go to 2, and
    // cursor 2 stays.
    if (impl->cursorPos > q) {
      impl->cursorPos -= n;
    } else if (impl->cursorPos > p) {
      impl->cursorPos = p;
    }
    impl->changed = true;
    return true;
  });
}

bool ObjectTextBox::AppendSpan(const TextSpanInfo* span) {
  REQUIRE_CONSTRUCTED(false);
  if (span == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Clears earlier search results, which no longer reflect the list once a span is added. The
  // append then goes straight to the state and not through Change.
  textImpl_->spanResults.RemoveAll();
  return textImpl_->AppendSpan(*span);
}

bool ObjectTextBox::SetSpan(const List* spans) {
  REQUIRE_CONSTRUCTED(false);
  ObjectTextBoxImpl* impl = textImpl_;
  // Two empty lists are the same only if both are null or both exist. An empty list given to a box
  // without spans therefore goes through Change and ends with no list again.
  bool bothEmpty = (impl->spans == nullptr || impl->spans->GetCount() == 0) &&
                   (spans == nullptr || spans->GetCount() == 0) &&
                   ((impl->spans == nullptr) == (spans == nullptr));
  if (bothEmpty || IsSameSpan(impl->spans, spans)) return true;
  LOGD("ObjectTextBox(%d)  SetSpan()", GetRuntimeHandle());
  return Change(this, CMD_TEXTBOX_SET_SPAN, [&] {
    impl->FreeSpans();
    impl->changed = true;
    if (spans == nullptr) return true;
    for (int i = 0; i < spans->GetCount(); ++i) {
      const TextSpanInfo* s = static_cast<const TextSpanInfo*>(spans->Get(i));
      if (s != nullptr && !impl->AppendSpan(*s)) return false;
    }
    // An empty list is not kept: when the given list held no usable span, the box ends with a null
    // list.
    if (impl->spans != nullptr && impl->spans->GetCount() == 0) impl->FreeSpans();
    return true;
  });
}

const List* ObjectTextBox::GetSpans() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return textImpl_->spans;
}

const List* ObjectTextBox::FindSpans(int start, int end) const {
  REQUIRE_CONSTRUCTED(nullptr);
  return Find<const TextSpanInfo>(textImpl_->spans, &textImpl_->spanResults, start, end);
}

const List* ObjectTextBox::FindParagraphs(int start, int end) const {
  REQUIRE_CONSTRUCTED(nullptr);
  LOGD("FindParagraphs - startPos : %d / emdPos : %d", start, end);
  return Find<const TextParagraphInfo>(textImpl_->paragraphs, &textImpl_->paragraphResults, start,
                                       end);
}

bool ObjectTextBox::AppendParagraph(const TextParagraphInfo* paragraph) {
  REQUIRE_CONSTRUCTED(false);
  if (paragraph == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  ObjectTextBoxImpl* impl = textImpl_;
  if (impl->paragraphs != nullptr) {
    for (int i = 0; i < impl->paragraphs->GetCount(); ++i) {
      const TextParagraphInfo* e = static_cast<const TextParagraphInfo*>(impl->paragraphs->Get(i));
      // Skips a record already covered by one of the same type and value that begins strictly
      // earlier. With 0..5 present, 2..4 is skipped, while 0..4 begins at the same place and goes
      // on to AppendPara.
      if (e != nullptr && e->type == paragraph->type && e->start < paragraph->start &&
          e->end >= paragraph->end && SameParagraphValue(*e, *paragraph)) {
        LOGD("AppendParagraph - E_ALREADY_SET");
        return true;
      }
    }
  }
  return Change(this, CMD_TEXTBOX_APPEND_PARAGRAPH, [&] {
    impl->paragraphResults.RemoveAll();
    return impl->AppendPara(*paragraph);
  });
}

const List* ObjectTextBox::GetParagraphs() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return textImpl_->paragraphs;
}

bool ObjectTextBox::SetTextLineSpacingInfo(LineSpacingType type, float spacing) {
  REQUIRE_CONSTRUCTED(false);
  if (type > LINE_SPACING_PERCENT) {
    LOGE("SetTextLineSpacingInfo - type out of bound : %u", static_cast<unsigned>(type));
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  TextParagraphInfo p;
  p.type = TextParagraphInfo::TYPE_LINE_SPACING;
  p.start = 0;
  p.end = static_cast<uint16_t>(textImpl_->TextLength());
  p.value = type;
  p.secondValue = spacing;
  return AppendParagraph(&p);
}

const String* ObjectTextBox::GetFont() const {
  REQUIRE_CONSTRUCTED(nullptr);
  // An empty range at the cursor finds the spans that contain or touch it, and the first font span
  // in list order wins. The search refills spanResults, so a list returned earlier by FindSpans
  // changes with this call. The returned name belongs to the span.
  const List* found = FindSpans(textImpl_->cursorPos, textImpl_->cursorPos);
  if (found == nullptr) return nullptr;
  for (int i = 0; i < found->GetCount(); ++i) {
    const TextSpanInfo* s = static_cast<const TextSpanInfo*>(found->Get(i));
    if (s->type == TextSpanInfo::TYPE_FONT_NAME) return s->text;
  }
  return nullptr;
}

namespace {

// Accepts the null that Find returns for no match, so callers can pass a search result straight
// in. The items need no null check because Find leaves null records out.
const TextParagraphInfo* FirstOfType(const List* found, uint32_t type) {
  if (found == nullptr) return nullptr;
  for (int i = 0; i < found->GetCount(); ++i) {
    const TextParagraphInfo* p = static_cast<const TextParagraphInfo*>(found->Get(i));
    if (p->type == type) return p;
  }
  return nullptr;
}

}  // namespace

int ObjectTextBox::GetTextAlignment() const {
  REQUIRE_CONSTRUCTED(0);
  const TextParagraphInfo* p = FirstOfType(
      FindParagraphs(textImpl_->cursorPos, textImpl_->cursorPos), TextParagraphInfo::TYPE_ALIGN);
  // No alignment record at the cursor, or a stored value above 3, reads as 0. Like the line
  // spacing getters, this refills paragraphResults through FindParagraphs.
  if (p == nullptr || p->value > 3) return 0;
  return static_cast<int>(p->value);
}

ObjectTextBox::LineSpacingType ObjectTextBox::GetTextLineSpacingType() const {
  REQUIRE_CONSTRUCTED(LINE_SPACING_PIXEL);
  const TextParagraphInfo* p =
      FirstOfType(FindParagraphs(textImpl_->cursorPos, textImpl_->cursorPos),
                  TextParagraphInfo::TYPE_LINE_SPACING);
  if (p == nullptr || p->value > 1) return LINE_SPACING_PIXEL;
  return static_cast<LineSpacingType>(p->value);
}

float ObjectTextBox::GetTextLineSpacing() const {
  REQUIRE_CONSTRUCTED(0.0f);
  const TextParagraphInfo* p =
      FirstOfType(FindParagraphs(textImpl_->cursorPos, textImpl_->cursorPos),
                  TextParagraphInfo::TYPE_LINE_SPACING);
  return p == nullptr ? 0.0f : p->secondValue;
}

bool ObjectTextBox::SetMargin(float left, float top, float right, float bottom) {
  REQUIRE_CONSTRUCTED(false);
  ObjectTextBoxImpl* impl = textImpl_;
  if (impl->marginLeft == left && impl->marginTop == top && impl->marginRight == right &&
      impl->marginBottom == bottom) {
    return true;
  }
  // The four margins change in one command, so undo restores them together.
  return Change(this, CMD_TEXTBOX_SET_MARGIN, [&] {
    impl->marginLeft = left;
    impl->marginTop = top;
    impl->marginRight = right;
    impl->marginBottom = bottom;
    impl->changed = true;
    return true;
  });
}

float ObjectTextBox::GetLeftMargin() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return textImpl_->marginLeft;
}

float ObjectTextBox::GetTopMargin() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return textImpl_->marginTop;
}

float ObjectTextBox::GetRightMargin() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return textImpl_->marginRight;
}

float ObjectTextBox::GetBottomMargin() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return textImpl_->marginBottom;
}

namespace {

// The common shape of the setters of one stored value.
template <class T, class V>
bool SetValue(ObjectTextBox* box, int code, T* slot, V value) {
  // Converts to the stored type before comparing, so that bits the slot cannot hold do not look
  // like a change: a 32-bit slot given 0x1FF000000 compares as 0xFF000000.
  T stored = static_cast<T>(value);
  if (*slot == stored) return true;
  ObjectTextBoxImpl* impl = ObjectTextBoxAccess::Impl(box);
  return Change(box, code, [&] {
    *slot = stored;
    impl->changed = true;
    return true;
  });
}

}  // namespace

bool ObjectTextBox::SetBackgroundColor(unsigned long color) {
  REQUIRE_CONSTRUCTED(false);
  return SetValue(this, CMD_TEXTBOX_SET_BACKGROUND_COLOR, &textImpl_->backgroundColor, color);
}

unsigned long ObjectTextBox::GetBackgroundColor() const {
  REQUIRE_CONSTRUCTED(0xFF000000ul);
  LOGD("ObjectTextBox - Background Color = %lu",
       static_cast<unsigned long>(textImpl_->backgroundColor));
  return textImpl_->backgroundColor;
}

bool ObjectTextBox::SetLineBorderColor(unsigned long color) {
  REQUIRE_CONSTRUCTED(false);
  return SetValue(this, CMD_TEXTBOX_SET_LINE_BORDER_COLOR, &textImpl_->lineBorderColor, color);
}

unsigned long ObjectTextBox::GetLineBorderColor() const {
  REQUIRE_CONSTRUCTED(0xFF000000ul);
  return textImpl_->lineBorderColor;
}

bool ObjectTextBox::SetLineBorderWidth(float width) {
  REQUIRE_CONSTRUCTED(false);
  if (width < 0.0f) {
    LOGE("SetLineBorderWidth - negative width : %f", static_cast<double>(width));
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  return SetValue(this, CMD_TEXTBOX_SET_LINE_BORDER_WIDTH, &textImpl_->lineBorderWidth, width);
}

float ObjectTextBox::GetLineBorderWidth() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return textImpl_->lineBorderWidth;
}

int ObjectTextBox::GetBorderType() const {
  REQUIRE_CONSTRUCTED(0);
  // An unknown stored value reads as 0, while the field itself is not altered. The gravity,
  // auto-fit and ellipsis getters map values beyond their range in the same way, each to its own
  // fallback.
  return textImpl_->borderType > 3 ? 0 : static_cast<int>(textImpl_->borderType);
}

const String* ObjectTextBox::GetHintText() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return textImpl_->hintText;
}

unsigned long ObjectTextBox::GetHintTextColor() const {
  REQUIRE_CONSTRUCTED(0xFF000000ul);
  return textImpl_->hintTextColor;
}

bool ObjectTextBox::IsHintTextEnabled() const {
  REQUIRE_CONSTRUCTED(false);
  return textImpl_->hintTextEnabled;
}

bool ObjectTextBox::SetHintTextFontSize(float size) {
  REQUIRE_CONSTRUCTED(false);
  if (size < 0.0f) {
    LOGE("SetHintTextFontSize - negative size : %f", static_cast<double>(size));
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  return SetValue(this, CMD_TEXTBOX_SET_HINT_TEXT_FONT_SIZE, &textImpl_->hintTextFontSize, size);
}

float ObjectTextBox::GetHintTextFontSize() const {
  REQUIRE_CONSTRUCTED(10.0f);
  return textImpl_->hintTextFontSize;
}

bool ObjectTextBox::SetReadOnlyEnabled(bool enabled) {
  REQUIRE_CONSTRUCTED(false);
  // Sets the field directly and not through Change, so no history command results; only the
  // changed flag records it. The IME action and text input type setters work the same way.
  if (textImpl_->readOnly != enabled) {
    textImpl_->readOnly = enabled;
    textImpl_->changed = true;
  }
  return true;
}

bool ObjectTextBox::IsReadOnlyEnabled() const {
  REQUIRE_CONSTRUCTED(false);
  return textImpl_->readOnly;
}

bool ObjectTextBox::SetGravity(GravityType gravity) {
  REQUIRE_CONSTRUCTED(false);
  if (gravity > GRAVITY_BOTTOM) {
    __android_log_print(ANDROID_LOG_ERROR, CONTENT_PRINT_TAG, "SetGravity - out of bound : %d",
                        static_cast<int>(gravity));
  }
  return SetValue(this, CMD_TEXTBOX_SET_GRAVITY, &textImpl_->gravity, gravity);
}

ObjectTextBox::GravityType ObjectTextBox::GetGravity() const {
  REQUIRE_CONSTRUCTED(GRAVITY_TOP);
  return textImpl_->gravity > 2 ? GRAVITY_TOP : static_cast<GravityType>(textImpl_->gravity);
}

bool ObjectTextBox::SetAutoFitOption(AutoFitOption option) {
  REQUIRE_CONSTRUCTED(false);
  if (option > AUTO_FIT_BOTH) {
    Error::SetError(E_OUT_OF_RANGE);
    return false;
  }
  return SetValue(this, CMD_TEXTBOX_SET_AUTO_FIT_OPTION, &textImpl_->autoFit, option);
}

ObjectTextBox::AutoFitOption ObjectTextBox::GetAutoFitOption() const {
  REQUIRE_CONSTRUCTED(AUTO_FIT_BOTH);
  return textImpl_->autoFit > 3 ? AUTO_FIT_NONE : static_cast<AutoFitOption>(textImpl_->autoFit);
}

int ObjectTextBox::GetEllipsisType() const {
  REQUIRE_CONSTRUCTED(0);
  return textImpl_->ellipsisType > 2 ? 2 : static_cast<int>(textImpl_->ellipsisType);
}

bool ObjectTextBox::SetIMEActionType(IMEActionType type) {
  REQUIRE_CONSTRUCTED(false);
  if (type > IME_ACTION_MAX) {
    Error::SetError(E_OUT_OF_RANGE);
    return false;
  }
  if (textImpl_->imeActionType != type) {
    textImpl_->imeActionType = type;
    textImpl_->changed = true;
  }
  return true;
}

ObjectTextBox::IMEActionType ObjectTextBox::GetIMEActionType() const {
  REQUIRE_CONSTRUCTED(static_cast<IMEActionType>(0));
  return static_cast<IMEActionType>(textImpl_->imeActionType);
}

bool ObjectTextBox::SetTextInputType(TextInputType type) {
  REQUIRE_CONSTRUCTED(false);
  if (type > TEXT_INPUT_MAX) {
    Error::SetError(E_OUT_OF_RANGE);
    return false;
  }
  if (textImpl_->textInputType != type) {
    textImpl_->textInputType = type;
    textImpl_->changed = true;
  }
  return true;
}

ObjectTextBox::TextInputType ObjectTextBox::GetTextInputType() const {
  REQUIRE_CONSTRUCTED(static_cast<TextInputType>(0));
  return static_cast<TextInputType>(textImpl_->textInputType);
}

bool ObjectTextBox::SetVerticalPan(float pan) {
  REQUIRE_CONSTRUCTED(false);
  ObjectTextBoxImpl* impl = textImpl_;
  if (impl->verticalPan == pan) return true;
  // Panning goes through Change and so can be undone, but unlike the other edits here this one
  // does not set the changed flag.
  return Change(this, CMD_TEXTBOX_SET_VERTICAL_PAN, [&] {
    impl->verticalPan = pan;
    return true;
  });
}

float ObjectTextBox::GetVerticalPan() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return textImpl_->verticalPan;
}

int ObjectTextBox::GetCursorPos() const {
  REQUIRE_CONSTRUCTED(-1);
  return textImpl_->cursorPos;
}

RectF ObjectTextBox::GetDrawnRect() const {
  // The extra parentheses keep the commas of the initializer from splitting the macro's argument.
  REQUIRE_CONSTRUCTED((RectF{0.0f, 0.0f, 0.0f, 0.0f}));
  RectF rect = GetRect();
  float rotation = GetRotation();
  float width = textImpl_->lineBorderWidth;
  // The border width is added on each side before the rotation, so the border turns with the box.
  // A rectangle 10, 10, 50, 30 with width 2 becomes 8, 8, 52, 32, and with a rotation the result
  // is the bound of that larger rectangle once turned.
  if (rotation != 0.0f || width != 0.0f) {
    rect.left -= width;
    rect.top -= width;
    rect.right += width;
    rect.bottom += width;
  }
  if (rotation != 0.0f) rect = GetRotatedRectBound(rect, rotation);
  return rect;
}

bool ObjectTextBox::HasDrawableProperty() const {
  REQUIRE_CONSTRUCTED(false);
  const ObjectTextBoxImpl* impl = textImpl_;
  if (impl->text != nullptr && impl->text->GetLength() > 0) return true;
  // A hint counts only while it is enabled, and a border only with both a type and a width above
  // zero.
  if (impl->hintText != nullptr && impl->hintText->GetLength() > 0 && impl->hintTextEnabled) {
    return true;
  }
  if (impl->borderType != 0 && impl->lineBorderWidth > 0.0f) return true;
  // The top byte of the color is its alpha: 0x00FFFFFF is fully transparent and draws nothing,
  // while 0x01000000 already counts as drawable.
  return (impl->backgroundColor >> 24) != 0;
}

bool ObjectTextBox::Copy(const ObjectBase* source) {
  REQUIRE_CONSTRUCTED(false);
  // Only a text box has the part copied below; another object, whatever its
  // type code, would give the copy a common part and nothing else.
  const ObjectTextBox* box = dynamic_cast<const ObjectTextBox*>(source);
  if (box == nullptr || box->textImpl_ == nullptr || source->GetType() != TYPE_TEXT_BOX) {
    LOGE("Copy - invalid source type");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (!ObjectBase::Copy(source)) return false;
  const ObjectTextBoxImpl* from = box->textImpl_;
  ObjectTextBoxImpl* impl = textImpl_;
  return Change(this, CMD_TEXTBOX_COPY, [&] {
    if (!SameText(impl->text, from->text)) {
      String* copy = nullptr;
      if (from->text != nullptr) {
        copy = MakeText(from->text);
        if (copy == nullptr) {
          NATIVE_ERROR(E_OUT_OF_MEMORY);
          return false;
        }
      }
      delete impl->text;
      impl->text = copy;
    }
    impl->spanResults.RemoveAll();
    impl->paragraphResults.RemoveAll();
    // A box copied onto itself skips both lists, since appending to the list being walked could
    // lengthen it during the loop.
    if (from->spans != nullptr && from != impl) {
      for (int i = 0; i < from->spans->GetCount(); ++i) {
        const TextSpanInfo* s = static_cast<const TextSpanInfo*>(from->spans->Get(i));
        if (s != nullptr && !impl->AppendSpan(*s)) return false;
      }
    }
    if (from->paragraphs != nullptr && from != impl) {
      for (int i = 0; i < from->paragraphs->GetCount(); ++i) {
        const TextParagraphInfo* p =
            static_cast<const TextParagraphInfo*>(from->paragraphs->Get(i));
        if (p != nullptr && !impl->AppendPara(*p)) return false;
      }
    }
    // Values read through the getters arrive normalized: a source with border type 7 gives the
    // copy 0. The background color and the drawable are taken straight from the fields.
    impl->lineBorderColor = static_cast<uint32_t>(box->GetLineBorderColor());
    impl->lineBorderWidth = box->GetLineBorderWidth();
    impl->borderType = static_cast<uint32_t>(box->GetBorderType());
    impl->backgroundColor = from->backgroundColor;
    impl->marginLeft = box->GetLeftMargin();
    impl->marginTop = box->GetTopMargin();
    impl->marginRight = box->GetRightMargin();
    impl->marginBottom = box->GetBottomMargin();
    impl->gravity = box->GetGravity();
    impl->readOnly = box->IsReadOnlyEnabled();
    impl->cursorPos = box->GetCursorPos();
    // For a self-copy, deleting the hint first would destroy the very string that is copied next.
    if (from != impl) {
      delete impl->hintText;
      impl->hintText = nullptr;
      if (from->hintText != nullptr) {
        impl->hintText = new (std::nothrow) String();
        if (impl->hintText == nullptr || !impl->hintText->Construct(from->hintText)) {
          // A string that failed to construct is dropped and the pointer reset, so the state never
          // keeps an unusable hint.
          delete impl->hintText;
          impl->hintText = nullptr;
          NATIVE_ERROR(E_OUT_OF_MEMORY);
          return false;
        }
      }
    }
    impl->hintTextFontSize = box->GetHintTextFontSize();
    impl->hintTextEnabled = box->IsHintTextEnabled();
    impl->hintTextColor = static_cast<uint32_t>(box->GetHintTextColor());
    impl->ellipsisType = static_cast<uint32_t>(box->GetEllipsisType());
    impl->autoFit = box->GetAutoFitOption();
    impl->imeActionType = box->GetIMEActionType();
    impl->textInputType = box->GetTextInputType();
    impl->verticalPan = box->GetVerticalPan();
    impl->drawable = from->drawable;
    impl->changed = true;
    return true;
  });
}

void ObjectTextBox::ClearChangedFlag() {
  // Clearing the flags of a box that is not constructed does nothing and records no error, unlike
  // the other methods.
  if (textImpl_ == nullptr) return;
  textImpl_->changed = false;
  ObjectBase::ClearChangedFlag();
}

bool ObjectTextBox::IsChanged() const {
  REQUIRE_CONSTRUCTED(false);
  // The text part and the common part keep separate flags. Either one marks the box as changed,
  // which is why ClearChangedFlag resets both.
  return textImpl_->changed || ObjectBase::IsChanged();
}

int ObjectTextBox::GetMinFormatVersion() const {
  REQUIRE_CONSTRUCTED(0);
  return ObjectBase::GetMinFormatVersion();
}

}  // namespace Zent
