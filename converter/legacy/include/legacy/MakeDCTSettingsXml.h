// Model of the settings part ("vardo/settings.xml"): fixed settings and the
// note's voice records. The password fields are kept for completeness; nothing
// in the converter logs them.
#pragma once

#include <vector>

namespace Zent {

class MakeDCTSettingsXmlImpl;

class MakeDCTSettingsXml {
 public:
  // The "vd:val" of the named element (text of 128 bytes), except `pw` ("vd:pw"
  // of "vd:password") and the two numbers.
  struct Settings {
    char password[128];
    char pw[64];
    char toolbarMode[128];
    char pageTag[128];
    char pageFavorite[128];  // '1' as first character: the note is a favourite
    char voiceRecord[128];
    char defaultTabStop[128];
    char TemplateInfo[128];  // read as a number by the builder
    char MaxObjectID[128];
    char Revision[128];
    int zoomPercent;  // "vd:percent" of "vd:zoom"
    int Totalpages;   // "vd:val" of "vd:Totalpages"
  };

  struct VoiceMemoRid {
    char rId[16];  // "r:id" of "vd:vardoRecord", a settings relationship id
  };

  MakeDCTSettingsXml();
  ~MakeDCTSettingsXml();
  MakeDCTSettingsXml(const MakeDCTSettingsXml&) = delete;
  MakeDCTSettingsXml& operator=(const MakeDCTSettingsXml&) = delete;

  bool Create();  // records already collected are kept; always true
  void Destroy();

  void InitVoiceMemoRid();
  void InputDCTinfo(const char* element, const char* attribute, const char* value);
  void PushBackVoiceMemoRid();

  const Settings& GetSettings() const;
  const std::vector<VoiceMemoRid>& GetVoiceMemoRids() const;

 private:
  MakeDCTSettingsXmlImpl* mImpl;
};

}  // namespace Zent
