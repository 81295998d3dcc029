/*
 * Turns the parsed legacy model into an engine note in one pass: the page fit comes first, then
 * the note and its empty pages, then the content of each page, and at the end the data that
 * belongs to the whole note. Object placement and stroke placement read the offset and scale taken
 * from the fit, so nothing can be placed before Create has stored them. Relationship lookups write
 * into the one buffer path_, and a resolved path has to be used before the next lookup overwrites
 * it. A lookup or append that fails drops that item and the pass goes on. Ownership moves outward:
 * an object belongs to its page once appended, and the note to whoever calls GetNoteDoc.
 */
#include "convert/MakeNoteDoc.h"

#include <android/log.h>
#include <base/Image.h>
#include <base/String.h>
#include <content/ObjectContainer.h>
#include <content/ObjectImage.h>
#include <content/PageDoc.h>
#include <document/NoteDoc.h>
#include <drawings/ForegroundImage.h>
#include <drawings/LegacyStrokes.h>
#include <drawings/ShapeStep.h>
#include <legacy/RelationshipLookup.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ConvertSupport.h"

namespace Zent {

using convert_support::Text;
using convert_support::HashColour;

// The pens of converted strokes carry the same prefix (the stroke model tells
// pen kinds by these names).
const char kHostClassPrefix[] = "com.zent.note";

namespace {

// Legacy VML shape types.
constexpr char kShapePicture[] = "#_x0000_t75";
constexpr char kShapeTextBox[] = "#_x0000_t202";

bool Equals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The line colour of a border: a '#' colour, "black", or none (logged).
bool LineColour(const char* value, uint32_t* colour) {
  // For "#FF0000" HashColour parses 0x00FF0000 and subtracts 0x1000000 modulo 2^32, which gives
  // 0xFFFF0000, an opaque red.
  if (value[0] == '#') {
    *colour = HashColour(value);
    return true;
  }
  if (Equals(value, "black")) {
    *colour = 0xFF000000u;
    return true;
  }
  // An empty value also ends here. *colour is not written on this road, so a caller may read it
  // only after a true result.
  __android_log_print(ANDROID_LOG_WARN, nullptr, "LineColor is %s. need convert!", value);
  return false;
}

// Together with IsTextType this covers 1 to 31 without overlap. The page loop relies on that: 0
// and -1 have their own branches, and any other number falls into its unknown-type branch.
bool IsPictureType(int t) {
  return (t >= 1 && t <= 8) || t == 24 || t == 25 || (t >= 29 && t <= 31);
}

bool IsTextType(int t) { return (t >= 9 && t <= 23) || (t >= 26 && t <= 28); }

}  // namespace

// The document size fields hold the target size only until Create, which hands them to FitPage and
// then overwrites them with the fitted size.
MakeNoteDoc::MakeNoteDoc(jobject context, int targetWidth, int targetHeight)
    : documentWidth_(targetWidth), documentHeight_(targetHeight), context_(context) {}

MakeNoteDoc::~MakeNoteDoc() { delete noteDoc_; }

// Clearing the member keeps the destructor from deleting the note a second time. Page lookups
// through EnginePage give null from here on, so the build has to be finished.
NoteDoc* MakeNoteDoc::GetNoteDoc() {
  NoteDoc* note = noteDoc_;
  noteDoc_ = nullptr;
  return note;
}

void MakeNoteDoc::Destroy() {}

// The pointer leads into the model's own vector, so it holds only while the model lives and its
// page list is unchanged. Null before Create and for an index out of range on either side.
const MakeDCTVardoXml::Page* MakeNoteDoc::LegacyPage(int pageIndex) const {
  if (!pages_ || pageIndex < 0 || static_cast<size_t>(pageIndex) >= pages_->size()) return nullptr;
  return &(*pages_)[static_cast<size_t>(pageIndex)];
}

// An object index of -1, which the page loop passes for the page's own text, gives null here.
const MakeDCTVardoXml::VardoObj* MakeNoteDoc::LegacyObject(int pageIndex, int objectIndex) const {
  const MakeDCTVardoXml::Page* page = LegacyPage(pageIndex);
  if (!page || objectIndex < 0 || static_cast<size_t>(objectIndex) >= page->objects.size()) {
    return nullptr;
  }
  return &page->objects[static_cast<size_t>(objectIndex)];
}

// Callers take null as "no such page" and skip their step, which is how a build goes on after a
// page could not be appended.
PageDoc* MakeNoteDoc::EnginePage(int pageIndex) const {
  if (!noteDoc_ || pageIndex < 0 || pageIndex >= noteDoc_->GetPageCount()) return nullptr;
  return noteDoc_->GetPage(pageIndex);
}

// atoi gives 0 for text without a leading number, so a missing or unreadable value matches neither
// of the template numbers tested here, 14 and 15.
int MakeNoteDoc::TemplateInfo() const {
  if (!info_ || !info_->settingsXml) return 0;
  return std::atoi(info_->settingsXml->GetSettings().TemplateInfo);
}

SpanStyleSource MakeNoteDoc::SpanSource() const {
  SpanStyleSource source;
  source.styles = styles_;
  source.fonts = info_ ? info_->fontXml : nullptr;
  source.pageWidth = pageWidth_;
  source.template15 = TemplateInfo() == 15;
  source.scaled = scaled_;
  source.scale = scale_;
  return source;
}

// Takes ownership in both outcomes: the page holds the object after true, and it is already
// deleted after false, also when there is no page. A caller must not touch the object after a
// false result.
bool MakeNoteDoc::AppendToPage(PageDoc* page, ObjectBase* object) {
  if (page && page->AppendObject(object)) {
    object->SetRecorded(false);
    object->SetCreateTimeStamp(0);
    return true;
  }
  delete object;
  return false;
}

void MakeNoteDoc::Create(const char* workDir, XMLInfo* model) {
  appDir_ = workDir ? workDir : "";
  info_ = model;
  // Made before the early returns below, because the driver uses the result of GetNoteDoc without
  // a null test. A model without pages thus still yields a note, only an unconstructed one.
  noteDoc_ = new NoteDoc();
  if (!model || !model->vardoXml) return;
  pages_ = &model->vardoXml->GetPages();
  styles_ = model->stylesXml;
  if (pages_->empty()) return;

  const MakeDCTVardoXml::Page& first = pages_->front();
  // The first page alone decides the size. Later legacy pages with other dimensions get the same
  // document size, offset and scale.
  fit_ = FitPage(first.width, first.height, documentWidth_, documentHeight_);
  pageWidth_ = fit_.width;
  pageHeight_ = fit_.height;
  scaled_ = fit_.scaled;
  scale_ = fit_.scale;
  documentWidth_ = fit_.documentWidth;
  documentHeight_ = fit_.documentHeight;
  offsetX_ = fit_.offsetX;
  offsetY_ = fit_.offsetY;

  // The order matters: the page loop needs the fit fields set above and collects the pages' voice
  // memo ids, CheckSettingsXml adds the ids from the settings, and SetVoiceMemo then chooses
  // between the two lists.
  CheckVardoXml();
  CheckSettingsXml();
  SetVoiceMemo();
  SetNoteDocExtraData();
}

void MakeNoteDoc::CreatePage(int count) {
  Text appDir(appDir_.c_str());
  // Compares the fitted legacy page, not the document size, after rounding. Sides of 1080.4 and
  // 1080.3 both become 1080, and equal sides count as portrait.
  NoteDoc::Orientation orientation = RoundToInt(pageHeight_) < RoundToInt(pageWidth_)
                                         ? NoteDoc::ORIENTATION_LANDSCAPE
                                         : NoteDoc::ORIENTATION_PORTRAIT;
  __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::CreatePage count:%d (%d x %d)",
                      count, documentWidth_, documentHeight_);
  // No page is appended when this fails, and the template URI is not set either.
  if (!noteDoc_->Construct(appDir, orientation, documentWidth_, documentHeight_)) return;
  Text uri(kTemplateUri);
  for (int i = 0; i < count; ++i) {
    PageDoc* page = noteDoc_->AppendPage();
    if (page) page->SetTemplateUri(uri);
  }
  noteDoc_->SetTemplateUri(uri);
  __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::CreatePage appended:%d",
                      noteDoc_->GetPageCount());
}

