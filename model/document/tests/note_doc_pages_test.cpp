// The note document with pages: appending, finding, moving and loading pages, the
// records of a note with one empty page byte for byte, a save that rewrites only the
// changed pages, a failing page step, and a note with objects of every kind saved,
// closed and read back by outside zip readers.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/string_fixture.h>
#include <zent_test/temp_dir.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NoteDocImpl.h"
#include "SharedStorage.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/System.h"
#include "content/CacheFolder.h"
#include "content/ObjectContainer.h"
#include "content/ObjectImage.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"
#include "content/PageDoc.h"
#include "content/PageInstanceManager.h"
#include "content/ReservedData.h"
#include "document/NoteDoc.h"
#include "document/ZentSdk.h"
#include "note_doc_fixture.h"
#include "zip_inspect.h"

namespace Zent {
namespace {

using zent_test::ReadFile;

using zent_test::Str;

using zent_test::Exists;

// Runs a note document through appending, saving, moving, loading and closing pages, and checks
// the files it leaves behind. Pages live as files in the note's cache folder. A save writes the
// changed ones, packs the folder into the note file and puts the end tag behind the archive, so
// the tests compare folder, archive and tag with each other. The first save can move the folder,
// so paths must be asked for again afterwards. Inode tells a replaced file from an untouched one,
// even when the bytes are equal, and gives 0 for a missing file.
ino_t Inode(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Gives the tests the implementation object, for steps that the public class does not offer, such
// as moving pages or attaching templates.
class TestNote : public NoteDoc {
 public:
  NoteDocImpl* impl() const { return impl_; }
};

class NoteDocPagesTest : public note_doc_fixture::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the note would be constructed on an engine that did not start.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(note_.Construct(Str(AppDir()).get(), 1080, 1527));
  }
  void TearDown() override {
    // The note is closed before the base class takes the shared storage root away.
    note_.Close(true);
    EngineTest::TearDown();
  }

  // Asks the note on each call instead of keeping the path, because a save can move the folder.
  // PageFile builds on this, so a path taken before such a save names the old place.
  std::string Folder() const {
    String out;
    out.Construct();
    note_.GetInternalDirectory(&out);
    return Utf8Of(&out);
  }
  static std::string Id(PageDoc* page) { return Utf8Of(page->GetId()); }
  std::string PageFile(PageDoc* page) const { return Folder() + "/" + Id(page) + ".page"; }
  bool Save(const std::string& path) { return note_.Save(Str(path).get()); }
  // Collects ids, not pointers, so an order can still be compared after pages have been moved or
  // the note has been closed.
  std::vector<std::string> Order() const {
    std::vector<std::string> ids;
    for (int i = 0; i < note_.GetPageCount(); ++i) ids.push_back(Id(note_.GetPage(i)));
    return ids;
  }

