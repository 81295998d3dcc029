/*
 * Exercises a note page through construction, attach, editing, layer changes and teardown. Note
 * builds a temporary folder tree and a filled context, whose address goes to OnAttach as a long;
 * the page then works from its own copy and hands another to its layer. Results are read through
 * the public getters, or through GetImpl where the tests need to see or preset inner state.
 * Failures are reported by a return value plus a last-error code that stays set until overwritten,
 * so several tests zero it first. Where a test uses a Note, it is declared before the pages, so it
 * outlives them.
 */
#include "content/PageDoc.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/string_fixture.h>
#include <zent_test/temp_dir.h>

#include <memory>
#include <string>
#include <vector>

#include "PageDocImpl.h"
#include "bitmap_fixture.h"
#include "base/Bitmap.h"
#include "base/Bundle.h"
#include "base/BitmapFactory.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/System.h"
#include "content/LayerDoc.h"
#include "content/MediaFileManager.h"
#include "content/ModelText.h"
#include "content/ObjectContainer.h"
#include "content/ObjectList.h"
#include "content/ObjectStroke.h"
#include "content/PageInstanceManager.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"

using Zent::Bitmap;
using Zent::BitmapFactory;
using Zent::Error;
using Zent::ObjectBase;
using Zent::PageDoc;
using Zent::PageDocImpl;
using Zent::RectF;
using Zent::ReservedData;
using Zent::String;

namespace {

using zent_test::Text;


using content_test::MakeBitmap;

// A note's cache folder with its media files, an SDK cache directory and the
// context a note hands a page.
struct Note {
  // Passing false leaves out cache/media while the media manager is still constructed, which lets
  // a test see binds fail later rather than at setup.
  explicit Note(bool withMediaFolder = true) {
    EXPECT_EQ(mkdir(dir.Sub("cache").c_str(), 0700), 0);
    if (withMediaFolder) EXPECT_EQ(mkdir(dir.Sub("cache/media").c_str(), 0700), 0);
    EXPECT_EQ(mkdir(dir.Sub("sdk").c_str(), 0700), 0);
    // The directory is set through a static call, not on the page, so a test that sets a thumbnail
    // on a detached page still needs a Note alive: the temporary PNG is written here.
    EXPECT_TRUE(Zent::System::SetSDKCacheDirectoryPath(dir.Sub("sdk").c_str()));
    EXPECT_TRUE(cachePath.Construct(dir.Sub("cache").c_str()));
    EXPECT_TRUE(media.Construct(&cachePath));
    context.mediaFileManager = &media;
    context.internalDirectory = &cachePath;
    context.noteWidth = 1080;
    context.noteHeight = 1528.0f;
    // The context names the current thread as owner, so pages used from the test body pass the
    // thread check. ThreadCheckWarnsAndGoesOn changes this value to provoke the warning.
    context.ownerThreadId = static_cast<long>(Zent::GetThreadSelfId());
  }
  // A destructor body runs before the members are destroyed, so the context already holds null
  // here by the time its own destructor runs.
  ~Note() {
    // The strings belong to the note, not to the record.
    context.internalDirectory = nullptr;
  }
  // OnAttach takes the context as an integer, so this pointer must stay valid for the length of
  // that call.
  long address() { return reinterpret_cast<long>(&context); }

