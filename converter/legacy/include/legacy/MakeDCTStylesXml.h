// Model of the styles part ("vardo/styles.xml"): paragraph styles (not applied
// by the builder) and run styles, indexed by a run's rStyle.
#pragma once

#include <cstdint>
#include <vector>

namespace Zent {

class MakeDCTStylesXmlImpl;

class MakeDCTStylesXml {
 public:
  struct pPr {
    int line;           // "vd:line" of "vd:spacing"
    char lineRule[16];  // "vd:lineRule" of "vd:spacing"
    char jc[16];        // "vd:val" of "vd:jc"
    int indLeft;        // "vd:left" of "vd:ind"
    int indFirstLine;   // "vd:firstLine" of "vd:ind"
    int bidi;           // "vd:val" of "vd:bidi"
  };

  struct rPr {
    int font;  // "vd:ascii" of "vd:rFonts": index into the font list
    int size;  // "vd:val" of "vd:sz", half points
    // "vd:val" of "vd:color" read as hexadecimal, less 0x1000000 modulo 2^32:
    // RRGGBB becomes the opaque 0xFFRRGGBB; 0 when the element is absent.
    uint32_t colour;
    uint8_t underline;  // "vd:u" present
    uint8_t italic;     // "vd:i" present
    uint8_t bold;       // "vd:b" present, whatever its value
  };

  // What the styles part holds.
  struct StylesXmlDCTInfo {
    std::vector<pPr> paragraphStyles;
    std::vector<rPr> runStyles;
  };

  MakeDCTStylesXml();
  ~MakeDCTStylesXml();
  MakeDCTStylesXml(const MakeDCTStylesXml&) = delete;
  MakeDCTStylesXml& operator=(const MakeDCTStylesXml&) = delete;

  bool Create();  // records already collected are kept; always true
  void Destroy();

  void InitpPr();
  void InitrPr();
  void SetBold();
  void SetItalic();
  void SetUnderline();
  void InputDCTinfo(const char* element, const char* attribute, const char* value);
  void PushBackpPr();
  void PushBackrPr();

  const StylesXmlDCTInfo& GetStyles() const;

 private:
  MakeDCTStylesXmlImpl* mImpl;
};

}  // namespace Zent