void MakeNoteDoc::CheckVardoXml() {
  // All pages are appended before the first one is filled, in legacy order, so one index serves
  // for both the legacy page and the engine page.
  CreatePage(static_cast<int>(pages_->size()));
  for (size_t pi = 0; pi < pages_->size(); ++pi) {
    const int p = static_cast<int>(pi);
    const MakeDCTVardoXml::Page& page = (*pages_)[pi];
    // Index -1 stands for the page's own text. It is appended before the page's objects.
    SetTextObject(p, -1, TEXTBOX_MAIN);

    bool backgroundSet = false;
    // The foreground candidate belongs to this page only.
    bool hasForeground = false;
    int foreground = -1;
    // The flag is set only when the picture resolves and the page accepts it, so a failed
    // background still lets the master page supply one. With several background objects, the last
    // one accepted is the one set last.
    auto background = [&](const MakeDCTVardoXml::VardoObj& object) {
      if (CheckVardoXmlRels(info_, object.mshape.imageId, path_, sizeof path_) &&
          SetCanvasViewBackground(path_, p)) {
        backgroundSet = true;
      }
    };
    // Leaves the result in path_, so each caller passes it on at once.
    auto resolves = [&](const MakeDCTVardoXml::VardoObj& object) {
      return CheckVardoXmlRels(info_, object.mshape.imageId, path_, sizeof path_);
    };

    for (size_t oi = 0; oi < page.objects.size(); ++oi) {
      const int o = static_cast<int>(oi);
      const MakeDCTVardoXml::VardoObj& object = page.objects[oi];
      const int t = object.type;
      const int i = object.insertimagetype;
      const char* type = object.mshape.type;

      // This test stands before the skip of type -1 because an untyped object can still carry the
      // page's background or foreground. Text types are not tested: they become text whatever
      // their insertimagetype says.
      if (t == -1 || t == 0 || IsPictureType(t)) {
        if (i == 1) {
          background(object);
          continue;
        }
        if (i == 2) {
          // Only the index is noted. The picture is appended after the strokes, and when a page
          // has several candidates the last one is used.
          hasForeground = true;
          foreground = o;
          continue;
        }
      }
      if (t == -1) continue;

      if (t == 0) {
        // Type 0 is sorted by shape alone, and the order of the tests decides. A text box with "f"
        // for both stroked and filled becomes plain text; one with a visible fill or stroke falls
        // through to the shape branch, where it is drawn as a shape and its text is added on top.
        if (Equals(type, kShapePicture)) {
          if (resolves(object)) {
            SetImageObject(path_, p, o, object.hyperlink != 0 ? IMAGE_LINKED : IMAGE_PLAIN);
          }
        } else if (Equals(type, kShapeTextBox) && Equals(object.mshape.stroked, "f") &&
                   Equals(object.mshape.filled, "f")) {
          SetTextObject(p, o, TEXTBOX_PLAIN);
        } else if (type[0] != '\0') {
          // No path is passed because a shape's picture does not come from a file of the note; the
          // shape branch of SetImageObject never reads it.
          SetImageObject(nullptr, p, o, IMAGE_SHAPE);
        } else {
          __android_log_print(ANDROID_LOG_WARN, nullptr,
                              "MakeNoteDoc::CheckVardoXml PI:%d, OI:%d no shape type", p, o);
        }
      } else if (IsPictureType(t)) {
        // A video id outranks the shape type and the container rule, so an object of type 3 with a
        // video id becomes a video.
        if (object.videoID != 0) {
          if (resolves(object)) SetImageObject(path_, p, o, IMAGE_VIDEO);
        } else if (Equals(type, kShapePicture)) {
          if (resolves(object)) SetImageObject(path_, p, o, t == 3 ? IMAGE_CONTAINER : IMAGE_PLAIN);
        } else {
          __android_log_print(ANDROID_LOG_WARN, nullptr,
                              "MakeNoteDoc::CheckVardoXml PI:%d, OI:%d type:%d wrong shape %s", p,
                              o, t, type);
        }
      } else if (IsTextType(t)) {
        if (!Equals(type, kShapeTextBox)) {
          __android_log_print(ANDROID_LOG_WARN, nullptr,
                              "MakeNoteDoc::CheckVardoXml PI:%d, OI:%d type:%d wrong shape %s", p,
                              o, t, type);
        } else if (t == 12 || t == 26 || t == 27) {
          SetTextPicker(p, o, t);
        } else {
          SetTextObject(p, o, TEXTBOX_OBJECT);
        }
      } else {
        // Reached by types below -1 or above 31, for example 40. They are sorted by video id and
        // shape as far as possible, without containers, pickers or drawn shapes.
        __android_log_print(ANDROID_LOG_WARN, nullptr,
                            "MakeNoteDoc::CheckVardoXml PI:%d, OI:%d unknown type:%d", p, o, t);
        if (object.videoID != 0) {
          if (resolves(object)) SetImageObject(path_, p, o, IMAGE_VIDEO);
        } else if (Equals(type, kShapePicture)) {
          if (resolves(object)) SetImageObject(path_, p, o, IMAGE_PLAIN);
        } else if (Equals(type, kShapeTextBox)) {
          SetTextObject(p, o, TEXTBOX_OBJECT);
        }
      }
    }

    if (!backgroundSet) SetBackgroundUsingMaster(backgroundSet, p);
    GatherVoiceMemoInfo1(p);
    SetTagInfo(p);
    // The strokes go in before the foreground picture, which makes that picture the last thing
    // appended to the page.
    SetDrawingData(p);
    SetForegoundImage(hasForeground, p, foreground);
  }
}

