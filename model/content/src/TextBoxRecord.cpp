// The text-box record: writing, sizing and reading the box's part after the
// common record.
#include <android/log.h>
#include <limits.h>
#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "ObjectBaseImpl.h"
#include "ObjectTextBoxImpl.h"
#include "base/Error.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/ObjectRecord.h"
#include "content/ObjectTextBox.h"

#define LOG_TAG "Model_ObjectText"
#define CONSTRUCTED_IMPL textImpl_
#include "ContentLog.h"

namespace Zent {

namespace {

// Bits of the optional fields, which lie in the record in ascending bit order without tags.
// PartSize, WritePart and ReadOptional must walk them in the same order, as one field missed in
// one of them shifts everything behind it. The mask is written as two bytes, so one free bit is
// left above MASK_TEXT_INPUT.
enum : uint32_t {
  MASK_BACKGROUND_COLOR = 0x0001u,
  MASK_LINE_BORDER_COLOR = 0x0002,
  MASK_LINE_BORDER_WIDTH = 0x0004,
  MASK_BORDER_TYPE = 0x0008,
  MASK_MARGINS = 0x0010,
  MASK_GRAVITY = 0x0020,
  MASK_SPANS = 0x0040,
  MASK_PARAGRAPHS = 0x0080,
  MASK_HINT_TEXT = 0x0100,
  MASK_HINT_TEXT_COLOR = 0x0200,
  MASK_HINT_TEXT_FONT_SIZE = 0x0400,
  MASK_ELLIPSIS = 0x0800,
  MASK_AUTO_FIT = 0x1000,
  MASK_IME_ACTION = 0x2000,
  MASK_TEXT_INPUT = 0x4000,
};

constexpr uint32_t FLAG_READ_ONLY = 0x1;
constexpr uint32_t FLAG_HINT_TEXT_ENABLED = 0x2;

// Frame, mask and text length after the common record: u32 + u8 + u8 + u8 + u16
// + u16.
constexpr int64_t kFixedSize = 11;
// Type 4, start 2, end 2, flag 4, value 4 and extra 4 bytes. The older entry lacks extra, which
// makes 16. A string that follows the entry is not included.
constexpr int64_t kSpanEntrySize = 20;
constexpr int64_t kOldSpanEntrySize = 16;
// Type 4, start 2, end 2, value 4 and second value 4 bytes.
constexpr int64_t kParagraphEntrySize = 16;
// Versions from which a layout applies.
constexpr unsigned kVersionSpanExtra = 8;
constexpr unsigned kVersionInputTypes = 15;
constexpr unsigned kVersionParagraphRanges = 21;
constexpr unsigned kVersionBackgroundSpan = 25;
constexpr int kInputTypesFormatVersion = 15;

// Tells which span types carry a string after their entry. Sizing, writing and reading all ask
// here, so a type added here changes the layout in the three places together.
bool HasString(uint32_t type) {
  return type == TextSpanInfo::TYPE_FONT_NAME || type == TextSpanInfo::TYPE_STRING_14;
}

// Selects the optional fields to write by comparing them with their defaults; a field at its
// default costs no bytes. As the margins are always included, the mask is never 0, and a record
// written here always has an optional block.
uint32_t MaskOf(const ObjectTextBoxImpl& m) {
  uint32_t mask = 0;
  if (m.backgroundColor != 0) mask |= MASK_BACKGROUND_COLOR;
  if (m.lineBorderColor != 0) mask |= MASK_LINE_BORDER_COLOR;
  if (m.lineBorderWidth != 0.0f) mask |= MASK_LINE_BORDER_WIDTH;
  if (m.borderType != 0) mask |= MASK_BORDER_TYPE;
  // Always: a reader keeps its own margins (a new box's 5.0) when the field is
  // left out, so margins of 0 would not come back.
  mask |= MASK_MARGINS;
  if (m.gravity != 0) mask |= MASK_GRAVITY;
  // A missing list and an empty list are treated alike: neither is written.
  if (m.spans != nullptr && m.spans->GetCount() > 0) mask |= MASK_SPANS;
  if (m.paragraphs != nullptr && m.paragraphs->GetCount() > 0) mask |= MASK_PARAGRAPHS;
  // An empty but existing hint text is still written, with length 0, and ReadOptional then creates
  // an empty string for it.
  if (m.hintText != nullptr) mask |= MASK_HINT_TEXT;
  if (m.hintTextColor != 0xFF000000u) mask |= MASK_HINT_TEXT_COLOR;
  if (m.hintTextFontSize != 10.0f) mask |= MASK_HINT_TEXT_FONT_SIZE;
  if (m.ellipsisType != 2) mask |= MASK_ELLIPSIS;
  if (m.autoFit != 3) mask |= MASK_AUTO_FIT;
  if (m.imeActionType != 1) mask |= MASK_IME_ACTION;
  if (m.textInputType != 1) mask |= MASK_TEXT_INPUT;
  return mask;
}

// Bytes of a span's string part (m, without its u16); 0 without a string.
int64_t StringBytes(const TextSpanInfo& s) { return s.text != nullptr ? s.text->GetUTF8Size() : 0; }

// Size of the box's part after the common record; -1 when the record cannot
// carry it (a null entry, a count or length past 16 bits).
int64_t PartSize(const ObjectTextBoxImpl& m, uint32_t mask) {
  // Lengths are in 16-bit units of two bytes. A text of 5 units gives 11 + 10 = 21 bytes before
  // any optional field.
  int64_t n = m.TextLength();
  if (n > 0xFFFF) return -1;
  int64_t size = kFixedSize + 2 * n;
  if (mask & MASK_BACKGROUND_COLOR) size += 4;
  if (mask & MASK_LINE_BORDER_COLOR) size += 4;
  if (mask & MASK_LINE_BORDER_WIDTH) size += 4;
  if (mask & MASK_BORDER_TYPE) size += 2;
  if (mask & MASK_MARGINS) size += 16;
  if (mask & MASK_GRAVITY) size += 1;
  if (mask & MASK_SPANS) {
    int count = m.spans->GetCount();
    if (count > 0xFFFF) return -1;
    size += 2;
    for (int i = 0; i < count; ++i) {
      const TextSpanInfo* s = static_cast<const TextSpanInfo*>(m.spans->Get(i));
      // WritePart uses the entries without testing them, so a null one has to be refused here,
      // before anything is written.
      if (s == nullptr) return -1;
      size += kSpanEntrySize;
      if (HasString(s->type)) {
        int64_t bytes = StringBytes(*s);
        // The length is stored in 16 bits; a longer string would be cut in the cast and the reader
        // would lose its place. A string of 7 bytes makes its span take 20 + 2 + 7 = 29.
        if (bytes > 0xFFFF) return -1;
        size += 2 + bytes;
      }
    }
  }
  if (mask & MASK_PARAGRAPHS) {
    int count = m.paragraphs->GetCount();
    if (count > 0xFFFF) return -1;
    for (int i = 0; i < count; ++i) {
      // The entries have a fixed size, so this loop serves just to refuse null ones, which
      // WritePart would dereference.
      if (m.paragraphs->Get(i) == nullptr) return -1;
    }
    size += 2 + kParagraphEntrySize * count;
  }
  if (mask & MASK_HINT_TEXT) {
    int64_t units = m.hintText->GetLength();
    if (units > 0xFFFF) return -1;
    size += 2 + 2 * units;
  }
  if (mask & MASK_HINT_TEXT_COLOR) size += 4;
  if (mask & MASK_HINT_TEXT_FONT_SIZE) size += 4;
  if (mask & MASK_ELLIPSIS) size += 1;
  if (mask & MASK_AUTO_FIT) size += 1;
  if (mask & MASK_IME_ACTION) size += 1;
  if (mask & MASK_TEXT_INPUT) size += 1;
  return size;
}

// Writes the box's part; false with the error code recorded.
bool WritePart(const ObjectTextBoxImpl& m, uint32_t mask, uint32_t base, unsigned char* buffer,
               size_t capacity) {
  // capacity must be the PartSize result for the same mask, since the part has to fill it exactly.
  // base is where the part starts within the whole record.
  ByteWriter w(buffer, capacity);
  ObjectRecord::Frame frame;
  frame.flags =
      (m.readOnly ? FLAG_READ_ONLY : 0) | (m.hintTextEnabled ? FLAG_HINT_TEXT_ENABLED : 0);
  frame.mask = mask;
  // Measured from the start of the record, as the reader expects. With base 104 and a text of 5
  // units it is 104 + 11 + 10 = 125.
  frame.optionalOffset =
      mask != 0 ? base + static_cast<uint32_t>(kFixedSize + 2 * m.TextLength()) : 0;
  ObjectRecord::WriteFrame(&w, frame, 1, 2);
  w.PutString(m.text);
  if (mask & MASK_BACKGROUND_COLOR) w.PutU32(m.backgroundColor);
  if (mask & MASK_LINE_BORDER_COLOR) w.PutU32(m.lineBorderColor);
  if (mask & MASK_LINE_BORDER_WIDTH) w.PutF32(m.lineBorderWidth);
  if (mask & MASK_BORDER_TYPE) w.PutU16(static_cast<uint16_t>(m.borderType));
  if (mask & MASK_MARGINS) {
    w.PutF32(m.marginLeft);
    w.PutF32(m.marginTop);
    w.PutF32(m.marginRight);
    w.PutF32(m.marginBottom);
  }
  if (mask & MASK_GRAVITY) w.PutU8(static_cast<uint8_t>(m.gravity));
  if (mask & MASK_SPANS) {
    w.PutU16(static_cast<uint16_t>(m.spans->GetCount()));
    for (int i = 0; i < m.spans->GetCount(); ++i) {
      const TextSpanInfo* s = static_cast<const TextSpanInfo*>(m.spans->Get(i));
      w.PutU32(s->type);
      w.PutU16(s->start);
      w.PutU16(s->end);
      w.PutU32(s->flag);
      // For a string type the value is written as 0 and the content follows the entry; ReadSpans
      // clears the value in the same way.
      w.PutU32(HasString(s->type) ? 0 : s->value);
      w.PutU32(s->extra);
      if (!HasString(s->type)) continue;
      int bytes = static_cast<int>(StringBytes(*s));
      w.PutU16(static_cast<uint16_t>(bytes));
      // A missing string is just its zero length, and no bytes follow.
      if (bytes == 0) continue;
      std::unique_ptr<char[]> utf8(new (std::nothrow) char[bytes]);
      if (!utf8 || !s->text->GetUTF8(utf8.get(), bytes)) {
        NATIVE_ERROR(E_OUT_OF_MEMORY);
        return false;
      }
      w.PutBytes(utf8.get(), static_cast<size_t>(bytes));
    }
  }
  if (mask & MASK_PARAGRAPHS) {
    w.PutU16(static_cast<uint16_t>(m.paragraphs->GetCount()));
    for (int i = 0; i < m.paragraphs->GetCount(); ++i) {
      const TextParagraphInfo* p = static_cast<const TextParagraphInfo*>(m.paragraphs->Get(i));
      w.PutU32(p->type);
      w.PutU16(p->start);
      w.PutU16(p->end);
      w.PutU32(p->value);
      w.PutF32(p->secondValue);
    }
  }
  if (mask & MASK_HINT_TEXT) w.PutString(m.hintText);
  if (mask & MASK_HINT_TEXT_COLOR) w.PutU32(m.hintTextColor);
  if (mask & MASK_HINT_TEXT_FONT_SIZE) w.PutF32(m.hintTextFontSize);
  if (mask & MASK_ELLIPSIS) w.PutU8(static_cast<uint8_t>(m.ellipsisType));
  if (mask & MASK_AUTO_FIT) w.PutU8(static_cast<uint8_t>(m.autoFit));
  if (mask & MASK_IME_ACTION) w.PutU8(static_cast<uint8_t>(m.imeActionType));
  if (mask & MASK_TEXT_INPUT) w.PutU8(static_cast<uint8_t>(m.textInputType));
  // The part must end exactly at capacity. Too few bytes would leave the end of the buffer
  // unwritten, and either way PartSize and the writes above would disagree.
  if (!w.Ok() || w.Position() != capacity) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  return true;
}

// Reads u16 n and n units into *slot (created when create is set or n > 0).
// Returns 0 or the error code.
unsigned long ReadText(ByteReader* r, String** slot, bool createEmpty) {
  uint16_t n = 0;
  // The length is compared with what is left before the buffer is allocated, so a damaged count
  // cannot ask for more than the record holds.
  if (!r->GetU16(&n) || r->Remaining() < 2u * n) return E_INVALID_DATA;
  std::vector<uint16_t> units(static_cast<size_t>(n) + 1, 0);
  if (n > 0 && !r->GetUnits(units.data(), n)) return E_INVALID_DATA;
  if (*slot == nullptr) {
    // Keeps a missing string apart from an empty one: the box text stays null when the record
    // holds no units, while the hint text is created because its mask bit says it exists.
    if (n == 0 && !createEmpty) return 0;
    String* text = new (std::nothrow) String();
    if (text == nullptr || !text->Construct()) {
      delete text;
      __android_log_print(ANDROID_LOG_ERROR, "Model_TextObjectImpl", "Failed to Construct()");
      return E_OUT_OF_MEMORY;
    }
    *slot = text;
  }
  if (n == 0) return (*slot)->Clear() ? 0ul : static_cast<unsigned long>(E_OUT_OF_MEMORY);
  return (*slot)->Set(units.data(), n) ? 0ul : static_cast<unsigned long>(E_OUT_OF_MEMORY);
}

// Reads the spans of the record into m, replacing its own. 0 or the error code.
unsigned long ReadSpans(ByteReader* r, ObjectTextBoxImpl* m, unsigned version, float scale) {
  uint16_t count = 0;
  if (!r->GetU16(&count)) return E_INVALID_DATA;
  if (count == 0) return 0;
  // Older records have shorter entries, so the size test must use the entry size of the record's
  // own version.
  const int64_t entry = version >= kVersionSpanExtra ? kSpanEntrySize : kOldSpanEntrySize;
  // This is a lower limit, as strings come on top: three current entries need 60 bytes. The length
  // of a string is therefore tested again when it is reached.
  if (static_cast<int64_t>(r->Remaining()) < entry * count) return E_INVALID_DATA;
  // The old list is dropped once the count has proved plausible. A later error can leave m half
  // filled, which does no harm because ApplyBinary passes a copy and discards it.
  m->FreeSpans();
  if (!m->EnsureSpans()) return E_OUT_OF_MEMORY;
  // Relies on the box text having been read already; the old background rule below compares span
  // ends with it.
  const int length = m->TextLength();
  for (int i = 0; i < count; ++i) {
    TextSpanInfo s;
    r->GetU32(&s.type);
    r->GetU16(&s.start);
    r->GetU16(&s.end);
    r->GetU32(&s.flag);
    r->GetU32(&s.value);
    // Before this version the field is not in the record, and reading it would eat into the next
    // entry.
    if (version >= kVersionSpanExtra) r->GetU32(&s.extra);
    if (!r->Ok()) return E_INVALID_DATA;
    std::unique_ptr<String> text;
    if (HasString(s.type)) {
      uint16_t bytes = 0;
      if (!r->GetU16(&bytes) || r->Remaining() < bytes) return E_INVALID_DATA;
      s.value = 0;
      if (bytes > 0) {
        // The additional zero byte ends the string even if the record's bytes do not.
        std::vector<char> utf8(static_cast<size_t>(bytes) + 1, 0);
        r->GetBytes(utf8.data(), bytes);
        text.reset(new (std::nothrow) String());
        if (!text || !text->Construct(utf8.data())) {
          __android_log_print(ANDROID_LOG_ERROR, "Model_TextObjectImpl", "Failed to Construct()");
          return E_OUT_OF_MEMORY;
        }
      }
    }
    // Before version 25, a background span over the whole text stands for the background of the
    // box. With 5 units, a span from 0 to 5 sets backgroundColor and is not stored, while one from
    // 0 to 4 stays a span. As spans are read after the color field, this value wins over it.
    if (version < kVersionBackgroundSpan && s.type == TextSpanInfo::TYPE_BACKGROUND_COLOR &&
        m->text != nullptr && s.start == 0 && s.end == length) {
      m->backgroundColor = s.value;
      continue;
    }
    // The value holds the bits of a float, so it is copied out, scaled and copied back;
    // multiplying the integer would give nonsense. With scale 2, 10.0 (0x41200000) becomes 20.0
    // (0x41A00000).
    if (s.type == TextSpanInfo::TYPE_FONT_SIZE && scale != 1.0f) {
      float size;
      memcpy(&size, &s.value, sizeof size);
      size *= scale;
      memcpy(&s.value, &size, sizeof size);
    }
    TextSpanInfo* stored = new (std::nothrow) TextSpanInfo(s);
    if (stored == nullptr || !m->spans->Add(stored)) {
      delete stored;
      return E_OUT_OF_MEMORY;
    }
    // The string is attached once the list has taken the entry. Until then the unique_ptr owns it
    // and frees it on the early returns above.
    stored->text = text.release();
  }
  // When each span has been turned into the box background, the list is empty and is removed
  // again.
  if (m->spans->GetCount() == 0) m->FreeSpans();
  return 0;
}

// Works like ReadSpans, but its entries have a fixed size, so one length test covers them all. The
// box text must have been read before, as the line count is taken from it.
unsigned long ReadParagraphs(ByteReader* r, ObjectTextBoxImpl* m, unsigned version, float scale) {
  uint16_t count = 0;
  if (!r->GetU16(&count)) return E_INVALID_DATA;
  if (count == 0) return 0;
  if (static_cast<int64_t>(r->Remaining()) < kParagraphEntrySize * count) return E_INVALID_DATA;
  m->FreeParagraphs();
  if (!m->EnsureParagraphs()) return E_OUT_OF_MEMORY;
  // One more than the number of line breaks: a text with two breaks has 3 lines.
  const uint16_t lines = static_cast<uint16_t>(CountLineBreaks(m->text, m->TextLength()) + 1);
  for (int i = 0; i < count; ++i) {
    TextParagraphInfo p;
    r->GetU32(&p.type);
    r->GetU16(&p.start);
    r->GetU16(&p.end);
    r->GetU32(&p.value);
    r->GetF32(&p.secondValue);
    if (!r->Ok()) return E_INVALID_DATA;
    // Before version 21 the stored range is not used, and a paragraph setting covers all lines,
    // from 0 to the line count. The two fields are still read to keep the position.
    if (version < kVersionParagraphRanges) {
      p.start = 0;
      p.end = lines;
    }
    // The second value is scaled for line spacing whose value has a zero low byte. Other entries
    // keep the number they were read with.
    if (p.type == TextParagraphInfo::TYPE_LINE_SPACING && (p.value & 0xFF) == 0 && scale != 1.0f) {
      p.secondValue *= scale;
    }
    TextParagraphInfo* stored = new (std::nothrow) TextParagraphInfo(p);
    if (stored == nullptr || !m->paragraphs->Add(stored)) {
      delete stored;
      return E_OUT_OF_MEMORY;
    }
  }
  return 0;
}

// Reads the optional fields of mask from r into m. 0 or the error code.
unsigned long ReadOptional(ByteReader* r, ObjectTextBoxImpl* m, uint32_t mask, unsigned version,
                           float scale) {
  unsigned long code = 0;
  if (mask & MASK_BACKGROUND_COLOR) r->GetU32(&m->backgroundColor);
  if (mask & MASK_LINE_BORDER_COLOR) r->GetU32(&m->lineBorderColor);
  if (mask & MASK_LINE_BORDER_WIDTH) r->GetF32(&m->lineBorderWidth);
  if (mask & MASK_BORDER_TYPE) {
    // Read through a local, so that a failed read does not change the field.
    uint16_t type = 0;
    if (r->GetU16(&type)) m->borderType = type;
  }
  if (mask & MASK_MARGINS) {
    float v[4];
    // The margins are taken together: if one of the four reads fails, none is changed.
    if (r->GetF32(&v[0]) && r->GetF32(&v[1]) && r->GetF32(&v[2]) && r->GetF32(&v[3])) {
      m->marginLeft = v[0] * scale;
      m->marginTop = v[1] * scale;
      m->marginRight = v[2] * scale;
      m->marginBottom = v[3] * scale;
    }
  }
  if (mask & MASK_GRAVITY) {
    uint8_t gravity = 0;
    if (r->GetU8(&gravity)) m->gravity = gravity;
  }
  // Stops here if a plain field was cut short, before the lists are freed and rebuilt.
  if (!r->Ok()) return E_INVALID_DATA;
  if ((mask & MASK_SPANS) && (code = ReadSpans(r, m, version, scale)) != 0) return code;
  if ((mask & MASK_PARAGRAPHS) && (code = ReadParagraphs(r, m, version, scale)) != 0) {
    return code;
  }
  if ((mask & MASK_HINT_TEXT) && (code = ReadText(r, &m->hintText, true)) != 0) return code;
  if (mask & MASK_HINT_TEXT_COLOR) r->GetU32(&m->hintTextColor);
  if (mask & MASK_HINT_TEXT_FONT_SIZE) r->GetF32(&m->hintTextFontSize);
  uint8_t byte = 0;
  if ((mask & MASK_ELLIPSIS) && r->GetU8(&byte)) m->ellipsisType = byte;
  if ((mask & MASK_AUTO_FIT) && r->GetU8(&byte)) m->autoFit = byte;
  // MaskOf leaves these two out when they are 1, so they are set to 1 first; otherwise the values
  // copied from the box would remain. Before version 15 their bits are ignored, which cannot shift
  // other fields because these are the last two.
  m->imeActionType = 1;
  m->textInputType = 1;
  if (version >= kVersionInputTypes) {
    if ((mask & MASK_IME_ACTION) && r->GetU8(&byte)) m->imeActionType = byte;
    if ((mask & MASK_TEXT_INPUT) && r->GetU8(&byte)) m->textInputType = byte;
  }
  if (!r->Ok()) return E_INVALID_DATA;
  if (scale != 1.0f) {
    m->lineBorderWidth *= scale;
    m->hintTextFontSize *= scale;
  }
  return 0;
}

}  // namespace

int ObjectTextBox::GetBinarySize() const {
  REQUIRE_CONSTRUCTED(-1);
  int common = 0, total = 0;
  if (!ObjectRecord::SizeKindRecord(*baseImpl_, PartSize(*textImpl_, MaskOf(*textImpl_)), &common,
                                    &total)) {
    return -1;
  }
  return total;
}

// Writes the record and returns its format version; 0 or a negative number means failure. The
// caller must supply at least GetBinarySize() bytes, as the capacity is not passed in.
int ObjectTextBox::GetBinary(unsigned char* buffer) const {
  REQUIRE_CONSTRUCTED(0);
  const uint32_t mask = MaskOf(*textImpl_);
  const int64_t part = PartSize(*textImpl_, mask);
  int common = 0, total = 0;
  // PartSize gives -1 for a box that does not fit the format. That has to be refused here, because
  // part is cast to an unsigned size further down.
  if (!ObjectRecord::SizeKindRecord(*baseImpl_, part, &common, &total)) return -1;
  if (buffer == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return 0;
  }
  int version = ObjectRecord::WriteKindHead(*baseImpl_, common, buffer, nullptr);
  if (version <= 0) return version;
  const uint32_t start = 4 + static_cast<uint32_t>(common);
  if (!WritePart(*textImpl_, mask, start, buffer + start, static_cast<size_t>(part))) return -1;
  // ReadOptional ignores these two fields below version 15, so a record that carries them must
  // claim at least that. A head version of 12 becomes 15, while 20 stays as it is.
  if ((mask & (MASK_IME_ACTION | MASK_TEXT_INPUT)) && version < kInputTypesFormatVersion) {
    version = kInputTypesFormatVersion;
  }
  return version;
}

// Builds a second ObjectTextBoxImpl from the record, commits the common part, and then swaps the
// new state in. An error before the swap frees the copy and leaves textImpl_ in place.
bool ObjectTextBox::ApplyBinary(unsigned char* record, unsigned int version, int size, float scale,
                                int rotation, int width, int height) {
  REQUIRE_CONSTRUCTED(false);
  if (record == nullptr || size < 0) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  const size_t total = static_cast<size_t>(size);
  ObjectRecord::KindParts parts;
  ObjectRecord::Common common;
  if (!ObjectRecord::ReadKindRecord(record, total, version, nullptr, &parts, &common)) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  const ObjectRecord::Frame& frame = parts.frame;

  // Read into a copy, so that a damaged record leaves the box as it was.
  std::unique_ptr<ObjectTextBoxImpl> next(new (std::nothrow) ObjectTextBoxImpl(this));
  // Starting from the present state lets optional fields that the record leaves out keep the
  // values the box has.
  if (!next || !next->Construct() || !next->CopyStateFrom(*textImpl_)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  next->readOnly = (frame.flags & FLAG_READ_ONLY) != 0;
  next->hintTextEnabled = (frame.flags & FLAG_HINT_TEXT_ENABLED) != 0;
  ByteReader r(record + parts.fieldsAt, total - parts.fieldsAt);
  // Must run before ReadOptional, because spans and paragraphs are measured against the new text.
  unsigned long code = ReadText(&r, &next->text, false);
  if (code == 0 && frame.optionalOffset != 0) {
    // Keeps the unsigned total - optionalOffset from wrapping, and the pointer from leaving the
    // record.
    if (frame.optionalOffset > total) {
      code = E_INVALID_DATA;
    } else {
      ByteReader optional(record + frame.optionalOffset, total - frame.optionalOffset);
      code = ReadOptional(&optional, next.get(), frame.mask, version, scale);
    }
  }
  if (code != 0) {
    NATIVE_ERROR(code);
    return false;
  }
  // The last step that can fail. It changes the common part, so it waits until the box's own part
  // has been read in full.
  if (!ObjectRecord::CommitCommon(baseImpl_, parts, common, nullptr, scale, rotation, width,
                                  height)) {
    return false;
  }
  // The old state is destroyed here, so a pointer to it kept from before the call is no longer
  // valid.
  delete textImpl_;
  textImpl_ = next.release();
  // Asked after the swap, so that the answer is based on the new state.
  textImpl_->drawable = HasDrawableProperty();
  textImpl_->changed = false;
  baseImpl_->changed = false;
  // With this setting the cursor goes behind the last unit of the new text.
  if (initialCursorPos == 1 && textImpl_->text != nullptr) {
    textImpl_->cursorPos = textImpl_->TextLength();
  }
  return true;
}

}  // namespace Zent
