/*
 * Checks how an image object keeps its picture, border, crop, hint text and mirror flags, and how
 * these survive attaching to a page, copying and the binary record. A typical test builds a Note,
 * which lays out real folders and a media manager in a temporary directory, then constructs a
 * Probe, calls setters and reads back the object's fields and the files on disk. Attaching hands
 * the object a context whose media manager copies the picture into the note's media folder and
 * counts references to it; detaching gives the reference back. The record tests serialise with
 * Record, cut or patch the bytes and feed them back through Apply. The last error code and the SDK
 * cache folder are static state shared between tests, so several tests set them before relying on
 * them.
 */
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

#include "ObjectBaseImpl.h"
#include "ObjectImageImpl.h"
#include "base/Bitmap.h"
#include "base/BitmapFactory.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/System.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/HistoryManager.h"
#include "content/MediaFileManager.h"
#include "content/ObjectImage.h"
#include "content/ReservedData.h"

using Zent::Bitmap;
using Zent::BitmapFactory;
using Zent::Error;
using Zent::ObjectBase;
using Zent::ObjectImage;
using Zent::ObjectImageImpl;
using Zent::Rect;
using Zent::RectF;
using Zent::ReservedData;
using Zent::String;

namespace {

// Reaches the image part for checks the public interface does not answer.
class Probe : public ObjectImage {
 public:
  // Gives a writable pointer although the method is const, because some tests plant values
  // directly in the fields, such as a media id or a reference width.
  ObjectImageImpl* impl() const { return imageImpl_; }
};

using zent_test::Text;

// Narrows each 16-bit unit to one char, so the result is right for ASCII text such as the paths
// used here. A null string gives an empty result, so tests that care about null compare the
// pointer itself.
std::string Utf8(const String* s) {
  std::string out;
  if (s == nullptr) return out;
  for (int i = 0; i < s->GetLength(); ++i) out += static_cast<char>(s->GetPointer()[i]);
  return out;
}


// True for a folder as well as for a file, since it asks no more than whether stat succeeds.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A w x h opaque bitmap whose pixels differ from each other.
std::unique_ptr<Bitmap> MakeBitmap(int w, int h) {
  // The cast comes before the multiplication so that the product is computed as size_t and not as
  // int. Four bytes are kept per pixel.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  // i is a byte offset that moves one pixel at a time. The second pixel has i = 4 and gets the
  // bytes 28, 13, 1, 255. The third byte is the pixel's index, which alone tells up to 256 pixels
  // apart; the largest bitmap here, 8 x 8, has 64.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<uint8_t>(i * 7);
    pixels[i + 1] = static_cast<uint8_t>(i * 3 + 1);
    pixels[i + 2] = static_cast<uint8_t>(i / 4);
    pixels[i + 3] = 255;
  }
  return std::unique_ptr<Bitmap>(
      BitmapFactory::CreateBitmap(pixels.data(), w, h, w * 4, Bitmap::FORMAT_32BPP, false));
}

// A note's cache folder with its media files, an SDK cache directory, a PNG
// picture, and the attach context of one page of the note.
struct Note {
  // Uses EXPECT because the ASSERT macros return from the function and cannot be used in a
  // constructor. The folders have to exist before the SDK path and the media manager are pointed
  // at them.
  Note() {
    EXPECT_EQ(mkdir(dir.Sub("cache").c_str(), 0700), 0);
    EXPECT_EQ(mkdir(dir.Sub("cache/media").c_str(), 0700), 0);
    EXPECT_EQ(mkdir(dir.Sub("sdk").c_str(), 0700), 0);
    // This setting is static and outlasts the Note. The next Note replaces it, and a test that
    // needs it unset must reset it.
    EXPECT_TRUE(Zent::System::SetSDKCacheDirectoryPath(dir.Sub("sdk").c_str()));
    Text cache(dir.Sub("cache"));
    EXPECT_TRUE(media.Construct(&cache.s));
    EXPECT_TRUE(history.Construct());
    // The 6 x 4 size is relied on by the tests that check the image size or mirror a crop
    // rectangle.
    picture = WritePicture("picture.png", 6, 4);
    context.historyManager = &history;
    context.mediaFileManager = &media;
    context.noteWidth = 800;
    context.noteHeight = 1200.0f;
    // Has media files but no history manager, so a test can tell which of the two a behaviour
    // depends on.
    bare.mediaFileManager = &media;
    bare.noteWidth = 800;
  }
  // Saves a generated bitmap under the note's temporary directory, outside the cache and sdk
  // folders, so it does not show up in the listings of temporary files. The path is returned even
  // when saving fails; the failure is then reported by the EXPECT.
  std::string WritePicture(const std::string& name, int w, int h) {
    std::unique_ptr<Bitmap> bitmap = MakeBitmap(w, h);
    Text path(dir.Sub(name));
    EXPECT_TRUE(BitmapFactory::SaveBitmap(bitmap.get(), &path.s, 100));
    return dir.Sub(name);
  }
  // OnAttach takes its context as a long that carries the address. The Note must therefore outlive
  // the objects attached to it, which is why tests declare it before them. The cast also needs a
  // long as wide as a pointer.
  long page() { return reinterpret_cast<long>(&context); }
  // Attached without an undo interface.
  long bareContext() { return reinterpret_cast<long>(&bare); }

  // Declared first so that it is built before, and destroyed after, the managers that work inside
  // its folders.
  zent_test::TempDir dir;
  Zent::MediaFileManager media;
  Zent::HistoryManager history;
  ReservedData context;
  ReservedData bare;
  std::string picture;
};

// Serialises in two steps: ask for the size, then fill a buffer of exactly that size. A size of -1
// from a failed call is reported and turned into an empty buffer instead of a huge allocation. The
// 18 is the format version that GetBinary returns and that Apply passes by default.
std::vector<unsigned char> Record(const ObjectImage& object) {
  int size = object.GetBinarySize();
  EXPECT_GT(size, 0);
  std::vector<unsigned char> buffer(size > 0 ? size : 0);
  EXPECT_EQ(object.GetBinary(buffer.data()), 18);
  return buffer;
}

// The image part of a record: everything after the u32 base size and base record.
std::vector<unsigned char> KindPart(const std::vector<unsigned char>& record) {
  // With a base size of 40 the image part starts at byte 44. The size is trusted here, so the
  // record must be complete.
  uint32_t baseSize = Zent::ByteReader::LoadU32(record.data());
  return std::vector<unsigned char>(record.begin() + 4 + baseSize, record.end());
}

// The caller must make sure that four bytes are present at the position.
uint32_t U32At(const std::vector<unsigned char>& b, size_t at) {
  return Zent::ByteReader::LoadU32(b.data() + at);
}

uint32_t FloatBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// Takes the record by value, so a test can pass a temporary and its own buffer stays as it was.
// The version chooses the layout the reader expects: 18 has the base record first, while 6 has the
// head of the image part first.
bool Apply(ObjectImage* object, std::vector<unsigned char> record, float scale = 1.0f,
           unsigned int version = 18) {
  return object->ApplyBinary(record.data(), version, static_cast<int>(record.size()), scale, 0, 800,
                             1200);
}

}  // namespace

TEST(ObjectImage, ConstructGivesTheDefaults) {
  Probe object;
  // ASSERT stops the test here, as the field checks below would follow a null image part if
  // construction had failed.
  ASSERT_TRUE(object.Construct());
  EXPECT_EQ(object.GetType(), ObjectBase::TYPE_IMAGE);
  EXPECT_FALSE(object.GetTemplateProperty());
  const ObjectImageImpl* m = object.impl();
  EXPECT_EQ(m->owner, &object);
  EXPECT_EQ(m->lineBorderColor, 0xFF000000u);
  EXPECT_EQ(m->hintTextColor, 0xFF000000u);
  EXPECT_EQ(m->hintTextFontSize, 10.0f);
  EXPECT_EQ(m->baseHintFontSize, 10.0f);
  // -1 stands for no media file. It cannot be 0, because 0 is the first id the media manager hands
  // out.
  EXPECT_EQ(m->imageMediaId, -1);
  EXPECT_EQ(m->borderMediaId, -1);
  EXPECT_EQ(m->imagePath, nullptr);
  EXPECT_FALSE(m->hintTextEnabled);
  // A new object already counts as changed, so tests that watch this flag clear it first.
  EXPECT_TRUE(object.IsChanged());
  EXPECT_TRUE(object.HasDrawableProperty());
  EXPECT_EQ(object.GetBorderType(), ObjectImage::BORDER_TYPE_NONE);
  EXPECT_EQ(object.GetMinWidth(), 10.0f);
  EXPECT_EQ(object.GetMinFormatVersion(), 18);

  Probe templated;
  ASSERT_TRUE(templated.Construct(true));
  EXPECT_TRUE(templated.GetTemplateProperty());
}