// ---- Objects ----

bool MakeNoteDoc::SetImageObject(const char* path, int pageIndex, int objectIndex, ImageKind kind) {
  // Both lookups come before the object is created, so this early return has nothing to free.
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  PageDoc* page = EnginePage(pageIndex);
  if (!legacy || !page) return false;
  auto* image = static_cast<ObjectImage*>(PageDoc::CreateObject(ObjectBase::TYPE_IMAGE, false));
  if (!image) return false;

  RectF rect;
  GetVardoObjRect(&rect, pageIndex, objectIndex);
  // Must precede the conversion to pixels. It stretches the raw coordinates by the ratio of page
  // to background, and the conversion then adds the centring offset, which would be stretched as
  // well in the reverse order.
  if (backgroundResize_) RectResizingForPondel(&rect);
  RectResizingPtToPx(&rect);

  if (kind == IMAGE_SHAPE) {
    SetShape(image, pageIndex, objectIndex, &rect);
  } else {
    image->SetRect(rect, true);
    Text file(path);
    // The result is not tested: a picture the engine does not take leaves an object in the right
    // place without an image.
    image->SetImage(file.get());
    switch (kind) {
      case IMAGE_PLAIN:
        SetCommonImage(image, pageIndex, objectIndex, path);
        SetImageBorder(image, pageIndex, objectIndex);
        break;
      case IMAGE_LINKED: {
        const char* link = nullptr;
        const auto& fields = info_->fieldXml->GetFields();
        // The number indexes the field list directly. The page loop treats 0 as "no link", so the
        // first entry is not reached from there. A number out of range leaves link null and the
        // picture is handled as a plain one.
        if (legacy->hyperlink >= 0 && static_cast<size_t>(legacy->hyperlink) < fields.size()) {
          link = fields[static_cast<size_t>(legacy->hyperlink)].linkTarget;
        }
        if (link && std::strncmp(link, "geo", 3) == 0) {
          SetMap(image, pageIndex, objectIndex, path, link);
        } else {
          SetCommonImage(image, pageIndex, objectIndex, path);
        }
        SetImageBorder(image, pageIndex, objectIndex);
        break;
      }
      case IMAGE_VIDEO:
        SetVideo(image, pageIndex);
        break;
      case IMAGE_CONTAINER: {
        // The picture goes into a container with a cue icon in its lower right
        // corner.
        image->SetExtraDataInt(Text("ContainerID"), 1);
        auto* container =
            static_cast<ObjectContainer*>(PageDoc::CreateObject(ObjectBase::TYPE_CONTAINER, true));
        if (!container) {
          delete image;
          return false;
        }
        // A refused picture is freed here and the container is still built, with the cue alone.
        if (!container->AppendObject(image)) delete image;
        auto* cue = static_cast<ObjectImage*>(PageDoc::CreateObject(ObjectBase::TYPE_IMAGE, false));
        if (cue) {
          // The icon is a square whose side is a fifth of the picture's width. For a picture from
          // x 100 to 300 with its bottom at 250 the side is 40 and the icon covers 260, 210 to
          // 300, 250.
          const double side = 0.2 * (rect.right - rect.left);
          RectF cueRect = {static_cast<float>(rect.right - side),
                           static_cast<float>(rect.bottom - side), rect.right, rect.bottom};
          cue->SetRect(cueRect, true);
          cue->SetExtraDataString(Text("iconCue"), Text("true"));
          if (!container->AppendObject(cue)) delete cue;
        }
        container->SetExtraDataInt(Text("Type"), 6);
        container->SetExtraDataInt(Text("ListType"), 1);
        container->SetExtraDataInt(Text("State"), 0);
        container->SetExtraDataString(Text("isCue"), Text("true"));
        // Returns here because the page receives the container, not the picture, which by now
        // belongs to the container or is deleted. The rotation and append below must not run on
        // it.
        return AppendToPage(page, container);
      }
      default:
        __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::SetImageObject UNKNOWN OBJECT");
        break;
    }
  }

  image->SetRotation(static_cast<float>(legacy->mshape.rotation));
  // The picture may be deleted after this call, so its rotation is set before it and the object is
  // not used again.
  bool appended = AppendToPage(page, image);
  // The text follows its shape in the page's order, and is added even when the page refused the
  // shape.
  if (kind == IMAGE_SHAPE) SetTextObject(pageIndex, objectIndex, TEXTBOX_SHAPE);
  return appended;
}

