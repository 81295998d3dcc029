/*
 * Tests how a page is stored: pages are saved, or page files are built byte by byte, then read
 * back and compared by field, object record, error number and folder contents. Note makes a
 * temporary cache folder and the context whose address a page receives in OnAttach; NewPage
 * attaches a page and ReadPage then calls LoadHeader on it. Objects stay unread after LoadHeader
 * until LoadObject or a call such as GetObjectCount(true) needs them, so damage in the layer area
 * shows up later than damage in the header. BuildPage writes the same layout as Save without using
 * the code under test, which lets a test change one field at a time. The error number and the
 * OnPageSaved counters are global, so tests reset them before relying on them.
 */
#include <dirent.h>
#include <math.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/string_fixture.h>
#include <zent_test/temp_dir.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PageDocImpl.h"
#include "bitmap_fixture.h"
#include "base/Bitmap.h"
#include "base/BitmapFactory.h"
#include "base/Bundle.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/System.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/LayerDoc.h"
#include "content/MediaFileManager.h"
#include "content/ModelText.h"
#include "content/ObjectContainer.h"
#include "content/ObjectImage.h"
#include "content/ObjectList.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"
#include "content/PageDoc.h"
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

using Bytes = std::vector<unsigned char>;

using zent_test::Text;

// A null string becomes the text "<null>", so a missing value shows up in a failed comparison
// instead of crashing the test; two null strings compare equal. The result ends at the first NUL
// in the buffer.
std::string Utf8(const String* s) {
  if (s == nullptr) return "<null>";
  std::vector<char> buffer(s->GetUTF8Size());
  s->GetUTF8(buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data());
}

// A file that is missing or cannot be opened gives an empty vector, the same as an empty file.
// Tests that care about the difference check Exists as well.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream closes when the function returns, so a read that follows
// sees the bytes.
void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using zent_test::Exists;

// Every path under root, for checking that nothing appeared or vanished.
void Walk(const std::string& root, const std::string& relative, std::set<std::string>* out) {
  // A folder that cannot be opened adds nothing. The first call passes an empty relative path, so
  // names come out with a leading slash, such as "/cache/media".
  DIR* d = opendir((root + relative).c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    // Following "." or ".." would recurse without end or climb out of root.
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    std::string name = relative + "/" + e->d_name;
    out->insert(name);
    if (e->d_type == DT_DIR) Walk(root, name, out);
  }
  closedir(d);
}

// Holds names, not contents: a file rewritten in place leaves the set equal. Tests that must
// notice changed bytes compare them with ReadAll too.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> names;
  Walk(root, "", &names);
  return names;
}

using content_test::MakeBitmap;

// Shared by the whole test program through OnPageSaved, so a test that counts calls sets the
// counter to 0 first. g_savedChanged keeps just the value of the latest call.
int g_savedCalls = 0;
bool g_savedChanged = false;
void OnPageSaved(void*, bool changed) {
  ++g_savedCalls;
  g_savedChanged = changed;
}

// A note's cache folder (under root/cache) with its media files and the context a
// note hands its pages.
struct Note {
  // The folders are made before the objects that are given their paths, and cache before
  // cache/media because mkdir does not create parents. The context is filled last, with pointers
  // to the members cachePath and media.
  Note(int width = 1080, float height = 1528.0f, int rotation = 0) {
    Zent::System::SetScreenSize(1080, 1920);
    mkdir(dir.Sub("cache").c_str(), 0700);
    mkdir(dir.Sub("cache/media").c_str(), 0700);
    mkdir(dir.Sub("sdk").c_str(), 0700);
    EXPECT_TRUE(Zent::System::SetSDKCacheDirectoryPath(dir.Sub("sdk").c_str()));
    EXPECT_TRUE(cachePath.Construct(dir.Sub("cache").c_str()));
    EXPECT_TRUE(media.Construct(&cachePath));
    context.mediaFileManager = &media;
    context.internalDirectory = &cachePath;
    context.noteWidth = width;
    context.noteHeight = height;
    context.rotation = rotation;
    context.pageSaved = OnPageSaved;
    // The thread that builds the Note is recorded as the owner, so a test works on its pages from
    // that same thread.
    context.ownerThreadId = static_cast<long>(Zent::GetThreadSelfId());
  }
  // internalDirectory points at the member cachePath, which is not a separate heap object. This
  // body runs before the members are destroyed, so the destructor of context no longer finds that
  // address.
  ~Note() { context.internalDirectory = nullptr; }
  // The context address in the integer form OnAttach takes. Tests declare the Note before its
  // attached pages, so the pages are destroyed first, while the context still exists.
  long address() { return reinterpret_cast<long>(&context); }
  // Built from the id the page has at the time of the call. After an id is renewed the same page
  // gives a different path.
  std::string PagePath(const PageDoc& page) { return dir.Sub("cache/" + Utf8(page.GetId()) + ".page"); }

  // The order matters: members are destroyed from the last to the first, so context goes before
  // the media manager and path it points to, and the temporary folder goes last.
  zent_test::TempDir dir;
  String cachePath;
  Zent::MediaFileManager media;
  ReservedData context;
};

// A new page of the note, attached.
std::unique_ptr<PageDoc> NewPage(Note* note) {
  // Checks use EXPECT because the ASSERT macros return without a value and cannot be used in a
  // function that returns one. Attaching comes after Construct and before any Save or LoadHeader,
  // since both refuse a detached page with error 8.
  std::unique_ptr<PageDoc> page(new PageDoc());
  EXPECT_TRUE(page->Construct());
  page->OnAttach(note->address());
  return page;
}

// A page of the note read back from a page file with LoadHeader.
std::unique_ptr<PageDoc> ReadPage(Note* note, const std::string& path, int noteWidth = -1,
                                  unsigned int version = 25, bool renewId = false, bool recover = false,
                                  bool* ok = nullptr) {
  // The new page starts with an id of its own, and a successful LoadHeader replaces it with the id
  // in the file. A noteWidth below 0 stands for the width in the note's context; another width
  // makes the page scale, as 540 does for a page stored 1080 wide.
  std::unique_ptr<PageDoc> page = NewPage(note);
  Text file(path);
  bool read = page->LoadHeader(&file.s, noteWidth < 0 ? note->context.noteWidth : noteWidth, version, renewId,
                               recover);
  // With ok given, a refused read is an expected result and the caller judges it; without ok it
  // fails the test. The page is returned either way, so its state after a failure can be examined.
  if (ok != nullptr) {
    *ok = read;
  } else {
    EXPECT_TRUE(read) << path;
  }
  return page;
}

