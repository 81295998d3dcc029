/*
 * Collects the link targets of the field part in document order, one working record at a time:
 * clear it, fill it, append a copy. The order must be kept, since an object's hyperlink is an
 * index into this list.
 */
#include "legacy/MakeDCTFieldXml.h"

#include <cstring>

#include "ModelText.h"

namespace Zent {

using FieldInfo = MakeDCTFieldXml::FieldXmlDCTInfo;

class MakeDCTFieldXmlImpl {
 public:
  MakeDCTFieldXml* self = nullptr;
  std::vector<FieldInfo> fields;
  FieldInfo current{};
};

MakeDCTFieldXml::MakeDCTFieldXml() : mImpl(new MakeDCTFieldXmlImpl) {}

MakeDCTFieldXml::~MakeDCTFieldXml() { delete mImpl; }

bool MakeDCTFieldXml::Create() {
  mImpl->self = this;
  return true;
}

void MakeDCTFieldXml::Destroy() {
  std::vector<FieldInfo>().swap(mImpl->fields);
  mImpl->current = FieldInfo{};
}

void MakeDCTFieldXml::InitFieldXmlDCTInfo() { mImpl->current = FieldInfo{}; }

// The attribute name is not looked at: each attribute of "vd:linkTarget" is written to the same
// field.
void MakeDCTFieldXml::InputDCTinfo(const char* element, const char*, const char* value) {
  if (!element || !value) return;
  if (std::strcmp(element, "vd:linkTarget") == 0)
    ModelText::StoreCut(mImpl->current.linkTarget, value);
}

void MakeDCTFieldXml::PushBackFieldXmlDCTInfo() { mImpl->fields.push_back(mImpl->current); }

const std::vector<FieldInfo>& MakeDCTFieldXml::GetFields() const { return mImpl->fields; }

}  // namespace Zent