void MakeNoteDoc::SetCommonImage(ObjectImage* object, int pageIndex, int objectIndex,
                                 const char* path) {
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  // A missing legacy object counts as type 0, which SetObjectType resolves by the kind of the
  // engine object, here to 1 for an image.
  SetObjectType(object, legacy ? legacy->type : 0);
  object->SetExtraDataString(Text("FilePath"), Text(path));
}

void MakeNoteDoc::SetImageBorder(ObjectImage* object, int pageIndex, int objectIndex) {
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  // Any other line style leaves the picture without border settings.
  if (!legacy || !Equals(legacy->mshape.linestyle, "simple")) return;
  object->SetBorderType(ObjectImage::BORDER_TYPE_LINE_1);
  // The weight is in twips: 30 becomes about 2 pixels. The page scale is not applied to it.
  object->SetLineBorderWidth(FloatResizingTwipToPx(legacy->mshape.strokeweight));
  uint32_t colour;
  // The colour is set only when one was recognised; otherwise the border keeps the colour it had.
  if (LineColour(legacy->mshape.strokecolor, &colour)) object->SetLineBorderColor(colour);
}

void MakeNoteDoc::SetVideo(ObjectImage* object, int pageIndex) {
  const MakeDCTVardoXml::Page* page = LegacyPage(pageIndex);
  object->SetResizeOption(ObjectBase::RESIZE_OPTION_1);
  std::string className = std::string(kHostClassPrefix) + ".objectruntime.preload.Video";
  object->SetKelInfo(Text(className.c_str()));
  // The path comes from the page, not from the object, so several videos on one page get the same
  // path. It is stored under the same key in both the Kel data and the extra data.
  Text video(page ? page->Video : "");
  object->SetKelDataString(Text("VideoPath"), video);
  object->SetExtraDataString(Text("VideoPath"), video);
  object->SetExtraDataInt(Text("Type"), 12);
  object->SetOutOfCanvasEnabled(false);
}