// Lowest byte first: 1080 is 0x0438, so four bytes give 38 04 00 00. Bits above the n bytes are
// dropped, which is how negative numbers cast to unsigned are stored too.
void PutLE(Bytes* b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A 16-bit count of UTF-16 units, then the units, with no terminator. An id of 36 units takes 2 +
// 72 = 74 bytes.
void PutString(Bytes* b, const std::u16string& s) {
  PutLE(b, s.size(), 2);
  for (char16_t c : s) PutLE(b, c, 2);
}

// A page file made by hand.
struct HandMadePage {
  // The defaults describe a page that loads. Tests that need the file name to agree with the id
  // use this text as the name, followed by ".page".
  std::u16string id = u"0f9e8d7c-1111-2222-3333-444455556666";
  int32_t width = 1080;
  uint8_t flagCount = 1;
  uint8_t flags = 0;
  // Bit 0x100000 lies in the third byte, so three mask bytes are the fewest that can carry the
  // default mask.
  uint8_t maskCount = 3;
  // Each bit announces one field in the flexible part: 0x4 is the record time and 0x100000 the
  // height. A test that changes the mask has to change flexible with it, or the fields are read
  // from the wrong bytes.
  uint32_t mask = 0x100004;
  // Group bytes past the fourth (a longer group than ours) hold this.
  uint8_t pastFour = 0;
  // When not -1, the count byte stored in place of the group's true length.
  int storedFlagCount = -1;
  int storedMaskCount = -1;
  // False leaves out the four version bytes, and BuildPage moves both offsets back by the same
  // amount.
  bool withVersion = true;
  // The height bytes F8 05 make 0x05F8 = 1528. Fields follow the order of their mask bits, lowest
  // bit first.
  Bytes flexible = {1, 0, 0, 0, 0xF8, 0x05, 0, 0};  // record time 1, height 1528
  // True makes BuildPage append one empty layer and ignore layerArea. False writes layerArea as it
  // is, and if that is empty the file ends right after the flexible part.
  bool defaultLayers = true;
  Bytes layerArea;
};

// The file begins with two offsets that depend on the size of what follows, so the body is built
// first and measured. With the defaults the header takes 4+4+1+1+1+3 = 14 bytes and the body
// 4+74+8+4 = 90, which puts the flexible part at 104 and the layer area at 104+8 = 112. The
// default layer adds 24 bytes, 136 in all.
Bytes BuildPage(const HandMadePage& s) {
  Bytes body;
  PutLE(&body, static_cast<uint32_t>(s.width), 4);
  PutString(&body, s.id);
  PutLE(&body, 1234567, 8);
  if (s.withVersion) PutLE(&body, 25, 4);
  // Uses the true group lengths, not the stored count bytes, so a test can store a wrong count
  // while both offsets stay correct.
  size_t headerSize = 4 + 4 + 1 + s.flagCount + 1 + s.maskCount;
  size_t flexibleOffset = headerSize + body.size();
  size_t layerOffset = flexibleOffset + s.flexible.size();
  Bytes out;
  PutLE(&out, layerOffset, 4);
  PutLE(&out, flexibleOffset, 4);
  out.push_back(s.storedFlagCount >= 0 ? static_cast<uint8_t>(s.storedFlagCount) : s.flagCount);
  // The first byte carries the flags and the next three are 0. Bytes from the fifth on get
  // pastFour, so a reader that wrongly used them would show a different value.
  for (int i = 0; i < s.flagCount; ++i) out.push_back(i == 0 ? s.flags : i < 4 ? 0 : s.pastFour);
  out.push_back(s.storedMaskCount >= 0 ? static_cast<uint8_t>(s.storedMaskCount) : s.maskCount);
  // The mask goes out lowest byte first, so 0x100004 becomes 04 00 10. With fewer than four bytes
  // its upper part is lost.
  for (int i = 0; i < s.maskCount; ++i) {
    out.push_back(i < 4 ? static_cast<unsigned char>(s.mask >> (8 * i)) : s.pastFour);
  }
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), s.flexible.begin(), s.flexible.end());
  if (s.defaultLayers) {
    // The layer count, then the index of the current layer.
    PutLE(&out, 1, 2);
    PutLE(&out, 0, 2);
    size_t start = out.size();
    // The second number is a position from the start of the file, not from the layer. With the
    // defaults start is 116, so it holds 132, where the object count written last begins.
    PutLE(&out, 16, 4);
    PutLE(&out, start + 16, 4);
    out.insert(out.end(), {1, 2, 1, 0});
    PutLE(&out, 0, 4);  // id
    PutLE(&out, 0, 4);  // no objects
  } else {
    out.insert(out.end(), s.layerArea.begin(), s.layerArea.end());
  }
  return out;
}

// The object reports its size first and then writes its record into a buffer of that size. A size
// of 0 or less fails the check but still gives an empty buffer, because a negative int converted
// to a vector size would be enormous.
Bytes RecordOf(const ObjectBase* object) {
  int size = object->GetBinarySize();
  EXPECT_GT(size, 0);
  Bytes buffer(size > 0 ? size : 0);
  EXPECT_GE(object->GetBinary(buffer.data()), 1);
  return buffer;
}

// Edges may differ by less than 0.01, which absorbs float rounding from scaling and rotation. A
// NaN edge compares false, so a broken rect does not pass as equal.
bool SameRect(const RectF& a, const RectF& b) {
  return fabsf(a.left - b.left) < 0.01f && fabsf(a.top - b.top) < 0.01f && fabsf(a.right - b.right) < 0.01f &&
         fabsf(a.bottom - b.bottom) < 0.01f;
}

// ---------------------------------------------------------------------------

TEST(PageFile, NewPageIsWrittenByteForByte) {
  // Pins the stored layout for a page without objects. The total is 14 header bytes, 90 for width,
  // id, edit time and version, 12 for three flexible fields and 24 for one empty layer: 140.
  Note note;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  ASSERT_TRUE(page->Save(false));
  Bytes file = ReadAll(note.PagePath(*page));
  ASSERT_EQ(file.size(), 140u);

  Bytes expected;
  // The layer area starts at 104 + 12 = 116, four bytes later than in a default HandMadePage,
  // because attaching gives this page a background image width to store.
  PutLE(&expected, 116, 4);
  PutLE(&expected, 104, 4);
  // One flag byte of 0, then three mask bytes that make 0x104004: record time (0x4), background
  // image width (0x4000) and height (0x100000). The three values below follow in that order.
  expected.insert(expected.end(), {1, 0, 3, 0x04, 0x40, 0x10});
  PutLE(&expected, 1080, 4);
  PutLE(&expected, 36, 2);
  const String* id = page->GetId();
  for (int i = 0; i < 36; ++i) PutLE(&expected, id->GetPointer()[i], 2);
  // The edit time differs from run to run, so it is taken from the page. The other numbers are
  // written out to keep the test independent of the code that saves.
  PutLE(&expected, static_cast<uint64_t>(page->GetImpl()->lastEditedTime), 8);
  PutLE(&expected, 25, 4);
  PutLE(&expected, 1, 4);     // record time
  PutLE(&expected, 1080, 4);  // background image width, set at attach
  PutLE(&expected, 1528, 4);  // height
  PutLE(&expected, 1, 2);
  PutLE(&expected, 0, 2);
  PutLE(&expected, 16, 4);
  // The layer begins at 116 + 4 = 120, and its object count 16 bytes later at 136.
  PutLE(&expected, 136, 4);
  expected.insert(expected.end(), {1, 2, 1, 0});
  PutLE(&expected, 0, 4);
  PutLE(&expected, 0, 4);
  EXPECT_EQ(file, expected);
  EXPECT_FALSE(page->IsChanged());
  EXPECT_GT(page->GetLastSavedTime(), 0);
}

// Both refusals give error 8: one page has no note, the other belongs to a note that is read-only.
// The second must also leave no file behind.
TEST(PageFile, SaveNeedsAnAttachedWritablePage) {
  zent_test::LogCapture log;
  PageDoc detached;
  ASSERT_TRUE(detached.Construct(10, 10));
  EXPECT_FALSE(detached.Save());
  EXPECT_EQ(Error::GetError(), 8u);
  EXPECT_TRUE(log.Has("Save - This page is not attached to the note"));

  Note note;
  note.context.readOnly = true;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  EXPECT_FALSE(page->Save());
  EXPECT_EQ(Error::GetError(), 8u);
  EXPECT_FALSE(Exists(note.PagePath(*page)));
}

TEST(PageFile, SaveKeepsTheOldFileAsBakNotifiesAndWritesTheMediaIndex) {
  Note note;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  // Earlier tests save pages through the same callback, so the count starts over here.
  g_savedCalls = 0;
  ASSERT_TRUE(page->Save());
  EXPECT_EQ(g_savedCalls, 1);
  EXPECT_TRUE(Exists(note.dir.Sub("cache/media/mediaInfo.dat")));
  std::string path = note.PagePath(*page);
  // The first save has no older file to keep, so no backup appears. The second save moves the
  // first file to ".bak" before it writes the new one.
  EXPECT_FALSE(Exists(path + ".bak"));
  Bytes first = ReadAll(path);

  // The tag is an edit, so the next save reports changed as true. The third save follows with no
  // edit between and reports false, yet it still succeeds.
  Text tag("x");
  ASSERT_TRUE(page->AddTag(&tag.s));
  ASSERT_TRUE(page->Save());
  EXPECT_EQ(g_savedCalls, 2);
  EXPECT_TRUE(g_savedChanged);
  EXPECT_EQ(ReadAll(path + ".bak"), first);
  EXPECT_NE(ReadAll(path), first);
  ASSERT_TRUE(page->Save());
  EXPECT_FALSE(g_savedChanged);
}

