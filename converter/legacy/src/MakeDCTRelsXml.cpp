/*
 * Builds a list of relationship targets. An entry is reset by InitRelationship, filled by
 * InputDCTinfo and appended by PushBackRelationship. The push copies the working entry without
 * clearing it, so a skipped reset would carry the old target into the next entry.
 */
#include "legacy/MakeDCTRelsXml.h"

#include <cstring>

#include "ModelText.h"

namespace Zent {

using Relationship = MakeDCTRelsXml::Relationship;

class MakeDCTRelsXmlImpl {
 public:
  MakeDCTRelsXml* self = nullptr;
  std::vector<Relationship> relationships;
  Relationship current{};
};

MakeDCTRelsXml::MakeDCTRelsXml() : mImpl(new MakeDCTRelsXmlImpl) {}

MakeDCTRelsXml::~MakeDCTRelsXml() { delete mImpl; }

bool MakeDCTRelsXml::Create() {
  mImpl->self = this;
  return true;
}

void MakeDCTRelsXml::Destroy() {
  std::vector<Relationship>().swap(mImpl->relationships);
  mImpl->current = Relationship{};
}

void MakeDCTRelsXml::InitRelationship() { mImpl->current = Relationship{}; }

void MakeDCTRelsXml::InputDCTinfo(const char* element, const char* attribute, const char* value) {
  if (!element || !attribute || !value) return;
  if (std::strcmp(element, "Relationship") == 0 && std::strcmp(attribute, "Target") == 0) {
    // A target too long for its field is not cut: the field keeps what it held, and the entry can
    // still be pushed.
    ModelText::Store(mImpl->current.target, value);
  }
}

void MakeDCTRelsXml::PushBackRelationship() { mImpl->relationships.push_back(mImpl->current); }

const std::vector<Relationship>& MakeDCTRelsXml::GetRelationships() const {
  return mImpl->relationships;
}

}  // namespace Zent