TEST(ObjectImage, SecondConstructFailsWithFive) {
  zent_test::LogCapture log;
  ObjectImage object;
  ASSERT_TRUE(object.Construct());
  // The second call asks for a template object. The property must still be false afterwards, which
  // shows that the refused call did not alter the first construction.
  EXPECT_FALSE(object.Construct(true));
  EXPECT_EQ(Error::GetError(), 5u);
  EXPECT_TRUE(log.Contains("@ Native Error 5 :"));
  EXPECT_FALSE(object.GetTemplateProperty());
}

// Calls the methods of an object on which Construct was not run. They must fail in a controlled
// way although there is no image part behind them.
TEST(ObjectImage, UnconstructedObjectFailsWithStateError) {
  zent_test::LogCapture log;
  ObjectImage object;
  Rect zero{0, 0, 0, 0};
  struct Case {
    const char* name;
    bool ok;
  };
  // The calls run while the table is built, and ok is true when a call gave its failure value.
  // Getters cannot report failure through their type, so they fall back to fixed results: 0 for
  // the line width, 10 for the font size and the minimum sizes, -1 for the record size. The casts
  // on nullptr choose between the String and Bitmap overloads.
  Case cases[] = {
      {"SetImage", !object.SetImage(static_cast<const String*>(nullptr))},
      {"SetImageBitmap", !object.SetImage(static_cast<const Bitmap*>(nullptr))},
      {"SetImageBorder", !object.SetImageBorder(nullptr, zero)},
      {"GetImageBorder", object.GetImageBorder() == nullptr},
      {"SetLineBorderColor", !object.SetLineBorderColor(1)},
      {"SetLineBorderWidth", !object.SetLineBorderWidth(1)},
      {"GetLineBorderWidth", object.GetLineBorderWidth() == 0.0f},
      {"SetBorderType", !object.SetBorderType(ObjectImage::BORDER_TYPE_LINE_1)},
      {"SetCropRect", !object.SetCropRect(zero)},
      {"SetImageBorderWidth", !object.SetImageBorderWidth(1, 1, 1, 1)},
      {"SetHintTextColor", !object.SetHintTextColor(1)},
      {"SetHintTextFontSize", !object.SetHintTextFontSize(3)},
      {"GetHintTextFontSize", object.GetHintTextFontSize() == 10.0f},
      {"SetHintTextVerticalOffset", !object.SetHintTextVerticalOffset(1)},
      {"SetHintTextEnabled", !object.SetHintTextEnabled(true)},
      {"SetTransparency", !object.SetTransparency(true)},
      {"SetRect", !object.SetRect(RectF{0, 0, 1, 1}, false)},
      {"GetMinWidth", object.GetMinWidth() == 10.0f},
      {"GetMinHeight", object.GetMinHeight() == 10.0f},
      {"GetBinarySize", object.GetBinarySize() == -1},
      {"HasDrawableProperty", !object.HasDrawableProperty()},
      {"Copy", !object.Copy(&object)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.ok) << c.name;
  }
  // The calls above left their own code behind. Clearing it proves that GetDrawnRect itself
  // records 8, since the rectangle it returns by value cannot signal a failure.
  Error::SetError(0);
  RectF drawn = object.GetDrawnRect();
  EXPECT_EQ(Error::GetError(), 8u);
  EXPECT_EQ(drawn.right, 0.0f);
  // The handle 1 is not the address of a context, so following it would most likely crash the
  // test.
  object.OnAttach(1);  // ignored
  object.OnDetach();
}

TEST(ObjectImage, SettersCheckTheirArguments) {
  ObjectImage object;
  ASSERT_TRUE(object.Construct());
  struct Case {
    const char* name;
    bool result;
  };
  // Cleared once before the table is built and read once after it, so the 7 below shows the last
  // code recorded by these setters and not which of them recorded it.
  Error::SetError(0);
  Case rejected[] = {
      {"line width", object.SetLineBorderWidth(-1.0f)},
      {"border type", object.SetBorderType(static_cast<ObjectImage::BorderType>(5))},
      {"font size", object.SetHintTextFontSize(-0.5f)},
      {"offset", object.SetHintTextVerticalOffset(-2.0f)},
      {"border widths", object.SetImageBorderWidth(1, 1, 1, -1)},
  };
  for (const Case& c : rejected) {
    EXPECT_FALSE(c.result) << c.name;
  }
  EXPECT_EQ(Error::GetError(), 7u);
  // The old values must remain after a refusal: the defaults 0 and 10, not the negative arguments.
  EXPECT_EQ(object.GetLineBorderWidth(), 0.0f);
  EXPECT_EQ(object.GetHintTextFontSize(), 10.0f);
  EXPECT_EQ(object.GetImageBorderBottomWidth(), 0.0f);

  // Needed because construction sets the flag; without it the checks for an unchanged object could
  // not pass.
  object.ClearChangedFlag();
  EXPECT_TRUE(object.SetTransparency(true));
  EXPECT_FALSE(object.IsChanged());  // transparency is stored only
  EXPECT_TRUE(object.SetLineBorderColor(0xFF000000u));
  EXPECT_FALSE(object.IsChanged());  // equal value
  EXPECT_TRUE(object.SetBorderType(ObjectImage::BORDER_TYPE_IMAGE));
  EXPECT_TRUE(object.IsChanged());
  EXPECT_EQ(object.GetBorderType(), ObjectImage::BORDER_TYPE_IMAGE);
  // Four different values, so that two widths swapped between setter and getters would show. The
  // order is left, top, right, bottom.
  EXPECT_TRUE(object.SetImageBorderWidth(1, 2, 3, 4));
  EXPECT_EQ(object.GetImageBorderLeftWidth(), 1.0f);
  EXPECT_EQ(object.GetImageBorderTopWidth(), 2.0f);
  EXPECT_EQ(object.GetImageBorderRightWidth(), 3.0f);
  EXPECT_EQ(object.GetImageBorderBottomWidth(), 4.0f);
}

TEST(ObjectImage, SetImageRefusesUnusablePaths) {
  Note note;
  zent_test::LogCapture log;
  Probe object;
  ASSERT_TRUE(object.Construct());
  EXPECT_TRUE(object.SetImage(static_cast<const String*>(nullptr)));  // nothing to remove
  object.ClearChangedFlag();
  EXPECT_FALSE(object.IsChanged());

  Text empty("");
  Error::SetError(0);
  // A null path means remove the picture and succeeds, but an empty one is an invalid argument.
  // The expected log text must match letter for letter.
  EXPECT_FALSE(object.SetImage(&empty.s));
  EXPECT_EQ(Error::GetError(), 7u);
  EXPECT_TRUE(log.Has("[SetImage2] sourceUri's lenght is 0"));

  Text missing(note.dir.Sub("missing.png"));
  // Cleared so that the check for a missing "@ Native Error" line below sees this call's output
  // alone. A path that does not exist sets code 7 without that line.
  log.Clear();
  Error::SetError(0);
  EXPECT_FALSE(object.SetImage(&missing.s));
  EXPECT_EQ(Error::GetError(), 7u);
  EXPECT_TRUE(log.Contains("[SetImage2] the path is invalid ["));
  EXPECT_FALSE(log.Contains("@ Native Error"));

  // This file exists, so the path check passes and the refusal has to come from reading it as a
  // picture. The path must not be stored in that case.
  Text notPicture(note.dir.WriteFile("text.png", "not a picture at all"));
  EXPECT_FALSE(object.SetImage(&notPicture.s));
  EXPECT_EQ(object.impl()->imagePath, nullptr);
}

TEST(ObjectImage, DetachEndsTheAttachmentEvenWhenAReleaseIsRefused) {
  zent_test::LogCapture log;
  Note note;
  Probe object;
  ASSERT_TRUE(object.Construct());
  Text picture(note.picture);
  ASSERT_TRUE(object.SetImage(&picture.s, Rect{1, 2, 3, 4}));
  object.OnAttach(note.page());
  ASSERT_EQ(object.impl()->imageMediaId, 0);
  // An unconstructed manager put into the attached context makes the release inside OnDetach fail.
  // The object must still drop its handle and its id; keeping them would leave it tied to a page
  // it has left.
  Zent::MediaFileManager unconstructed;  // refuses every release
  object.GetAttachedHandle()->mediaFileManager = &unconstructed;
  object.OnDetach();
  EXPECT_TRUE(log.Contains("[OnDetach] mediaFileManager->Release(0) - failed"));
  EXPECT_EQ(object.GetAttachedHandle(), nullptr);
  EXPECT_EQ(object.impl()->imageMediaId, -1);
}

