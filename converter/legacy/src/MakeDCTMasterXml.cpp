/*
 * Collects master pages and the inserted images on them from element, attribute and value triples.
 * A page or an object is reset by its Init call, filled by InputDCTinfo and copied into its list
 * by its PushBack call, so the calls have to come in that order. All state sits in one impl object
 * that the constructor makes and the destructor frees, so Destroy empties the model without ending
 * its life.
 */
#include "legacy/MakeDCTMasterXml.h"

#include <cstring>

#include "ModelText.h"

namespace Zent {

using MasterPage = MakeDCTMasterXml::MasterPage;
using MasterObj = MakeDCTMasterXml::VardoObj;

class MakeDCTMasterXmlImpl {
 public:
  MakeDCTMasterXml* self = nullptr;
  std::vector<MasterPage> pages;
  MasterPage page{};
  MasterObj object{};
  int pageIndex = 0;
  bool pageOpen = false;
};

MakeDCTMasterXml::MakeDCTMasterXml() : mImpl(new MakeDCTMasterXmlImpl) {}

MakeDCTMasterXml::~MakeDCTMasterXml() { delete mImpl; }

bool MakeDCTMasterXml::Create() {
  mImpl->self = this;
  mImpl->pageIndex = 0;
  mImpl->pageOpen = false;
  return true;
}

void MakeDCTMasterXml::Destroy() {
  // Swapping with an empty temporary gives the storage back, which clear() does not promise.
  std::vector<MasterPage>().swap(mImpl->pages);
  mImpl->page = MasterPage{};
  mImpl->object = MasterObj{};
  mImpl->pageOpen = false;
}

void MakeDCTMasterXml::InitPage() {
  mImpl->page = MasterPage{};
  mImpl->pageOpen = true;
}

void MakeDCTMasterXml::InitVardoObj() { mImpl->object = MasterObj{}; }

void MakeDCTMasterXml::InputDCTinfo(const char* element, const char* attribute, const char* value) {
  if (!element || !attribute || !value) return;
  if (std::strcmp(element, "vd:pagePr") == 0 && std::strcmp(attribute, "vd:pgNum") == 0) {
    mImpl->page.pgNum = ModelText::Decimal(value);
  } else if (std::strcmp(element, "vd:VardoObj") == 0 &&
             std::strcmp(attribute, "vd:insertimagetype") == 0) {
    mImpl->object.insertimagetype = ModelText::Decimal(value);
  } else if (std::strcmp(element, "v:imagedata") == 0 && std::strcmp(attribute, "r:id") == 0) {
    // The type has to arrive before the image id: while it is anything but 1 the id is dropped.
    if (mImpl->object.insertimagetype == 1) ModelText::Store(mImpl->object.imageId, value);
  }
}

void MakeDCTMasterXml::PushBackPage() {
  mImpl->pages.push_back(mImpl->page);
  mImpl->pageOpen = false;
}

void MakeDCTMasterXml::PushBackVardoObj() {
  if (mImpl->object.insertimagetype != 1) return;
  // An open page is not in the list yet, so its objects go to the working copy. After PushBackPage
  // they go to the last stored page, and with no page at all the object is dropped.
  MasterPage* target = mImpl->pageOpen        ? &mImpl->page
                       : mImpl->pages.empty() ? nullptr
                                              : &mImpl->pages.back();
  if (target) target->objects.push_back(mImpl->object);
}

void MakeDCTMasterXml::IncreasePageIndex() { ++mImpl->pageIndex; }

const std::vector<MasterPage>& MakeDCTMasterXml::GetMasterPages() const { return mImpl->pages; }

int MakeDCTMasterXml::GetPageIndex() const { return mImpl->pageIndex; }

}  // namespace Zent
