// Model of the font part ("vardo/font.xml"): the font names, indexed by a run
// style's font number.
#pragma once

#include <vector>

namespace Zent {

class MakeDCTFontXmlImpl;

class MakeDCTFontXml {
 public:
  struct FontXmlDCTInfo {
    char name[32];
  };

  MakeDCTFontXml();
  ~MakeDCTFontXml();
  MakeDCTFontXml(const MakeDCTFontXml&) = delete;
  MakeDCTFontXml& operator=(const MakeDCTFontXml&) = delete;

  bool Create();  // records already collected are kept; always true
  void Destroy();

  void InitFontXmlDCTInfo();
  // Every attribute of "vd:font", in order, replaces the current name when its
  // value is shorter than 32 bytes.
  void InputDCTinfo(const char* element, const char* attribute, const char* value);
  void PushBackFontXmlDCTInfo();

  const std::vector<FontXmlDCTInfo>& GetFonts() const;

 private:
  MakeDCTFontXmlImpl* mImpl;
};

}  // namespace Zent
