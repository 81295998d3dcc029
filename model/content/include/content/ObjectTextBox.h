// ObjectTextBox: the page object that holds text (kind TYPE_TEXT_BOX): a UTF-16
// text of at most MAX_TEXT_LENGTH units, character formatting as a list of spans,
// paragraph formatting as a list of paragraph records, and the box's appearance
// (background, line border, margins, vertical placement, auto-fit, hint text,
// input settings). Log tags "Model_ObjectText" (failures of the public face),
// "Model_ObjectTextBox" and "Model_TextObjectImpl" (the box's own state).
//
// Two-phase like every object: Construct registers the object and creates the
// text-box part with its defaults. Every operation on a box that was never
// constructed writes "@ Native Error %ld : %d", records E_INVALID_STATE (8) and
// returns false, 0 or null, unless its comment gives another value.
// ClearChangedFlag then does nothing.
//
// Spans and paragraph records handed to the box are copied; the lists GetSpans,
// GetParagraphs, FindSpans and FindParagraphs return belong to the box (the two
// search results are valid until the next search).
//
// Undo: while attached with a context that names a history manager, the setters
// listed with a command code in CommandData.h hand it a command with the values
// before and after the change; they apply the change themselves either way.
//
// Used on the calling thread only; takes no lock.
#pragma once

#include <stdint.h>

#include "content/ObjectBase.h"

namespace Zent {

class List;
class String;
class ObjectTextBoxImpl;
struct ObjectTextBoxAccess;

// One span of character formatting over the half-open range [start, end).
struct TextSpanInfo {
  enum : uint32_t {
    TYPE_FOREGROUND_COLOR = 1,  // value: u32 ARGB
    TYPE_BACKGROUND_COLOR = 2,  // value: u32 ARGB
    TYPE_FONT_SIZE = 3,         // value: f32 bits
    TYPE_FONT_NAME = 4,         // text: the font name (may be null)
    TYPE_BOLD = 5,              // low byte of value
    TYPE_ITALIC = 6,            // low byte of value
    TYPE_UNDERLINE = 7,         // low byte of value
    TYPE_9 = 9,                 // never marked as following the whole text
    TYPE_STRING_14 = 14,        // text: carried
  };
  enum : uint32_t {
    FLAG_WHOLE_TEXT = 1,  // follows the whole text when it is replaced
    FLAG_SPLIT = 3,       // split or cut from another span
  };
  uint32_t type = 0;
  uint16_t start = 0;
  uint16_t end = 0;
  uint32_t flag = 0;
  uint32_t value = 0;
  uint32_t extra = 0;
  // Types 4 and 14: the span's own string, freed with the span. Pointers do not
  // fit the 32-bit value word on this host, so the string has a field of its own.
  String* text = nullptr;
};

// One paragraph record over [start, end] (text positions or paragraph numbers).
struct TextParagraphInfo {
  enum : uint32_t {
    TYPE_PARAGRAPH = 1,
    TYPE_INDENT = 2,
    TYPE_ALIGN = 3,         // low byte of value: 0 left, 1 right, 2 centre, 3 both
    TYPE_LINE_SPACING = 4,  // low byte of value: LineSpacingType; secondValue: spacing
    TYPE_5 = 5,
  };
  uint32_t type = 0;
  uint16_t start = 0;
  uint16_t end = 0;
  uint32_t value = 0;
  float secondValue = 0.0f;
};

class ObjectTextBox : public ObjectBase {
 public:
  enum GravityType : uint32_t { GRAVITY_TOP = 0, GRAVITY_CENTER = 1, GRAVITY_BOTTOM = 2 };
  enum AutoFitOption : uint32_t {
    AUTO_FIT_NONE = 0,
    AUTO_FIT_HORIZONTAL = 1,
    AUTO_FIT_VERTICAL = 2,
    AUTO_FIT_BOTH = 3
  };
  enum IMEActionType : uint32_t { IME_ACTION_MAX = 7 };
  enum TextInputType : uint32_t { TEXT_INPUT_MAX = 4 };
  enum LineSpacingType : uint32_t { LINE_SPACING_PIXEL = 0, LINE_SPACING_PERCENT = 1 };

  static constexpr int MAX_TEXT_LENGTH = 5000;

  // Process-wide; 1 puts the cursor at the end of the text when a record is read.
  static int initialCursorPos;

  ObjectTextBox();
  // Frees the text, the spans (and their strings), the paragraph records and the
  // hint text.
  ~ObjectTextBox() override;

  // ObjectBase::Construct, then the text-box part. Constructed already: 4; a type
  // other than TYPE_TEXT_BOX: 7; memory: 2. The short forms construct kind 2
  // without the template flag.
  bool Construct(Type type, bool isTemplate);
  bool Construct();
  bool Construct(bool isTemplate);

  // Replaces the text (null removes it; longer texts keep their first
  // MAX_TEXT_LENGTH units). An equal text keeps spans and paragraphs; otherwise
  // spans with FLAG_WHOLE_TEXT are stretched over the new text and the others
  // dropped, the first three paragraph records cover 0 to the new number of line
  // breaks + 1 and the others are dropped. Afterwards the box has a span list.
  bool SetText(const String* text);
  // Null when there is no text.
  const String* GetText() const;
  // Removes count units from position (negative count: the units before it),
  // adjusting spans, paragraph records and the cursor. No text: false without a
  // code; position outside [0, length]: 7.
  bool RemoveText(int position, int count);

