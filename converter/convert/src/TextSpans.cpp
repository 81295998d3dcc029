#include "convert/TextSpans.h"

#include <android/log.h>
#include <base/String.h>

#include <cstdint>
#include <cstring>

namespace Zent {

namespace {

// Replacements of the bullet letters of the legacy symbol font, by the first
// byte of a run's bullet text.
const struct {
  unsigned char letter;
  const char* replacement;
} kBullets[] = {
    {'l', "\xE2\x97\x8F"},  // U+25CF BLACK CIRCLE
    {'n', "\xE2\x96\xA0"},  // U+25A0 BLACK SQUARE
    {'u', "\xE2\x97\x86"},  // U+25C6 BLACK DIAMOND
    {0xC3, "\xE2\x88\x9A"},  // U+221A SQUARE ROOT
};

const char* RunText(const MakeDCTVardoXml::r& run) {
  unsigned char first = static_cast<unsigned char>(run.bulletText[0]);
  if (first == 0) return run.text.c_str();
  for (const auto& bullet : kBullets) {
    if (bullet.letter == first) return bullet.replacement;
  }
  return run.bulletText;
}

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Span positions live in 16 bits; the box keeps at most MAX_TEXT_LENGTH units.
uint16_t Position(int value) {
  if (value < 0) return 0;
  if (value > ObjectTextBox::MAX_TEXT_LENGTH) return ObjectTextBox::MAX_TEXT_LENGTH;
  return static_cast<uint16_t>(value);
}

// A run whose spans are not written: its text still takes room, and the style
// chain is broken so that the next run's range starts after it.
void SkipRun(RStyleState* state, int length) {
  state->end += length;
  state->iBeforeStyleIndex = -1;
}

}  // namespace

void InitSavedInfoForParagraph(RStyleState* state) { *state = RStyleState(); }

SpanArray::~SpanArray() { FreeStrings(); }

void SpanArray::FreeStrings() {
  for (auto& span : spans_) {
    delete span.text;
    span.text = nullptr;
  }
}

void SpanArray::Reset(int capacity) {
  FreeStrings();
  spans_.assign(capacity > 0 ? static_cast<size_t>(capacity) : 0, TextSpanInfo());
}

float RunFontSize(int size, const SpanStyleSource& source) {
  float value = 7.0f;
  if (size != 0) {
    const float k = source.template15 ? 230.0f : 200.0f;
    const float ratio = source.pageWidth / k;
    value = static_cast<float>(size * 1.3333333 * 0.125 * ratio);
  }
  if (source.scaled) value *= source.scale;
  return value;
}

void MakeSpan(RStyleState* state, const SpanStyleSource& source, TextSpanInfo* spans,
              int styleIndex, int length, int capacity) {
  const std::vector<MakeDCTStylesXml::rPr>* runStyles =
      source.styles ? &source.styles->GetStyles().runStyles : nullptr;
  if (styleIndex < 0 || !runStyles || static_cast<size_t>(styleIndex) >= runStyles->size()) {
    __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeSpan fail. wrong iRStyle:[%d]",
                        styleIndex);
    SkipRun(state, length);
    return;
  }

  if (styleIndex == state->iBeforeStyleIndex) {
    if (state->iBeforeStyleIndex_End >= capacity) {
      __android_log_print(ANDROID_LOG_WARN, nullptr,
                          "MakeSpan fail. wrong tRStyle.iBeforeStyleIndex_End:[%d / spanArrSize]",
                          state->iBeforeStyleIndex_End);
      SkipRun(state, length);
      return;
    }
    state->end += length;
    for (int i = state->iBeforeStyleIndex_Start; i <= state->iBeforeStyleIndex_End; ++i) {
      spans[i].end = Position(state->end);
    }
    return;
  }

  state->start = state->end;
  state->end = state->start + length;
  state->iBeforeStyleIndex_Start = state->nUsedStyleCount;
  if (state->nUsedStyleCount >= capacity) {
    __android_log_print(ANDROID_LOG_WARN, nullptr,
                        "MakeSpan fail. wrong tRStyle.nUsedStyleCount:[%d / spanArrSize]",
                        state->nUsedStyleCount);
    state->iBeforeStyleIndex = -1;
    return;
  }