TEST(ObjectImage, UnattachedPathIsKeptAndBoundOnAttach) {
  Note note;
  Probe object;
  ASSERT_TRUE(object.Construct());
  Text picture(note.picture);
  Rect rect{1, 2, 3, 4};
  ASSERT_TRUE(object.SetImage(&picture.s, rect));
  const ObjectImageImpl* m = object.impl();
  // Before attaching, the object refers to the caller's own file. The size is already known
  // because SetImage reads the picture, but the id and the reference width have to wait for a
  // page.
  EXPECT_EQ(Utf8(m->imagePath), note.picture);
  EXPECT_EQ(m->imageMediaId, -1);
  EXPECT_EQ(m->imageWidth, 6);
  EXPECT_EQ(m->imageHeight, 4);
  EXPECT_EQ(m->imageReferenceWidth, 0);

  // Attaching copies the file into the media folder, points the path at the copy and takes the
  // note's width as reference width. The copy is named after its id: image0.png for id 0.
  object.OnAttach(note.page());
  EXPECT_EQ(m->imageMediaId, 0);
  EXPECT_EQ(Utf8(m->imagePath), note.dir.Sub("cache/media/image0.png"));
  EXPECT_TRUE(Exists(note.dir.Sub("cache/media/image0.png")));
  EXPECT_EQ(m->imageReferenceWidth, 800);
  EXPECT_EQ(m->imageWidth, 6);

  object.OnDetach();
  EXPECT_EQ(object.GetAttachedHandle(), nullptr);
  // Detaching gives the id back but leaves the path on the media copy, which lasts until unused
  // files are removed.
  EXPECT_EQ(m->imageMediaId, -1);
  EXPECT_EQ(Utf8(m->imagePath), note.dir.Sub("cache/media/image0.png"));
  // The reference was given back: the unused copy goes.
  EXPECT_TRUE(note.media.RemoveUnusedFiles());
  EXPECT_FALSE(Exists(note.dir.Sub("cache/media/image0.png")));
}

TEST(ObjectImage, SamePathOnTwoAttachedObjectsSharesOneMediaId) {
  Note note;
  Probe first;
  Probe second;
  ASSERT_TRUE(first.Construct());
  ASSERT_TRUE(second.Construct());
  // Both objects are attached before their pictures are set, so SetImage does the binding here and
  // not OnAttach.
  first.OnAttach(note.page());
  second.OnAttach(note.page());
  Text picture(note.picture);
  ASSERT_TRUE(first.SetImage(&picture.s));
  ASSERT_TRUE(second.SetImage(&picture.s));
  // The media manager recognises the same picture and returns the same id to both, so a single
  // copy is stored.
  EXPECT_EQ(first.impl()->imageMediaId, 0);
  EXPECT_EQ(second.impl()->imageMediaId, 0);
  EXPECT_EQ(first.impl()->imageReferenceWidth, 800);
  // Two references: one release keeps the file, the second frees it.
  first.OnDetach();
  EXPECT_TRUE(note.media.RemoveUnusedFiles());
  EXPECT_TRUE(Exists(note.dir.Sub("cache/media/image0.png")));
  second.OnDetach();
  EXPECT_TRUE(note.media.RemoveUnusedFiles());
  EXPECT_FALSE(Exists(note.dir.Sub("cache/media/image0.png")));
}

TEST(ObjectImage, ReplacingAnAttachedPictureReleasesTheOldId) {
  Note note;
  Probe object;
  ASSERT_TRUE(object.Construct());
  object.OnAttach(note.page());
  Text first(note.picture);
  Text second(note.WritePicture("other.png", 3, 5));
  ASSERT_TRUE(object.SetImage(&first.s));
  ASSERT_TRUE(object.SetImage(&second.s));
  // The new picture gets id 1 and does not take over id 0, so each has its own file name while one
  // replaces the other.
  EXPECT_EQ(object.impl()->imageMediaId, 1);
  EXPECT_EQ(object.impl()->imageWidth, 3);
  EXPECT_EQ(object.impl()->imageHeight, 5);
  // Cleaning up tells which references are held: image0.png disappears because its reference was
  // released, while image1.png stays because the object still uses it.
  EXPECT_TRUE(note.media.RemoveUnusedFiles());
  EXPECT_FALSE(Exists(note.dir.Sub("cache/media/image0.png")));
  EXPECT_TRUE(Exists(note.dir.Sub("cache/media/image1.png")));
  // Removing the picture gives the last reference back.
  ASSERT_TRUE(object.SetImage(static_cast<const String*>(nullptr)));
  EXPECT_EQ(object.impl()->imagePath, nullptr);
  EXPECT_EQ(object.impl()->imageWidth, 0);
  EXPECT_TRUE(note.media.RemoveUnusedFiles());
  EXPECT_FALSE(Exists(note.dir.Sub("cache/media/image1.png")));
}

// A bitmap has no file of its own, so an unattached object writes it to the SDK cache folder and
// owns that file. The test follows the file through replacement, destruction and attaching.
TEST(ObjectImage, BitmapOnUnattachedObjectLeavesOneTemporaryKzvFile) {
  Note note;
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(8, 8);
  {
    // The inner block ends this object's life early, so that the listing after it shows whether
    // the destructor deleted the file.
    Probe object;
    ASSERT_TRUE(object.Construct());
    ASSERT_TRUE(object.SetImage(bitmap.get()));
    std::vector<std::string> names = zent_test::ListNames(note.dir.Sub("sdk"));
    ASSERT_EQ(names.size(), 1u);
    // The file name is 36 characters followed by a 4-character extension, so the extension starts
    // at index 36.
    EXPECT_EQ(names[0].size(), 36u + 4u);
    EXPECT_EQ(names[0].substr(36), ".kzv");
    EXPECT_TRUE(object.impl()->imageIsTemporary);
    EXPECT_EQ(object.impl()->imageWidth, 8);
    // A second bitmap replaces the file.
    ASSERT_TRUE(object.SetImage(bitmap.get()));
    std::vector<std::string> after = zent_test::ListNames(note.dir.Sub("sdk"));
    ASSERT_EQ(after.size(), 1u);
    // The replacement is written under a new name and the old file is deleted, which is why the
    // folder still holds one file.
    EXPECT_NE(after[0], names[0]);
  }
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());  // the destructor deletes it

  Probe attached;
  ASSERT_TRUE(attached.Construct());
  ASSERT_TRUE(attached.SetImage(bitmap.get()));
  // Binding puts the picture into the media folder and removes the temporary file. The temporary
  // flag has to drop at the same moment, since it marks a file that the object itself deletes.
  attached.OnAttach(note.page());
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
  EXPECT_FALSE(attached.impl()->imageIsTemporary);
  EXPECT_EQ(Utf8(attached.impl()->imagePath), note.dir.Sub("cache/media/data0.kzv"));
  // Read back through the image layer: the kzv file keeps the picture's size.
  std::unique_ptr<Bitmap> back(BitmapFactory::CreateBitmap(attached.impl()->imagePath));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetWidth(), 8);
  EXPECT_EQ(back->GetHeight(), 8);
}

TEST(ObjectImage, BitmapBeforeTheEngineStartsIsRefused) {
  // An earlier test may have recorded a folder. No Note is used here either, because its
  // constructor would record one again.
  Zent::System::ResetForTesting();  // no SDK cache directory recorded
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(8, 8);
  Probe object;
  ASSERT_TRUE(object.Construct());
  EXPECT_FALSE(object.SetImage(bitmap.get()));
  EXPECT_EQ(Zent::Error::GetError(), 8u);
  EXPECT_FALSE(object.impl()->imageIsTemporary);
}