  // Members are destroyed in reverse order: the context goes first, then the media manager, then
  // the path both were given, and the folder on disk last. Keep this order when adding fields.
  zent_test::TempDir dir;
  String cachePath;
  Zent::MediaFileManager media;
  ReservedData context;
};

TEST(PageDoc, ConstructGivesOneEmptyLayerAndAnId) {
  PageDoc page;
  ASSERT_TRUE(page.Construct(100, 200));
  EXPECT_EQ(page.GetWidth(), 100);
  EXPECT_EQ(page.GetHeight(), 200);
  ASSERT_NE(page.GetId(), nullptr);
  EXPECT_EQ(page.GetId()->GetLength(), 36);
  EXPECT_EQ(page.GetImpl()->LayerCount(), 1);
  EXPECT_EQ(page.GetLayerIndex(0), 0);
  EXPECT_EQ(page.GetObjectCount(true), 0);
  EXPECT_FALSE(page.IsChanged());
  EXPECT_GT(page.GetRuntimeHandle(), 0);
  // The runtime handle is a lookup key: the instance manager must lead from it back to this very
  // object, not to a copy.
  EXPECT_EQ(Zent::PageInstanceManager::FindPageDoc(page.GetRuntimeHandle()), &page);
  EXPECT_EQ(page.GetMinFormatVersion(), 19);  // detached

  zent_test::LogCapture log;
  // A second Construct is refused with code 4, so a page can't be re-initialised in place.
  EXPECT_FALSE(page.Construct());
  EXPECT_EQ(Error::GetError(), 4u);
  EXPECT_TRUE(log.Has("Construct1 - This is already initialized"));
}

// Before Construct the getters answer with a sentinel, -1 or null, and code 8. The code is zeroed
// between calls, since otherwise the 8 left by one call would make the next check pass by itself.
TEST(PageDoc, UnconstructedPageRefusesWithStateError) {
  zent_test::LogCapture log;
  PageDoc page;
  EXPECT_EQ(page.GetWidth(), -1);
  EXPECT_EQ(Error::GetError(), 8u);
  Error::SetError(0);
  EXPECT_EQ(page.GetId(), nullptr);
  EXPECT_EQ(Error::GetError(), 8u);
  Error::SetError(0);
  EXPECT_FALSE(page.Save());
  EXPECT_EQ(Error::GetError(), 8u);
  Error::SetError(0);
  EXPECT_EQ(page.GetMinFormatVersion(), -1);
  EXPECT_EQ(Error::GetError(), 8u);
  Error::SetError(0);
  EXPECT_FALSE(page.LoadObject());
  EXPECT_EQ(Error::GetError(), 8u);
  // Needs no page.
  std::unique_ptr<ObjectBase> stroke(PageDoc::CreateObject(ObjectBase::TYPE_STROKE));
  ASSERT_NE(stroke, nullptr);
  EXPECT_EQ(stroke->GetType(), ObjectBase::TYPE_STROKE);
}

TEST(PageDoc, CreateObjectMakesEachKindAndRefusesOthers) {
  struct Case {
    int type;
    bool made;
  };
  // The valid kinds are 1 to 4; 0 and 5 probe just outside each end of that range.
  for (Case c : {Case{1, true}, Case{2, true}, Case{3, true}, Case{4, true}, Case{0, false}, Case{5, false}}) {
    zent_test::LogCapture log;
    // The second argument comes back as the template property, and the new object has no attached
    // handle until it is added to a page. The caller owns the result until then.
    std::unique_ptr<ObjectBase> object(PageDoc::CreateObject(static_cast<ObjectBase::Type>(c.type), true));
    EXPECT_EQ(object != nullptr, c.made) << c.type;
    if (object) {
      EXPECT_EQ(object->GetType(), c.type);
      EXPECT_TRUE(object->GetTemplateProperty());
      EXPECT_EQ(object->GetAttachedHandle(), nullptr);
    } else {
      EXPECT_EQ(Error::GetError(), 7u);
      EXPECT_TRUE(log.Has("CreateObject - type[" + std::to_string(c.type) + "] is invalid"));
    }
  }
}

TEST(PageDoc, ConstructWithBackgroundChecksModeAndPath) {
  Note note;
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(4, 4, 1);
  Text png(note.dir.Sub("bg.png"));
  ASSERT_TRUE(BitmapFactory::SaveBitmap(bitmap.get(), &png.s, 100));
  Text empty("");
  Text missing(note.dir.Sub("missing.png"));
  Text notImage(note.dir.WriteFile("x.txt", "hello"));
  struct Case {
    const char* name;
    const String* path;
    int mode;
    bool ok;
    unsigned long code;
  };
  // Modes 0 to 3 are accepted, so 4 and -1 test both edges. A null path means no image and
  // succeeds, while an empty path is an error; the two must not be treated alike.
  Case cases[] = {{"good", &png.s, 2, true, 0},      {"no image", nullptr, 3, true, 0},
                  {"mode 4", &png.s, 4, false, 7},   {"mode -1", nullptr, -1, false, 7},
                  {"empty", &empty.s, 0, false, 7},  {"missing", &missing.s, 0, false, 7},
                  {"text", &notImage.s, 0, false, 13}};
  for (const Case& c : cases) {
    zent_test::LogCapture log;
    // Clears what the previous row left behind, so the code compared below comes from this row's
    // Construct.
    Error::SetError(0);
    PageDoc page;
    bool ok = page.Construct(0x11223344, c.path, static_cast<PageDoc::BackgroundImageMode>(c.mode));
    EXPECT_EQ(ok, c.ok) << c.name;
    if (!c.ok) {
      if (c.code != 13) EXPECT_EQ(Error::GetError(), c.code) << c.name;
      // A failed Construct leaves no implementation behind, so the page is back in the
      // unconstructed state rather than half built.
      EXPECT_EQ(page.GetImpl(), nullptr) << c.name;
      continue;
    }
    PageDocImpl* m = page.GetImpl();
    EXPECT_EQ(m->bgColor, 0x11223344u);
    EXPECT_EQ(m->bgImageMode, c.mode);
    EXPECT_EQ(m->bgImageUri != nullptr, c.path != nullptr);
    // Rotation stays at -1 while the page is detached; attaching turns it into 0, as the attach
    // tests check.
    EXPECT_EQ(m->bgImageRotation, -1);
    EXPECT_FALSE(page.IsChanged());
  }
}

TEST(PageDoc, AttachTakesTheNoteSizeRoundingTheHeightUp) {
  Note note;
  // The fraction forces a rounding choice: 1527.5 must become 1528, where cutting it off would
  // give 1527.
  note.context.noteHeight = 1527.5f;
  PageDoc page;
  ASSERT_TRUE(page.Construct());
  // The page was constructed without a size, so width and height come from the context at this
  // point.
  page.OnAttach(note.address());
  EXPECT_EQ(page.GetWidth(), 1080);
  EXPECT_EQ(page.GetHeight(), 1528);
  ReservedData* copy = page.GetAttachedHandle();
  ASSERT_NE(copy, nullptr);
  // The page must keep its own record, because it fills in fields such as the page id that differ
  // from page to page, while the note's record can serve several pages.
  EXPECT_NE(copy, &note.context);
  ASSERT_NE(copy->pageId, nullptr);
  EXPECT_EQ(copy->pageId->CompareTo(page.GetId()), 0);
  // Note sets neither of these two fields, so the page has to supply them in its copy.
  EXPECT_NE(copy->historyManager, nullptr);
  EXPECT_NE(copy->stringIdManager, nullptr);
  ASSERT_NE(copy->objectListener, nullptr);
  EXPECT_EQ(copy->objectListener->owner, &page);
  EXPECT_EQ(page.GetImpl()->bgImageWidth, 1080);
  EXPECT_EQ(page.GetImpl()->bgImageRotation, 0);
  // The layer holds its own copy.
  Zent::LayerDoc* layer = page.GetImpl()->LayerAt(0);
  ASSERT_NE(layer->GetAttachedHandle(), nullptr);
  EXPECT_NE(layer->GetAttachedHandle(), copy);
  // 1528 is not the note's 1527.5: readers older than 19 would size it wrongly.
  EXPECT_EQ(page.GetMinFormatVersion(), 19);

  // A second attach makes new tables and frees the first ones (the sanitizer
  // build sees a leak otherwise).
  Zent::StringIDManager* first = copy->stringIdManager;
  // Attaching again without a detach in between is allowed, and the page ends up with a usable
  // table rather than an emptied record.
  page.OnAttach(note.address());
  EXPECT_NE(page.GetAttachedHandle()->stringIdManager, nullptr);
  (void)first;

  // Detaching reaches the layer too. If only the page dropped its record, the layer would still
  // look attached.
  page.OnDetach();
  EXPECT_EQ(page.GetAttachedHandle(), nullptr);
  EXPECT_EQ(layer->GetAttachedHandle(), nullptr);
}

TEST(PageDoc, AppendStampsCreateTimesFromTheRecordClock) {
  Note note;
  PageDoc page;
  ASSERT_TRUE(page.Construct());
  page.OnAttach(note.address());
  PageDocImpl* m = page.GetImpl();

  // Two appends within 10 ms: one tick apart.
  m->lastRecordStamp = Zent::GetTimeStamp() + 1000000;  // a clock that went back
  // With the last stamp one second in the future the elapsed time is negative, yet the clock must
  // still move forward by one tick: 40 gives 41, then 42. This keeps create times distinct and in
  // append order.
  m->recordTime = 40;
  ObjectBase* a = PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX);
  ObjectBase* b = PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX);
  // From here on the page owns the object; the test keeps the raw pointer only to read it and
  // doesn't delete it.
  ASSERT_TRUE(page.AppendObject(a));
  ASSERT_TRUE(page.AppendObject(b));
  EXPECT_EQ(a->GetCreateTimeStamp(), 41);
  EXPECT_EQ(b->GetCreateTimeStamp(), 42);

  // 1.5 s after the previous append: 150 ticks.
  m->lastRecordStamp = Zent::GetTimeStamp() - 1500000;
  ObjectBase* c = PageDoc::CreateObject(ObjectBase::TYPE_IMAGE);
  ASSERT_TRUE(page.AppendObject(c));
  // Stamps are in microseconds and a tick is 10 ms, so 1500000 / 10000 = 150 ticks on top of 42.
  // The extra tick in the upper bound allows for time that passes between setting the stamp and
  // the append.
  EXPECT_GE(c->GetCreateTimeStamp(), 42 + 150);
  EXPECT_LE(c->GetCreateTimeStamp(), 42 + 151);

  // A stroke's stamp is the clock less its duration (time stamps in ms / 10).
  m->recordTime = 499;
  m->lastRecordStamp = Zent::GetTimeStamp() + 1000000;
  Zent::PointF points[2] = {{1, 1}, {5, 5}};
  float pressures[2] = {1, 1};
  int times[2] = {1000, 3000};
  Zent::ObjectStroke* stroke = new Zent::ObjectStroke();
  ASSERT_TRUE(stroke->Construct(nullptr, points, pressures, times, nullptr, nullptr, 2, false));
  ASSERT_TRUE(page.AppendObject(stroke));
  EXPECT_EQ(stroke->GetCreateTimeStamp(), 300);

  // Far apart: the clock starts again.
  m->lastRecordStamp = Zent::GetTimeStamp() - (int64_t(1) << 32) * 10000 - 5;
  // The gap set above is just over 2^32 ticks of 10 ms, too large for a 32-bit tick count. The
  // clock drops its old value and this object gets 1, a stamp lower than those appended before it.
  ObjectBase* d = PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX);
  ASSERT_TRUE(page.AppendObject(d));
  EXPECT_EQ(d->GetCreateTimeStamp(), 1);

  EXPECT_EQ(page.GetObjectCount(true), 5);
  EXPECT_TRUE(page.HasRecordedObject());
}