// Makes the write fail after the old file has already become the backup. Save must then move the
// backup to the page's name again, so the last good bytes are back and no ".bak" remains.
TEST(PageFile, FailedSaveAfterTheBackupPutsTheLastGoodPageBack) {
  Note note;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  ASSERT_TRUE(page->Save(false));
  std::string path = note.PagePath(*page);
  Bytes good = ReadAll(path);
  // An empty page takes 140 bytes and fits under the limit set below. Twenty text boxes push the
  // next save past 200.
  for (int i = 0; i < 20; ++i) {
    ObjectBase* box = PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX);
    ASSERT_TRUE(box->SetRect(RectF{1.0f * i, 2, 100, 200}, false));
    ASSERT_TRUE(page->AppendObject(box));
  }
  // The file system refuses to let the page grow past 200 bytes.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process.
  // Just the soft limit is lowered, so it can be raised again without special rights.
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool saved = page->Save(false);
  // The limit holds for the whole process. It is lifted before any check, since later output and
  // tests write files as well.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(path), good);
  EXPECT_FALSE(Exists(path + ".bak"));
  // The page must still count as changed after the failure, because the boxes are in memory but
  // not in the file.
  EXPECT_TRUE(page->IsChanged());
  // And the page is still good to read.
  std::unique_ptr<PageDoc> again = ReadPage(&note, path);
  EXPECT_TRUE(again->LoadObject());
}

// A page holding one object of each kind and every header field.
struct FullPage {
  // Tests rely on the order of the objects: stroke 0, text box 1, image 2, container 3. A new kind
  // belongs at the end, and the counts of 4 in the tests need to grow with it.
  explicit FullPage(Note* note) : page(NewPage(note)) {
    Zent::PointF points[3] = {{10, 20}, {30, 60}, {50, 25}};
    float pressures[3] = {0.5f, 0.7f, 0.9f};
    int times[3] = {100, 200, 400};
    Text pen("zent.pen.preload.InkPen");
    auto* stroke = new Zent::ObjectStroke();
    EXPECT_TRUE(stroke->Construct(&pen.s, points, pressures, times, nullptr, nullptr, 3, false));
    EXPECT_TRUE(page->AppendObject(stroke));

    auto* box = static_cast<Zent::ObjectTextBox*>(PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX));
    Text words("hello page");
    EXPECT_TRUE(box->SetText(&words.s));
    // The edges 100 and 400 become 50 and 200 when the page is read at half width, which the
    // scaling test checks by number.
    EXPECT_TRUE(box->SetRect(RectF{100, 200, 400, 300}, false));
    EXPECT_TRUE(page->AppendObject(box));

    // The picture is written to a file first because SetImage takes a path. The background image
    // below goes the same way, while the thumbnail is set from the bitmap itself.
    std::unique_ptr<Bitmap> picture = MakeBitmap(6, 4, 7);
    Text png(note->dir.Sub("picture.png"));
    EXPECT_TRUE(BitmapFactory::SaveBitmap(picture.get(), &png.s, 100));
    auto* image = static_cast<Zent::ObjectImage*>(PageDoc::CreateObject(ObjectBase::TYPE_IMAGE));
    EXPECT_TRUE(image->SetImage(&png.s));
    EXPECT_TRUE(image->SetRect(RectF{500, 600, 700, 900}, false));
    // A rotation other than 0 lets a turned page show that its own turn is combined with one the
    // object already had.
    EXPECT_TRUE(image->SetRotation(30.0f));
    EXPECT_TRUE(page->AppendObject(image));

    auto* group = static_cast<Zent::ObjectContainer*>(PageDoc::CreateObject(ObjectBase::TYPE_CONTAINER));
    // The children differ by 50 in x, the first starting at 200 and the second at 250, so swapped
    // or repeated children would show up in their records.
    for (int i = 0; i < 2; ++i) {
      Zent::PointF p[2] = {{200.0f + i * 50, 1000}, {260.0f + i * 50, 1100}};
      float pr[2] = {1, 1};
      int t[2] = {0, 10};
      auto* child = new Zent::ObjectStroke();
      EXPECT_TRUE(child->Construct(&pen.s, p, pr, t, nullptr, nullptr, 2, false));
      EXPECT_TRUE(group->AppendObject(child));
    }
    EXPECT_TRUE(page->AppendObject(group));


    Text tag1("tag one");
    // An empty tag is still a tag: the loading test expects two tags, the second with no text.
    Text tag2("");
    EXPECT_TRUE(page->AddTag(&tag1.s));
    EXPECT_TRUE(page->AddTag(&tag2.s));
    Text uri("template/uri");
    EXPECT_TRUE(page->SetTemplateUri(&uri.s));
    EXPECT_TRUE(page->SetBackgroundColor(0xFF123456ul));
    EXPECT_TRUE(page->SetBackgroundImageMode(PageDoc::BACKGROUND_IMAGE_MODE_FIT));
    std::unique_ptr<Bitmap> bg = MakeBitmap(5, 5, 11);
    Text bgPath(note->dir.Sub("bg.png"));
    EXPECT_TRUE(BitmapFactory::SaveBitmap(bg.get(), &bgPath.s, 100));
    EXPECT_TRUE(page->SetBackgroundImage(&bgPath.s));
    std::unique_ptr<Bitmap> thumb = MakeBitmap(8, 8, 13);
    EXPECT_TRUE(page->SetThumbnail(thumb.get()));
    Text key("key");
    Text value("value");
    EXPECT_TRUE(page->SetExtraDataString(&key.s, &value.s));
    // These fields are set directly in the implementation object. 37.5 and 127.25 have exact
    // binary forms, so the tests can compare them with EXPECT_EQ.
    PageDocImpl* m = page->GetImpl();
    m->latitude = 37.5;
    m->longitude = 127.25;
    m->geoTagState = 2;
  }
  std::unique_ptr<PageDoc> page;
};

