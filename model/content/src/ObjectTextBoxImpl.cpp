/*
 * Keeps the spans, paragraphs, text and hint of a text box and frees them with it. Both lists hold
 * owned raw pointers and stay null until something is added. AppendSpan and AppendPara cut or
 * remove older entries of the same type, so that the new range takes over the part it covers.
 * CopySpan and FreeSpan are the pair through which spans are made and freed here, because some
 * span types own a string. CopyStateFrom copies entries as they are, without applying the overlap
 * rules again.
 */
#include "ObjectTextBoxImpl.h"

#include <android/log.h>

#include <new>

#include "base/Error.h"

#define LOG_TAG "Model_TextObjectImpl"
#include "ContentLog.h"

namespace Zent {

namespace {

// Decides who owns TextSpanInfo::text. CopySpan and FreeSpan both go by it, so a new type with its
// own string must be added here, or its string would be neither copied nor freed.
bool OwnsString(uint32_t type) {
  return type == TextSpanInfo::TYPE_FONT_NAME || type == TextSpanInfo::TYPE_STRING_14;
}

void FreeSpanList(List* list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->GetCount(); ++i) {
    ObjectTextBoxImpl::FreeSpan(static_cast<TextSpanInfo*>(list->Get(i)));
  }
  delete list;
}

void FreeParagraphList(List* list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->GetCount(); ++i) delete static_cast<TextParagraphInfo*>(list->Get(i));
  delete list;
}

// A copy of text (null for null); false with 2.
bool CopyText(const String* text, String** out) {
  *out = nullptr;
  if (text == nullptr) return true;
  String* copy = new (std::nothrow) String();
  if (copy == nullptr || !copy->Construct(text)) {
    delete copy;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  *out = copy;
  return true;
}

// Sets no error itself; EnsureSpans and EnsureParagraphs report the failure.
List* NewList() {
  List* list = new (std::nothrow) List();
  if (list == nullptr || !list->Construct()) {
    delete list;
    return nullptr;
  }
  return list;
}

}  // namespace

// Counts units, not lines: a 13 followed by a 10 gives 2. An end past the text is cut to its
// length, and a zero or negative end gives 0.
int CountLineBreaks(const String* text, int end) {
  if (text == nullptr) return 0;
  const uint16_t* units = text->GetPointer();
  int length = text->GetLength();
  if (units == nullptr) return 0;
  if (end > length) end = length;
  int count = 0;
  for (int i = 0; i < end; ++i) {
    if (units[i] == 10 || units[i] == 13) ++count;
  }
  return count;
}

ObjectTextBoxImpl::ObjectTextBoxImpl(ObjectTextBox* owner) : owner(owner) {}

ObjectTextBoxImpl::~ObjectTextBoxImpl() {
  FreeSpans();
  FreeParagraphs();
  delete text;
  delete hintText;
}

bool ObjectTextBoxImpl::Construct() {
  return spanResults.Construct() && paragraphResults.Construct();
}

void ObjectTextBoxImpl::FreeSpans() {
  FreeSpanList(spans);
  spans = nullptr;
  // Emptied together with the spans, so that it can't go on holding pointers to freed ones.
  spanResults.RemoveAll();
}

void ObjectTextBoxImpl::FreeParagraphs() {
  FreeParagraphList(paragraphs);
  paragraphs = nullptr;
  paragraphResults.RemoveAll();
}

TextSpanInfo* ObjectTextBoxImpl::CopySpan(const TextSpanInfo& span) {
  TextSpanInfo* copy = new (std::nothrow) TextSpanInfo(span);
  if (copy == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return nullptr;
  }
  // The copy constructor has copied the source's pointer. It is cleared first, because two spans
  // freeing one string would be a double delete.
  copy->text = nullptr;
  if (OwnsString(span.type) && !CopyText(span.text, &copy->text)) {
    delete copy;
    return nullptr;
  }
  if (!OwnsString(span.type)) copy->text = nullptr;
  return copy;
}

void ObjectTextBoxImpl::FreeSpan(TextSpanInfo* span) {
  if (span == nullptr) return;
  if (OwnsString(span->type)) delete span->text;
  delete span;
}

