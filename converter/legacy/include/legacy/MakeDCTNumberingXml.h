// Model of the numbering part ("vardo/numbering.xml"): the "vd:val" of each
// "vd:bulletOrgType". The document builder does not use it.
#pragma once

#include <vector>

namespace Zent {

class MakeDCTNumberingXmlImpl;

class MakeDCTNumberingXml {
 public:
  MakeDCTNumberingXml();
  ~MakeDCTNumberingXml();
  MakeDCTNumberingXml(const MakeDCTNumberingXml&) = delete;
  MakeDCTNumberingXml& operator=(const MakeDCTNumberingXml&) = delete;

  bool Create();  // records already collected are kept; always true
  void Destroy();

  void InitNumberingXmlDCTInfo();
  void InputDCTinfo(const char* element, const char* attribute, const char* value);
  void PushBackNumberingXmlDCTInfo();

  const std::vector<int>& GetBulletOrgTypes() const;

 private:
  MakeDCTNumberingXmlImpl* mImpl;
};

}  // namespace Zent