TEST(ObjectImage, BitmapOnAttachedObjectIsBoundAndItsTemporaryFileDeleted) {
  Note note;
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(4, 4);
  zent_test::LogCapture log;
  Probe object;
  ASSERT_TRUE(object.Construct());
  object.OnAttach(note.page());
  // On an attached object the bitmap still passes through a temporary file, which is bound and
  // deleted before SetImage returns. That is why the sdk folder is already empty on the next line.
  ASSERT_TRUE(object.SetImage(bitmap.get(), Rect{0, 0, 4, 4}));
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
  EXPECT_EQ(object.impl()->imageMediaId, 0);
  EXPECT_EQ(Utf8(object.impl()->imagePath), note.dir.Sub("cache/media/data0.kzv"));
  EXPECT_TRUE(log.Contains(">>> SetImage2 Start : "));

  // Binding follows the media files, not the undo interface.
  Probe bare;
  ASSERT_TRUE(bare.Construct());
  bare.OnAttach(note.bareContext());
  ASSERT_TRUE(bare.SetImage(bitmap.get()));
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
  EXPECT_EQ(bare.impl()->imageMediaId, 0);  // the same content, shared
  EXPECT_EQ(Utf8(bare.impl()->imagePath), note.dir.Sub("cache/media/data0.kzv"));
  EXPECT_FALSE(bare.impl()->imageIsTemporary);

  // A page without media files keeps the picture as a temporary file of its own.
  {
    Probe noMedia;
    ASSERT_TRUE(noMedia.Construct());
    // A context with the history manager but without media files, the reverse of the Note's bare
    // context. The bitmap cannot be bound, so it stays a temporary file with id -1 and is deleted
    // with the object at the end of the block.
    ReservedData empty;
    empty.historyManager = &note.history;
    noMedia.OnAttach(reinterpret_cast<long>(&empty));
    ASSERT_TRUE(noMedia.SetImage(bitmap.get()));
    EXPECT_TRUE(noMedia.impl()->imageIsTemporary);
    EXPECT_EQ(noMedia.impl()->imageMediaId, -1);
    ASSERT_EQ(zent_test::ListNames(note.dir.Sub("sdk")).size(), 1u);
    EXPECT_TRUE(Exists(Utf8(noMedia.impl()->imagePath)));
  }
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
}

TEST(ObjectImage, AFailedSetImageKeepsTheOldPicture) {
  Note note;
  Probe object;
  ASSERT_TRUE(object.Construct());
  object.OnAttach(note.page());
  Text first(note.picture);
  ASSERT_TRUE(object.SetImage(&first.s, Rect{1, 1, 2, 2}));
  ASSERT_EQ(object.impl()->imageMediaId, 0);
  // A folder where the next media file would go: the bind's copy fails.
  ASSERT_EQ(mkdir(note.dir.Sub("cache/media/image1.png").c_str(), 0700), 0);
  // A picture set by path would be copied to image1.png and a bitmap to data1.kzv. Both names are
  // blocked, so both ways of setting a picture fail at the copy.
  ASSERT_EQ(mkdir(note.dir.Sub("cache/media/data1.kzv").c_str(), 0700), 0);
  Text second(note.WritePicture("other.png", 3, 5));
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(4, 4);
  // The first call gives the object an extent and the second, with left greater than right, sets
  // the mirror flag. A successful SetImage clears that flag, so finding it still set shows that
  // the failed call did not get that far.
  ASSERT_TRUE(object.SetRect(RectF{0, 0, 10, 10}, false));
  ASSERT_TRUE(object.SetRect(RectF{10, 0, 0, 10}, false));  // mirrored
  struct Case {
    const char* name;
    bool byBitmap;
  } cases[] = {{"path", false}, {"bitmap", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool set = c.byBitmap ? object.SetImage(bitmap.get()) : object.SetImage(&second.s);
    EXPECT_FALSE(set);
    const ObjectImageImpl* m = object.impl();
    EXPECT_EQ(m->imageMediaId, 0);
    EXPECT_EQ(Utf8(m->imagePath), note.dir.Sub("cache/media/image0.png"));
    EXPECT_EQ(m->imageWidth, 6);
    // The old image rectangle {1, 1, 2, 2} is still there, so the picture and the values that
    // belong to it stay together.
    EXPECT_EQ(m->imageRect.right, 2);
    EXPECT_TRUE(m->flippedHorizontally);
    // For the bitmap case this shows that the temporary file written before the failed bind was
    // cleaned up.
    EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
  }
  // Its reference is still held: the file is in use.
  EXPECT_TRUE(note.media.RemoveUnusedFiles());
  EXPECT_TRUE(Exists(note.dir.Sub("cache/media/image0.png")));

  // Unattached, a bitmap that cannot be written keeps the temporary picture.
  Probe loose;
  ASSERT_TRUE(loose.Construct());
  ASSERT_TRUE(loose.SetImage(bitmap.get()));
  std::string held = Utf8(loose.impl()->imagePath);
  // The setter accepts a folder that does not exist, so the failure comes later, when the bitmap
  // is written there.
  ASSERT_TRUE(Zent::System::SetSDKCacheDirectoryPath(note.dir.Sub("missing").c_str()));
  EXPECT_FALSE(loose.SetImage(bitmap.get()));
  EXPECT_EQ(Utf8(loose.impl()->imagePath), held);
  EXPECT_TRUE(loose.impl()->imageIsTemporary);
  // The old temporary file must not be deleted before the new one has been written, or the object
  // would be left with a path to nothing.
  EXPECT_TRUE(Exists(held));
}

TEST(ObjectImage, PathOnObjectAttachedWithoutUndoIsStillBound) {
  Note note;
  Probe object;
  ASSERT_TRUE(object.Construct());
  // The counterpart for paths of the bitmap test on a bare context: a missing history manager does
  // not stop the binding.
  object.OnAttach(note.bareContext());
  Text picture(note.picture);
  ASSERT_TRUE(object.SetImage(&picture.s));
  EXPECT_EQ(object.impl()->imageMediaId, 0);
  EXPECT_EQ(Utf8(object.impl()->imagePath), note.dir.Sub("cache/media/image0.png"));
}

TEST(ObjectImage, BorderPictureIsWrittenAsPngAndReadBackMirrored) {
  Note note;
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(3, 2);
  Probe object;
  ASSERT_TRUE(object.Construct());
  // Setting a border picture also switches the border type to the picture type, without a separate
  // SetBorderType call.
  ASSERT_TRUE(object.SetImageBorder(bitmap.get(), Rect{5, 6, 7, 8}));
  EXPECT_EQ(object.GetBorderType(), ObjectImage::BORDER_TYPE_IMAGE);
  std::vector<std::string> names = zent_test::ListNames(note.dir.Sub("sdk"));
  ASSERT_EQ(names.size(), 1u);
  // The border is stored as PNG and not as kzv like the main picture. PNG is lossless, so the
  // pixels can be compared exactly below.
  EXPECT_EQ(names[0].substr(36), ".png");

  Bitmap* border = object.GetImageBorder();
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(object.GetImageBorder(), border);  // shared by later calls
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(border->GetPixel(x, y), bitmap->GetPixel(x, y));
  }
  // Mirroring the object mirrors the decoded border.
  ASSERT_TRUE(object.SetRect(RectF{0, 0, 30, 20}, false));
  // Left and right are swapped, so the object is mirrored after its border was already decoded.
  // The border fetched next must follow the new state.
  ASSERT_TRUE(object.SetRect(RectF{30, 0, 0, 20}, false));
  Bitmap* flipped = object.GetImageBorder();
  ASSERT_NE(flipped, nullptr);
  // The border is 3 pixels wide, so x = 0, 1, 2 must show the original columns 2, 1, 0.
  for (int x = 0; x < 3; ++x) EXPECT_EQ(flipped->GetPixel(x, 0), bitmap->GetPixel(2 - x, 0));
  // Three releases answer the three GetImageBorder calls above, including the one inside the
  // comparison. The decoded bitmap is dropped when the uses are balanced.
  object.ReleaseImageBorder();
  object.ReleaseImageBorder();
  object.ReleaseImageBorder();
  EXPECT_EQ(object.impl()->borderBitmap, nullptr);

  object.OnAttach(note.page());
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
  // Border and main picture draw their ids from the same media manager, so the border takes id 0
  // and the name image0.png when it is bound first.
  EXPECT_EQ(Utf8(object.impl()->borderPath), note.dir.Sub("cache/media/image0.png"));
  EXPECT_EQ(object.impl()->borderReferenceWidth, 800);

  // Removing the border picture still sets the picture border type.
  ASSERT_TRUE(object.SetBorderType(ObjectImage::BORDER_TYPE_LINE_2));
  ASSERT_TRUE(object.SetImageBorder(nullptr, Rect{0, 0, 0, 0}));
  EXPECT_EQ(object.impl()->borderPath, nullptr);
  EXPECT_EQ(object.impl()->borderMediaId, -1);
  EXPECT_EQ(object.GetBorderType(), ObjectImage::BORDER_TYPE_IMAGE);
}

