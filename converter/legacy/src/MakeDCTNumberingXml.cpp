/*
 * Gathers one integer per numbering entry: the Init call sets the working value to 0, InputDCTinfo
 * overwrites it when the bullet type arrives, and the push appends it to the list. Create keeps
 * values that are already stored; Destroy empties the list.
 */
#include "legacy/MakeDCTNumberingXml.h"

#include <cstring>

#include "ModelText.h"

namespace Zent {

class MakeDCTNumberingXmlImpl {
 public:
  MakeDCTNumberingXml* self = nullptr;
  std::vector<int> values;
  int current = 0;
};

MakeDCTNumberingXml::MakeDCTNumberingXml() : mImpl(new MakeDCTNumberingXmlImpl) {}

MakeDCTNumberingXml::~MakeDCTNumberingXml() { delete mImpl; }

bool MakeDCTNumberingXml::Create() {
  mImpl->self = this;
  return true;
}

void MakeDCTNumberingXml::Destroy() {
  std::vector<int>().swap(mImpl->values);
  mImpl->current = 0;
}

void MakeDCTNumberingXml::InitNumberingXmlDCTInfo() { mImpl->current = 0; }

void MakeDCTNumberingXml::InputDCTinfo(const char* element, const char* attribute,
                                       const char* value) {
  if (!element || !attribute || !value) return;
  if (std::strcmp(element, "vd:bulletOrgType") == 0 && std::strcmp(attribute, "vd:val") == 0) {
    mImpl->current = ModelText::Decimal(value);
  }
}

// An entry without a bullet type is stored as 0, so positions in the list still follow the order
// of the pushes.
void MakeDCTNumberingXml::PushBackNumberingXmlDCTInfo() { mImpl->values.push_back(mImpl->current); }

const std::vector<int>& MakeDCTNumberingXml::GetBulletOrgTypes() const { return mImpl->values; }

}  // namespace Zent