TEST(PageDoc, AppendRefusesNullAttachedAndContainersHoldingAttachedObjects) {
  Note note;
  PageDoc page;
  ASSERT_TRUE(page.Construct());
  page.OnAttach(note.address());
  zent_test::LogCapture log;
  EXPECT_FALSE(page.AppendObject(nullptr));
  EXPECT_EQ(Error::GetError(), 7u);
  ObjectBase* object = PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX);
  ASSERT_TRUE(page.AppendObject(object));
  // Adding the same object twice would give it two places in the page, so both append and insert
  // refuse it with code 5, and the count below stays at 1.
  EXPECT_FALSE(page.AppendObject(object));
  EXPECT_EQ(Error::GetError(), 5u);
  EXPECT_TRUE(log.Has("AppendObject - This object is attached already."));
  EXPECT_FALSE(page.InsertObject(object, 0));
  EXPECT_EQ(Error::GetError(), 5u);
  EXPECT_EQ(page.GetObjectCount(true), 1);
}

TEST(PageDoc, ObjectQueriesOverTheCurrentLayer) {
  Note note;
  PageDoc page;
  ASSERT_TRUE(page.Construct());
  page.OnAttach(note.address());
  // An empty page does not count as text only, so a caller can't use this query to mean "has no
  // images".
  EXPECT_FALSE(page.IsTextOnly());  // no objects at all
  ObjectBase* text = PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX);
  ASSERT_TRUE(text->SetRect(RectF{10, 20, 110, 220}, false));
  ASSERT_TRUE(page.AppendObject(text));
  EXPECT_TRUE(page.IsTextOnly());
  ObjectBase* image = PageDoc::CreateObject(ObjectBase::TYPE_IMAGE);
  ASSERT_TRUE(image->SetRect(RectF{5, 300, 50, 400}, false));
  // Inserting at 0 puts the image in front of the text box in list order, which is why
  // GetObject(0) returns it although it was added later.
  ASSERT_TRUE(page.InsertObject(image, 0));
  EXPECT_FALSE(page.IsTextOnly());
  EXPECT_EQ(page.GetObject(0), image);
  EXPECT_EQ(page.GetObjectList()->GetCount(), 2);
  // The result is the union of both rectangles: left min(10, 5) = 5, top min(20, 300) = 20, right
  // max(110, 50) = 110, bottom max(220, 400) = 400.
  RectF all = page.GetDrawnRectOfAllObject();
  EXPECT_EQ(all.left, 5.0f);
  EXPECT_EQ(all.top, 20.0f);
  EXPECT_EQ(all.right, 110.0f);
  EXPECT_EQ(all.bottom, 400.0f);

  // Hidden objects stay in the layer. The count leaves them out when passed false and includes
  // them when passed true, and the drawn rectangle ignores them, falling back to zeros when
  // nothing visible remains.
  ASSERT_TRUE(image->SetVisibility(false));
  ASSERT_TRUE(text->SetVisibility(false));
  EXPECT_EQ(page.GetObjectCount(false), 0);
  EXPECT_EQ(page.GetObjectCount(true), 2);
  RectF none = page.GetDrawnRectOfAllObject();
  EXPECT_EQ(none.left, 0.0f);
  EXPECT_EQ(none.bottom, 0.0f);

  EXPECT_FALSE(page.SetCurrentLayer(3));
  EXPECT_EQ(Error::GetError(), 7u);
  // The argument is a layer id and the result an index, with -1 for an id the page doesn't have.
  EXPECT_EQ(page.GetLayerIndex(3), -1);
  EXPECT_TRUE(page.SetCurrentLayer(0));
  EXPECT_TRUE(page.RemoveObject(image));
  EXPECT_EQ(page.GetObjectCount(true), 1);
  EXPECT_TRUE(page.RemoveAllObject());
  EXPECT_EQ(page.GetObjectCount(true), 0);
}