void MakeNoteDoc::SetMap(ObjectImage* object, int /*pageIndex*/, int /*objectIndex*/,
                         const char* path, const char* link) {
  object->SetExtraDataString(Text("geo"), Text(link));
  object->SetExtraDataInt(Text("Type"), 5);
  object->SetExtraDataString(Text("FilePath"), Text(path));
}

void MakeNoteDoc::SetObjectType(ObjectBase* object, int legacyType) {
  int value;
  switch (legacyType) {
    case 1: value = 1; break;
    case 9: value = 17; break;
    case 12: value = 20; break;
    case 26: value = 19; break;
    case 27: value = 18; break;
    // Types without a number of their own take one from the engine object: a text box gets 17 and
    // an image 1, so legacy type 4 on an image gives 1. Other kinds of object get no "Type" at
    // all.
    default:
      if (object->GetType() == ObjectBase::TYPE_TEXT_BOX) {
        value = 17;
      } else if (object->GetType() == ObjectBase::TYPE_IMAGE) {
        value = 1;
      } else {
        return;
      }
  }
  object->SetExtraDataInt(Text("Type"), value);
}

// ---- Backgrounds ----

bool MakeNoteDoc::SetCanvasViewBackground(const char* path, int pageIndex) {
  PageDoc* page = EnginePage(pageIndex);
  if (!page) return false;
  Text file(path);
  const int templateInfo = TemplateInfo();
  if (templateInfo == 15) {
    Image::Info imageInfo = {};
    if (Image::GetInfo(file, &imageInfo)) {
      backgroundWidth_ = imageInfo.width;
      backgroundHeight_ = imageInfo.height;
      // Both sides must be within 10 pixels of the fitted page to count as matching. On a page of
      // 1080 by 1528, a picture of 1075 by 1520 is left alone, while one of 720 by 1019 turns
      // resizing on. SetImageObject reads the flag, so it affects pictures placed after this call
      // and not those placed before.
      if (!(std::fabs(pageWidth_ - backgroundWidth_) < 10 &&
            std::fabs(pageHeight_ - backgroundHeight_) < 10)) {
        backgroundResize_ = true;
      }
    }
  }
  // False from either setter makes the page loop treat the background as not set.
  if (!page->SetBackgroundImage(file)) return false;
  return page->SetBackgroundImageMode(templateInfo == 14 ? PageDoc::BACKGROUND_IMAGE_MODE_STRETCH
                                                         : PageDoc::BACKGROUND_IMAGE_MODE_FIT);
}

