/*
 * Collects paragraph styles and run styles in two separate lists. Each kind has its own working
 * entry, reset by InitpPr or InitrPr and appended as a copy by PushBackpPr or PushBackrPr, so
 * filling one does not disturb the other. InputDCTinfo picks the entry by element name, while
 * bold, italic and underline come in through setters.
 */
#include "legacy/MakeDCTStylesXml.h"

#include <string_view>

#include "ModelText.h"

namespace Zent {

using ParagraphStyle = MakeDCTStylesXml::pPr;
using RunStyle = MakeDCTStylesXml::rPr;

class MakeDCTStylesXmlImpl {
 public:
  MakeDCTStylesXml* self = nullptr;
  MakeDCTStylesXml::StylesXmlDCTInfo styles;
  ParagraphStyle paragraph{};
  RunStyle run{};
};

MakeDCTStylesXml::MakeDCTStylesXml() : mImpl(new MakeDCTStylesXmlImpl) {}

MakeDCTStylesXml::~MakeDCTStylesXml() { delete mImpl; }

bool MakeDCTStylesXml::Create() {
  mImpl->self = this;
  return true;
}

void MakeDCTStylesXml::Destroy() {
  mImpl->styles = StylesXmlDCTInfo{};
  mImpl->paragraph = ParagraphStyle{};
  mImpl->run = RunStyle{};
}

void MakeDCTStylesXml::InitpPr() { mImpl->paragraph = ParagraphStyle{}; }

void MakeDCTStylesXml::InitrPr() { mImpl->run = RunStyle{}; }

// The flag stays set until InitrPr clears the run, so this call belongs between InitrPr and
// PushBackrPr; the same goes for the two setters below.
void MakeDCTStylesXml::SetBold() { mImpl->run.bold = 1; }

void MakeDCTStylesXml::SetItalic() { mImpl->run.italic = 1; }

void MakeDCTStylesXml::SetUnderline() { mImpl->run.underline = 1; }

void MakeDCTStylesXml::InputDCTinfo(const char* element, const char* attribute, const char* value) {
  if (!element || !attribute || !value) return;
  std::string_view e(element);
  std::string_view a(attribute);
  ParagraphStyle& p = mImpl->paragraph;
  RunStyle& r = mImpl->run;
  if (e == "vd:spacing") {
    if (a == "vd:line") p.line = ModelText::Decimal(value);
    if (a == "vd:lineRule") ModelText::Store(p.lineRule, value);
  } else if (e == "vd:jc") {
    if (a == "vd:val") ModelText::Store(p.jc, value);
  } else if (e == "vd:ind") {
    if (a == "vd:left") p.indLeft = ModelText::Decimal(value);
    if (a == "vd:firstLine") p.indFirstLine = ModelText::Decimal(value);
  } else if (e == "vd:bidi") {
    if (a == "vd:val") p.bidi = ModelText::Decimal(value);
  } else if (e == "vd:rFonts") {
    if (a == "vd:ascii") r.font = ModelText::Decimal(value);
  } else if (e == "vd:sz") {
    if (a == "vd:val") r.size = ModelText::Decimal(value);
  } else if (e == "vd:color") {
    // For values up to FFFFFF the unsigned subtraction wraps and fills the top byte: FF0000 gives
    // 0x00FF0000 - 0x01000000 = 0xFFFF0000. Text without leading hex digits reads as 0 and gives
    // 0xFF000000.
    if (a == "vd:val") r.colour = ModelText::Hexadecimal(value) - 0x1000000u;
  }
}

void MakeDCTStylesXml::PushBackpPr() { mImpl->styles.paragraphStyles.push_back(mImpl->paragraph); }

void MakeDCTStylesXml::PushBackrPr() { mImpl->styles.runStyles.push_back(mImpl->run); }

const MakeDCTStylesXml::StylesXmlDCTInfo& MakeDCTStylesXml::GetStyles() const {
  return mImpl->styles;
}

}  // namespace Zent