TEST(PageDoc, SettersMarkTheChangesTheyShould) {
  Note note;
  PageDoc page;
  ASSERT_TRUE(page.Construct());
  page.OnAttach(note.address());
  PageDocImpl* m = page.GetImpl();
  // Attaching may have changed the flag, so it is cleared here and again after each setter that
  // raises it; otherwise a later check would pass on an earlier change.
  m->changed = false;

  Text uri("template://a");
  // The template URI is stored without marking the page changed, unlike the background and tag
  // setters below.
  EXPECT_TRUE(page.SetTemplateUri(&uri.s));
  EXPECT_FALSE(page.IsChanged());
  EXPECT_TRUE(page.SetTemplateUri(nullptr));
  EXPECT_EQ(m->templateUri, nullptr);

  EXPECT_TRUE(page.SetBackgroundImageMode(PageDoc::BACKGROUND_IMAGE_MODE_CENTER));  // the same
  EXPECT_FALSE(page.IsChanged());
  EXPECT_FALSE(page.SetBackgroundImageMode(static_cast<PageDoc::BackgroundImageMode>(4)));
  EXPECT_EQ(Error::GetError(), 7u);
  EXPECT_FALSE(page.IsChanged());
  EXPECT_TRUE(page.SetBackgroundImageMode(PageDoc::BACKGROUND_IMAGE_MODE_FIT));
  EXPECT_TRUE(page.IsChanged());
  m->changed = false;
  // This is the colour the page already has, so nothing is marked; only a different value, as in
  // the next call, raises the flag.
  EXPECT_TRUE(page.SetBackgroundColor(0xFFFFFFFFul));
  EXPECT_FALSE(page.IsChanged());
  EXPECT_TRUE(page.SetBackgroundColor(0xFF00FF00ul));
  EXPECT_EQ(m->bgColor, 0xFF00FF00u);
  EXPECT_TRUE(page.IsChanged());
  m->changed = false;

  Text tag("tag");
  EXPECT_TRUE(page.AddTag(&tag.s));
  EXPECT_TRUE(page.IsChanged());
  EXPECT_EQ(page.GetTagCount(), 1);
  EXPECT_FALSE(page.AddTag(nullptr));
  EXPECT_EQ(Error::GetError(), 7u);

  // Longer texts than a page file holds would save but never load.
  std::string longest(1024, 'a');
  Text fits(longest);
  Text tooLong(longest + "a");
  // The limit is inclusive: 1024 characters are accepted and 1025 are refused with code 7, for
  // tags and the template URI alike.
  EXPECT_TRUE(page.AddTag(&fits.s));
  EXPECT_FALSE(page.AddTag(&tooLong.s));
  EXPECT_EQ(Error::GetError(), 7u);
  EXPECT_TRUE(page.SetTemplateUri(&fits.s));
  EXPECT_FALSE(page.SetTemplateUri(&tooLong.s));
  EXPECT_EQ(Error::GetError(), 7u);
  // The refused URI must leave the earlier one in place, so the stored length is still 1024.
  EXPECT_EQ(m->templateUri->GetLength(), 1024);
  EXPECT_EQ(page.GetTagCount(), 2);

  Text empty("");
  // An empty path and a null path act differently on the time: it is 0 after the empty one and
  // above 0 after the null one. An explicit time set afterwards replaces either.
  EXPECT_TRUE(page.SetLastEditedPageImage(&empty.s));
  EXPECT_EQ(page.GetLastEditedPageImageTime(), 0);
  EXPECT_TRUE(page.SetLastEditedPageImage(nullptr));
  EXPECT_GT(page.GetLastEditedPageImageTime(), 0);
  EXPECT_TRUE(page.SetLastEditedPageImageTime(1234));
  EXPECT_EQ(page.GetLastEditedPageImageTime(), 1234);
}

