// The text half of the document builder: the page's main text, text boxes,
// guide texts and the text of shapes, each one engine text box.
#include <android/log.h>
#include <base/List.h>
#include <base/String.h>
#include <content/ObjectTextBox.h>
#include <content/PageDoc.h>
#include <legacy/MakeDCTStylesXml.h>

#include <cstdlib>
#include <cstring>

#include "convert/MakeNoteDoc.h"
#include "ConvertSupport.h"

namespace Zent {

using convert_support::Text;
using convert_support::HashColour;

namespace {

// Background and border are applied only for these two kinds. The main text and shape text take
// neither, since SetObjectBgColor and SetObjectBorder both return early when this is false.
bool IsFramed(MakeNoteDoc::TextboxType kind) {
  return kind == MakeNoteDoc::TEXTBOX_PLAIN || kind == MakeNoteDoc::TEXTBOX_OBJECT;
}

}  // namespace

void MakeNoteDoc::InitSavedInfoForParagraph(RStyleState* state) {
  // The Zent:: qualifier is required. Inside the member, the plain name would find the member
  // itself and recurse without end.
  Zent::InitSavedInfoForParagraph(state);
}

// Lends the builder's own spanState_ to the free function, which fills both text and spans.
// SetObjectTextAndStyle reads spanState_.nUsedStyleCount right after this call, so nothing that
// touches the state may run in between.
int MakeNoteDoc::GetTextAndStyle(const std::vector<MakeDCTVardoXml::l>& lines, String* text,
                                 SpanArray* spans) {
  return Zent::GetTextAndStyle(&spanState_, SpanSource(), lines, text, spans);
}

void MakeNoteDoc::MakeSpan(TextSpanInfo* spans, int styleIndex, int length, int capacity) {
  Zent::MakeSpan(&spanState_, SpanSource(), spans, styleIndex, length, capacity);
}

// Writes three consecutive entries per paragraph, in the order indent, alignment, line spacing, so
// paragraph 2 fills entries 6, 7 and 8. The caller's array must hold at least (paragraphIndex + 1)
// * 3 entries, because no capacity is passed in to check against. With a null array, no styles or
// a style index out of range, the entries stay untouched.
void MakeNoteDoc::MakeParagraph(TextParagraphInfo* paragraphs, int paragraphIndex, int styleIndex,
                                int length) {
  if (!paragraphs || !styles_) return;
  const auto& styles = styles_->GetStyles().paragraphStyles;
  if (styleIndex < 0 || static_cast<size_t>(styleIndex) >= styles.size()) return;
  const MakeDCTStylesXml::pPr& style = styles[static_cast<size_t>(styleIndex)];
  TextParagraphInfo& indent = paragraphs[paragraphIndex * 3];
  indent.type = TextParagraphInfo::TYPE_INDENT;
  indent.value = static_cast<uint32_t>(style.indLeft);
  indent.end = static_cast<uint16_t>(length);
  TextParagraphInfo& align = paragraphs[paragraphIndex * 3 + 1];
  align.type = TextParagraphInfo::TYPE_ALIGN;
  align.end = static_cast<uint16_t>(length);
  if (std::strcmp(style.jc, "left") == 0) {
    align.value = 0;
  } else if (std::strcmp(style.jc, "right") == 0) {
    align.value = 1;
  } else if (std::strcmp(style.jc, "center") == 0) {
    align.value = 2;
  } else if (std::strcmp(style.jc, "both") == 0) {
    align.value = 3;
  } else {
    __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeParagraph jc_val is wrong.");
  }
  TextParagraphInfo& spacing = paragraphs[paragraphIndex * 3 + 2];
  spacing.type = TextParagraphInfo::TYPE_LINE_SPACING;
  spacing.end = static_cast<uint16_t>(length);
  // The rule decides only how the number is to be read. style.line itself is passed on unscaled in
  // both cases.
  if (std::strcmp(style.lineRule, "fix") == 0) {
    spacing.value = ObjectTextBox::LINE_SPACING_PIXEL;
    spacing.secondValue = static_cast<float>(style.line);
  } else if (std::strcmp(style.lineRule, "percent") == 0) {
    spacing.value = ObjectTextBox::LINE_SPACING_PERCENT;
    spacing.secondValue = static_cast<float>(style.line);
  } else {
    __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::MakeParagraph Wrong lineRule:%s",
                        style.lineRule);
  }
}

