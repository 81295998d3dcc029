// Character styles of converted text: the runs of legacy lines joined into one
// text, and each run's style turned into the spans of a text box.
//
// A run's spans are, in this order: the text colour, the font size, underline,
// italic and bold (each only when the style has it) and the font name. Runs in a
// row with the same style share one set of spans that grows over them. Spans are
// written into an array of fixed capacity (9 per legacy run); a write that does
// not fit is dropped with a warning, the text itself is always kept.
#pragma once

#include <content/ObjectTextBox.h>
#include <legacy/MakeDCTFontXml.h>
#include <legacy/MakeDCTStylesXml.h>
#include <legacy/MakeDCTVardoXml.h>

#include <vector>

namespace Zent {

class String;

// The span state kept while one text is converted.
struct RStyleState {
  int nUsedStyleCount = 0;        // spans written so far
  int iBeforeStyleIndex = -1;     // the previous run's style, -1 at the start
  int start = 0;                  // range of the current style, UTF-16 positions
  int end = 0;                    // also where the next range starts
  int iBeforeStyleIndex_Start = 0;  // first span of the current style
  int iBeforeStyleIndex_End = 0;    // last span of the current style
};

// Resets a span state: count 0, previous style -1, the rest 0.
void InitSavedInfoForParagraph(RStyleState* state);

// What a run style turns into spans against.
struct SpanStyleSource {
  const MakeDCTStylesXml* styles = nullptr;  // no styles: every run is rejected
  const MakeDCTFontXml* fonts = nullptr;     // no fonts: no font-name span
  float pageWidth = 0.0f;                    // W of the converted page
  bool template15 = false;                   // "vd:TemplateInfo" is 15
  bool scaled = false;
  float scale = 1.0f;
};

// The spans of a converted text. Owns the font-name strings of its type-4
// spans; they are freed with it.
class SpanArray {
 public:
  SpanArray() = default;
  ~SpanArray();
  SpanArray(const SpanArray&) = delete;
  SpanArray& operator=(const SpanArray&) = delete;

  // Frees what it holds and makes `capacity` cleared records.
  void Reset(int capacity);
  TextSpanInfo* data() { return spans_.data(); }
  const TextSpanInfo* data() const { return spans_.data(); }
  int capacity() const { return static_cast<int>(spans_.size()); }

 private:
  void FreeStrings();
  std::vector<TextSpanInfo> spans_;
};

// Font size of a run style of `size` half points on a page `pageWidth` pixels
// wide: size x 1.3333333 x 0.125 x (W / K) in double precision, K 230 for
// template 15 and 200 otherwise (W / K in single precision); 7.0 for size 0;
// times the scale when the page is scaled.
float RunFontSize(int size, const SpanStyleSource& source);

// The spans of one run of `length` UTF-16 units with run style `styleIndex`,
// into `spans` of `capacity` records. A style out of range, or spans that do
// not fit, are dropped with a warning; the run's text still moves the next
// range along, and the run ends the current style's range.
void MakeSpan(RStyleState* state, const SpanStyleSource& source, TextSpanInfo* spans,
              int styleIndex, int length, int capacity);

// Joins the runs of `lines` into `text` (a constructed String, cleared first)
// and builds their spans into `spans` (9 records per run, for at most 65536
// runs: later runs keep their text without spans). The paragraph end
// that closes the last line is left out; a run whose bullet text starts with a
// letter of the legacy symbol font contributes its replacement character, one
// with another bullet text that text itself. Returns the text's length in
// UTF-16 units.
int GetTextAndStyle(RStyleState* state, const SpanStyleSource& source,
                    const std::vector<MakeDCTVardoXml::l>& lines, String* text,
                    SpanArray* spans);

}  // namespace Zent