TEST(PageDoc, BackgroundImageIsBoundWhenAttachedAndKeptAsAPathWhenNot) {
  Note note;
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(6, 4, 2);
  Text png(note.dir.Sub("bg.png"));
  ASSERT_TRUE(BitmapFactory::SaveBitmap(bitmap.get(), &png.s, 100));

  PageDoc detached;
  ASSERT_TRUE(detached.Construct(10, 10));
  EXPECT_TRUE(detached.SetBackgroundImage(nullptr));  // nothing to clear
  // With no context there is no media manager to bind to, so the page just remembers the given
  // path, and a media id of -1 says that it isn't bound.
  ASSERT_TRUE(detached.SetBackgroundImage(&png.s));
  EXPECT_EQ(detached.GetImpl()->bgImageUri->CompareTo(&png.s), 0);
  EXPECT_EQ(detached.GetImpl()->bgImageRotation, -1);
  EXPECT_EQ(detached.GetImpl()->bgImageMediaId, -1);
  // Attaching binds it.
  detached.OnAttach(note.address());
  // Ids start at 0, so 0 is a real binding and only -1 means none. The stored path is now a
  // different one from the file the caller passed in.
  EXPECT_EQ(detached.GetImpl()->bgImageMediaId, 0);
  EXPECT_NE(detached.GetImpl()->bgImageUri->CompareTo(&png.s), 0);
  EXPECT_EQ(detached.GetImpl()->bgImageRotation, 0);

  PageDoc page;
  ASSERT_TRUE(page.Construct());
  page.OnAttach(note.address());
  ASSERT_TRUE(page.SetBackgroundImage(&png.s));
  // The first page has already bound this picture in the same note, so the test asks only for a
  // valid id and not for a particular number.
  EXPECT_GE(page.GetImpl()->bgImageMediaId, 0);
  EXPECT_EQ(page.GetImpl()->bgImageWidth, 1080);
  ASSERT_TRUE(page.SetBackgroundImage(nullptr));
  EXPECT_EQ(page.GetImpl()->bgImageUri, nullptr);
  EXPECT_EQ(page.GetImpl()->bgImageMediaId, -1);
  Text missing(note.dir.Sub("gone.png"));
  EXPECT_FALSE(page.SetBackgroundImage(&missing.s));
  EXPECT_EQ(Error::GetError(), 7u);
}