// Checks loading in two stages: the header alone must give the page fields, then the first call
// that needs objects loads them. At the end the copy is saved again and must give the same bytes.
TEST(PageFile, EveryObjectKindAndFieldSurvivesASaveAndALoad) {
  Note note;
  FullPage full(&note);
  PageDoc* page = full.page.get();
  ASSERT_TRUE(page->Save(false));
  std::string path = note.PagePath(*page);

  std::unique_ptr<PageDoc> copy = ReadPage(&note, path);
  PageDocImpl* m = copy->GetImpl();
  PageDocImpl* o = page->GetImpl();
  // Header only: the flags answer for the objects.
  EXPECT_FALSE(m->objectsLoaded);
  // No object has been read yet, so these answers come from the flag bits stored in the header,
  // 0x01 for text only and 0x04 for recorded objects.
  EXPECT_FALSE(copy->IsTextOnly());
  EXPECT_TRUE(copy->HasRecordedObject());
  EXPECT_EQ(copy->GetId()->CompareTo(page->GetId()), 0);
  EXPECT_EQ(copy->GetWidth(), 1080);
  EXPECT_EQ(copy->GetHeight(), 1528);
  EXPECT_EQ(m->scale, 1.0f);
  EXPECT_EQ(m->lastEditedTime, o->lastEditedTime);
  EXPECT_EQ(m->recordTime, o->recordTime);
  ASSERT_EQ(copy->GetTagCount(), 2);
  EXPECT_EQ(Utf8(static_cast<String*>(m->tagList.Get(0))), "tag one");
  EXPECT_EQ(Utf8(static_cast<String*>(m->tagList.Get(1))), "");
  EXPECT_EQ(Utf8(m->templateUri), "template/uri");
  EXPECT_EQ(m->bgColor, 0xFF123456u);
  EXPECT_EQ(m->bgImageMode, 2);
  EXPECT_EQ(m->bgImageMediaId, o->bgImageMediaId);
  EXPECT_EQ(Utf8(m->bgImageUri), Utf8(o->bgImageUri));
  EXPECT_EQ(m->thumbnailMediaId, o->thumbnailMediaId);
  EXPECT_EQ(Utf8(copy->GetThumbnailPath()), Utf8(page->GetThumbnailPath()));
  EXPECT_EQ(m->bgImageWidth, 1080);
  EXPECT_EQ(m->latitude, 37.5);
  EXPECT_EQ(m->longitude, 127.25);
  EXPECT_EQ(m->geoTagState, 2);
  Text key("key");
  EXPECT_EQ(Utf8(m->extraData->GetString(&key.s)), "value");
  // The header's rect is compared with the one measured from the original's objects, so this
  // checks the stored value and not just a copy of a field.
  EXPECT_TRUE(SameRect(m->drawnRect, page->GetDrawnRectOfAllObject()));
  EXPECT_EQ(copy->GetMinFormatVersion(), o->minFormatVersion);
  EXPECT_GT(copy->GetAttachedHandle()->stringIdManager->Count(), 0);

  // The objects, on first need.
  ASSERT_EQ(copy->GetObjectCount(true), 4);
  EXPECT_TRUE(m->objectsLoaded);
  EXPECT_FALSE(copy->IsChanged());
  // Comparing whole records covers each property an object stores, without naming them here.
  for (int i = 0; i < 4; ++i) {
    ObjectBase* a = page->GetObject(i);
    ObjectBase* b = copy->GetObject(i);
    ASSERT_EQ(a->GetType(), b->GetType()) << i;
    EXPECT_EQ(RecordOf(a), RecordOf(b)) << "object " << i;
  }
  auto* group = static_cast<Zent::ObjectContainer*>(copy->GetObject(3));
  // The children are compared one by one as well, so a difference inside the group points to the
  // child that has it.
  ASSERT_EQ(group->GetObjectCount(true), 2);
  Zent::ObjectList* children = group->GetObjectList();
  Zent::ObjectList* originals = static_cast<Zent::ObjectContainer*>(page->GetObject(3))->GetObjectList();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(RecordOf(originals->Get(i)), RecordOf(children->Get(i))) << "child " << i;
  auto* stroke = static_cast<Zent::ObjectStroke*>(copy->GetObject(0));
  EXPECT_EQ(Utf8(stroke->GetPenName()), "zent.pen.preload.InkPen");

  // Saved again unchanged, the file is the same.
  Bytes before = ReadAll(path);
  // The edit time is among the saved bytes, so saving without an edit must leave it alone.
  ASSERT_TRUE(copy->Save(false));
  EXPECT_EQ(ReadAll(path), before);
}

// Each object of a page read at another width or rotation is its record applied
// with the page's scale and rotation difference.
void ExpectTurnedAndScaled(PageDoc* original, PageDoc* copy, float scale, int rotation) {
  // An ASSERT in this helper returns from the helper and not from the test that called it, so the
  // caller goes on after such a failure.
  ASSERT_EQ(copy->GetObjectCount(true), original->GetObjectCount(true));
  for (int i = 0; i < original->GetObjectCount(true); ++i) {
    ObjectBase* a = original->GetObject(i);
    ObjectBase* b = copy->GetObject(i);
    ASSERT_EQ(a->GetType(), b->GetType());
    std::vector<std::pair<ObjectBase*, ObjectBase*>> pairs;
    if (a->GetType() == ObjectBase::TYPE_CONTAINER) {
      // The children carry the turn; the group's own rect follows them.
      Zent::ObjectList* as = static_cast<Zent::ObjectContainer*>(a)->GetObjectList();
      Zent::ObjectList* bs = static_cast<Zent::ObjectContainer*>(b)->GetObjectList();
      ASSERT_EQ(as->GetCount(), bs->GetCount());
      for (int j = 0; j < as->GetCount(); ++j) pairs.emplace_back(as->Get(j), bs->Get(j));
    } else {
      pairs.emplace_back(a, b);
    }
    for (auto [x, y] : pairs) {
      // The expected object is made by applying the original's record with the given scale and
      // rotation, so this shows that the page passes the right values on to its objects. It does
      // not check the geometry itself; the callers add checks of their own for that.
      std::unique_ptr<ObjectBase> expected(PageDoc::CreateObject(x->GetType()));
      Bytes record = RecordOf(x);
      ASSERT_TRUE(expected->ApplyBinary(record.data(), 25, static_cast<int>(record.size()), scale, rotation,
                                        copy->GetWidth(), copy->GetHeight()));
      EXPECT_TRUE(SameRect(expected->GetRect(), y->GetRect())) << "object " << i;
      EXPECT_NEAR(expected->GetRotation(), y->GetRotation(), 0.01f) << "object " << i;
    }
  }
}

// The stored width is 1080 and the note's is 540, so the scale is 540 / 1080 = 0.5 and the height
// becomes 1528 * 0.5 = 764.
TEST(PageFile, APageReadAtAnotherWidthIsScaled) {
  Note note;
  FullPage full(&note);
  ASSERT_TRUE(full.page->Save(false));
  std::string path = note.PagePath(*full.page);

  std::unique_ptr<PageDoc> copy = ReadPage(&note, path, 540);
  EXPECT_EQ(copy->GetWidth(), 540);
  EXPECT_EQ(copy->GetHeight(), 764);
  EXPECT_EQ(copy->GetImpl()->scale, 0.5f);
  RectF drawn = full.page->GetDrawnRectOfAllObject();
  EXPECT_NEAR(copy->GetImpl()->drawnRect.right, drawn.right * 0.5f, 0.01f);
  ExpectTurnedAndScaled(full.page.get(), copy.get(), 0.5f, 0);
  // Checks the text box against plain numbers, independent of ApplyBinary: 100 to 400 becomes 50
  // to 200.
  RectF small = copy->GetObject(1)->GetRect();
  EXPECT_NEAR(small.left, 50.0f, 0.01f);
  EXPECT_NEAR(small.right, 200.0f, 0.01f);
  // Saved, the scale is spent.
  ASSERT_TRUE(copy->Save(false));
  EXPECT_EQ(copy->GetImpl()->scale, 1.0f);
}

// The file keeps the note's rotation at the time of saving. Objects are turned on reading by the
// note's rotation minus the stored one, here 0 - 90 = -90.
TEST(PageFile, AStoredRotationIsTurnedIntoTheNotesRotation) {
  Note note(1080, 1528.0f, 90);
  FullPage full(&note);
  ASSERT_TRUE(full.page->Save(false));
  std::string path = note.PagePath(*full.page);
  EXPECT_EQ(full.page->GetImpl()->storedRotation, 90);

  // Read while the note's rotation is 0: nothing is swapped, the objects turn by
  // -90.
  note.context.rotation = 0;
  std::unique_ptr<PageDoc> copy = ReadPage(&note, path);
  EXPECT_EQ(copy->GetImpl()->storedRotation, 90);
  EXPECT_EQ(copy->GetWidth(), 1080);
  EXPECT_EQ(copy->GetHeight(), 1528);
  ExpectTurnedAndScaled(full.page.get(), copy.get(), 1.0f, -90);
  // And they did turn.
  for (int i = 0; i < 4; ++i) {
    // The helper compares two results of ApplyBinary, so it would also pass if the rotation had no
    // effect on either. This loop rules that out by requiring that each object's rect or rotation
    // changed.
    ObjectBase* a = full.page->GetObject(i);
    ObjectBase* b = copy->GetObject(i);
    EXPECT_TRUE(!SameRect(a->GetRect(), b->GetRect()) || a->GetRotation() != b->GetRotation()) << i;
  }
}

