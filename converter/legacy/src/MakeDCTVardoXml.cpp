/*
 * Turns element, attribute and value triples into pages that hold objects and lines, with runs
 * inside the lines. Init calls reset a working copy and, except for InitR, can change the state by
 * which InputDCTinfo routes what follows. PushBack calls copy the finished piece into its parent:
 * a run into the line, a line into the object or page, an object into the page, a page into the
 * list. Because these are copies, a run has to be pushed before its line, and an object's line
 * before the object. Input that arrives in no state is dropped.
 */
#include "legacy/MakeDCTVardoXml.h"

#include <cstring>
#include <string_view>

#include "ModelText.h"

namespace Zent {

using Page = MakeDCTVardoXml::Page;
using VardoObj = MakeDCTVardoXml::VardoObj;
using Shape = MakeDCTVardoXml::shape;
using Line = MakeDCTVardoXml::l;
using Run = MakeDCTVardoXml::r;

class MakeDCTVardoXmlImpl {
 public:
  MakeDCTVardoXml* self = nullptr;
  std::vector<Page> pages;
  Page page{};
  VardoObj object{};
  Line line{};
  Run run{};
  int pageIndex = 0;
  int state = MakeDCTVardoXml::kStateNone;
  bool pageOpen = false;  // the current page was started and not yet appended