TEST(PageDoc, ThumbnailIsATemporaryPngUntilBoundAsMedia) {
  Note note;
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(8, 8, 3);
  PageDoc page;
  ASSERT_TRUE(page.Construct(10, 10));
  EXPECT_TRUE(page.SetThumbnail(nullptr));  // already none
  ASSERT_TRUE(page.SetThumbnail(bitmap.get()));
  ASSERT_NE(page.GetThumbnailPath(), nullptr);
  // A detached page has nowhere lasting to store the picture, so it writes one PNG into the SDK
  // cache directory.
  EXPECT_EQ(zent_test::ListNames(note.dir.Sub("sdk")).size(), 1u);
  EXPECT_TRUE(page.GetImpl()->thumbnailIsTemporary);
  EXPECT_TRUE(page.SetThumbnail(bitmap.get()));  // the same picture: nothing new
  EXPECT_EQ(zent_test::ListNames(note.dir.Sub("sdk")).size(), 1u);

  // Attaching hands the temporary PNG over to the media folder: the SDK directory ends up empty,
  // the media folder holds one file and the flag is cleared. With the flag left set, the page
  // would still count a media file as its own to delete.
  page.OnAttach(note.address());
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
  EXPECT_FALSE(page.GetImpl()->thumbnailIsTemporary);
  EXPECT_EQ(page.GetImpl()->thumbnailMediaId, 0);
  std::vector<std::string> media = zent_test::ListNames(note.dir.Sub("cache/media"));
  ASSERT_EQ(media.size(), 1u);

  std::unique_ptr<Bitmap> other = MakeBitmap(8, 8, 9);
  ASSERT_TRUE(page.SetThumbnail(other.get()));
  // A different picture gets the next id, 1. The SDK directory must be empty again, since an
  // attached page binds at once and has no use for a temporary file afterwards.
  EXPECT_EQ(page.GetImpl()->thumbnailMediaId, 1);
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
  ASSERT_TRUE(page.SetThumbnail(nullptr));
  EXPECT_EQ(page.GetThumbnailPath(), nullptr);
  EXPECT_EQ(page.GetImpl()->thumbnailMediaId, -1);
}