bool MakeNoteDoc::SetBackgroundUsingMaster(bool backgroundSet, int pageIndex) {
  if (backgroundSet) return false;
  const MakeDCTVardoXml::Page* page = LegacyPage(pageIndex);
  if (!page || page->masterPgFlag == 0 || !info_->masterXml) return false;
  const auto& masters = info_->masterXml->GetMasterPages();
  // The number counts from 1, so 1 means masters[0], and 0 or a number beyond the list means no
  // master page.
  if (page->masterPgNum <= 0 || static_cast<size_t>(page->masterPgNum) > masters.size()) {
    return false;
  }
  const auto& master = masters[static_cast<size_t>(page->masterPgNum) - 1];
  if (master.objects.empty()) return false;
  // Only the first object of the master page is considered as the background picture.
  if (!CheckMasterXmlRels(info_, master.objects.front().imageId, path_, sizeof path_)) return false;
  return SetCanvasViewBackground(path_, pageIndex);
}

// ---- Tags, voice memos, note data ----

void MakeNoteDoc::SetTagInfo(int pageIndex) {
  const MakeDCTVardoXml::Page* legacy = LegacyPage(pageIndex);
  PageDoc* page = EnginePage(pageIndex);
  // The stated count only bounds the items found; a list is needed.
  if (!legacy || !page || legacy->tagCount <= 0 || legacy->tagList.empty()) return;
  std::vector<std::string> items;
  size_t start = 0;
  while (static_cast<int>(items.size()) < legacy->tagCount) {
    size_t comma = legacy->tagList.find(',', start);
    // The last permitted item takes the whole rest, commas included. A count of 2 with "a,b,c"
    // gives "a" and "b,c"; a count of 5 with "a,b" gives just "a" and "b".
    if (comma == std::string::npos || static_cast<int>(items.size()) + 1 == legacy->tagCount) {
      items.push_back(legacy->tagList.substr(start));
      break;
    }
    items.push_back(legacy->tagList.substr(start, comma - start));
    start = comma + 1;
  }
  std::unique_ptr<String[]> tags(new String[items.size()]);
  for (size_t k = 0; k < items.size(); ++k) {
    tags[k].Construct(items[k].c_str());
    page->AddTag(&tags[k]);
  }
  noteDoc_->SetExtraDataStringArray(Text("note_tag_key"), tags.get(),
                                    static_cast<int>(items.size()));
}