// Stored as 1080 by 1528 with rotation 0 and read at rotation 90, the size is swapped to 1528 by
// 1080 before it is fitted to the note's width. The scale is then 1528 / 1528 = 1; without the
// swap it would be 1528 / 1080, about 1.41.
TEST(PageFile, ANoteTurnedAQuarterSwapsTheSizeBeforeRefitting) {
  Note note;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  ASSERT_TRUE(page->Save(false));
  note.context.noteWidth = 1528;
  note.context.noteHeight = 1080.0f;
  note.context.rotation = 90;
  std::unique_ptr<PageDoc> copy = ReadPage(&note, note.PagePath(*page));
  EXPECT_EQ(copy->GetWidth(), 1528);
  EXPECT_EQ(copy->GetHeight(), 1080);
  EXPECT_EQ(copy->GetImpl()->scale, 1.0f);
}

// A second LoadHeader on the same page gives error 4, and one on a page without a note gives error
// 8. Neither reads the file into the page.
TEST(PageFile, LoadHeaderRunsOncePerAttachedPage) {
  Note note;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  ASSERT_TRUE(page->Save(false));
  std::string path = note.PagePath(*page);
  std::unique_ptr<PageDoc> copy = ReadPage(&note, path);
  zent_test::LogCapture log;
  Text file(path);
  EXPECT_FALSE(copy->LoadHeader(&file.s, 1080, 25, false, false));
  EXPECT_EQ(Error::GetError(), 4u);
  EXPECT_TRUE(log.Has("LoadHeader - This page header is loaded already"));

  PageDoc detached;
  ASSERT_TRUE(detached.Construct());
  EXPECT_FALSE(detached.LoadHeader(&file.s, 1080, 25, false, false));
  EXPECT_EQ(Error::GetError(), 8u);
}

// The header is loaded but the objects are not, so there is nothing to remove from. The call must
// give error 18 and leave objectsLoaded false instead of loading the page on its own.
TEST(PageFile, RemoveObjectOnAnUnloadedPageFailsWithoutLoading) {
  Note note;
  FullPage full(&note);
  ASSERT_TRUE(full.page->Save(false));
  std::unique_ptr<PageDoc> copy = ReadPage(&note, note.PagePath(*full.page));
  zent_test::LogCapture log;
  EXPECT_FALSE(copy->RemoveObject(full.page->GetObject(0)));
  EXPECT_EQ(Error::GetError(), 18u);
  EXPECT_TRUE(log.Has("Error - This page was unloaded!"));
  EXPECT_FALSE(copy->GetImpl()->objectsLoaded);
}

// A new id means a new file name, so LoadHeader renames the file and puts the id into the attached
// handle as well. The last check shows that the objects are then found under the new name.
TEST(PageFile, RenewIdGivesANewIdAndRenamesTheFile) {
  Note note;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  ASSERT_TRUE(page->Save(false));
  std::string path = note.PagePath(*page);
  std::unique_ptr<PageDoc> copy = ReadPage(&note, path, -1, 25, /*renewId=*/true);
  EXPECT_NE(copy->GetId()->CompareTo(page->GetId()), 0);
  EXPECT_EQ(copy->GetAttachedHandle()->pageId->CompareTo(copy->GetId()), 0);
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(Exists(note.PagePath(*copy)));
  EXPECT_TRUE(copy->LoadObject());
}

// The second save leaves the first state, without the "later" tag, in ".bak". Cutting the page
// file then makes the header unreadable, so the outcome depends on the recover argument.
TEST(PageFile, ADamagedPageIsRecoveredFromItsBackup) {
  Note note;
  FullPage full(&note);
  ASSERT_TRUE(full.page->Save(false));
  Text tag("later");
  ASSERT_TRUE(full.page->AddTag(&tag.s));
  ASSERT_TRUE(full.page->Save(false));
  std::string path = note.PagePath(*full.page);
  Bytes backup = ReadAll(path + ".bak");
  Bytes cut = ReadAll(path);
  cut.resize(40);
  WriteAll(path, cut);

  bool ok = true;
  // Without recover the read fails with error 6 and the damaged file stays as it was.
  std::unique_ptr<PageDoc> refused = ReadPage(&note, path, -1, 25, false, /*recover=*/false, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Error::GetError(), 6u);
  EXPECT_EQ(ReadAll(path), cut);

  // With recover the backup takes the page's name, so its bytes are now in the page file and
  // ".bak" is gone.
  std::unique_ptr<PageDoc> copy = ReadPage(&note, path, -1, 25, false, /*recover=*/true);
  EXPECT_EQ(ReadAll(path), backup);
  EXPECT_FALSE(Exists(path + ".bak"));
  EXPECT_EQ(copy->GetTagCount(), 2);  // the state before the last save
  EXPECT_EQ(copy->GetObjectCount(true), 4);

  // A page file that went missing between the backup and the write.
  ASSERT_TRUE(copy->Save(false));
  ASSERT_TRUE(copy->Save(false));
  // Now only the ".bak" is left. Recovery must treat a missing page file like a damaged one.
  ASSERT_EQ(unlink(path.c_str()), 0);
  std::unique_ptr<PageDoc> again = ReadPage(&note, path, -1, 25, false, true);
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(again->GetObjectCount(true), 4);
}

// Tries each length from 0 to one byte short of the whole file. A short file must fail in
// LoadHeader, or in LoadObject once the header is complete, with error 6 either way and no file
// added or removed.
TEST(PageFile, AFileCutAtAnyLengthIsRefusedWithInvalidData) {
  Note note;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  Text tag("t");
  ASSERT_TRUE(page->AddTag(&tag.s));
  ObjectBase* box = PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX);
  ASSERT_TRUE(box->SetRect(RectF{1, 2, 30, 40}, false));
  ASSERT_TRUE(page->AppendObject(box));
  ASSERT_TRUE(page->Save(false));
  std::string path = note.PagePath(*page);
  Bytes whole = ReadAll(path);
  const std::set<std::string> before = Tree(note.dir.path());
  for (size_t length = 0; length < whole.size(); ++length) {
    zent_test::LogCapture log;
    WriteAll(path, Bytes(whole.begin(), whole.begin() + length));
    // Clears the 6 left by the previous length, which would otherwise let a read that set no error
    // pass.
    Error::SetError(0);
    bool ok = true;
    std::unique_ptr<PageDoc> copy = ReadPage(&note, path, -1, 25, false, false, &ok);
    if (ok) {
      // The header stood whole: the cut is in the layer area.
      EXPECT_FALSE(copy->LoadObject()) << length;
      // The failed load must not leave the page without a layer or with half of a second one.
      EXPECT_EQ(copy->GetImpl()->LayerCount(), 1) << length;
    }
    EXPECT_EQ(Error::GetError(), 6u) << length;
    EXPECT_EQ(Tree(note.dir.path()), before) << length;
  }
}