  const MakeDCTStylesXml::rPr& style = (*runStyles)[styleIndex];
  int written = state->nUsedStyleCount;
  bool full = false;
  // Every write is checked against the capacity, not only the first.
  auto put = [&](uint32_t type, uint32_t flag, uint32_t value) -> TextSpanInfo* {
    if (written >= capacity) {
      full = true;
      return nullptr;
    }
    TextSpanInfo* span = &spans[written++];
    span->type = type;
    span->start = Position(state->start);
    span->end = Position(state->end);
    span->flag = flag;
    span->value = value;
    return span;
  };

  // The stored colour is already the opaque ARGB value.
  if (style.colour == 0) {
    put(TextSpanInfo::TYPE_FOREGROUND_COLOR, 0, 0xFF000000u);
  } else {
    put(TextSpanInfo::TYPE_FOREGROUND_COLOR, 3, style.colour);
  }
  put(TextSpanInfo::TYPE_FONT_SIZE, 3, FloatBits(RunFontSize(style.size, source)));
  if (style.underline) put(TextSpanInfo::TYPE_UNDERLINE, 0, 1);
  if (style.italic) put(TextSpanInfo::TYPE_ITALIC, 0, 1);
  if (style.bold) put(TextSpanInfo::TYPE_BOLD, 0, 1);

  const std::vector<MakeDCTFontXml::FontXmlDCTInfo>* fonts =
      source.fonts ? &source.fonts->GetFonts() : nullptr;
  if (fonts && !fonts->empty()) {
    size_t index = 0;
    if (style.font > 0 && static_cast<size_t>(style.font) < fonts->size()) {
      index = static_cast<size_t>(style.font);
    }
    String* name = new String();
    if (name->Construct((*fonts)[index].name)) {
      TextSpanInfo* span = put(TextSpanInfo::TYPE_FONT_NAME, 0, 0);
      if (span) {
        span->text = name;
        name = nullptr;
      }
    }
    delete name;
  }
  if (full) {
    __android_log_print(ANDROID_LOG_WARN, nullptr,
                        "MakeSpan fail. wrong tRStyle.nUsedStyleCount:[%d / spanArrSize]", written);
  }

  state->nUsedStyleCount = written;
  state->iBeforeStyleIndex_End = written - 1;
  state->iBeforeStyleIndex = styleIndex;
}

int GetTextAndStyle(RStyleState* state, const SpanStyleSource& source,
                    const std::vector<MakeDCTVardoXml::l>& lines, String* text,
                    SpanArray* spans) {
  __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::GetTextAndStyle");
  text->Clear();
  InitSavedInfoForParagraph(state);

  uint64_t runCount = 0;
  for (const auto& line : lines) runCount += line.runs.size();
  // 9 records per run. A text box keeps at most MAX_TEXT_LENGTH units, so a
  // text of more runs than kMaxRuns (only a hostile note has them) gets the
  // spans of its first kMaxRuns runs rather than an array of any size.
  constexpr uint64_t kMaxRuns = 65536;
  uint64_t capacity = (runCount < kMaxRuns ? runCount : kMaxRuns) * 9;
  spans->Reset(static_cast<int>(capacity));

  for (size_t li = 0; li < lines.size(); ++li) {
    const auto& runs = lines[li].runs;
    for (size_t ri = 0; ri < runs.size(); ++ri) {
      const MakeDCTVardoXml::r& run = runs[ri];
      bool lastOfAll = li + 1 == lines.size() && ri + 1 == runs.size();
      if (lastOfAll && run.length == -1) break;
      String piece;
      int length = 0;
      if (piece.Construct(RunText(run))) {
        length = piece.GetLength();
        if (length > 0) text->Append(&piece);
      }
      MakeSpan(state, source, spans->data(), run.rStyle, length, spans->capacity());
    }
  }
  int total = text->GetLength();
  __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::GetTextAndStyle end(%d)", total);
  return total;
}

}  // namespace Zent