  TestNote note_;
};

// Builds the stored form of a string: a two-byte count of units, low byte first, then each
// character as two bytes. It works for ASCII of up to 255 characters, as the high bytes are fixed
// at zero. A 36-character id becomes 2 + 72 = 74 bytes.
std::string NoteString(const std::string& ascii) {
  std::string out{static_cast<char>(ascii.size()), '\0'};
  for (char c : ascii) out.append({c, '\0'});
  return out;
}

TEST_F(NoteDocPagesTest, AppendedPageHasItsFileAtOnce) {
  PageDoc* page = note_.AppendPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(note_.GetPageCount(), 1);
  EXPECT_EQ(note_.GetPage(0), page);
  EXPECT_TRUE(note_.impl()->changed);
  EXPECT_TRUE(Exists(PageFile(page)));
  EXPECT_EQ(ReadFile(Folder() + "/pageIdInfo.dat"), std::string("\x01\x00", 2) + NoteString(Id(page)));
  // The tests see this file hold 1 after an append that is not saved yet, 2 after a save and 0
  // after the note is closed.
  EXPECT_EQ(ReadFile(Folder() + "/state.dat"), std::string("\x01\x00\x00\x00", 4));
  for (int bad : {1, -1}) {
    // Clearing the error first makes sure that the code checked below comes from this call. Index
    // 1 is one past the end, as the note has a single page.
    Error::SetError(0);
    EXPECT_EQ(note_.GetPage(bad), nullptr);
    EXPECT_EQ(Error::GetError(), E_OUT_OF_RANGE);
  }
  // A mode outside 0..3 is the page's refusal.
  EXPECT_EQ(note_.AppendPage(-1, nullptr, static_cast<PageDoc::BackgroundImageMode>(4)), nullptr);
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  // The refused page must not stay in the list.
  EXPECT_EQ(note_.GetPageCount(), 1);
}

TEST_F(NoteDocPagesTest, OneEmptyPageNoteByteForByte) {
  PageDoc* page = note_.AppendPage();
  ASSERT_NE(page, nullptr);
  const std::string path = temp_.Sub("one.vem");
  ASSERT_TRUE(Save(path));
  const std::string h = ReadFile(Folder() + "/note.note");
  ASSERT_EQ(h.size(), 139u);
  EXPECT_EQ(zip_inspect::U32(h, 0), 119u);
  EXPECT_EQ(h.substr(4, 3), std::string("\x01\x00\x02", 3));  // an empty page is not text only
  EXPECT_EQ(zip_inspect::U16(h, 7), 0x380);
  EXPECT_EQ(zip_inspect::U32(h, 9), 25u);
  EXPECT_GE(zip_inspect::U32(h, 115), 12u);
  EXPECT_EQ(zip_inspect::U32(h, 119), 0u);    // last edited page index
  EXPECT_EQ(zip_inspect::U32(h, 127), 0xFFFFFFFFu);
  const std::string ids = ReadFile(Folder() + "/pageIdInfo.dat");
  // Two bytes for the number of pages and 74 for the one id make 76.
  EXPECT_EQ(ids.size(), 76u);
  EXPECT_EQ(ids, std::string("\x01\x00", 2) + NoteString(Id(page)));
  EXPECT_EQ(ReadFile(Folder() + "/state.dat"), std::string("\x02\x00\x00\x00", 4));

  const std::string bytes = ReadFile(path);
  const std::string tag = ReadFile(Folder() + "/end_tag.bin");
  // The end tag follows the archive, so the archive's 22-byte end record ends where the tag
  // begins. Parsing from the end of the file would not find the record there.
  zip_inspect::Archive archive = zip_inspect::ParseAt(bytes, bytes.size() - tag.size() - 22);
  ASSERT_TRUE(archive.ok) << archive.error;
  std::vector<std::string> names;
  for (const auto& m : archive.members) names.push_back(m.name);
  // The order matters as well as the names: page files come first, then media and the id lists,
  // while note.note and the end tag come last.
  EXPECT_EQ(names, (std::vector<std::string>{Id(page) + ".page", "media/mediaInfo.dat", "pageIdInfo.dat",
                                             "templatePageIdInfo.dat", "note.note", "end_tag.bin"}));
  EXPECT_EQ(zip_inspect::UnzipTest(temp_, path), 0) << ReadFile(temp_.Sub("unzip.log"));
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, Folder()), 0) << ReadFile(temp_.Sub("python.log"));
}

// Adding a tag to b is the only change between the two saves, so a must keep its inode while b
// gets a new file.
TEST_F(NoteDocPagesTest, SecondSaveRewritesOnlyChangedPages) {
  PageDoc* a = note_.AppendPage();
  PageDoc* b = note_.AppendPage();
  ASSERT_TRUE(a && b);
  const std::string path = temp_.Sub("two.vem");
  ASSERT_TRUE(Save(path));
  const std::string folder = Folder();
  const ino_t aBefore = Inode(PageFile(a));
  const ino_t bBefore = Inode(PageFile(b));
  // The tag also changes the note's own record, where the flag checked below tells that some page
  // has tags.
  ASSERT_TRUE(b->AddTag(Str("work").get()));
  ASSERT_TRUE(Save(path));
  EXPECT_EQ(Folder(), folder);
  EXPECT_EQ(Inode(PageFile(a)), aBefore);
  EXPECT_NE(Inode(PageFile(b)), bBefore);
  EXPECT_EQ(static_cast<unsigned char>(ReadFile(folder + "/note.note")[5]) & 0x02, 0x02);  // has tags
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, folder), 0) << ReadFile(temp_.Sub("python.log"));
}