// Changes one thing at a time in a file that would otherwise load, and reads it both with and
// without renewing the id. Each case must give error 6 and leave the folder tree as it was.
TEST(PageFile, HostileHeadersAreRefusedAndTouchNothingOutsideTheFolder) {
  Note note;
  std::string path = note.dir.Sub("cache/hostile.page");
  // The id "../victim" in the cache folder would name exactly this file, so its bytes are checked
  // after each case.
  std::string outside = note.dir.Sub("victim.page");
  WriteAll(outside, {1, 2, 3});
  std::u16string longId(1025, u'a');
  struct Case {
    const char* name;
    HandMadePage spec;
    unsigned int version;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh HandMadePage, so changes do not add up from one case to the
  // next.
  auto add = [&](const char* name, auto change, unsigned int version = 25) {
    HandMadePage spec;
    change(spec);
    cases.push_back({name, spec, version});
  };
  add("id ../victim", [](HandMadePage& s) { s.id = u"../victim"; });
  add("id ..", [](HandMadePage& s) { s.id = u".."; });
  add("id .", [](HandMadePage& s) { s.id = u"."; });
  add("id empty", [](HandMadePage& s) { s.id = u""; });
  add("id backslash", [](HandMadePage& s) { s.id = u"a\\b"; });
  add("id nul", [](HandMadePage& s) { s.id = std::u16string(u"a\0b", 3); });
  add("id too long", [&](HandMadePage& s) { s.id = longId; });
  add("width 0", [](HandMadePage& s) { s.width = 0; });
  add("width -3", [](HandMadePage& s) { s.width = -3; });
  // The count byte stands at position 8, so 255 flag bytes would run to position 264 in a file of
  // 136 bytes. The mask count below, at position 10, does the same.
  add("flag count past the end", [](HandMadePage& s) { s.storedFlagCount = 255; });
  add("mask count past the end", [](HandMadePage& s) { s.storedMaskCount = 255; });
  add("mask 0x10000", [](HandMadePage& s) { s.mask |= 0x10000; });
  add("mask 0x400000", [](HandMadePage& s) { s.mask |= 0x400000; });
  add("mask 0x2 at 6", [](HandMadePage& s) {
    s.mask |= 0x2;
    s.flexible.insert(s.flexible.begin(), {0, 0, 0, 0});
  });
  // Version 6 is already too new for bit 0x2. OlderLayoutsAreRead passes the same kind of field
  // with version 5, where it is accepted.
  add("mask 0x2 at version 6", [](HandMadePage& s) {
    s.mask |= 0x2;
    s.flexible.insert(s.flexible.begin(), {0, 0, 0, 0});
  }, 6);
  // Replacing the mask leaves this as the only field, so its length stands at the very start of
  // the flexible part.
  add("extra past the end", [](HandMadePage& s) {
    s.mask = 0x2000;
    s.flexible.clear();
    PutLE(&s.flexible, 0x7FFFFFF0u, 4);
  });
  // The length is read up to position 108. Added to that in 32 bits, 0xFFFFFFF0 would wrap round
  // to 92 and look as if it ended inside the file, so the check has to compare with the bytes that
  // remain.
  add("pen table past the end", [](HandMadePage& s) {
    s.mask = 0x20;
    s.flexible.clear();
    PutLE(&s.flexible, 0xFFFFFFF0u, 4);
  });
  // The table's 8 bytes hold the count, one id and one name length. An entry takes at least 6
  // bytes, so three entries cannot fit, and the name length of 60000 runs past the table too.
  add("pen table claiming more entries", [](HandMadePage& s) {
    s.mask = 0x20;
    s.flexible.clear();
    PutLE(&s.flexible, 8, 4);
    PutLE(&s.flexible, 3, 2);  // three entries in 6 bytes
    PutLE(&s.flexible, 0, 4);
    PutLE(&s.flexible, 60000, 2);
  });
  // The table is well formed in size, 2 + 4 + 2 + 2 = 10 bytes, so the negative id alone is the
  // reason to refuse it.
  add("pen table with a negative id", [](HandMadePage& s) {
    s.mask = 0x20;
    s.flexible.clear();
    PutLE(&s.flexible, 10, 4);
    PutLE(&s.flexible, 1, 2);
    PutLE(&s.flexible, 0xFFFFFFFBu, 4);  // -5
    PutLE(&s.flexible, 1, 2);
    PutLE(&s.flexible, 'a', 2);
  });
  // All 2050 bytes of the tag are present, so the read is refused for the length and not for
  // missing data.
  add("tag too long", [](HandMadePage& s) {
    s.mask = 0x8;
    s.flexible.clear();
    PutLE(&s.flexible, 1, 2);
    PutLE(&s.flexible, 1025, 2);
    s.flexible.resize(s.flexible.size() + 2050, 'a');
  });
  add("template too long", [](HandMadePage& s) {
    s.mask = 0x10;
    s.flexible.clear();
    PutLE(&s.flexible, 2000, 2);
  });
  add("height 0", [](HandMadePage& s) { s.flexible = {1, 0, 0, 0, 0, 0, 0, 0}; });
  add("unknown thumbnail id", [](HandMadePage& s) {
    s.mask = 0x40;
    s.flexible.clear();
    PutLE(&s.flexible, 77, 4);
  });
  for (const Case& c : cases) {
    zent_test::LogCapture log;
    WriteAll(path, BuildPage(c.spec));
    const std::set<std::string> before = Tree(note.dir.path());
    // With renew set a successful read would rename the file, so the id and the other fields have
    // to be checked before that happens.
    for (bool renew : {false, true}) {
      Error::SetError(0);
      bool ok = true;
      std::unique_ptr<PageDoc> page = ReadPage(&note, path, -1, c.version, renew, false, &ok);
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(Error::GetError(), 6u) << c.name;
      EXPECT_EQ(Tree(note.dir.path()), before) << c.name;
    }
    // The tree comparison sees names only; this catches a change to the contents of the outside
    // file.
    EXPECT_EQ(ReadAll(outside), Bytes({1, 2, 3})) << c.name;
  }
}

// Files in older or longer forms must load with the right size and flags. In each case the layer
// area is read too, which shows that the offsets were followed whatever the length of the groups.
TEST(PageFile, OlderLayoutsAreRead) {
  Note note;
  std::string path = note.dir.Sub("cache/0f9e8d7c-1111-2222-3333-444455556666.page");
  struct Case {
    const char* name;
    unsigned int version;
    HandMadePage spec;
    int width;
    int height;
  };
  HandMadePage noVersion;
  noVersion.withVersion = false;
  HandMadePage limitHeight;  // bit 0x2 carries 4 dropped bytes before note version 6
  limitHeight.mask |= 0x2;
  limitHeight.flexible.insert(limitHeight.flexible.begin(), {9, 9, 9, 9});
  HandMadePage noHeight;  // older files store no height: the note's, at the stored width's aspect
  noHeight.mask = 0x4;
  noHeight.flexible = {1, 0, 0, 0};
  // The file has no height, so the note's 1528 is taken as the height at the stored width of 2160.
  // Fitting 2160 to the note's 1080 halves both, giving 1080 by 764.
  noHeight.width = 2160;
  HandMadePage fourMaskBytes;
  fourMaskBytes.maskCount = 4;
  // Another writer's longer groups: their first four bytes carry the value.
  HandMadePage longerGroups;
  longerGroups.flagCount = 6;
  longerGroups.maskCount = 9;
  longerGroups.pastFour = 0xFF;
  // 0x05 is 0x01 and 0x04 together, so the page must report text only and a recorded object. The
  // 0xFF bytes past the fourth must not affect either group.
  longerGroups.flags = 0x05;
  HandMadePage longestGroups = longerGroups;
  // 255 is the longest group a count byte can state.
  longestGroups.flagCount = 255;
  longestGroups.maskCount = 255;
  Case cases[] = {{"version 1", 1, noVersion, 1080, 1528},
                  {"limit height", 5, limitHeight, 1080, 1528},
                  {"no height", 25, noHeight, 1080, 764},
                  {"four mask bytes", 25, fourMaskBytes, 1080, 1528},
                  {"six flag bytes, nine mask bytes", 25, longerGroups, 1080, 1528},
                  {"255 bytes each", 25, longestGroups, 1080, 1528}};
  for (const Case& c : cases) {
    WriteAll(path, BuildPage(c.spec));
    bool ok = false;
    std::unique_ptr<PageDoc> page = ReadPage(&note, path, -1, c.version, false, false, &ok);
    ASSERT_TRUE(ok) << c.name;
    EXPECT_EQ(page->GetWidth(), c.width) << c.name;
    EXPECT_EQ(page->GetHeight(), c.height) << c.name;
    // A file without a version field gets format version 1 here; the others carry 25 in the file,
    // even where the note version passed in is 5.
    EXPECT_EQ(page->GetImpl()->formatVersion, c.version == 1 ? 1 : 25) << c.name;
    EXPECT_EQ(page->GetImpl()->textOnly, (c.spec.flags & 0x01) != 0) << c.name;
    EXPECT_EQ(page->GetImpl()->hasRecordedObject, (c.spec.flags & 0x04) != 0) << c.name;
    EXPECT_EQ(page->GetImpl()->recordTime, 1u) << c.name;
    EXPECT_TRUE(page->LoadObject()) << c.name;
  }
}

// The headers are good, so ReadPage succeeds and the damage is found by LoadObject. After the
// refusal the page must still have the one layer it had before, as its current layer.
TEST(PageFile, DamagedLayerAreasAreRefusedAndThePageKeepsItsLayer) {
  Note note;
  std::string path = note.dir.Sub("cache/0f9e8d7c-1111-2222-3333-444455556666.page");
  struct Case {
    const char* name;
    Bytes layerArea;
  };
  Bytes negative;
  // As a signed 16-bit number 0xFFFF is -1.
  PutLE(&negative, 0xFFFF, 2);
  PutLE(&negative, 0, 2);
  Bytes noLayers;
  PutLE(&noLayers, 0, 2);
  PutLE(&noLayers, 0, 2);
  // One layer, with 3 as the index of the current one; the only index that fits is 0.
  Bytes badIndex;
  PutLE(&badIndex, 1, 2);
  PutLE(&badIndex, 3, 2);
  Case cases[] = {{"negative count", negative}, {"no layers", noLayers}, {"index past the layers", badIndex}};
  for (const Case& c : cases) {
    HandMadePage spec;
    spec.defaultLayers = false;
    spec.layerArea = c.layerArea;
    WriteAll(path, BuildPage(spec));
    std::unique_ptr<PageDoc> page = ReadPage(&note, path);
    Error::SetError(0);
    EXPECT_FALSE(page->LoadObject()) << c.name;
    EXPECT_EQ(Error::GetError(), 6u) << c.name;
    EXPECT_EQ(page->GetImpl()->LayerCount(), 1) << c.name;
    EXPECT_NE(page->GetImpl()->currentLayer, nullptr) << c.name;
  }
  // A layer-area offset past the end of the file.
  Bytes file = BuildPage(HandMadePage());
  // The first four bytes hold the layer offset. The file is 136 bytes long, so 100000 lies far
  // past its end.
  Zent::ByteWriter::StoreU32(file.data(), 100000);
  WriteAll(path, file);
  std::unique_ptr<PageDoc> page = ReadPage(&note, path);
  EXPECT_FALSE(page->LoadObject());
  EXPECT_EQ(Error::GetError(), 6u);
}

// The file stores no height and the note's own is 0, so the fallback used in OlderLayoutsAreRead
// has nothing to work with. The read gives error 6.
TEST(PageFile, APageWithNoHeightAnywhereIsRefusedRatherThanMadeZeroHigh) {
  Note note(1080, 0.0f);
  std::string path = note.dir.Sub("cache/0f9e8d7c-1111-2222-3333-444455556666.page");
  HandMadePage noHeight;
  noHeight.mask = 0x4;
  noHeight.flexible = {1, 0, 0, 0};
  WriteAll(path, BuildPage(noHeight));
  bool ok = true;
  std::unique_ptr<PageDoc> page = ReadPage(&note, path, -1, 25, false, false, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Error::GetError(), 6u);
}

}  // namespace

