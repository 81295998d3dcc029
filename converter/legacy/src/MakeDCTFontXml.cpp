/*
 * Collects font names in document order through one working record that is cleared, filled and
 * then copied to the list. A run style names its font by index into this list, so entries must not
 * be reordered or merged.
 */
#include "legacy/MakeDCTFontXml.h"

#include <cstring>

#include "ModelText.h"

namespace Zent {

using FontInfo = MakeDCTFontXml::FontXmlDCTInfo;

class MakeDCTFontXmlImpl {
 public:
  MakeDCTFontXml* self = nullptr;
  std::vector<FontInfo> fonts;
  FontInfo current{};
};

MakeDCTFontXml::MakeDCTFontXml() : mImpl(new MakeDCTFontXmlImpl) {}

MakeDCTFontXml::~MakeDCTFontXml() { delete mImpl; }

bool MakeDCTFontXml::Create() {
  mImpl->self = this;
  return true;
}

void MakeDCTFontXml::Destroy() {
  std::vector<FontInfo>().swap(mImpl->fonts);
  mImpl->current = FontInfo{};
}

void MakeDCTFontXml::InitFontXmlDCTInfo() { mImpl->current = FontInfo{}; }

void MakeDCTFontXml::InputDCTinfo(const char* element, const char*, const char* value) {
  if (!element || !value) return;
  if (std::strcmp(element, "vd:font") == 0) ModelText::Store(mImpl->current.name, value);
}

// A record whose name is still empty is appended too, so the indexes of later fonts do not shift.
void MakeDCTFontXml::PushBackFontXmlDCTInfo() { mImpl->fonts.push_back(mImpl->current); }

const std::vector<FontInfo>& MakeDCTFontXml::GetFonts() const { return mImpl->fonts; }

}  // namespace Zent