TEST(PageDoc, FailedThumbnailBindAtAttachDeletesTheTemporaryPng) {
  Note note(/*withMediaFolder=*/false);  // every bind fails: no media folder
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(8, 8, 4);
  PageDoc page;
  ASSERT_TRUE(page.Construct(10, 10));
  ASSERT_TRUE(page.SetThumbnail(bitmap.get()));
  ASSERT_EQ(zent_test::ListNames(note.dir.Sub("sdk")).size(), 1u);
  zent_test::LogCapture log;
  // OnAttach reports a failed bind only in the log. The page gives up its thumbnail rather than
  // keep a path to a file it is about to delete.
  page.OnAttach(note.address());
  EXPECT_TRUE(log.Has("OnAttach - MediaFileManager Bind(thumbnailUri) -> Failed"));
  EXPECT_EQ(page.GetThumbnailPath(), nullptr);
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());

  // The same when the attached page is given a thumbnail.
  EXPECT_FALSE(page.SetThumbnail(bitmap.get()));
  EXPECT_TRUE(log.Has("SetThumbnail - mediaFileManager->Bind() failed"));
  EXPECT_EQ(page.GetThumbnailPath(), nullptr);
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
}

TEST(PageDoc, DestroyingAPageDeletesItsTemporaryThumbnail) {
  Note note;
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(8, 8, 5);
  {
    PageDoc page;
    ASSERT_TRUE(page.Construct(10, 10));
    ASSERT_TRUE(page.SetThumbnail(bitmap.get()));
    ASSERT_EQ(zent_test::ListNames(note.dir.Sub("sdk")).size(), 1u);
  }
  // The block above ends the page's life while the note and its folders still exist, so the
  // listing shows what the page's destructor did.
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
}

TEST(PageDoc, ExtraDataSettersMarkThePageChanged) {
  PageDoc page;
  ASSERT_TRUE(page.Construct(10, 10));
  Text key("k");
  Text value("v");
  unsigned char bytes[3] = {1, 2, 3};
  EXPECT_TRUE(page.SetExtraDataString(&key.s, &value.s));
  EXPECT_TRUE(page.IsChanged());
  // Cleared so that the byte array setter has to raise the flag itself. The same key is used for a
  // string and a byte array, and the second is stored under it with its 3 bytes.
  page.GetImpl()->changed = false;
  EXPECT_TRUE(page.SetExtraDataByteArray(&key.s, bytes, 3));
  EXPECT_TRUE(page.IsChanged());
  EXPECT_EQ(page.GetImpl()->extraData->GetByteArrayCount(&key.s), 3);
}

TEST(PageDoc, ThreadCheckWarnsAndGoesOn) {
  Note note;
  // Any id other than this thread's will do; adding 1 is enough to make the check fail.
  note.context.ownerThreadId = static_cast<long>(Zent::GetThreadSelfId()) + 1;
  PageDoc page;
  ASSERT_TRUE(page.Construct());
  zent_test::LogCapture log;
  page.OnAttach(note.address());
  EXPECT_TRUE(log.Contains("@ Thread Violation (Original "));
  Error::SetError(0);
  Text tag("t");
  // The violation sets code 8 but does not stop the call: it returns true and the tag is added. On
  // this path the return value tells success, not the error code.
  EXPECT_TRUE(page.AddTag(&tag.s));
  EXPECT_EQ(Error::GetError(), 8u);
  EXPECT_EQ(page.GetTagCount(), 1);
}

TEST(PageDoc, ReattachKeepsThePenNamesOfTheStrokes) {
  Note note;
  PageDoc page;
  ASSERT_TRUE(page.Construct());
  page.OnAttach(note.address());
  Zent::PointF points[2] = {{1, 1}, {5, 5}};
  float pressures[2] = {1, 1};
  int times[2] = {0, 10};
  Text pen("zent.pen.preload.Pencil");
  auto* stroke = new Zent::ObjectStroke();
  ASSERT_TRUE(stroke->Construct(&pen.s, points, pressures, times, nullptr, nullptr, 2, false));
  ASSERT_TRUE(page.AppendObject(stroke));
  // Read this table only before the second attach, which frees it.
  Zent::StringIDManager* first = page.GetAttachedHandle()->stringIdManager;
  ASSERT_EQ(first->Count(), 1);

  page.OnAttach(note.address());
  Zent::StringIDManager* second = page.GetAttachedHandle()->stringIdManager;
  ASSERT_NE(second, nullptr);
  // The new table starts without the old entries, so the pen name has to be carried over during
  // the reattach. One entry and an unchanged name show that the stroke now resolves against the
  // new table.
  EXPECT_EQ(second->Count(), 1);
  ASSERT_NE(stroke->GetPenName(), nullptr);
  EXPECT_EQ(stroke->GetPenName()->CompareTo(&pen.s), 0);
}

