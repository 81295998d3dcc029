// Models of the relationship lists of the main, master and settings parts
// ("vardo/_rels/vardo.xml.rels", "vardo/_rels/master.xml.rels",
// "vardo/_rels/settings.xml.rels"). Each keeps the "Target" of every
// "Relationship" element in document order; a relationship id names an entry
// by its position (see legacy/RelationshipLookup.h).
#pragma once

#include <vector>

namespace Zent {

class MakeDCTRelsXmlImpl;

class MakeDCTRelsXml {
 public:
  struct Relationship {
    char target[128];  // "Target"; a value of 128 bytes or more is not kept
  };

  MakeDCTRelsXml();
  virtual ~MakeDCTRelsXml();
  MakeDCTRelsXml(const MakeDCTRelsXml&) = delete;
  MakeDCTRelsXml& operator=(const MakeDCTRelsXml&) = delete;

  // Records already collected are kept. Always true.
  bool Create();
  void Destroy();

  void InitRelationship();
  // Knows "Target" of "Relationship"; other attributes are not read.
  void InputDCTinfo(const char* element, const char* attribute, const char* value);
  void PushBackRelationship();

  const std::vector<Relationship>& GetRelationships() const;

 private:
  MakeDCTRelsXmlImpl* mImpl;
};

class MakeDCTVardoXmlRels : public MakeDCTRelsXml {};
class MakeDCTMasterXmlRels : public MakeDCTRelsXml {};
class MakeDCTSettingsXmlRels : public MakeDCTRelsXml {};

}  // namespace Zent