// Saving to a second path moves the folder to that path's name, tells the pages
// and attached files, and leaves the first note file as it was.
TEST_F(NoteDocPagesTest, SaveToAnotherPathMovesTheFolderWithItsPages) {
  PageDoc* a = note_.AppendPage();
  ASSERT_TRUE(a);
  // The attached file is here because its stored path is absolute and has to follow the folder.
  ASSERT_TRUE(note_.AttachFile(Str("k").get(), Str(temp_.WriteFile("src/memo.txt", "m")).get()));
  const std::string first = temp_.Sub("first.vem");
  ASSERT_TRUE(Save(first));
  const std::string firstFolder = Folder();
  const std::string firstFile = ReadFile(first);
  const std::string second = temp_.Sub("second.vem");
  ASSERT_TRUE(a->AddTag(Str("moved").get()));
  ASSERT_TRUE(Save(second));
  String hashed;
  hashed.Construct();
  // The folder name is derived from the path of the note file, so another path means another
  // folder below ZentSDK30.
  ASSERT_TRUE(ZentPathToHashedPath(Str(second).get(), &hashed));
  EXPECT_EQ(Folder(), AppDir() + "/ZentSDK30/" + Utf8Of(&hashed));
  // The folder is moved, not copied: the old one must be gone, while the note file saved first
  // keeps its bytes.
  EXPECT_FALSE(Exists(firstFolder));
  EXPECT_EQ(ReadFile(first), firstFile);
  EXPECT_EQ(Utf8Of(note_.impl()->attachFiles.begin()->second->path), Folder() + "/attach/memo.txt");
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, second, Folder()), 0) << ReadFile(temp_.Sub("python.log"));
  // The page writes into the new folder from now on.
  ASSERT_TRUE(a->AddTag(Str("again").get()));
  ASSERT_TRUE(Save(second));
  EXPECT_TRUE(Exists(PageFile(a)));
  EXPECT_FALSE(Exists(firstFolder));
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, second, Folder()), 0) << ReadFile(temp_.Sub("python.log"));
}

TEST_F(NoteDocPagesTest, FailingPageStepRestoresThePagesItWrote) {
  PageDoc* a = note_.AppendPage();
  PageDoc* b = note_.AppendPage();
  ASSERT_TRUE(a && b);
  const std::string path = temp_.Sub("fail.vem");
  ASSERT_TRUE(Save(path));
  const std::string before = ReadFile(path);
  const std::string aFile = ReadFile(PageFile(a));
  ASSERT_TRUE(a->AddTag(Str("x").get()));
  ASSERT_TRUE(b->AddTag(Str("y").get()));
  // b's old file cannot become its ".bak".
  const std::string obstacle = PageFile(b) + ".bak";
  // Whatever has this name is removed first, since mkdir fails on an existing one. A folder with a
  // file in it then blocks the step, as a file cannot be renamed over a folder, and a folder that
  // is not empty cannot simply be removed.
  std::filesystem::remove_all(obstacle);
  mkdir(obstacle.c_str(), 0777);
  FILE* f = fopen((obstacle + "/in").c_str(), "wb");
  fclose(f);
  EXPECT_FALSE(Save(path));
  EXPECT_EQ(ReadFile(path), before);
  // Page a comes before b and is written without trouble, so its old file has to be put back when
  // b fails.
  EXPECT_EQ(ReadFile(PageFile(a)), aFile);
  std::filesystem::remove_all(obstacle);
  EXPECT_TRUE(Save(path));
  EXPECT_NE(ReadFile(path), before);
  // The page whose new file was moved back is written again: its change is not
  // lost from the note file.
  EXPECT_NE(ReadFile(PageFile(a)), aFile);
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, Folder()), 0) << ReadFile(temp_.Sub("python.log"));
}