// Builds one text box in a fixed order: text, frame, type, then resize and fit options, and puts
// it on the page last. The main text takes its lines from the page, so it alone may come without a
// legacy object; the check below is what makes the later use of legacy->type valid.
bool MakeNoteDoc::SetTextObject(int pageIndex, int objectIndex, TextboxType kind) {
  __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::SetTextObject PI:%d, OI:%d, type:%d",
                      pageIndex, objectIndex, kind);
  PageDoc* page = EnginePage(pageIndex);
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  if (!page || (kind != TEXTBOX_MAIN && !legacy)) return false;
  const bool isTemplate = kind == TEXTBOX_MAIN || kind == TEXTBOX_OBJECT;
  auto* box =
      static_cast<ObjectTextBox*>(PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX, isTemplate));
  if (!box) return false;

  int length = SetObjectTextAndStyle(box, pageIndex, objectIndex, kind);
  __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::SetTextObject nTextLen:%d", length);
  // Only shapes are dropped for having no text; other kinds are kept as empty boxes. The box is
  // not on a page yet, so it must be deleted here.
  if (kind == TEXTBOX_SHAPE && length == 0) {
    // A shape without text gets no text box.
    delete box;
    return false;
  }

  SetObjectFrame(box, pageIndex, objectIndex, kind);

  if (kind != TEXTBOX_MAIN) {
    SetObjectType(box, legacy->type);
  } else {
    // Has to run after SetObjectTextAndStyle, which leaves the spans unset when the text produced
    // none.
    const List* spans = box->GetSpans();
    if (!spans || spans->GetCount() == 0) {
      // An empty main text still carries the page's font size.
      TextSpanInfo size;
      size.type = TextSpanInfo::TYPE_FONT_SIZE;
      size.flag = 3;
      // The size is a twentieth of the document width, so a width of 800 gives 40. The memcpy
      // below stores the float's bit pattern in the value field, where a plain assignment could
      // convert the number instead.
      float value = static_cast<float>(documentWidth_ / 200.0 * 10.0);
      std::memcpy(&size.value, &value, sizeof value);
      box->AppendSpan(&size);
    }
    SetObjectType(box, 9);
    box->SetExtraDataInt(Text("MainTextbox"), 1);
    box->SetTextLineSpacingInfo(ObjectTextBox::LINE_SPACING_PERCENT,
                                TemplateInfo() == 15 ? 1.14f : 1.3f);
  }
  if (kind == TEXTBOX_MAIN || kind == TEXTBOX_OBJECT) {
    box->SetExtraDataInt(Text("isGuideLine"), 1);
  }
  box->SetResizeOption(ObjectBase::RESIZE_OPTION_2);
  if (kind == TEXTBOX_MAIN) {
    box->SetAutoFitOption(ObjectTextBox::AUTO_FIT_VERTICAL);
    // SetObjectFrame set the rectangle before auto fit was switched on, so the same rectangle is
    // applied again with the option in force.
    box->SetRect(box->GetRect(), true);
  } else {
    box->SetAutoFitOption(ObjectTextBox::AUTO_FIT_NONE);
  }
  return AppendToPage(page, box);
}

