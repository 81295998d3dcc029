// ObjectTextBoxImpl: the state of a text box's own part, and the span and
// paragraph list steps shared by the box and its record code.
#pragma once

#include "base/List.h"
#include "base/String.h"
#include "content/ObjectTextBox.h"

namespace Zent {

class ObjectTextBoxImpl {
 public:
  explicit ObjectTextBoxImpl(ObjectTextBox* owner);
  ~ObjectTextBoxImpl();
  ObjectTextBoxImpl(const ObjectTextBoxImpl&) = delete;
  ObjectTextBoxImpl& operator=(const ObjectTextBoxImpl&) = delete;

  // The two search lists; false with 2.
  bool Construct();

  // Frees every span (and its string) and the list.
  void FreeSpans();
  void FreeParagraphs();
  // Replaces this state by a copy of other's (owner, search lists and drawable
  // flag excluded). False with 2 when memory runs out (what was copied stays).
  bool CopyStateFrom(const ObjectTextBoxImpl& other);

  // A copy of span with its own string; null with 2.
  static TextSpanInfo* CopySpan(const TextSpanInfo& span);
  static void FreeSpan(TextSpanInfo* span);
  // The overlap rules of adding one span or paragraph record; false with 2.
  bool AppendSpan(const TextSpanInfo& span);
  bool AppendPara(const TextParagraphInfo& paragraph);
  // Creates the span (paragraph) list when there is none; false with 2.
  bool EnsureSpans();
  bool EnsureParagraphs();

  int TextLength() const { return text ? text->GetLength() : 0; }

  ObjectTextBox* owner;
  String* text = nullptr;
  List* spans = nullptr;
  List spanResults;
  List* paragraphs = nullptr;
  List paragraphResults;
  uint32_t lineBorderColor = 0;
  float lineBorderWidth = 0.0f;
  uint32_t borderType = 0;
  uint32_t backgroundColor = 0;
  bool changed = true;
  bool readOnly = false;
  float marginLeft = 5.0f;
  float marginTop = 5.0f;
  float marginRight = 5.0f;
  float marginBottom = 5.0f;
  uint32_t gravity = 0;
  uint32_t autoFit = 3;
  String* hintText = nullptr;
  uint32_t hintTextColor = 0xFF000000u;
  float hintTextFontSize = 10.0f;
  bool hintTextEnabled = false;
  int cursorPos = 0;
  uint32_t ellipsisType = 2;
  uint32_t imeActionType = 1;
  uint32_t textInputType = 1;
  float verticalPan = 0.0f;
  bool drawable = false;
};

// Number of line-break units (10 or 13) in units [0, end) of text.
int CountLineBreaks(const String* text, int end);

}  // namespace Zent