TEST(ObjectImage, MirroringTogglesTheFlagsAndMirrorsTheCrop) {
  Note note;
  Probe object;
  ASSERT_TRUE(object.Construct());
  Text picture(note.picture);  // 6 x 4
  ASSERT_TRUE(object.SetImage(&picture.s));
  ASSERT_TRUE(object.SetRect(RectF{10, 10, 70, 50}, false));
  // The crop is given in picture pixels, not in the coordinates of the object's rectangle, which
  // is 60 x 40 here.
  ASSERT_TRUE(object.SetCropRect(Rect{1, 1, 4, 3}));
  const ObjectImageImpl* m = object.impl();

  ASSERT_TRUE(object.SetRect(RectF{70, 10, 10, 50}, false));
  EXPECT_TRUE(m->flippedHorizontally);
  EXPECT_FALSE(m->flippedVertically);
  // The crop is mirrored inside the 6 pixel width: the new left is 6 - 4 = 2 and the new right is
  // 6 - 1 = 5. Top and bottom do not change.
  EXPECT_EQ(m->cropRect.left, 2);
  EXPECT_EQ(m->cropRect.right, 5);
  EXPECT_EQ(m->cropRect.top, 1);
  // The stored rectangle has its edges in order again; the mirroring lives in the flags alone.
  RectF r = object.GetRect();
  EXPECT_EQ(r.left, 10.0f);
  EXPECT_EQ(r.right, 70.0f);

  ASSERT_TRUE(object.SetRect(RectF{70, 10, 10, 50}, false));  // normalised differs: applied
  // A second swapped rectangle toggles the flag back instead of setting it again, and the crop
  // returns to 1 and 4.
  EXPECT_FALSE(m->flippedHorizontally);
  EXPECT_EQ(m->cropRect.left, 1);
  EXPECT_EQ(m->cropRect.right, 4);

  ASSERT_TRUE(object.SetRect(RectF{10, 50, 70, 10}, false));
  EXPECT_TRUE(m->flippedVertically);
  // Mirrored inside the height of 4, the new top is 4 - 3 = 1 and the new bottom is 4 - 1 = 3.
  // This crop lies in the middle, so its values stay the same.
  EXPECT_EQ(m->cropRect.top, 1);
  EXPECT_EQ(m->cropRect.bottom, 3);

  // With the flag the base alone stores the rectangle.
  ASSERT_TRUE(object.SetRect(RectF{70, 10, 10, 50}, true));
  // The swapped rectangle would have toggled the horizontal flag if the second argument were
  // false.
  EXPECT_FALSE(m->flippedHorizontally);
  EXPECT_TRUE(m->flippedVertically);

  // A new picture clears the mirror state.
  ASSERT_TRUE(object.SetImage(&picture.s));
  EXPECT_FALSE(m->flippedVertically);
}

TEST(ObjectImage, ResizingScalesTheHintText) {
  Probe object;
  ASSERT_TRUE(object.Construct());
  // The rectangle is set before the hint values, so the font size 20 and the offset 4 belong to an
  // object of 100 x 50.
  ASSERT_TRUE(object.SetRect(RectF{0, 0, 100, 50}, false));
  ASSERT_TRUE(object.SetHintTextFontSize(20.0f));
  ASSERT_TRUE(object.SetHintTextVerticalOffset(4.0f));
  Probe* probe = &object;
  EXPECT_EQ(probe->impl()->baseWidth, 100.0f);
  EXPECT_EQ(probe->impl()->baseHeight, 50.0f);

  ASSERT_TRUE(object.SetRect(RectF{0, 0, 300, 100}, false));
  // The offset follows the height alone: 100 / 50 = 2, and 4 x 2 = 8.
  EXPECT_EQ(probe->impl()->hintTextVerticalOffset, 8.0f);
  EXPECT_EQ(object.GetHintTextFontSize(), 40.0f);  // min(3, 2) x 20
  ASSERT_TRUE(object.SetRect(RectF{0, 0, 50, 100}, false));
  EXPECT_EQ(probe->impl()->hintTextVerticalOffset, 8.0f);
  // Against the base size the factors are 0.5 and 2, and the smaller one gives 20 x 0.5 = 10.
  // Scaling the previous 40 by 50 / 300 would give about 6.7, and such errors would add up over
  // repeated resizing.
  EXPECT_EQ(object.GetHintTextFontSize(), 10.0f);  // from the base size, not the last one
  EXPECT_EQ(probe->impl()->baseHintFontSize, 20.0f);
}

