// Model of the field part ("vardo/field.xml"): the link targets, indexed from 0
// by an object's hyperlink number.
#pragma once

#include <vector>

namespace Zent {

class MakeDCTFieldXmlImpl;

class MakeDCTFieldXml {
 public:
  struct FieldXmlDCTInfo {
    char linkTarget[128];
  };

  MakeDCTFieldXml();
  ~MakeDCTFieldXml();
  MakeDCTFieldXml(const MakeDCTFieldXml&) = delete;
  MakeDCTFieldXml& operator=(const MakeDCTFieldXml&) = delete;

  bool Create();  // records already collected are kept; always true
  void Destroy();

  void InitFieldXmlDCTInfo();
  // The value of any attribute of "vd:linkTarget" is copied into the current
  // entry, cut to 127 bytes.
  void InputDCTinfo(const char* element, const char* attribute, const char* value);
  void PushBackFieldXmlDCTInfo();

  const std::vector<FieldXmlDCTInfo>& GetFields() const;

 private:
  MakeDCTFieldXmlImpl* mImpl;
};

}  // namespace Zent