  // Replaces the spans by copies of the list's non-null spans, each added with the
  // overlap rules of AppendSpan. A list equal to the current one changes nothing.
  bool SetSpan(const List* spans);
  // Null when there are no spans.
  const List* GetSpans() const;
  // Adds a copy of span: spans of the same type that overlap it are cut, split or
  // removed. Null: 7.
  bool AppendSpan(const TextSpanInfo* span);
  // The box's spans (records) meeting [start, end]; null when none, or for
  // start > end or start < 0.
  const List* FindSpans(int start, int end) const;
  const List* FindParagraphs(int start, int end) const;

  // Adds a copy of the record; records of the same type that overlap it are cut,
  // split or removed. A record already covered with the same value changes
  // nothing. Null: 7.
  bool AppendParagraph(const TextParagraphInfo* paragraph);
  const List* GetParagraphs() const;
  // A line-spacing record over the whole text. Type above 1: 7.
  bool SetTextLineSpacingInfo(LineSpacingType type, float spacing);
  // The values found at the cursor: font name (null when none), alignment (0..3),
  // line-spacing type (0..1) and spacing (0 when none).
  const String* GetFont() const;
  int GetTextAlignment() const;
  LineSpacingType GetTextLineSpacingType() const;
  float GetTextLineSpacing() const;

  bool SetMargin(float left, float top, float right, float bottom);
  float GetLeftMargin() const;
  float GetTopMargin() const;
  float GetRightMargin() const;
  float GetBottomMargin() const;

  // Getters of colours on an unconstructed box report 0xFF000000.
  bool SetBackgroundColor(unsigned long color);
  unsigned long GetBackgroundColor() const;
  bool SetLineBorderColor(unsigned long color);
  unsigned long GetLineBorderColor() const;
  // Negative: 7.
  bool SetLineBorderWidth(float width);
  float GetLineBorderWidth() const;
  // A stored value above 3 reports 0.
  int GetBorderType() const;

  const String* GetHintText() const;
  unsigned long GetHintTextColor() const;
  bool IsHintTextEnabled() const;
  // Negative: 7. The getter reports 10 on an unconstructed box.
  bool SetHintTextFontSize(float size);
  float GetHintTextFontSize() const;

  bool SetReadOnlyEnabled(bool enabled);
  bool IsReadOnlyEnabled() const;
  // Values above 2 are logged and stored; the getter reports them as 0.
  bool SetGravity(GravityType gravity);
  GravityType GetGravity() const;
  // Above 3: 3. The getter reports 3 on an unconstructed box, 0 for a stored
  // value above 3.
  bool SetAutoFitOption(AutoFitOption option);
  AutoFitOption GetAutoFitOption() const;
  // A stored value above 2 reports 2.
  int GetEllipsisType() const;
  // Above 7 (4): 3.
  bool SetIMEActionType(IMEActionType type);
  IMEActionType GetIMEActionType() const;
  bool SetTextInputType(TextInputType type);
  TextInputType GetTextInputType() const;
  // A view state: not marked as a change and not stored.
  bool SetVerticalPan(float pan);
  float GetVerticalPan() const;
  // -1 on an unconstructed box.
  int GetCursorPos() const;

  // The rect grown by the line border width (when it or the rotation is not 0),
  // then bounded after rotation.
  RectF GetDrawnRect() const override;
  // The common values, then the text, spans, paragraph records and appearance of a
  // text box. Null, or anything but a constructed text box: 7.
  bool Copy(const ObjectBase* source) override;
  void ClearChangedFlag() override;
  bool IsChanged() const override;
  int GetMinFormatVersion() const override;
  // The text-box record: u32 size B of the common record, the common record
  // (ObjectRecord.h), then the box's framed part (offsets from the start of the
  // whole record, the optional-area offset's too):
  //   4+B u32 optional-area offset (0 without optional fields)   8+B u8 1
  //   9+B u8 flags (0x1 read-only, 0x2 hint text enabled)   10+B u8 2
  //   11+B u16 mask   13+B u16 n, then n UTF-16 units of text
  //   optional fields in bit order, each left out when it holds a new box's value
  //   (the margins are always written):
  //   0x1 u32 background colour | 0x2 u32 line border colour | 0x4 f32 line border
  //   width | 0x8 u16 border type | 0x10 4 x f32 margins | 0x20 u8 gravity |
  //   0x40 u16 count + spans (u32 type, u16 start, u16 end, u32 flag, u32 value,
  //   u32 extra; types 4 and 14 then u16 m + m bytes of UTF-8 with its 0 byte) |
  //   0x80 u16 count + paragraph records (u32 type, u16 start, u16 end, u32 value,
  //   f32 second value) | 0x100 u16 n + n units of hint text | 0x200 u32 hint
  //   colour | 0x400 f32 hint font size | 0x800 u8 ellipsis | 0x1000 u8 auto-fit |
  //   0x2000 u8 IME action | 0x4000 u8 text input type.
  // -1 on failure (8; 6 when the record cannot carry the box).
  int GetBinarySize() const override;
  // Writes GetBinarySize() bytes and returns the lowest format version that reads
  // them (at least 15 when an input setting is written); 0 with 8 when
  // unconstructed; -1 with 6 for a null span or paragraph record, or a record the
  // fields cannot carry.
  int GetBinary(unsigned char* buffer) const override;
  // Reads a record of size bytes of the given format version (older layouts
  // included); lengths are multiplied by scale, rotation, width and height go to
  // the common record. A record that is cut short or malformed: 6, box unchanged.
  // Clears the changed flag on success.
  bool ApplyBinary(unsigned char* record, unsigned int version, int size, float scale, int rotation,
                   int width, int height) override;
  // True when the box shows something: text, an enabled hint text, a border or a
  // background that is not fully transparent.
  bool HasDrawableProperty() const override;

 private:
  friend struct ObjectTextBoxAccess;

  ObjectTextBoxImpl* textImpl_;
};

}  // namespace Zent