TEST(ObjectImage, DrawnRectIncludesTheBorderAndRotation) {
  ObjectImage object;
  ASSERT_TRUE(object.Construct());
  ASSERT_TRUE(object.SetRect(RectF{10, 20, 30, 40}, false));
  struct Case {
    ObjectImage::BorderType type;
    float line;
    RectF expected;
  };
  ASSERT_TRUE(object.SetImageBorderWidth(1, 2, 3, 4));
  // A line border widens the rectangle by the line width on each side, so 10 becomes 5 and 30
  // becomes 35. A picture border uses its four own widths instead: 10 - 1, 20 - 2, 30 + 3, 40 + 4.
  // The line width stays 5 throughout to show that the first and last types ignore it.
  Case cases[] = {
      {ObjectImage::BORDER_TYPE_NONE, 5, {10, 20, 30, 40}},
      {ObjectImage::BORDER_TYPE_LINE_1, 5, {5, 15, 35, 45}},
      {ObjectImage::BORDER_TYPE_LINE_3, 5, {5, 15, 35, 45}},
      {ObjectImage::BORDER_TYPE_IMAGE, 5, {9, 18, 33, 44}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(object.SetBorderType(c.type));
    ASSERT_TRUE(object.SetLineBorderWidth(c.line));
    RectF d = object.GetDrawnRect();
    EXPECT_EQ(d.left, c.expected.left) << c.type;
    EXPECT_EQ(d.top, c.expected.top) << c.type;
    EXPECT_EQ(d.right, c.expected.right) << c.type;
    EXPECT_EQ(d.bottom, c.expected.bottom) << c.type;
  }
  // Relies on the last case having left the picture border in place, so the rectangle being turned
  // is {9, 18, 33, 44}.
  ASSERT_TRUE(object.SetRotation(90.0f));
  RectF d = object.GetDrawnRect();  // 24 x 26 turned about its centre (21, 31)
  // Turned by 90 degrees, the 26 becomes the width and the 24 the height, so the edges are 21 -
  // 13, 31 - 12, 21 + 13 and 31 + 12. A small tolerance absorbs the rounding of the rotation.
  EXPECT_NEAR(d.left, 8.0f, 1e-3);
  EXPECT_NEAR(d.top, 19.0f, 1e-3);
  EXPECT_NEAR(d.right, 34.0f, 1e-3);
  EXPECT_NEAR(d.bottom, 43.0f, 1e-3);
}

TEST(ObjectImage, ANewObjectWritesItsLineBorderColourOnly) {
  ObjectImage object;
  ASSERT_TRUE(object.Construct());
  ASSERT_TRUE(object.SetTransparency(true));
  ASSERT_TRUE(object.SetHintTextEnabled(true));
  // The qualified call gives the size of the base record alone, leaving out the image part.
  int base = object.ObjectBase::GetBinarySize();
  std::vector<unsigned char> record = Record(object);
  // The 13 bytes are the 4-byte base size and the 9-byte head of the image part. The other 4 are
  // the line colour, the one optional field written for a new object.
  ASSERT_EQ(record.size(), static_cast<size_t>(base) + 13u + 4u);
  EXPECT_EQ(U32At(record, 0), static_cast<uint32_t>(base));
  // The offset is counted from the start of the whole record and points just past the head, to the
  // first optional field.
  uint32_t offset = static_cast<uint32_t>(4 + base + 9);
  // After the offset come a length of 1 with the flags 0x03 (hint enabled and transparency), then
  // a length of 2 with the field mask 0x0008, whose set bit announces the line colour. The colour
  // 0xFF000000 follows in little-endian order. One byte is enough for the offset here because the
  // base record is small.
  EXPECT_EQ(KindPart(record),
            (std::vector<unsigned char>{static_cast<unsigned char>(offset), 0, 0, 0, 1, 0x03, 2,
                                        0x08, 0, 0, 0, 0, 0xFF}));

  // A colour of 0 is written too, and reads back as 0 rather than the default.
  ASSERT_TRUE(object.SetLineBorderColor(0));
  Probe reader;
  ASSERT_TRUE(reader.Construct());
  ASSERT_TRUE(Apply(&reader, Record(object)));
  EXPECT_EQ(reader.impl()->lineBorderColor, 0u);
  // Writing the reader again compares the complete state in one step, including fields this test
  // does not name.
  EXPECT_EQ(Record(reader), Record(object));
}

TEST(ObjectImage, ARecordWithoutOptionalFieldsChangesOnlyTheFlags) {
  ObjectImage object;
  ASSERT_TRUE(object.Construct());
  int base = object.ObjectBase::GetBinarySize();
  std::vector<unsigned char> record = Record(object);
  // Another writer's record: the kind head alone, offset 0.
  record.resize(4 + base);
  // The flags 0x0C carry the two mirror bits and leave hint and transparency off. A mask of 0
  // announces no fields, so the offset of 0 is not followed anywhere.
  for (unsigned char b : {0, 0, 0, 0, 1, 0x0C, 2, 0, 0}) record.push_back(b);

  Probe reader;
  ASSERT_TRUE(reader.Construct());
  // Values different from the defaults, so that a reader that reset missing fields would be
  // noticed.
  ASSERT_TRUE(reader.SetHintTextFontSize(12.0f));
  ASSERT_TRUE(reader.SetLineBorderWidth(3.0f));
  ASSERT_TRUE(reader.SetLineBorderColor(0x12345678u));
  ASSERT_TRUE(reader.SetHintTextEnabled(true));
  // The scale of 2 must not touch fields the record does not carry: 12 and 3 stay as they are.
  ASSERT_TRUE(Apply(&reader, record, 2.0f));
  const ObjectImageImpl* m = reader.impl();
  // Flags are part of the head and so are taken from the record even when they are off, unlike
  // missing optional fields.
  EXPECT_FALSE(m->hintTextEnabled);
  EXPECT_FALSE(m->transparency);
  EXPECT_TRUE(m->flippedHorizontally);
  EXPECT_TRUE(m->flippedVertically);
  EXPECT_EQ(m->hintTextFontSize, 12.0f);  // unscaled
  EXPECT_EQ(m->lineBorderWidth, 3.0f);
  EXPECT_EQ(m->lineBorderColor, 0x12345678u);
  // Loading a record does not count as a change by the user of the object.
  EXPECT_FALSE(reader.IsChanged());
}

// An object with every optional field set.
void FillAll(Probe* object, const Note& note) {
  // An ASSERT that fails here leaves this function and not the calling test, which then goes on
  // with a partly filled object.
  Text picture(note.picture);
  ASSERT_TRUE(object->SetImage(&picture.s, Rect{11, 12, 13, 14}));
  ASSERT_TRUE(object->SetCropRect(Rect{1, 2, 3, 4}));
  ASSERT_TRUE(object->SetLineBorderColor(0x11223344u));
  ASSERT_TRUE(object->SetLineBorderWidth(1.5f));
  ASSERT_TRUE(object->SetBorderType(ObjectImage::BORDER_TYPE_LINE_2));
  Text hint("hi");
  ASSERT_TRUE(object->impl()->SetHintText(&hint.s));
  // Written directly because attaching would otherwise fill in the note's width of 800. A
  // reference width that is already set, as here, is kept on attaching.
  object->impl()->imageReferenceWidth = 640;
  std::unique_ptr<Bitmap> border = MakeBitmap(2, 2);
  ASSERT_TRUE(object->SetImageBorder(border.get(), Rect{21, 22, 23, 24}));
  // Repeated because SetImageBorder has just switched the type to the picture border.
  ASSERT_TRUE(object->SetBorderType(ObjectImage::BORDER_TYPE_LINE_2));
  object->impl()->borderReferenceWidth = 320;
  ASSERT_TRUE(object->SetImageBorderWidth(0.5f, 1.0f, 2.0f, 4.0f));
  ASSERT_TRUE(object->SetHintTextColor(0xFF00FF00u));
  ASSERT_TRUE(object->SetHintTextFontSize(14.0f));
  ASSERT_TRUE(object->SetHintTextVerticalOffset(3.0f));
  ASSERT_TRUE(object->SetHintTextEnabled(true));
}

TEST(ObjectImage, RecordLayoutIsExact) {
  Note note;
  Probe object;
  ASSERT_TRUE(object.Construct());
  FillAll(&object, note);
  // Attached after filling, so OnAttach binds both files: the picture gets id 0 and the border id
  // 1. The ids differ, so the two fields cannot be mistaken for each other in the record.
  object.OnAttach(note.page());
  ASSERT_EQ(object.impl()->imageMediaId, 0);
  ASSERT_EQ(object.impl()->borderMediaId, 1);
  int base = object.ObjectBase::GetBinarySize();
  std::vector<unsigned char> record = Record(object);
  std::vector<unsigned char> kind = KindPart(record);
  std::vector<unsigned char> expected;
  // These helpers build the expected bytes independently of the writer under test. Larger values
  // are split with the low part first, so 0x11223344 is stored as 44 33 22 11.
  auto u8 = [&](uint32_t v) { expected.push_back(static_cast<unsigned char>(v)); };
  auto u16 = [&](uint32_t v) { u8(v & 0xFF), u8(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u32(4 + base + 9);
  u8(1);
  u8(0x1);
  u8(2);
  // Fifteen of the sixteen bits are set, one for each field that follows. Bit 2 stays clear even
  // though the object has its optional fields set.
  u16(0xFFFB);
  u32(0);                                      // image media id
  for (uint32_t v : {1, 2, 3, 4}) u32(v);      // crop
  u32(0x11223344u);                            // line colour
  u32(FloatBits(1.5f));                        // line width
  u16(2);                                      // border type
  // The text is a 16-bit count followed by that many 16-bit units, without a terminator.
  u16(2), u16('h'), u16('i');                  // hint text
  for (uint32_t v : {11, 12, 13, 14}) u32(v);  // image rectangle
  u32(640);                                    // image reference width
  u32(1);                                      // border media id
  for (uint32_t v : {21, 22, 23, 24}) u32(v);  // border rectangle
  // The border widths are stored in the order left, top, right, bottom, as raw float bits.
  for (float f : {0.5f, 1.0f, 2.0f, 4.0f}) u32(FloatBits(f));
  u32(320);  // border reference width
  u32(0xFF00FF00u);
  u32(FloatBits(14.0f));
  u32(FloatBits(3.0f));
  EXPECT_EQ(kind, expected);
  EXPECT_EQ(record.size(), static_cast<size_t>(object.GetBinarySize()));
}

TEST(ObjectImage, RecordRoundTripsAndScales) {
  Note note;
  Probe source;
  ASSERT_TRUE(source.Construct());
  FillAll(&source, note);
  source.OnAttach(note.page());
  std::vector<unsigned char> record = Record(source);

  // Unattached, only the ids are kept; attaching resolves them.
  Probe copy;
  ASSERT_TRUE(copy.Construct());
  ASSERT_TRUE(Apply(&copy, record));
  const ObjectImageImpl* m = copy.impl();
  // The id is accepted although there is no media manager to look it up, so the path stays null
  // until the object is attached.
  EXPECT_EQ(m->imageMediaId, 0);
  EXPECT_EQ(m->imagePath, nullptr);
  EXPECT_EQ(m->borderMediaId, 1);
  EXPECT_EQ(Utf8(m->hintText), "hi");
  EXPECT_EQ(m->hintTextColor, 0xFF00FF00u);
  EXPECT_EQ(m->imageReferenceWidth, 640);
  EXPECT_EQ(m->cropRect.bottom, 4);
  EXPECT_TRUE(m->hintTextEnabled);
  EXPECT_FALSE(copy.IsChanged());
  // An unattached copy can be saved again without losing anything, because the unresolved ids are
  // written back as they came.
  EXPECT_EQ(Record(copy), record);
  // Attaching turns the ids into paths and reads the picture's size. The files are still in use at
  // this point because the source object remains attached.
  copy.OnAttach(note.page());
  EXPECT_EQ(Utf8(m->imagePath), note.dir.Sub("cache/media/image0.png"));
  EXPECT_EQ(m->imageWidth, 6);
  EXPECT_EQ(Utf8(m->borderPath), note.dir.Sub("cache/media/image1.png"));

  // Attached, the ids are resolved at once.
  Probe attached;
  ASSERT_TRUE(attached.Construct());
  attached.OnAttach(note.page());
  // With a scale of 2 the line width goes from 1.5 to 3, the border widths from 0.5 and 4 to 1 and
  // 8, and the font size from 14 to 28. The base font size is scaled as well, so that later
  // resizing starts from 28.
  ASSERT_TRUE(Apply(&attached, record, 2.0f));
  EXPECT_EQ(Utf8(attached.impl()->imagePath), note.dir.Sub("cache/media/image0.png"));
  EXPECT_EQ(attached.impl()->imageHeight, 4);
  EXPECT_EQ(attached.GetLineBorderWidth(), 3.0f);
  EXPECT_EQ(attached.GetImageBorderLeftWidth(), 1.0f);
  EXPECT_EQ(attached.GetImageBorderBottomWidth(), 8.0f);
  EXPECT_EQ(attached.GetHintTextFontSize(), 28.0f);
  EXPECT_EQ(attached.impl()->baseHintFontSize, 28.0f);
  EXPECT_EQ(attached.impl()->hintTextVerticalOffset, 3.0f);  // not scaled
}

TEST(ObjectImage, OldRecordsPutTheKindPartFirst) {
  Probe source;
  ASSERT_TRUE(source.Construct());
  ASSERT_TRUE(source.SetCropRect(Rect{7, 8, 9, 10}));
  ASSERT_TRUE(source.SetHintTextEnabled(true));
  std::vector<unsigned char> record = Record(source);
  uint32_t base = U32At(record, 0);
  // Kind head, base size and base record, then the optional fields.
  std::vector<unsigned char> head(record.begin() + 4 + base, record.begin() + 4 + base + 9);
  std::vector<unsigned char> old(head);
  old.insert(old.end(), record.begin(), record.begin() + 4 + base);
  old.insert(old.end(), record.begin() + 4 + base + 9, record.end());
  // The offset keeps the same value as in the newer layout, since the head and the base record
  // have merely changed places in front of the optional fields.
  Zent::ByteWriter::StoreU32(old.data(), 9 + 4 + base);
  Probe reader;
  ASSERT_TRUE(reader.Construct());
  // The version number alone tells the reader about the different order; the record itself has no
  // marker for it.
  ASSERT_TRUE(Apply(&reader, old, 1.0f, 6));
  EXPECT_EQ(reader.impl()->cropRect.left, 7);
  EXPECT_EQ(reader.impl()->cropRect.bottom, 10);
  EXPECT_TRUE(reader.impl()->hintTextEnabled);
}

TEST(ObjectImage, DamagedRecordsAreRefusedAndChangeNothing) {
  Note note;
  Probe source;
  ASSERT_TRUE(source.Construct());
  FillAll(&source, note);
  std::vector<unsigned char> record = Record(source);
  uint32_t base = U32At(record, 0);

  Probe target;
  ASSERT_TRUE(target.Construct());
  // Gives the target values of its own in both the image part and the base, so that a change to
  // either would show in the comparison at the end.
  ASSERT_TRUE(target.SetLineBorderWidth(9.0f));
  ASSERT_TRUE(target.SetRect(RectF{1, 2, 3, 4}, false));
  std::vector<unsigned char> before = Record(target);
  zent_test::LogCapture log;
  // Tries each length from 0 to one byte short of the full record. Wherever the data ends, the
  // reader has to notice it and report code 6 instead of reading on.
  for (size_t cut = 0; cut < record.size(); ++cut) {
    std::vector<unsigned char> shorter(record.begin(), record.begin() + cut);
    Error::SetError(0);
    EXPECT_FALSE(target.ApplyBinary(shorter.data(), 18, static_cast<int>(cut), 1.0f, 0, 800, 1200))
        << cut;
    EXPECT_EQ(Error::GetError(), 6u) << cut;
  }
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  };
  // Damages the three numbers that tell the reader where to go next: the base size, the offset of
  // the optional fields and the length of the flag group.
  Case damaged[] = {
      {"base size past the end", 0, 0xFFFFFFF0u},
      {"optional offset past the end", 4 + base, static_cast<uint32_t>(record.size()) + 1},
      {"flag group past the end", 4 + base + 4, 200},
  };
  for (const Case& c : damaged) {
    std::vector<unsigned char> bad(record);
    // The flag group's length is a single byte, while the other two values are 32 bits wide.
    // Writing four bytes here would also damage the flags and the mask length behind it.
    if (c.at == 4 + base + 4) {
      bad[c.at] = static_cast<unsigned char>(c.value);
    } else {
      Zent::ByteWriter::StoreU32(bad.data() + c.at, c.value);
    }
    Error::SetError(0);
    EXPECT_FALSE(Apply(&target, bad)) << c.name;
    EXPECT_EQ(Error::GetError(), 6u) << c.name;
  }
  // A hint text count beyond the record.
  std::vector<unsigned char> bad(record);
  size_t hintAt = 4 + base + 9 + 4 + 16 + 4 + 4 + 2;
  bad[hintAt] = 0xFF;
  EXPECT_FALSE(Apply(&target, bad));
  // Compared after the failed reads above, so a record applied halfway before its damage was found
  // would be caught.
  EXPECT_EQ(Record(target), before);
  EXPECT_FALSE(target.ApplyBinary(record.data(), 18, -1, 1.0f, 0, 800, 1200));
}

TEST(ObjectImage, CopyTakesOverTheImagePart) {
  Note note;
  Probe source;
  ASSERT_TRUE(source.Construct());
  source.OnAttach(note.page());
  FillAll(&source, note);
  ASSERT_TRUE(source.SetRect(RectF{0, 0, 60, 40}, false));
  // The mirror flag is set on the source so that the copy has to take over the flag together with
  // the rectangle.
  ASSERT_TRUE(source.SetRect(RectF{60, 0, 0, 40}, false));  // mirrored
  ASSERT_TRUE(source.SetTransparency(true));

  Probe copy;
  ASSERT_TRUE(copy.Construct());
  copy.OnAttach(note.page());
  ASSERT_TRUE(copy.Copy(&source));
  const ObjectImageImpl* m = copy.impl();
  // Both objects are on the same page, so copying adds a reference to the same media file and does
  // not create a second one.
  EXPECT_EQ(m->imageMediaId, source.impl()->imageMediaId);  // the file is shared
  EXPECT_TRUE(m->flippedHorizontally);
  EXPECT_EQ(m->borderType, 2);
  EXPECT_EQ(Utf8(m->hintText), "hi");
  EXPECT_TRUE(m->transparency);
  EXPECT_EQ(m->hintTextColor, 0xFF00FF00u);
  EXPECT_EQ(m->imageReferenceWidth, source.impl()->imageReferenceWidth);
  EXPECT_NE(m->borderPath, nullptr);
  EXPECT_EQ(source.impl()->borderBitmap, nullptr);  // the source's use was given back
  EXPECT_EQ(copy.GetRect().right, 60.0f);
  // No temporary picture or border file may remain from filling the source or from the copying.
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());

  zent_test::LogCapture log;
  Error::SetError(0);
  EXPECT_FALSE(copy.Copy(nullptr));
  EXPECT_EQ(Error::GetError(), 7u);
  EXPECT_TRUE(log.Has("[Copy] : (base == NULL)"));
  ObjectBase stroke;
  ASSERT_TRUE(stroke.Construct(ObjectBase::TYPE_STROKE));
  EXPECT_FALSE(copy.Copy(&stroke));
  EXPECT_TRUE(log.Has("[Copy] : (base->GetType() != TYPE_IMAGE)"));
  // This object reports the image type but is a plain ObjectBase without an image part. It passes
  // the type check and must still be refused.
  ObjectBase notAnImage;
  ASSERT_TRUE(notAnImage.Construct(ObjectBase::TYPE_IMAGE));
  EXPECT_FALSE(copy.Copy(&notAnImage));
}

TEST(ObjectImage, ACopysBorderIsMirroredOnceAsItsSources) {
  Note note;
  std::unique_ptr<Bitmap> frame = MakeBitmap(3, 2);
  // Runs once with temporary border files and once with bound media files, because copying handles
  // the two differently.
  for (bool attached : {false, true}) {
    SCOPED_TRACE(attached);
    Probe source;
    ASSERT_TRUE(source.Construct());
    if (attached) source.OnAttach(note.page());
    ASSERT_TRUE(source.SetImageBorder(frame.get(), Rect{0, 0, 3, 2}));
    ASSERT_TRUE(source.SetRect(RectF{0, 0, 30, 20}, false));
    ASSERT_TRUE(source.SetRect(RectF{30, 0, 0, 20}, false));  // mirrored
    Probe copy;
    ASSERT_TRUE(copy.Construct());
    if (attached) copy.OnAttach(note.page());
    ASSERT_TRUE(copy.Copy(&source));
    // The copy takes over the mirror flag. If it also took over pixels that were already mirrored,
    // they would be turned a second time and look like the original frame again.
    EXPECT_TRUE(copy.impl()->flippedHorizontally);
    EXPECT_EQ(copy.GetBorderType(), ObjectImage::BORDER_TYPE_IMAGE);
    Bitmap* mine = copy.GetImageBorder();
    Bitmap* theirs = source.GetImageBorder();
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(mine->GetPixel(x, 0), theirs->GetPixel(x, 0)) << x;
      // Comparing the two borders is not enough, since both could be wrong in the same way. The
      // check against the original frame fixes the direction.
      EXPECT_EQ(mine->GetPixel(x, 0), frame->GetPixel(2 - x, 0)) << x;
    }
    copy.ReleaseImageBorder();
    source.ReleaseImageBorder();
    if (attached) {
      EXPECT_EQ(copy.impl()->borderMediaId, source.impl()->borderMediaId);  // shared
    } else {
      EXPECT_TRUE(copy.impl()->borderIsTemporary);
      // Two unattached objects need separate files, because each deletes its temporary file when
      // it is destroyed.
      EXPECT_NE(Utf8(copy.impl()->borderPath), Utf8(source.impl()->borderPath));
    }
  }
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
}