bool ObjectTextBoxImpl::EnsureSpans() {
  if (spans != nullptr) return true;
  spans = NewList();
  if (spans == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool ObjectTextBoxImpl::EnsureParagraphs() {
  if (paragraphs != nullptr) return true;
  paragraphs = NewList();
  if (paragraphs == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

// Gives [start, end) to the new span among spans of its type; other types are untouched. With an
// old span 2-10 and a new one 4-6, the old one shrinks to 2-4, a tail 6-10 marked FLAG_SPLIT is
// added, and then 4-6 goes in at the end.
bool ObjectTextBoxImpl::AppendSpan(const TextSpanInfo& s) {
  if (!EnsureSpans()) return false;
  const uint16_t a = s.start;
  const uint16_t b = s.end;
  // Spans added while cutting are not visited again.
  int limit = spans->GetCount();
  for (int i = 0; i < limit;) {
    TextSpanInfo* e = static_cast<TextSpanInfo*>(spans->Get(i));
    if (e == nullptr || e->type != s.type) {
      ++i;
      continue;
    }
    if (e->start < a && e->end > a) {
      uint16_t oldEnd = e->end;
      e->end = a;
      if (oldEnd > b) {
        // The tail is a deep copy, so head and tail each own a string where the type has one.
        TextSpanInfo* tail = CopySpan(*e);
        if (tail == nullptr) return false;
        tail->start = b;
        tail->end = oldEnd;
        tail->flag = TextSpanInfo::FLAG_SPLIT;
        if (!spans->Add(tail)) {
          FreeSpan(tail);
          NATIVE_ERROR(E_OUT_OF_MEMORY);
          return false;
        }
      }
    } else if (e->start >= a && e->end <= b) {
      // The next entry moves into slot i, so i stays and limit drops by one; otherwise an entry
      // would be skipped.
      spans->Remove(i);
      FreeSpan(e);
      --limit;
      continue;
    } else if (e->start >= a && e->start <= b && e->end > b) {
      // Start 0 here means the new span starts at 0 too. Old 0-8 with new 0-3 becomes 3-8 marked
      // FLAG_SPLIT, and the new span gets FLAG_WHOLE_TEXT below.
      if (e->start == 0 && e->type != TextSpanInfo::TYPE_9) e->flag = TextSpanInfo::FLAG_SPLIT;
      e->start = b;
    }
    ++i;
  }
  TextSpanInfo* copy = CopySpan(s);
  if (copy == nullptr) return false;
  if (copy->start == 0 && copy->type != TextSpanInfo::TYPE_9) {
    copy->flag = TextSpanInfo::FLAG_WHOLE_TEXT;
  }
  if (!spans->Add(copy)) {
    FreeSpan(copy);
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  changed = true;
  return true;
}

// Follows the same cutting rules as AppendSpan, without flags or strings. Old 0-10 with new 3-5
// leaves 0-3, 5-10 and 3-5, in that list order.
bool ObjectTextBoxImpl::AppendPara(const TextParagraphInfo& p) {
  if (!EnsureParagraphs()) return false;
  int limit = paragraphs->GetCount();
  for (int i = 0; i < limit;) {
    TextParagraphInfo* e = static_cast<TextParagraphInfo*>(paragraphs->Get(i));
    if (e == nullptr || e->type != p.type) {
      ++i;
      continue;
    }
    if (e->start < p.start && e->end > p.start) {
      uint16_t oldEnd = e->end;
      e->end = p.start;
      if (oldEnd > p.end) {
        TextParagraphInfo* tail = new (std::nothrow) TextParagraphInfo(*e);
        if (tail == nullptr || !paragraphs->Add(tail)) {
          delete tail;
          NATIVE_ERROR(E_OUT_OF_MEMORY);
          return false;
        }
        tail->start = p.end;
        tail->end = oldEnd;
      }
    } else if (e->start >= p.start && e->end > p.end) {
      // Entries wholly behind the new range also land in this branch and keep their start: with a
      // new range 2-5, 4-9 becomes 5-9 but 7-9 stays.
      if (e->start <= p.end) e->start = p.end;
    } else if (e->start >= p.start && e->end <= p.end) {
      paragraphs->Remove(i);
      delete e;
      --limit;
      continue;
    }
    ++i;
  }
  TextParagraphInfo* copy = new (std::nothrow) TextParagraphInfo(p);
  if (copy == nullptr || !paragraphs->Add(copy)) {
    delete copy;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  changed = true;
  return true;
}

// Both strings are copied before anything here is freed, so running out of memory at that point
// leaves this state whole. The other object must not be this one, since the old spans are freed
// before the copying starts.
bool ObjectTextBoxImpl::CopyStateFrom(const ObjectTextBoxImpl& o) {
  String* newText = nullptr;
  String* newHint = nullptr;
  if (!CopyText(o.text, &newText)) return false;
  if (!CopyText(o.hintText, &newHint)) {
    delete newText;
    return false;
  }
  delete text;
  text = newText;
  delete hintText;
  hintText = newHint;
  FreeSpans();
  FreeParagraphs();
  if (o.spans != nullptr) {
    if (!EnsureSpans()) return false;
    for (int i = 0; i < o.spans->GetCount(); ++i) {
      const TextSpanInfo* s = static_cast<const TextSpanInfo*>(o.spans->Get(i));
      if (s == nullptr) continue;
      // Added directly rather than through AppendSpan, which would cut ranges and reset flags that
      // are already settled.
      TextSpanInfo* copy = CopySpan(*s);
      if (copy == nullptr) return false;
      if (!spans->Add(copy)) {
        FreeSpan(copy);
        NATIVE_ERROR(E_OUT_OF_MEMORY);
        return false;
      }
    }
  }
  if (o.paragraphs != nullptr) {
    if (!EnsureParagraphs()) return false;
    for (int i = 0; i < o.paragraphs->GetCount(); ++i) {
      const TextParagraphInfo* p = static_cast<const TextParagraphInfo*>(o.paragraphs->Get(i));
      if (p == nullptr) continue;
      TextParagraphInfo* copy = new (std::nothrow) TextParagraphInfo(*p);
      if (copy == nullptr || !paragraphs->Add(copy)) {
        delete copy;
        NATIVE_ERROR(E_OUT_OF_MEMORY);
        return false;
      }
    }
  }
  lineBorderColor = o.lineBorderColor;
  lineBorderWidth = o.lineBorderWidth;
  borderType = o.borderType;
  backgroundColor = o.backgroundColor;
  readOnly = o.readOnly;
  marginLeft = o.marginLeft;
  marginTop = o.marginTop;
  marginRight = o.marginRight;
  marginBottom = o.marginBottom;
  gravity = o.gravity;
  autoFit = o.autoFit;
  hintTextColor = o.hintTextColor;
  hintTextFontSize = o.hintTextFontSize;
  hintTextEnabled = o.hintTextEnabled;
  cursorPos = o.cursorPos;
  ellipsisType = o.ellipsisType;
  imeActionType = o.imeActionType;
  textInputType = o.textInputType;
  verticalPan = o.verticalPan;
  changed = true;
  return true;
}

}  // namespace Zent