// Follows the TEXTBOX_OBJECT path of SetTextObject, with two differences: the caller supplies the
// type instead of the legacy object, and the box is made read-only. The text length is ignored, so
// a picker without text is still added.
bool MakeNoteDoc::SetTextPicker(int pageIndex, int objectIndex, int legacyType) {
  PageDoc* page = EnginePage(pageIndex);
  if (!page || !LegacyObject(pageIndex, objectIndex)) return false;
  auto* box = static_cast<ObjectTextBox*>(PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX, true));
  if (!box) return false;
  SetObjectTextAndStyle(box, pageIndex, objectIndex, TEXTBOX_OBJECT);
  SetObjectFrame(box, pageIndex, objectIndex, TEXTBOX_OBJECT);
  SetObjectType(box, legacyType);
  box->SetResizeOption(ObjectBase::RESIZE_OPTION_2);
  box->SetAutoFitOption(ObjectTextBox::AUTO_FIT_NONE);
  box->SetReadOnlyEnabled(true);
  box->SetExtraDataInt(Text("isGuideLine"), 1);
  return AppendToPage(page, box);
}

// Every setter is called for every kind and decides for itself whether it applies. For the main
// text only the rectangle takes effect; for shape text the background and border are skipped.
void MakeNoteDoc::SetObjectFrame(ObjectTextBox* box, int pageIndex, int objectIndex,
                                 TextboxType kind) {
  SetObjectRect(box, pageIndex, objectIndex, kind);
  SetObjectRotation(box, pageIndex, objectIndex, kind);
  SetObjectVerticalAlign(box, pageIndex, objectIndex, kind);
  SetObjectMargin(box, pageIndex, objectIndex, kind);
  SetObjectBgColor(box, pageIndex, objectIndex, kind);
  SetObjectBorder(box, pageIndex, objectIndex, kind);
}

// Returns the text length, or 0 without touching the box when there are no lines or the string
// cannot be constructed. SetTextObject relies on that 0 to discard empty shapes.
int MakeNoteDoc::SetObjectTextAndStyle(ObjectTextBox* box, int pageIndex, int objectIndex,
                                       TextboxType kind) {
  __android_log_print(ANDROID_LOG_WARN, nullptr,
                      "MakeNoteDoc::SetObjectTextAndStyle PI:%d, OI:%d, type:%d", pageIndex,
                      objectIndex, kind);
  const std::vector<MakeDCTVardoXml::l>* lines = nullptr;
  if (kind == TEXTBOX_MAIN) {
    const MakeDCTVardoXml::Page* page = LegacyPage(pageIndex);
    if (page) lines = &page->lines;
  } else {
    const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
    if (legacy) lines = &legacy->mshape.lines;
  }
  if (!lines) return 0;

  String text;
  if (!text.Construct()) return 0;
  SpanArray spans;
  int length = GetTextAndStyle(*lines, &text, &spans);
  box->SetText(&text);
  List list;
  if (list.Construct()) {
    // The list holds pointers into the storage of spans, so spans must stay alive and unresized
    // until SetSpan returns. Both limits are needed: with 5 styles used and room for 3, only 3 are
    // added.
    for (int i = 0; i < spanState_.nUsedStyleCount && i < spans.capacity(); ++i) {
      list.Add(&spans.data()[i]);
    }
    if (list.GetCount() > 0) box->SetSpan(&list);
  }
  __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::SetObjectTextAndStyle nTextLen:%d",
                      length);
  return length;
}

// Gives the page area inside the margins in twips, or an empty rectangle if the page is missing.
void MakeNoteDoc::GetBasicTextRect(RectF* rect, int pageIndex) const {
  *rect = RectF{0, 0, 0, 0};
  const MakeDCTVardoXml::Page* page = LegacyPage(pageIndex);
  if (!page) return;
  rect->left = static_cast<float>(page->marginLeft);
  rect->top = static_cast<float>(page->marginTop);
  // The document size is in pixels and the margins in twips, so the size is converted before
  // subtracting. With a factor of 0.1, a width of 1000 becomes 10000, and a right margin of 500
  // puts the edge at 9500.
  rect->right = static_cast<float>(documentWidth_ / kTwipToPx - page->marginRight);
  rect->bottom = static_cast<float>(documentHeight_ / kTwipToPx - page->marginBottom);
}