void MakeNoteDoc::GatherVoiceMemoInfo1(int pageIndex) {
  const MakeDCTVardoXml::Page* page = LegacyPage(pageIndex);
  if (!page || page->voiceRecordId[0] == '\0') return;
  // The record starts cleared and at most its size less one is copied, so the id stays terminated
  // even when the legacy one is longer.
  MakeDCTSettingsXml::VoiceMemoRid rid = {};
  // The first 15 bytes of the id.
  std::memcpy(rid.rId, page->voiceRecordId, strnlen(page->voiceRecordId, sizeof rid.rId - 1));
  pageVoiceMemos_.push_back(rid);
}

void MakeNoteDoc::GatherVoiceMemoInfo2() {
  if (!info_->settingsXml) return;
  for (const auto& record : info_->settingsXml->GetVoiceMemoRids()) {
    MakeDCTSettingsXml::VoiceMemoRid rid = {};
    std::memcpy(rid.rId, record.rId, strnlen(record.rId, sizeof rid.rId - 1));
    settingsVoiceMemos_.push_back(rid);
  }
}

void MakeNoteDoc::CheckSettingsXml() {
  __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::CheckSettingsXml");
  GatherVoiceMemoInfo2();
}

void MakeNoteDoc::SetVoiceMemo() {
  if (pageVoiceMemos_.empty() && settingsVoiceMemos_.empty()) return;
  // One id in the settings is enough to set aside those collected from the pages, even if it later
  // fails to resolve.
  const bool fromSettings = !settingsVoiceMemos_.empty();
  const auto& ids = fromSettings ? settingsVoiceMemos_ : pageVoiceMemos_;
  // An id has meaning only within the relationship part that goes with its source. The same id may
  // name different targets in the two parts, so the list and the part are chosen together.
  const MakeDCTRelsXml* rels =
      fromSettings ? static_cast<const MakeDCTRelsXml*>(info_->settingsXmlRels) : info_->vardoXmlRels;
  const size_t mediaLength = std::strlen(info_->mMediaDirPath);

  std::vector<std::string> names;
  for (const auto& id : ids) {
    if (!ResolveRelationship(info_, rels, id.rId, path_, sizeof path_)) continue;
    // The name is the target after its first '/' less its extension.
    std::string target(path_ + mediaLength);
    std::string name;
    // With "media/voice01.amr" left after the media prefix, the slash is at 5, the rest is
    // "voice01.amr" and the name "voice01". The slash is sought in the first 128 bytes. Without
    // one, or with fewer than four characters after it, the name stays empty and the file is
    // attached under that empty name.
    size_t slash = target.substr(0, 128).find('/');
    if (slash != std::string::npos) {
      std::string rest = target.substr(slash + 1);
      if (rest.size() >= 4) name = rest.substr(0, rest.size() - 4);
    }
    noteDoc_->AttachFile(Text(name.c_str()), Text(path_));
    names.push_back(name);
  }
  if (names.empty()) return;
  std::unique_ptr<String[]> array(new String[names.size()]);
  for (size_t k = 0; k < names.size(); ++k) array[k].Construct(names[k].c_str());
  // Both keys get the same names, so a memo's display name starts out equal to its name.
  noteDoc_->SetExtraDataStringArray(Text("VoiceMemo"), array.get(), static_cast<int>(names.size()));
  noteDoc_->SetExtraDataStringArray(Text("VoiceMemo_DisplayName"), array.get(),
                                    static_cast<int>(names.size()));
}

void MakeNoteDoc::SetNoteDocExtraData() {
  noteDoc_->SetExtraDataInt(Text("NOTE_OPEN_STATE_CHECK_KEY"), 1);
}

// ---- Strokes, foreground picture, shapes ----

void MakeNoteDoc::SetDrawingData(int pageIndex) {
  const MakeDCTVardoXml::Page* legacy = LegacyPage(pageIndex);
  PageDoc* page = EnginePage(pageIndex);
  if (!legacy || !page || legacy->strokeFileId[0] == '\0') return;
  if (!CheckVardoXmlRels(info_, legacy->strokeFileId, path_, sizeof path_)) return;
  // Strokes get the same offset and scale as the objects, which keeps handwriting aligned with the
  // text and pictures under it.
  LegacyPlacement placement;
  placement.offsetX = offsetX_;
  placement.offsetY = offsetY_;
  placement.scaled = scaled_;
  placement.scale = scale_;
  AppendLegacyStrokeFile(page, path_, placement);
}