// A first save that fails at a page after the folder has moved leaves every page
// writing into the moved folder, so the note still saves afterwards.
TEST_F(NoteDocPagesTest, PagesAfterAFailingPageKnowTheMovedFolder) {
  // The three pages cover the cases around the failure: a lies before the failing page, b fails,
  // and c is not reached. The template page is in a list of its own and must learn the new folder
  // too.
  PageDoc* a = note_.AppendPage();
  PageDoc* b = note_.AppendPage();
  PageDoc* c = note_.AppendPage();
  ASSERT_TRUE(a && b && c);
  PageDoc* templ = new PageDoc();
  ASSERT_TRUE(templ->Construct());
  {
    ReservedData context;
    ASSERT_TRUE(note_.impl()->BuildContext(&context));
    ASSERT_TRUE(note_.impl()->AttachTemplatePage(templ, &context));
  }
  ASSERT_TRUE(templ->AddTag(Str("t").get()));
  ASSERT_TRUE(b->AddTag(Str("b").get()));
  // b's old file cannot become its ".bak"; the obstacle moves with the folder.
  const std::string obstacle = PageFile(b) + ".bak";
  mkdir(obstacle.c_str(), 0777);
  FILE* f = fopen((obstacle + "/in").c_str(), "wb");
  fclose(f);
  const std::string path = temp_.Sub("moved.vem");
  EXPECT_FALSE(Save(path));
  // The save failed, but the folder has moved already. This check makes sure that the test reaches
  // the state it is about.
  ASSERT_NE(Folder().find("/ZentSDK30/"), std::string::npos);
  // The path is built anew, because obstacle still names the folder as it was before the move.
  std::filesystem::remove_all(Folder() + "/" + Id(b) + ".page.bak");
  // Page c was unchanged when the save failed. Changing it now forces a write, which shows whether
  // it knows the moved folder.
  ASSERT_TRUE(c->AddTag(Str("c").get()));
  ASSERT_TRUE(Save(path));
  for (PageDoc* page : {a, b, c, templ}) EXPECT_TRUE(Exists(PageFile(page))) << Id(page);
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, Folder()), 0) << ReadFile(temp_.Sub("python.log"));
}

TEST_F(NoteDocPagesTest, PagesMoveInsertAndLeave) {
  std::vector<PageDoc*> p;
  for (int i = 0; i < 4; ++i) p.push_back(note_.AppendPage());
  const std::vector<std::string> ids = Order();
  NoteDocImpl* m = note_.impl();
  // The second argument is a distance, not a target index. Moving page 0 by 2 gives 1, 2, 0, 3,
  // moving it by -2 restores the order, and moving page 3 by -2 gives 0, 3, 1, 2.
  ASSERT_TRUE(m->MovePageIndex(p[0], 2));
  EXPECT_EQ(Order(), (std::vector<std::string>{ids[1], ids[2], ids[0], ids[3]}));
  ASSERT_TRUE(m->MovePageIndex(p[0], -2));
  EXPECT_EQ(Order(), ids);
  ASSERT_TRUE(m->MovePageIndex(p[3], -2));
  EXPECT_EQ(Order(), (std::vector<std::string>{ids[0], ids[3], ids[1], ids[2]}));
  // A distance of 0 counts as success and leaves the order alone.
  EXPECT_TRUE(m->MovePageIndex(p[3], 0));

  // Times 5, 9, 9: the first of the latest.
  p[0]->SetLastEditedPageImageTime(5);
  // The order is now 0, 3, 1, 2, so the times by index are 5, 9, 9, 1. Indexes 1 and 2 tie for the
  // latest, and the lower one wins.
  note_.GetPage(1)->SetLastEditedPageImageTime(9);
  note_.GetPage(2)->SetLastEditedPageImageTime(9);
  note_.GetPage(3)->SetLastEditedPageImageTime(1);
  EXPECT_EQ(note_.GetLastEditedPageIndex(), 1);

  ASSERT_TRUE(m->RemovePage(1));
  EXPECT_EQ(note_.GetPageCount(), 3);
  // Index 1 holds p[3] after the moves, not p[1]. The removed page has left the registry, so the
  // pointer may be looked up there but no longer used as a page.
  EXPECT_FALSE(PageInstanceManager::IsExist(p[3]));
  PageDoc* extra = new PageDoc();
  ASSERT_TRUE(extra->Construct());
  ReservedData context;
  ASSERT_TRUE(m->BuildContext(&context));
  ASSERT_TRUE(m->InsertPage(extra, 0, &context));
  EXPECT_EQ(note_.GetPage(0), extra);
  EXPECT_TRUE(PageInstanceManager::IsExist(extra));
}