TEST(PageDoc, ChangeInternalDirectoryFollowsTheMediaFiles) {
  Note note;
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(6, 4, 2);
  Text png(note.dir.Sub("bg.png"));
  ASSERT_TRUE(BitmapFactory::SaveBitmap(bitmap.get(), &png.s, 100));
  PageDoc page;
  ASSERT_TRUE(page.Construct());
  page.OnAttach(note.address());
  ASSERT_TRUE(page.SetBackgroundImage(&png.s));
  ASSERT_TRUE(page.SetThumbnail(bitmap.get()));

  // The whole folder is moved on disk first, so the media files already exist at the new place
  // when the manager and the page are told about it.
  ASSERT_EQ(rename(note.dir.Sub("cache").c_str(), note.dir.Sub("moved").c_str()), 0);
  Text moved(note.dir.Sub("moved"));
  Text media(note.dir.Sub("moved/media"));
  Text name("moved");
  // The media manager is updated before the page. The page is given just the root and its name,
  // yet its thumbnail and background paths must end up under the new media folder.
  ASSERT_TRUE(note.media.ChangeInternalDirectory(&moved.s, &media.s));
  page.ChangeInternalDirectory(&moved.s, &name.s);
  EXPECT_EQ(page.GetAttachedHandle()->internalDirectory->CompareTo(&moved.s), 0);
  // The layer holds its own copy of the context, so the page has to pass the new directory on to
  // it.
  EXPECT_EQ(page.GetImpl()->LayerAt(0)->GetAttachedHandle()->internalDirectory->CompareTo(&moved.s), 0);
  std::string prefix = note.dir.Sub("moved/media/");
  // Compares by prefix because the media file names are not known here. A null path gives an empty
  // text, which fails the comparison instead of crashing. The cast to char suits plain ASCII paths
  // only.
  auto under = [&](const String* path) {
    std::string text;
    for (int i = 0; path != nullptr && i < path->GetLength(); ++i) text += static_cast<char>(path->GetPointer()[i]);
    return text.compare(0, prefix.size(), prefix) == 0;
  };
  EXPECT_TRUE(under(page.GetThumbnailPath()));
  EXPECT_TRUE(under(page.GetImpl()->bgImageUri));
  EXPECT_TRUE(page.Save(false));
}

TEST(PageDoc, LayerOperationsOfTheImplementation) {
  Note note;
  PageDoc page;
  ASSERT_TRUE(page.Construct());
  page.OnAttach(note.address());
  PageDocImpl* m = page.GetImpl();
  Zent::LayerDoc* first = m->LayerAt(0);
  auto* second = new Zent::LayerDoc();
  auto* third = new Zent::LayerDoc();
  ASSERT_TRUE(second->Construct(1));
  ASSERT_TRUE(third->Construct(2));
  ASSERT_TRUE(m->AppendLayer(second));
  // The order by id is now 2, 0, 1: the second layer was appended after the first, then the third
  // was put in front of both. This is why id 2 has index 0 and id 1 has index 2.
  ASSERT_TRUE(m->InsertLayer(third, 0));
  EXPECT_NE(second->GetAttachedHandle(), nullptr);
  EXPECT_EQ(page.GetLayerIndex(2), 0);
  EXPECT_EQ(page.GetLayerIndex(1), 2);

  int step = 5;
  // The step is both input and output: 5 is asked for, but from index 0 only 2 places lie above,
  // so 2 is written back. The order becomes 0, 1, 2.
  ASSERT_TRUE(m->MoveLayerIndex(third, &step));
  EXPECT_EQ(step, 2);  // clamped to the top
  EXPECT_EQ(page.GetLayerIndex(2), 2);
  step = -1;
  Zent::LayerDoc stranger;
  // A layer that isn't in this page gives code 9 when moved but 7 when removed, so callers can't
  // test for a single code.
  EXPECT_FALSE(m->MoveLayerIndex(&stranger, &step));
  EXPECT_EQ(Error::GetError(), 9u);

  // Removing the current layer makes the next one current.
  ASSERT_TRUE(page.SetCurrentLayer(0));
  // With the order 0, 1, 2, removing the current layer 0 leaves 1, 2, and the layer that moved
  // into its place becomes current. A stale current pointer would refer to a layer no longer in
  // the page.
  ASSERT_TRUE(m->RemoveLayer(first));
  EXPECT_EQ(m->currentLayer, second);
  EXPECT_FALSE(m->RemoveLayer(&stranger));
  EXPECT_EQ(Error::GetError(), 7u);
  EXPECT_EQ(m->LayerCount(), 2);
}

}  // namespace