TEST(ObjectImage, ChangeInternalDirectoryRebuildsThePaths) {
  Note note;
  Probe object;
  ASSERT_TRUE(object.Construct());
  object.OnAttach(note.page());
  Text picture(note.picture);
  ASSERT_TRUE(object.SetImage(&picture.s));
  // The folder is moved on disk first, then the media manager is told, and the object last, so
  // that its new path points to a file that is already there.
  ASSERT_EQ(rename(note.dir.Sub("cache").c_str(), note.dir.Sub("moved").c_str()), 0);
  Text moved(note.dir.Sub("moved"));
  Text name("moved");
  ASSERT_TRUE(note.media.ChangeInternalDirectory(&moved.s, &name.s));
  object.ChangeInternalDirectory(&moved.s, &name.s);
  EXPECT_EQ(Utf8(object.impl()->imagePath), note.dir.Sub("moved/media/image0.png"));
}

TEST(ObjectImage, CopyOfATemporaryPictureOutlivesItsSource) {
  Note note;
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(5, 3);
  Probe copy;
  ASSERT_TRUE(copy.Construct());
  {
    Probe source;
    ASSERT_TRUE(source.Construct());
    ASSERT_TRUE(source.SetImage(bitmap.get()));
    ASSERT_TRUE(copy.Copy(&source));
    // Copying duplicates the temporary file, so each object owns one. With a shared file the
    // source's destructor would leave the copy with a dead path.
    EXPECT_EQ(zent_test::ListNames(note.dir.Sub("sdk")).size(), 2u);
    EXPECT_NE(Utf8(copy.impl()->imagePath), Utf8(source.impl()->imagePath));
  }
  ASSERT_EQ(zent_test::ListNames(note.dir.Sub("sdk")).size(), 1u);
  EXPECT_TRUE(copy.impl()->imageIsTemporary);
  EXPECT_EQ(copy.impl()->imageWidth, 5);
  // Shows that the copy's file is complete: it can still be bound after the source is gone.
  copy.OnAttach(note.page());
  EXPECT_EQ(copy.impl()->imageMediaId, 0);
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());
}