TEST_F(NoteDocPagesTest, StoredPagesLoadWithoutTheMissingOnes) {
  std::vector<PageDoc*> p;
  for (int i = 0; i < 3; ++i) p.push_back(note_.AppendPage());
  ASSERT_TRUE(Save(temp_.Sub("three.vem")));
  const std::string folder = Folder();
  const std::vector<std::string> ids = Order();
  // The id list on disk still names this page, so the load has to cope with an id that has no
  // file.
  unlink(PageFile(p[1]).c_str());

  TestNote reader;
  ASSERT_TRUE(reader.Construct(Str(AppDir()).get(), 1080, 1527));
  NoteDocImpl* r = reader.impl();
  // The reader is pointed at the first note's folder, so both notes use the same files from here
  // on.
  ASSERT_TRUE(r->cacheName->Set(note_.impl()->cacheName));
  // The ids must be loaded first, because LoadPage goes through them. It drops the id without a
  // file, so the count falls from 3 to 2 and the other pages keep their order.
  ASSERT_TRUE(r->LoadPageIdInfo());
  ASSERT_EQ(r->pageIds.GetCount(), 3);
  ASSERT_TRUE(r->LoadPage(false));
  ASSERT_EQ(reader.GetPageCount(), 2);
  EXPECT_EQ(Id(reader.GetPage(0)), ids[0]);
  EXPECT_EQ(Id(reader.GetPage(1)), ids[2]);
  EXPECT_EQ(r->pageIds.GetCount(), 2);
  // The implementation is deleted directly instead of closing the reader, since closing would act
  // on the folder that note_ still uses. The pointer is cleared below so that it does not dangle.
  delete reader.impl();
  // Leave the reader without an implementation: its folder is the note's.
  struct Reset : TestNote {
    static void Clear(TestNote* n) { static_cast<Reset*>(n)->impl_ = nullptr; }
  };
  Reset::Clear(&reader);

  // Every page file missing: the load fails.
  for (PageDoc* page : p) unlink(PageFile(page).c_str());
  TestNote empty;
  ASSERT_TRUE(empty.Construct(Str(AppDir()).get(), 1080, 1527));
  NoteDocImpl* e = empty.impl();
  // The note's own folder name is kept and set again before Close, which would otherwise work on
  // the folder of note_.
  const std::string own = Utf8Of(e->cacheName);
  ASSERT_TRUE(e->cacheName->Set(note_.impl()->cacheName));
  ASSERT_TRUE(e->LoadPageIdInfo());
  // One missing page is tolerated, but a note whose ids all lack files must not load as an empty
  // note.
  EXPECT_FALSE(e->LoadPage(false));
  e->cacheName->Set(Str(own).get());
  empty.Close(true);
}

TEST_F(NoteDocPagesTest, CacheTemplateKeyTakesTheFirstPageCanvas) {
  PageDoc* page = note_.AppendPage();
  ASSERT_NE(page, nullptr);
  const std::string canvas = Folder() + "/canvas/" + Id(page);
  std::filesystem::create_directories(canvas);
  FILE* f = fopen((canvas + "/bitmap_0000.bin").c_str(), "wb");
  fputs("pixels", f);
  fclose(f);
  // For this key the given path is not used, and here it names nothing that exists. The file comes
  // from the canvas folder of the first page and is copied into the attach folder.
  ASSERT_TRUE(note_.AttachFile(Str("zent-key::cache-template").get(), Str("/anything/else").get()));
  EXPECT_EQ(ReadFile(Folder() + "/attach/bitmap_0000.bin"), "pixels");
}

TEST_F(NoteDocPagesTest, DestroyedNoteTakesItsPagesOutOfTheRegistry) {
  TestNote* other = new TestNote();
  ASSERT_TRUE(other->Construct(Str(AppDir()).get(), 1080, 1527));
  PageDoc* page = other->AppendPage();
  ASSERT_NE(page, nullptr);
  // The folder is asked for while the note exists, as it is needed after the delete.
  const std::string folder = [&] {
    String out;
    out.Construct();
    other->GetInternalDirectory(&out);
    return Utf8Of(&out);
  }();
  EXPECT_TRUE(PageInstanceManager::IsExist(page));
  delete other;
  EXPECT_FALSE(PageInstanceManager::IsExist(page));
  // Deleting a note without closing it takes its pages out of the registry but leaves its folder
  // on disk.
  EXPECT_TRUE(Exists(folder));
}