// The two sources use different units, twips for the page area and points for objects, so each
// needs its own conversion before the box gets its pixel rectangle.
void MakeNoteDoc::SetObjectRect(ObjectTextBox* box, int pageIndex, int objectIndex,
                                TextboxType kind) {
  RectF rect;
  if (kind == TEXTBOX_MAIN) {
    GetBasicTextRect(&rect, pageIndex);
    RectResizingTwipToPx(&rect);
  } else {
    GetVardoObjRect(&rect, pageIndex, objectIndex);
    RectResizingPtToPx(&rect);
  }
  box->SetRect(rect, true);
}

void MakeNoteDoc::SetObjectRotation(ObjectTextBox* box, int pageIndex, int objectIndex,
                                    TextboxType kind) {
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  if (kind == TEXTBOX_MAIN || !legacy || legacy->mshape.rotation == 0) return;
  box->SetRotation(static_cast<float>(legacy->mshape.rotation));
}

void MakeNoteDoc::SetObjectVerticalAlign(ObjectTextBox* box, int pageIndex, int objectIndex,
                                         TextboxType kind) {
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  if (kind == TEXTBOX_MAIN || !legacy) return;
  // Any other value leaves the gravity the box was created with.
  if (std::strcmp(legacy->mshape.textboxStyle, "middle") == 0) {
    box->SetGravity(ObjectTextBox::GRAVITY_CENTER);
  }
}

void MakeNoteDoc::SetObjectMargin(ObjectTextBox* box, int pageIndex, int objectIndex,
                                  TextboxType kind) {
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  // insetPresent separates a missing inset from one of four zeros: the first keeps the box's own
  // margins, the second sets them to zero.
  if (kind == TEXTBOX_MAIN || !legacy || !legacy->mshape.insetPresent) return;
  const int* inset = legacy->mshape.inset;
  box->SetMargin(FloatResizingTwipToPx(inset[0]), FloatResizingTwipToPx(inset[1]),
                 FloatResizingTwipToPx(inset[2]), FloatResizingTwipToPx(inset[3]));
}

void MakeNoteDoc::SetObjectBgColor(ObjectTextBox* box, int pageIndex, int objectIndex,
                                   TextboxType kind) {
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  if (!IsFramed(kind) || !legacy) return;
  const MakeDCTVardoXml::shape& shape = legacy->mshape;
  if (shape.fillcolor[0] == '\0') return;
  // An empty opacity means none was given, and the fill applies. Text that does not parse also
  // yields 0.0 and skips the fill. Any other value, such as 0.5, only lets the fill through and
  // does not alter the colour.
  if (shape.opacity[0] != '\0' && std::strtod(shape.opacity, nullptr) == 0.0) return;
  if (shape.fillcolor[0] == '#') {
    box->SetBackgroundColor(HashColour(shape.fillcolor));
  } else {
    __android_log_print(ANDROID_LOG_WARN, nullptr, "BgColor is %s. need convert!", shape.fillcolor);
  }
}

void MakeNoteDoc::SetObjectBorder(ObjectTextBox* box, int pageIndex, int objectIndex,
                                  TextboxType kind) {
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  // A zero weight means no border, so the colour is not looked at either.
  if (!IsFramed(kind) || !legacy || legacy->mshape.strokeweight == 0) return;
  const MakeDCTVardoXml::shape& shape = legacy->mshape;
  box->SetLineBorderWidth(FloatResizingTwipToPx(shape.strokeweight));
  if (shape.strokecolor[0] == '#') {
    box->SetLineBorderColor(HashColour(shape.strokecolor));
  } else if (std::strcmp(shape.strokecolor, "black") == 0) {
    box->SetLineBorderColor(0xFF000000u);
  } else {
    __android_log_print(ANDROID_LOG_WARN, nullptr, "LineColor is %s. need convert!",
                        shape.strokecolor);
  }
}

}  // namespace Zent