void MakeNoteDoc::SetForegoundImage(bool hasForeground, int pageIndex, int objectIndex) {
  if (!hasForeground) return;
  __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::SetForegoundImage PI:%d, OI:%d",
                      pageIndex, objectIndex);
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  PageDoc* page = EnginePage(pageIndex);
  if (!legacy || !page) return;
  // Resolved again because the page loop kept only the object's index and path_ has been
  // overwritten since.
  if (!CheckVardoXmlRels(info_, legacy->mshape.imageId, path_, sizeof path_)) return;
  RectF rect;
  GetVardoObjRect(&rect, pageIndex, objectIndex);
  // The background stretch that SetImageObject may apply is not used for this picture; its box is
  // converted from points only.
  RectResizingPtToPx(&rect);
  AppendForegroundImage(page, path_, rect);
}

void MakeNoteDoc::SetShape(ObjectImage* object, int pageIndex, int objectIndex, RectF* rect) {
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  if (!legacy) return;
  // The box is already in page pixels and goes in by pointer. SetImageObject sets no rectangle for
  // shapes, so placing the object is left to this call.
  ApplyShape(object, legacy->mshape, rect);
}

float MakeNoteDoc::modifyPenSize(int kind, float size) { return ModifyLegacyPenSize(kind, size); }

// ---- Geometry ----

void MakeNoteDoc::GetVardoObjRect(RectF* rect, int pageIndex, int objectIndex) const {
  *rect = RectF{0, 0, 0, 0};
  const MakeDCTVardoXml::VardoObj* legacy = LegacyObject(pageIndex, objectIndex);
  if (!legacy) return;
  const MakeDCTVardoXml::shape& s = legacy->mshape;
  // In 64 bits: the style numbers are whatever the file says.
  const long long left = static_cast<long long>(s.left) + s.marginLeft;
  const long long top = static_cast<long long>(s.top) + s.marginTop;
  // The margins shift the box without changing its size: left 10, margin 5 and width 100 give 15
  // to 115. An unknown object leaves the zero box set at the top.
  rect->left = static_cast<float>(left);
  rect->top = static_cast<float>(top);
  rect->right = static_cast<float>(left + s.width);
  rect->bottom = static_cast<float>(top + s.height);
}

namespace {

void Resize(RectF* rect, double factor, int offsetX, int offsetY, bool scaled, float scale) {
  // The offset is added in full pixels before the scale, so the scale shrinks it too. A top of 72
  // points with offset 10 and scale 0.5 becomes 96, then 106, then 53.
  rect->left = static_cast<float>(rect->left * factor) + offsetX;
  rect->right = static_cast<float>(rect->right * factor) + offsetX;
  rect->top = static_cast<float>(rect->top * factor) + offsetY;
  rect->bottom = static_cast<float>(rect->bottom * factor) + offsetY;
  if (scaled) {
    rect->left *= scale;
    rect->top *= scale;
    rect->right *= scale;
    rect->bottom *= scale;
  }
}

}  // namespace

void MakeNoteDoc::RectResizingPtToPx(RectF* rect) const {
  Resize(rect, kPtToPx, offsetX_, offsetY_, scaled_, scale_);
}

void MakeNoteDoc::RectResizingTwipToPx(RectF* rect) const {
  Resize(rect, kTwipToPx, offsetX_, offsetY_, scaled_, scale_);
}

// For lengths rather than positions, hence without offset and scale.
float MakeNoteDoc::FloatResizingTwipToPx(int twips) { return static_cast<float>(twips * kTwipToPx); }

void MakeNoteDoc::RectResizingForPondel(RectF* rect) const {
  if (!backgroundResize_) return;
  // A size of 0 or less would make the ratio meaningless, so that axis is left as it is. With a
  // page 1080 wide and a background 720 wide the ratio is 1.5, and a left edge of 100 moves to
  // 150.
  if (backgroundWidth_ > 0) {
    rect->left *= pageWidth_ / backgroundWidth_;
    rect->right *= pageWidth_ / backgroundWidth_;
  }
  if (backgroundHeight_ > 0) {
    rect->top *= pageHeight_ / backgroundHeight_;
    rect->bottom *= pageHeight_ / backgroundHeight_;
  }
}

void MakeNoteDoc::SwapAB(float* a, float* b) {
  float t = *a;
  *a = *b;
  *b = t;
}

}  // namespace Zent