TEST_F(NoteDocPagesTest, AppendKeepsAPageWhoseFirstWriteFails) {
  const std::string folder = Folder();
  const std::string away = folder + "-away";
  // Renaming the folder away makes the page's first write fail without any change to permissions.
  ASSERT_EQ(rename(folder.c_str(), away.c_str()), 0);
  zent_test::LogCapture log;
  PageDoc* page = note_.AppendPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(note_.GetPageCount(), 1);
  EXPECT_TRUE(log.Contains("the next save writes it"));
  ASSERT_EQ(rename(away.c_str(), folder.c_str()), 0);
  // Nothing has been written in the meantime. The page must have stayed marked as changed for the
  // save below to create its file.
  EXPECT_FALSE(Exists(PageFile(page)));
  const std::string path = temp_.Sub("late.vem");
  ASSERT_TRUE(Save(path));
  EXPECT_TRUE(Exists(PageFile(page)));
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, Folder()), 0) << ReadFile(temp_.Sub("python.log"));
}

TEST_F(NoteDocPagesTest, TemplatePagesFollowThePages) {
  PageDoc* page = note_.AppendPage();
  ASSERT_NE(page, nullptr);
  NoteDocImpl* m = note_.impl();
  PageDoc* templ = new PageDoc();
  ASSERT_TRUE(templ->Construct());
  {
    ReservedData context;
    ASSERT_TRUE(m->BuildContext(&context));
    ASSERT_TRUE(m->AttachTemplatePage(templ, &context));
  }
  ASSERT_TRUE(templ->AddTag(Str("t").get()));
  const std::string path = temp_.Sub("templ.vem");
  ASSERT_TRUE(Save(path));
  // The template list has the same form as the page list: a two-byte count, then the ids.
  EXPECT_EQ(ReadFile(Folder() + "/templatePageIdInfo.dat"), std::string("\x01\x00", 2) + NoteString(Id(templ)));
  const std::string bytes = ReadFile(path);
  const std::string tag = ReadFile(Folder() + "/end_tag.bin");
  zip_inspect::Archive archive = zip_inspect::ParseAt(bytes, bytes.size() - tag.size() - 22);
  ASSERT_TRUE(archive.ok);
  ASSERT_GE(archive.members.size(), 2u);
  // Template pages are packed directly after the ordinary pages, under the same kind of name.
  EXPECT_EQ(archive.members[0].name, Id(page) + ".page");
  EXPECT_EQ(archive.members[1].name, Id(templ) + ".page");
  ASSERT_TRUE(m->DetachTemplatePage(0));
  EXPECT_EQ(m->templatePages.GetCount(), 0);
  // Detaching takes the template out of the registry as well, so the pointer must not be used
  // after this.
  EXPECT_FALSE(PageInstanceManager::IsExist(templ));
}