namespace {

// Header reads cut inside a tag or the template URI name the part that failed.
TEST(PageFile, TagAndTemplateFailuresNameTheirPart) {
  Note note;
  std::string path = note.dir.Sub("cache/0f9e8d7c-1111-2222-3333-444455556666.page");
  struct Case {
    const char* name;
    uint32_t mask;
    Bytes flexible;
    const char* message;
  };
  // The 1025 units are all there, so the message is about the length and not about a failed read.
  Bytes longTag;
  PutLE(&longTag, 1, 2);
  PutLE(&longTag, 1025, 2);
  longTag.resize(longTag.size() + 2050, 'a');
  // States five units but holds one, so the length can be read and the text cannot.
  Bytes cutTemplate;
  PutLE(&cutTemplate, 5, 2);
  PutLE(&cutTemplate, 'a', 2);
  Case cases[] = {
      {"tag count without tags", 0x8, {1, 0}, "__LoadHeader - Failed to read the length of tag."},
      {"tag cut in its units", 0x8, {1, 0, 3, 0, 'a', 0}, "__LoadHeader - Failed to read the buf of tag(0)"},
      {"tag too long", 0x8, longTag, "__LoadHeader invalid length(1025)"},
      {"absent tag", 0x8, {1, 0, 0xFF, 0xFF}, "__LoadHeader invalid length(65535)"},
      {"template without length", 0x10, {}, "__LoadHeader - Failed to read the length of template"},
      {"template cut in its units", 0x10, cutTemplate, "__LoadHeader - Failed to read the buf of template"},
  };
  // Each field is cut or oversized at a different step. The error is 6 for all of them, so the log
  // message is what tells the steps apart.
  for (const Case& c : cases) {
    HandMadePage spec;
    spec.mask = c.mask;
    spec.flexible = c.flexible;
    spec.defaultLayers = false;  // the file ends where the field is cut
    WriteAll(path, BuildPage(spec));
    zent_test::LogCapture log;
    Error::SetError(0);
    bool ok = true;
    std::unique_ptr<PageDoc> page = ReadPage(&note, path, -1, 25, false, false, &ok);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(Error::GetError(), 6u) << c.name;
    EXPECT_TRUE(log.Has(c.message)) << c.name;
  }
}

// The backup read after a damaged one starts from an empty pen-name table, not
// from the names the damaged file held.
TEST(PageFile, RecoveryFromTheBackupDropsThePenNamesOfTheDamagedFile) {
  Note note;
  std::string path = note.dir.Sub("cache/0f9e8d7c-1111-2222-3333-444455556666.page");
  HandMadePage damaged;
  // The pen table (0x20) comes before the thumbnail id (0x40). The name "a" has therefore been
  // read by the time the unknown id 77 makes the header fail, and it must not remain when the
  // backup is read.
  damaged.mask = 0x20 | 0x40;
  damaged.flexible.clear();
  PutLE(&damaged.flexible, 10, 4);
  PutLE(&damaged.flexible, 1, 2);
  PutLE(&damaged.flexible, 3, 4);
  PutLE(&damaged.flexible, 1, 2);
  PutLE(&damaged.flexible, 'a', 2);
  PutLE(&damaged.flexible, 77, 4);  // a thumbnail id the note does not know
  WriteAll(path, BuildPage(damaged));
  WriteAll(path + ".bak", BuildPage(HandMadePage()));

  std::unique_ptr<PageDoc> page = ReadPage(&note, path, -1, 25, false, /*recover=*/true);
  // The backup has no pen table, so a count above 0 could only come from the damaged file.
  EXPECT_EQ(page->GetAttachedHandle()->stringIdManager->Count(), 0);
  EXPECT_EQ(ReadAll(path), BuildPage(HandMadePage()));
}

}  // namespace