  // Where an object or a page line that closes now belongs.
  Page* TargetPage() {
    // The open page is still only the working copy; the last entry of the list would be the page
    // before it.
    if (pageOpen) return &page;
    // This points into the vector and goes stale when another page is pushed, so callers use it at
    // once and do not keep it.
    return pages.empty() ? nullptr : &pages.back();
  }
  void FillPage(std::string_view element, std::string_view attribute, const char* value);
  void FillObject(std::string_view element, std::string_view attribute, const char* value);
  bool FillText(std::string_view element, std::string_view attribute, const char* value);
};

namespace {

// A style value of 16 bytes or more reads as 0.
int StyleNumber(std::string_view value) {
  if (value.size() >= 16) return 0;
  // Decimal reads up to a terminating zero, which a view into the middle of a style text does not
  // have, hence the copy.
  return ModelText::Decimal(std::string(value).c_str());
}

// The value after the colon less its last two characters (the unit).
int StyleLength(std::string_view property, size_t colon) {
  std::string_view value = property.substr(colon + 1);
  // "width:120pt" with the colon at 5 gives "120pt" and then "120". A value shorter than two
  // characters becomes empty and reads as 0.
  value = value.size() >= 2 ? value.substr(0, value.size() - 2) : std::string_view();
  return StyleNumber(value);
}

// "style" of a VML shape: properties separated by ';'. The first property is
// not examined; every later one is, the last included, with or without a ';'
// after it.
void ReadShapeStyle(const char* value, Shape* shape) {
  std::string_view style(value);
  size_t semicolon = style.find(';');
  // For "position:absolute;left:12;width:120pt" the passes see "left:12" and "width:120pt", which
  // gives left 12 and width 120. A name has to start right after the ';', as a space there makes
  // the property unknown.
  while (semicolon != std::string_view::npos) {
    size_t next = style.find(';', semicolon + 1);
    size_t end = next == std::string_view::npos ? style.size() : next;
    std::string_view property = style.substr(semicolon + 1, end - semicolon - 1);
    if (property.starts_with("left")) {
      // The prefix is tested without its colon, so a bare "left" gets here too. The size check
      // keeps it from substr, which throws when the start lies past the end.
      shape->left = property.size() > 5 ? StyleNumber(property.substr(5)) : 0;
    } else if (property.starts_with("margin-left:")) {
      // The number is the index of the colon within the prefix, 11 for "margin-left:", and has to
      // change along with the prefix.
      shape->marginLeft = StyleLength(property, 11);
    } else if (property.starts_with("margin-top:")) {
      shape->marginTop = StyleLength(property, 10);
    } else if (property.starts_with("width:")) {
      shape->width = StyleLength(property, 5);
    } else if (property.starts_with("height:")) {
      shape->height = StyleLength(property, 6);
    } else if (property.starts_with("flipX")) {
      shape->flipX = 1;
    } else if (property.starts_with("flipY")) {
      shape->flipY = 1;
    } else if (property.starts_with("rotation:")) {
      shape->rotation = StyleNumber(property.substr(9));
    }
    semicolon = next;
  }
}

// "inset" of a text box: up to four comma-separated numbers.
void ReadInset(const char* value, Shape* shape) {
  // Set even for an empty value, which tells an inset of four zeros from no inset at all.
  shape->insetPresent = 1;
  std::string_view rest(value);
  for (int i = 0; i < 4; ++i) {
    shape->inset[i] = 0;
    // A default view has a null data pointer, which here means that the last number was already
    // read. An empty piece after a comma still has a pointer and reads as 0, so "7,,5" gives 7, 0,
    // 5, 0 and "7" gives 7, 0, 0, 0.
    if (rest.data() == nullptr) continue;
    size_t comma = rest.find(',');
    shape->inset[i] = ModelText::Decimal(std::string(rest.substr(0, comma)).c_str());
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
}

bool IsShapeElement(std::string_view element) {
  return element == "v:shape" || element == "v:roundrect" || element == "v:oval";
}

}  // namespace

void MakeDCTVardoXmlImpl::FillPage(std::string_view element, std::string_view attribute,
                                   const char* value) {
  if (element == "vd:pagePr") {
    // Any number other than 0 is stored as 1, so the flag holds just these two values.
    if (attribute == "vd:masterPgFlag") page.masterPgFlag = ModelText::Decimal(value) != 0 ? 1 : 0;
    if (attribute == "vd:masterPgNum") page.masterPgNum = ModelText::Decimal(value);
  } else if (element == "vd:pgSz") {
    if (attribute == "vd:w") page.width = ModelText::Decimal(value);
    if (attribute == "vd:h") page.height = ModelText::Decimal(value);
  } else if (element == "vd:pgMar") {
    if (attribute == "vd:top") page.marginTop = ModelText::Decimal(value);
    if (attribute == "vd:right") page.marginRight = ModelText::Decimal(value);
    if (attribute == "vd:bottom") page.marginBottom = ModelText::Decimal(value);
    if (attribute == "vd:left") page.marginLeft = ModelText::Decimal(value);
  } else if (element == "vd:Video") {
    if (attribute == "vd:val") ModelText::Store(page.Video, value);
  } else if (element == "vd:vardoRecord") {
    if (attribute == "r:id") ModelText::Store(page.voiceRecordId, value);
  } else if (element == "vd:DrawHistory") {
    if (attribute == "r:id") ModelText::Store(page.strokeFileId, value);
  } else if (element == "vd:vardoTag") {
    if (attribute == "vd:num") page.tagCount = ModelText::Decimal(value);
    if (attribute == "vd:val") page.tagList = value;
  }
}

void MakeDCTVardoXmlImpl::FillObject(std::string_view element, std::string_view attribute,
                                     const char* value) {
  Shape& shape = object.mshape;
  if (element == "vd:VardoObj") {
    if (attribute == "vd:type") object.type = ModelText::Decimal(value);
    if (attribute == "vd:insertimagetype") object.insertimagetype = ModelText::Decimal(value);
    if (attribute == "vd:hyperlink") object.hyperlink = ModelText::Decimal(value);
    if (attribute == "vd:videoID") object.videoID = ModelText::Decimal(value);
  } else if (element == "v:shapetype") {
    if (attribute == "id") ModelText::Store(shape.shapetypeId, value);
  } else if (element == "v:stroke") {
    if (attribute == "linestyle") ModelText::Store(shape.linestyle, value);
    if (attribute == "endarrow") ModelText::Store(shape.endarrow, value);
    if (attribute == "startarrow") ModelText::Store(shape.startarrow, value);
  } else if (element == "v:imagedata") {
    if (attribute == "r:id") ModelText::Store(shape.imageId, value);
  } else if (element == "v:fill") {
    if (attribute == "opacity") ModelText::Store(shape.opacity, value);
  } else if (element == "v:textbox") {
    if (attribute == "style") {
      // Just the text after the first colon is kept: "a:b" stores "b". Without a colon the field
      // stays as it was.
      const char* colon = std::strchr(value, ':');
      if (colon) ModelText::Store(shape.textboxStyle, colon + 1);
    }
    if (attribute == "inset") ReadInset(value, &shape);
  } else if (IsShapeElement(element)) {
    if (attribute == "id") ModelText::Store(shape.id, value);
    if (attribute == "type") ModelText::Store(shape.type, value);
    if (attribute == "style") ReadShapeStyle(value, &shape);
    if (attribute == "stroked") ModelText::Store(shape.stroked, value);
    if (attribute == "strokecolor") {
      // Short colours are widened before they are stored, so "#ff" is kept as "#0000ff".
      ModelText::Store(shape.strokecolor, ModelText::PadColour(value).c_str());
    }
    if (attribute == "strokeweight") shape.strokeweight = ModelText::Decimal(value);
    if (attribute == "filled") ModelText::Store(shape.filled, value);
    if (attribute == "fillcolor") {
      ModelText::Store(shape.fillcolor, ModelText::PadColour(value).c_str());
    }
  }
}

bool MakeDCTVardoXmlImpl::FillText(std::string_view element, std::string_view attribute,
                                   const char* value) {
  if (element == "vd:l") {
    // The number sits behind a prefix of fixed length, five bytes here and four for pStyle; the
    // prefix itself is not checked.
    if (attribute == "vd:sStyle") line.sStyle = ModelText::DecimalFrom(value, 5);
    if (attribute == "vd:pStyle") line.pStyle = ModelText::DecimalFrom(value, 4);
    if (attribute == "vd:bulletID") line.bulletID = ModelText::Decimal(value);
  } else if (element == "vd:r") {
    if (attribute == "vd:rStyle") run.rStyle = ModelText::Decimal(value);
  } else if (element == "vd:t") {
    // The element's text arrives with its own name as the attribute name.
    if (attribute == "vd:t") {
      // The length counts the bytes before decoding and the text is kept after it: "a&amp;b" gives
      // length 7 and the text "a&b".
      run.length = static_cast<int>(std::strlen(value));
      run.text = ModelText::DecodeEntities(value);
    }
  } else if (element == "vd:br") {
    if (attribute == "vd:type") ModelText::Store(run.breakType, value);
  } else if (element == "vd:bulletText") {
    // The element's own text arrives under its name; an empty one does not
    // wipe a bullet given as an attribute.
    if (attribute != "vd:bulletText" || *value) ModelText::Store(run.bulletText, value);
  } else {
    // False means that the element is not a text element. A known element with an unknown
    // attribute still returns true, so InputDCTinfo does not offer it to FillObject.
    return false;
  }
  return true;
}

MakeDCTVardoXml::MakeDCTVardoXml() : mImpl(new MakeDCTVardoXmlImpl) {}

MakeDCTVardoXml::~MakeDCTVardoXml() { delete mImpl; }

bool MakeDCTVardoXml::Create() {
  mImpl->self = this;
  mImpl->state = kStateNone;
  mImpl->pageIndex = 0;
  mImpl->pageOpen = false;
  return true;
}

void MakeDCTVardoXml::Destroy() {
  std::vector<Page>().swap(mImpl->pages);
  mImpl->page = Page{};
  mImpl->object = VardoObj{};
  mImpl->line = Line{};
  mImpl->run = Run{};
  mImpl->pageOpen = false;
}

void MakeDCTVardoXml::InitPage() {
  // A page that was begun but not pushed is lost here.
  mImpl->page = Page{};
  mImpl->pageOpen = true;
  mImpl->state = kStatePage;
}

void MakeDCTVardoXml::InitVardoObj() {
  mImpl->object = VardoObj{};
  mImpl->state = kStateObject;
}

void MakeDCTVardoXml::InitL() {
  mImpl->line = Line{};
  // Within an object the state is kept, so that PushBackL puts the line into the object's shape
  // and later shape attributes still reach FillObject.
  if (mImpl->state != kStateObject) mImpl->state = kStatePageLine;
}

// The state is left alone because a run is filled in the same way in a page line and in an
// object's line.
void MakeDCTVardoXml::InitR() { mImpl->run = Run{}; }

void MakeDCTVardoXml::SetParaend() {
  // A length of -1 sets a paragraph end apart from a text run, whose length is 0 or more. The run
  // still has to be added with PushBackR.
  mImpl->run.length = -1;
  mImpl->run.text = "\n";
}

void MakeDCTVardoXml::InputDCTinfo(const char* element, const char* attribute, const char* value) {
  if (!element || !attribute || !value) return;
  switch (mImpl->state) {
    case kStatePage:
      mImpl->FillPage(element, attribute, value);
      break;
    case kStateObject:
      // An object can contain lines, so text elements are tried first and only those FillText does
      // not know go on to the shape.
      if (!mImpl->FillText(element, attribute, value)) mImpl->FillObject(element, attribute, value);
      break;
    case kStatePageLine:
      mImpl->FillText(element, attribute, value);
      break;
    default:
      break;
  }
}

void MakeDCTVardoXml::PushBackPage() {
  mImpl->pages.push_back(mImpl->page);
  mImpl->pageOpen = false;
}

// Inside an open page the page's own elements may follow its objects and
// lines, so the state goes back to the page; otherwise to none.
static int StateAfterContent(const MakeDCTVardoXmlImpl* impl) {
  return impl->pageOpen ? MakeDCTVardoXml::kStatePage : MakeDCTVardoXml::kStateNone;
}

void MakeDCTVardoXml::PushBackVardoObj() {
  // With no page to take it the object is dropped, but the state still moves on.
  if (Page* target = mImpl->TargetPage()) target->objects.push_back(mImpl->object);
  mImpl->state = StateAfterContent(mImpl);
}

void MakeDCTVardoXml::PushBackL() {
  if (mImpl->state == kStateObject) {
    // The state stays with the object, since further lines or shape attributes may follow before
    // it is pushed.
    mImpl->object.mshape.lines.push_back(mImpl->line);
  } else if (mImpl->state == kStatePageLine) {
    if (Page* target = mImpl->TargetPage()) target->lines.push_back(mImpl->line);
    mImpl->state = StateAfterContent(mImpl);
  }
}

// Has to run before PushBackL, which copies the line together with the runs it holds at that
// moment.
void MakeDCTVardoXml::PushBackR() { mImpl->line.runs.push_back(mImpl->run); }

void MakeDCTVardoXml::IncreasePageIndex() { ++mImpl->pageIndex; }

const std::vector<Page>& MakeDCTVardoXml::GetPages() const { return mImpl->pages; }

int MakeDCTVardoXml::GetPageIndex() const { return mImpl->pageIndex; }

int MakeDCTVardoXml::GetState() const { return mImpl->state; }

}  // namespace Zent