// A note of several pages with objects of every kind, attached files, an author
// image and extra data, saved, closed and read back by outside zip readers.
TEST_F(NoteDocPagesTest, EverythingSavedClosedAndReadBack) {
  const std::string picture = temp_.Sub("pic.png");
  {
    FILE* f = fopen(picture.c_str(), "wb");
    const std::string png = note_doc_fixture::Png(16, 12);
    fwrite(png.data(), 1, png.size(), f);
    fclose(f);
  }
  for (int i = 0; i < 3; ++i) {
    PageDoc* page = note_.AppendPage();
    ASSERT_NE(page, nullptr);
    ObjectStroke* stroke = static_cast<ObjectStroke*>(PageDoc::CreateObject(ObjectBase::TYPE_STROKE));
    ASSERT_NE(stroke, nullptr);
    for (int k = 0; k < 5; ++k) stroke->AddPoint(PointF{10.0f + k * 4, 20.0f + k}, 0.5f, k * 10);
    ASSERT_TRUE(page->AppendObject(stroke));
    ObjectTextBox* box = static_cast<ObjectTextBox*>(PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX));
    ASSERT_NE(box, nullptr);
    box->SetRect(RectF{10, 10, 300, 120}, false);
    box->SetText(Str("page " + std::to_string(i)).get());
    ASSERT_TRUE(page->AppendObject(box));
    ObjectImage* image = static_cast<ObjectImage*>(PageDoc::CreateObject(ObjectBase::TYPE_IMAGE));
    ASSERT_NE(image, nullptr);
    image->SetRect(RectF{0, 200, 160, 320}, false);
    ASSERT_TRUE(image->SetImage(Str(picture).get()));
    ASSERT_TRUE(page->AppendObject(image));
    ObjectContainer* group = static_cast<ObjectContainer*>(PageDoc::CreateObject(ObjectBase::TYPE_CONTAINER));
    ASSERT_NE(group, nullptr);
    ObjectStroke* inner = static_cast<ObjectStroke*>(PageDoc::CreateObject(ObjectBase::TYPE_STROKE));
    for (int k = 0; k < 3; ++k) inner->AddPoint(PointF{400.0f + k, 400.0f + k}, 0.7f, k * 10);
    // The stroke goes into the container and the container into the page, which covers objects
    // nested inside others.
    ASSERT_TRUE(group->AppendObject(inner));
    ASSERT_TRUE(page->AppendObject(group));
  }
  ASSERT_TRUE(note_.AttachFile(Str("voice").get(), Str(temp_.WriteFile("memo.amr", "#!AMR\n")).get()));
  NoteDoc::AuthorInfo author;
  // The strings need names of their own because AuthorInfo holds plain pointers. Temporaries would
  // be gone before SetAuthorInfo runs.
  auto name = Str("Ann");
  auto uri = Str(picture);
  author.name = name.get();
  author.imageUri = uri.get();
  ASSERT_TRUE(note_.SetAuthorInfo(&author));
  ASSERT_TRUE(note_.SetExtraDataString(Str("origin").get(), Str("kav").get()));

  const std::string path = temp_.Sub("full.vem");
  ASSERT_TRUE(Save(path));
  const std::string folder = Folder();
  // Folder and ids are taken before Close, because the checks below run on the closed note.
  std::vector<std::string> ids = Order();
  ASSERT_TRUE(note_.Close(false));
  EXPECT_EQ(ReadFile(folder + "/state.dat"), std::string(4, '\0'));
  EXPECT_TRUE(Exists(folder + "/size.dat"));

  const std::string bytes = ReadFile(path);
  const std::string tag = ReadFile(folder + "/end_tag.bin");
  // The note file must end with exactly the bytes of end_tag.bin. The offset passed to ParseAt
  // below relies on this.
  EXPECT_EQ(bytes.substr(bytes.size() - tag.size()), tag);
  zip_inspect::Archive archive = zip_inspect::ParseAt(bytes, bytes.size() - tag.size() - 22);
  ASSERT_TRUE(archive.ok) << archive.error;
  std::vector<std::string> names;
  for (const auto& m : archive.members) names.push_back(m.name);
  // Three pages, mediaInfo.dat and the six closing members make ten. The check must stop the test
  // here, as names is indexed directly below.
  ASSERT_GE(names.size(), 10u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(names[i], ids[i] + ".page");
  EXPECT_EQ(names[3], "media/mediaInfo.dat");
  // The number and names of the media files are left open: the loop steps over them, starting
  // after the three pages and mediaInfo.dat. What remains has a fixed order.
  size_t at = 4;
  while (at < names.size() && names[at].rfind("media/", 0) == 0) ++at;
  EXPECT_GT(at, 4u);  // the picture
  const std::vector<std::string> rest(names.begin() + static_cast<long>(at), names.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"pageIdInfo.dat", "templatePageIdInfo.dat", "attach/attachInfo.dat",
                                            "attach/memo.amr", "note.note", "end_tag.bin"}));
  EXPECT_EQ(zip_inspect::UnzipTest(temp_, path), 0) << ReadFile(temp_.Sub("unzip.log"));
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, folder), 0) << ReadFile(temp_.Sub("python.log"));
}

}  // namespace
}  // namespace Zent