namespace {

// Where the file system refuses a rename the page file operations fail with
// error 11 and leave the page file as it was.
TEST(PageFile, RefusedRenamesFailWithErrorEleven) {
  Note note;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  ASSERT_TRUE(page->Save(false));
  const std::string path = note.PagePath(*page);
  const Bytes good = ReadAll(path);

  {
    // The backup name is taken by a folder that cannot be replaced.
    ASSERT_EQ(mkdir((path + ".bak").c_str(), 0700), 0);
    // A file cannot be renamed over a folder, and this entry also keeps the folder from being
    // removed with rmdir.
    WriteAll(path + ".bak/keep", {1});
    zent_test::LogCapture log;
    Text tag("t");
    ASSERT_TRUE(page->AddTag(&tag.s));
    EXPECT_FALSE(page->Save(false));
    EXPECT_EQ(Error::GetError(), 11u);
    EXPECT_TRUE(log.Contains("Save - Fail to make backup file. errno["));
    EXPECT_EQ(ReadAll(path), good);
    EXPECT_TRUE(page->IsChanged());
    // Clears the backup name for the blocks that follow, which use the same page and folder.
    unlink((path + ".bak/keep").c_str());
    rmdir((path + ".bak").c_str());
  }
  {
    // A damaged page without a backup.
    WriteAll(note.dir.Sub("cache/cut.page"), Bytes(good.begin(), good.begin() + 30));
    zent_test::LogCapture log;
    bool ok = true;
    // The damaged header alone would give error 6. With recover set and no ".bak" to turn to, the
    // result is error 11.
    ReadPage(&note, note.dir.Sub("cache/cut.page"), -1, 25, false, /*recover=*/true, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Error::GetError(), 11u);
    EXPECT_TRUE(log.Contains("LoadHeader - Fail to open ["));
  }
  {
    // A readable backup that cannot be moved over what stands at the page's name.
    const std::string blocked = note.dir.Sub("cache/blocked.page");
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    WriteAll(blocked + "/keep", {1});
    WriteAll(blocked + ".bak", good);
    zent_test::LogCapture log;
    bool ok = true;
    ReadPage(&note, blocked, -1, 25, false, /*recover=*/true, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Error::GetError(), 11u);
    EXPECT_TRUE(log.Contains("LoadHeader - Fail to recover ["));
    // The backup is the last good copy, so it must still be there when the move fails.
    EXPECT_EQ(ReadAll(blocked + ".bak"), good);
  }
  {
    // A new id for a page whose file is not the one its id names.
    const std::string copy = note.dir.Sub("cache/copy.page");
    WriteAll(copy, good);
    // Renewing renames the file that the stored id names, not the one that was opened. With that
    // file gone the rename fails, and the copy stays as it is.
    ASSERT_EQ(unlink(path.c_str()), 0);
    zent_test::LogCapture log;
    bool ok = true;
    ReadPage(&note, copy, -1, 25, /*renewId=*/true, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Error::GetError(), 11u);
    EXPECT_TRUE(log.Has("LoadHeader - rename - Fail"));
    EXPECT_EQ(ReadAll(copy), good);
  }
}

}  // namespace

namespace {

// Works just for files whose mask has bit 0x1, because the drawn rect is then the first flexible
// field. Bytes 4 to 7 hold the position of the flexible part, and four floats follow there: left,
// top, right, bottom.
RectF StoredDrawnRect(const Bytes& file) {
  const uint32_t at = Zent::ByteReader::LoadU32(&file[4]);
  float v[4];
  memcpy(v, &file[at], sizeof(v));
  return RectF{v[0], v[1], v[2], v[3]};
}

// The drawn rect a page file stores is measured when the page is saved, not taken
// from what the page's header said when it was read.
TEST(PageFile, TheStoredDrawnRectIsMeasuredAtEachSave) {
  Note note;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  ObjectBase* box = PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX);
  ASSERT_TRUE(box->SetRect(RectF{10, 20, 110, 220}, false));
  ASSERT_TRUE(page->AppendObject(box));
  ASSERT_TRUE(page->Save(false));
  const std::string path = note.PagePath(*page);
  Bytes file = ReadAll(path);
  // Byte 11 is the first mask byte when there is one flag byte: two offsets take 8 bytes, the flag
  // count, the flag and the mask count one each. Without bit 0x1, StoredDrawnRect would read some
  // other field.
  ASSERT_NE(file[11] & 0x1, 0);
  const RectF measured = StoredDrawnRect(file);
  EXPECT_TRUE(SameRect(measured, page->GetDrawnRectOfAllObject()));

  // A header whose rect disagrees with its objects (all four edges non-zero).
  const float wrong[4] = {1, 2, 3, 4};
  memcpy(&file[Zent::ByteReader::LoadU32(&file[4])], wrong, sizeof(wrong));
  WriteAll(path, file);
  std::unique_ptr<PageDoc> copy = ReadPage(&note, path);
  // Reading takes the header's rect as it stands, even though it does not fit the text box. The
  // save below must replace it with a measured one, though the test has not loaded the objects
  // itself.
  EXPECT_TRUE(SameRect(copy->GetImpl()->drawnRect, RectF{1, 2, 3, 4}));
  ASSERT_TRUE(copy->Save(false));
  EXPECT_TRUE(SameRect(StoredDrawnRect(ReadAll(path)), measured));
}

}  // namespace

namespace {

// A header without a field gives the page that field's default, whatever the page
// held before it was read.
TEST(PageFile, FieldsAbsentFromTheHeaderTakeTheirDefaults) {
  Note note;
  std::string path = note.dir.Sub("cache/0f9e8d7c-1111-2222-3333-444455556666.page");
  WriteAll(path, BuildPage(HandMadePage()));
  PageDoc page;
  // Built here and not by NewPage, because the page needs a colour, an image mode, tags and other
  // fields set before the read. Values left over from these would show that LoadHeader did not
  // reset them.
  ASSERT_TRUE(page.Construct(0xFF000000, nullptr, PageDoc::BACKGROUND_IMAGE_MODE_TILE));
  Text tag("tag");
  Text uri("template/uri");
  Text key("key");
  ASSERT_TRUE(page.AddTag(&tag.s));
  ASSERT_TRUE(page.SetTemplateUri(&uri.s));
  ASSERT_TRUE(page.SetExtraDataString(&key.s, &key.s));
  page.OnAttach(note.address());
  PageDocImpl* m = page.GetImpl();
  m->latitude = 1.0;
  m->drawnRect = RectF{1, 2, 3, 4};
  m->minFormatVersion = 30;

  Text file(path);
  ASSERT_TRUE(page.LoadHeader(&file.s, 1080, 25, false, false));
  EXPECT_EQ(m->bgImageMode, 0);
  EXPECT_EQ(m->bgColor, 0xFFFFFFFFu);
  EXPECT_EQ(page.GetTagCount(), 0);
  EXPECT_EQ(m->templateUri, nullptr);
  EXPECT_TRUE(m->extraData->IsEmpty());
  EXPECT_EQ(m->latitude, 0.0);
  EXPECT_TRUE(SameRect(m->drawnRect, RectF{0, 0, 0, 0}));
  EXPECT_EQ(m->minFormatVersion, 18);
  // Attaching gives a page a background image width, but the header has no bit for it, so the read
  // puts it back to 0.
  EXPECT_EQ(m->bgImageWidth, 0);
  EXPECT_EQ(m->bgImageRotation, 0);
  EXPECT_EQ(m->storedRotation, 0);
  // These are in the file: the record time and height through their mask bits, the edit time in
  // the fixed part.
  EXPECT_EQ(m->recordTime, 1u);
  EXPECT_EQ(m->lastEditedTime, 1234567);
  EXPECT_EQ(page.GetHeight(), 1528);
  // The tag, URI and extra data set earlier were edits, but once a file has been read the page
  // counts as unchanged.
  EXPECT_FALSE(page.IsChanged());
}

}  // namespace

namespace {

// A page file counts its tags in 16 bits: a page takes no tag past that, so that
// what it saves reads back.
TEST(PageFile, APageHoldsNoMoreTagsThanItsFileCanCount) {
  Note note;
  std::unique_ptr<PageDoc> page = NewPage(&note);
  Text tag("t");
  // Fills the page with 65535 tags, the largest number two bytes can hold; one more would be
  // stored as 0. Equal tags each count, so the same text serves for all of them.
  for (int i = 0; i < 0xFFFF; ++i) ASSERT_TRUE(page->AddTag(&tag.s)) << i;
  // The refused tag gives error 7 and leaves the count as it was, so the page can still be saved
  // and read back in full.
  EXPECT_FALSE(page->AddTag(&tag.s));
  EXPECT_EQ(Error::GetError(), 7u);
  EXPECT_EQ(page->GetTagCount(), 0xFFFF);
  ASSERT_TRUE(page->Save(false));
  std::unique_ptr<PageDoc> copy = ReadPage(&note, note.PagePath(*page));
  EXPECT_EQ(copy->GetTagCount(), 0xFFFF);
}

}  // namespace