TEST(ObjectImage, FailedBindOnAttachDropsThePicture) {
  Note note;
  std::unique_ptr<Bitmap> bitmap = MakeBitmap(4, 4);
  Probe object;
  ASSERT_TRUE(object.Construct());
  ASSERT_TRUE(object.SetImage(bitmap.get()));
  std::vector<std::string> names = zent_test::ListNames(note.dir.Sub("sdk"));
  ASSERT_EQ(names.size(), 1u);
  // The picture's file becomes unreadable before the object is attached.
  ASSERT_EQ(truncate(note.dir.Sub("sdk/" + names[0]).c_str(), 0), 0);
  zent_test::LogCapture log;
  object.OnAttach(note.page());
  EXPECT_TRUE(log.Has("[OnAttach] MediaFileManager Bind() -> Failed"));
  // The object stays attached although its picture is lost: path and id are cleared together, so
  // it does not keep a path without a file behind it.
  EXPECT_NE(object.GetAttachedHandle(), nullptr);
  EXPECT_EQ(object.impl()->imagePath, nullptr);
  EXPECT_EQ(object.impl()->imageMediaId, -1);
  EXPECT_EQ(object.impl()->imageReferenceWidth, 0);  // the attachment ended there
  EXPECT_TRUE(zent_test::ListNames(note.dir.Sub("sdk")).empty());   // the forgotten file is not left behind

  // A context without media files only logs.
  Probe bare;
  ASSERT_TRUE(bare.Construct());
  ReservedData empty;
  log.Clear();
  bare.OnAttach(reinterpret_cast<long>(&empty));
  EXPECT_TRUE(log.Has("[OnAttach] mediaFileManager=NULL"));
}

TEST(ObjectImage, RecordValuesOutsideTheSettersRangeAreKept) {
  Note note;
  Probe source;
  ASSERT_TRUE(source.Construct());
  ASSERT_TRUE(source.SetBorderType(ObjectImage::BORDER_TYPE_LINE_1));
  std::vector<unsigned char> record = Record(source);
  // The border type is the only optional field: u16 at the optional area.
  uint32_t base = U32At(record, 0);
  ASSERT_EQ(record.size(), 4 + base + 9 + 4 + 2u);  // line border colour, border type
  // The border type is the last field, so its low byte is two bytes from the end. The value 9 lies
  // outside what SetBorderType accepts.
  record[record.size() - 2] = 9;
  Probe reader;
  ASSERT_TRUE(reader.Construct());
  ASSERT_TRUE(Apply(&reader, record));
  // The raw value is kept and written back unchanged, while the public getter reports no border
  // for a type it does not know. Loading and saving therefore does not alter such a record.
  EXPECT_EQ(reader.impl()->borderType, 9);
  EXPECT_EQ(reader.GetBorderType(), ObjectImage::BORDER_TYPE_NONE);
  EXPECT_EQ(Record(reader), record);

  // A media id cannot be resolved on a page without media files.
  Probe picture;
  ASSERT_TRUE(picture.Construct());
  // Planted directly, since no media manager is needed to write a record that carries an id.
  picture.impl()->imageMediaId = 0;
  std::vector<unsigned char> withId = Record(picture);
  Probe attached;
  ASSERT_TRUE(attached.Construct());
  ReservedData empty;
  attached.OnAttach(reinterpret_cast<long>(&empty));
  zent_test::LogCapture log;
  // An unattached object would keep the id for later. This one is already attached and cannot look
  // it up, so the whole record is refused and the id stays -1.
  EXPECT_FALSE(Apply(&attached, withId));
  EXPECT_TRUE(log.Has("mediaFileManager == NULL"));
  EXPECT_EQ(attached.impl()->imageMediaId, -1);
}

TEST(ObjectImage, LongerGroupsOfAnotherWriterAreSkipped) {
  Probe source;
  ASSERT_TRUE(source.Construct());
  ASSERT_TRUE(source.SetCropRect(Rect{1, 2, 3, 4}));
  ASSERT_TRUE(source.SetHintTextEnabled(true));
  std::vector<unsigned char> record = Record(source);
  uint32_t base = U32At(record, 0);
  // The position where the image part begins, right after the base size and the base record.
  size_t head = 4 + base;
  // Flags as 6 bytes and the mask as 5: the bytes past the fourth carry nothing.
  std::vector<unsigned char> longer(record.begin(), record.begin() + head);
  // The bytes are the offset, a length of 6 with six flag bytes, and a length of 5 with five mask
  // bytes, 17 in total instead of 9. The 0xEE bytes are filler that must be ignored. The reader
  // has to step over a group by its stored length and not by a fixed size.
  std::vector<unsigned char> kind{
      0, 0, 0, 0, 6, 0x01, 0, 0, 0, 0xEE, 0xEE, 5, record[head + 7], record[head + 8], 0, 0, 0xEE};
  longer.insert(longer.end(), kind.begin(), kind.end());
  // The size is taken before the optional fields are appended, so at this moment it equals the
  // position where they will start.
  Zent::ByteWriter::StoreU32(longer.data() + head, static_cast<uint32_t>(longer.size()));
  longer.insert(longer.end(), record.begin() + head + 9, record.end());
  Probe reader;
  ASSERT_TRUE(reader.Construct());
  ASSERT_TRUE(Apply(&reader, longer));
  EXPECT_TRUE(reader.impl()->hintTextEnabled);
  EXPECT_EQ(reader.impl()->cropRect.right, 3);
  // The reader writes the groups back in their usual short form, so the result matches the
  // original record and not the longer one.
  EXPECT_EQ(Record(reader), record);
}
