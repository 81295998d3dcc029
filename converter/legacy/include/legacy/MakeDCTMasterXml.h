// Model of the master part ("vardo/master.xml"): the master pages and, of each,
// the objects that are background pictures (insertimagetype 1).
#pragma once

#include <vector>

namespace Zent {

class MakeDCTMasterXmlImpl;

class MakeDCTMasterXml {
 public:
  struct VardoObj {
    int insertimagetype;  // "vd:insertimagetype" of "vd:VardoObj"
    char imageId[16];     // "r:id" of "v:imagedata", a master relationship id
  };

  struct MasterPage {
    int pgNum;  // "vd:pgNum" of "vd:pagePr"
    std::vector<VardoObj> objects;
  };

  MakeDCTMasterXml();
  ~MakeDCTMasterXml();
  MakeDCTMasterXml(const MakeDCTMasterXml&) = delete;
  MakeDCTMasterXml& operator=(const MakeDCTMasterXml&) = delete;

  // Resets the page index; records already collected are kept. Always true.
  bool Create();
  void Destroy();

  // Clears the current master page and opens it.
  void InitPage();
  void InitVardoObj();
  // Knows "vd:pgNum" of "vd:pagePr", "vd:insertimagetype" of "vd:VardoObj" and
  // "r:id" of "v:imagedata" (kept only when the current object's
  // insertimagetype is already 1).
  void InputDCTinfo(const char* element, const char* attribute, const char* value);
  // Appends the current master page and closes it.
  void PushBackPage();
  // Appends the current object, when its insertimagetype is 1, to the open
  // master page, else to the one appended last (dropped when there is none).
  void PushBackVardoObj();
  void IncreasePageIndex();

  const std::vector<MasterPage>& GetMasterPages() const;
  int GetPageIndex() const;

 private:
  MakeDCTMasterXmlImpl* mImpl;
};

}  // namespace Zent
