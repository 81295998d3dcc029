/*
 * Exercises the media store through real files: a test writes sources into a temporary folder,
 * binds them, and checks the copies under cache/media, the returned ids and the reference counts.
 * Content is recognised by its CRC, so binding equal bytes twice yields one stored file with a
 * count of two. Save writes the counted entries to mediaInfo.dat, which ParseIndex decodes on its
 * own so the written bytes are checked without the manager's reader. RecordingZip stands in for
 * the archive, and IndexBytes builds damaged or unusual indexes for Load. Construct must precede
 * the other calls, and expected failures are checked through the returned value, the global Error
 * code and often the captured log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/png_fixture.h>
#include <zent_test/temp_dir.h>
#include <zlib.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/Image.h"
#include "base/String.h"
#include "content/MediaFileManager.h"

namespace Zent {
namespace {

// Owns a constructed String for passing by address. The address is valid only while the Text
// lives, so tests keep it in a named variable across the call.
struct Text {
  explicit Text(const std::string& utf8) { value.Construct(utf8.c_str()); }
  String value;
};

// GetUTF8Size is taken to include the terminating null, so the buffer is filled at full size and
// its last byte then dropped. The size must therefore be at least one.
std::string Utf8(const String& text) {
  std::string out(static_cast<size_t>(text.GetUTF8Size()), '\0');
  text.GetUTF8(out.data(), text.GetUTF8Size());
  out.resize(out.size() - 1);
  return out;
}

// True for folders as well as files. A stat failure of whatever kind counts as absence.
bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// Computes zlib's CRC-32 from the start value 0, the checksum the index records are compared with.
// Empty input gives 0.
uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// An 8-bit RGB PNG; seed 0 paints one colour, other seeds a pattern of their own.
std::string Png(int width, int height, int seed, bool damageData = false) {
  // Packed RGB rows, top to bottom, three bytes per pixel and no row padding.
  std::string rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The values may exceed a byte and wrap in the cast below. For seed 1 the pixel at (2, 3)
      // gets 14 + 39 + 31 = 84 in the first channel, 84 >> 3 = 10 in the second and the seed
      // itself in the third.
      int v = seed == 0 ? 0x40 : (x * 7 + y * 13 + seed * 31);
      rgb.push_back(static_cast<char>(v));
      rgb.push_back(static_cast<char>(seed == 0 ? 0x80 : v >> 3));
      rgb.push_back(static_cast<char>(seed == 0 ? 0xC0 : seed));
    }
  }
  return zent_test::RgbPng(width, height, rgb, damageData);
}

// A parsed media index.
struct IndexRecord {
  int id;
  // ParseIndex keeps only the low byte of a UTF-16 unit, so this compares correctly for ASCII
  // names only.
  std::string name;
  uint32_t crc;
  // The reference count: how many binds are still unreleased.
  int count;
  bool operator==(const IndexRecord& other) const {
    return id == other.id && name == other.name && crc == other.crc && count == other.count;
  }
};

// Lets GoogleTest print readable records when a comparison fails.
std::ostream& operator<<(std::ostream& out, const IndexRecord& r) {
  return out << "{" << r.id << ", " << r.name << ", " << r.crc << ", " << r.count << "}";
}

std::vector<IndexRecord> ParseIndex(const std::string& bytes) {
  // The casts to unsigned char prevent sign extension: the bytes E9 00 must give 0x00E9, not a
  // negative value.
  auto u16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes.at(at)) |
                                 static_cast<unsigned char>(bytes.at(at + 1)) << 8);
  };
  // The low half comes first; the upper half is widened to 32 bits before the shift.
  auto u32 = [&](size_t at) { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; };
  std::vector<IndexRecord> records;
  // Starts behind the record count, which the loop reads separately at offset 0.
  size_t at = 2;
  for (unsigned i = 0, n = u16(0); i < n; ++i) {
    IndexRecord r;
    r.id = static_cast<int>(u32(at));
    unsigned length = u16(at + 4);
    // Steps over the id and the length; the name loop then moves the cursor two bytes per unit,
    // leaving it on the CRC.
    at += 6;
    for (unsigned u = 0; u < length; ++u, at += 2) r.name.push_back(static_cast<char>(u16(at)));
    r.crc = u32(at);
    r.count = static_cast<int>(u16(at + 4));
    at += 6;
    records.push_back(r);
  }
  // The cursor must land exactly on the end, so a wrong record count or surplus bytes are reported
  // even when the decoded records look right.
  EXPECT_EQ(at, bytes.size()) << "index has trailing or missing bytes";
  return records;
}

// The archive side as NoteZip offers it: Add(member, compress).
struct RecordingZip {
  // Notes the member before deciding, so a refused member is listed too. With refuseAfter at 2 the
  // third call returns false and members holds three entries.
  bool Add(const String* member, bool compress) {
    members.emplace_back(Utf8(*member), compress);
    return refuseAfter < 0 || static_cast<int>(members.size()) <= refuseAfter;
  }
  std::vector<std::pair<std::string, bool>> members;
  // Number of members accepted before refusal; a negative value accepts without limit, and 0
  // refuses the first.
  int refuseAfter = -1;
};

// Gives a test its own cache folder and one manager, which stays unconstructed until Make so that
// the test can choose the scaling width.
class MediaFileManagerTest : public ::testing::Test {
 protected:
  // Both folders are made here because Save fails when the media folder is absent. Resetting the
  // error keeps a code left by an earlier test from satisfying a check.
  void SetUp() override {
    cache = dir.Sub("cache");
    media = cache + "/media";
    ASSERT_EQ(mkdir(cache.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(media.c_str(), 0755), 0);
    Error::SetError(0);
  }

  // A negative width selects the Construct form without one, while 0 is passed on as a real
  // argument. A failed assertion here returns only from Make; the calling test carries on.
  void Make(int width = -1) {
    Text root(cache);
    if (width < 0)
      ASSERT_TRUE(manager.Construct(&root.value));
    else
      ASSERT_TRUE(manager.Construct(&root.value, width));
  }

  // Writes the source below the temporary folder, outside the media folder unless the path says
  // otherwise, and returns what Bind gives: the id, or -1 on failure.
  int BindFile(const std::string& relative, const std::string& bytes) {
    Text path(dir.WriteFile(relative, bytes));
    return manager.Bind(&path.value);
  }

  // The placeholder returned for an unknown id cannot equal a real path, so a comparison with the
  // expected path fails visibly.
  std::string PathOf(int id) {
    String out;
    out.Construct();
    if (!manager.GetFilePathById(id, &out)) return "<none>";
    return Utf8(out);
  }

  // Really saves: this rewrites mediaInfo.dat and turns an existing index into the backup. Tests
  // that look at the backup therefore call Save themselves.
  std::vector<IndexRecord> SavedIndex() {
    EXPECT_TRUE(manager.Save(nullptr));
    return ParseIndex(zent_test::ReadFile(media + "/mediaInfo.dat"));
  }

  // Probes a fixed set of names rather than listing the folder, so files named otherwise go
  // unnoticed. The result follows the order of this list, images before data.
  std::vector<std::string> MediaFiles() {
    std::vector<std::string> names;
    for (const char* name : {"image0.png", "image1.png", "image2.png", "image3.png", "data0.bin",
                             "data1.bin", "data2.bin", "data3.bin"})
      if (Exists(media + "/" + name)) names.push_back(name);
    return names;
  }

  // Declared before the manager and so destroyed after it.
  zent_test::TempDir dir;
  std::string cache;
  std::string media;
  MediaFileManager manager;
};

// Two sources with equal bytes share id 0, and the count goes 1, 2, then back to 0 through one
// release by id and one by path. At zero the entry leaves the saved index, yet its file and path
// remain until RemoveUnusedFiles.
TEST_F(MediaFileManagerTest, IdenticalContentIsStoredOnceAndCounted) {
  Make();
  EXPECT_EQ(BindFile("a/one.bin", "same bytes"), 0);
  EXPECT_EQ(BindFile("b/two.bin", "same bytes"), 0);
  EXPECT_EQ(MediaFiles(), std::vector<std::string>{"data0.bin"});
  EXPECT_EQ(zent_test::ReadFile(media + "/data0.bin"), "same bytes");
  EXPECT_EQ(SavedIndex(), (std::vector<IndexRecord>{{0, "data0.bin", Crc("same bytes"), 2}}));

  EXPECT_TRUE(manager.Release(0));
  // Release by path takes the source file and finds the entry by content, not the path of the
  // stored copy.
  Text second(dir.Sub("b/two.bin"));
  EXPECT_TRUE(manager.Release(&second.value));
  EXPECT_TRUE(SavedIndex().empty());
  EXPECT_TRUE(Exists(media + "/data0.bin"));  // until RemoveUnusedFiles
  EXPECT_EQ(PathOf(0), media + "/data0.bin");

  EXPECT_TRUE(manager.RemoveUnusedFiles());
  EXPECT_FALSE(Exists(media + "/data0.bin"));
}

// The extension picks the prefix: known image, audio and video extensions count in wholly lower or
// wholly upper case, and a mixed form such as Jpg falls to data. The stored name keeps the
// extension's spelling. Only the part after the last dot counts, once trailing dots are ignored.
TEST_F(MediaFileManagerTest, NamesFollowTheExtensionCaseSensitively) {
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {
      {"photo.JPG", "image0.JPG"},
      {"photo.Jpg", "data0.Jpg"},
      {"p.jpeg", "image0.jpeg"},
      {"p.jpe", "image0.jpe"},
      {"p.png", "image0.png"},
      {"p.Png", "data0.Png"},
      {"p.GIF", "image0.GIF"},
      {"p.bmp", "image0.bmp"},
      {"p.TIFF", "image0.TIFF"},
      {"p.tif", "image0.tif"},
      {"p.IMG", "image0.IMG"},
      {"p.raw", "image0.raw"},
      {"s.amr", "audio0.amr"},
      {"s.MP3", "audio0.MP3"},
      {"s.m4a", "audio0.m4a"},
      {"s.WMA", "audio0.WMA"},
      {"s.flac", "audio0.flac"},
      {"s.AAC", "audio0.AAC"},
      {"v.mp4", "video0.mp4"},
      {"v.3GP", "video0.3GP"},
      {"v.wmv", "video0.wmv"},
      {"v.MOV", "video0.MOV"},
      {"v.avi", "video0.avi"},
      {"v.mkv", "video0.mkv"},
      {"v.Mp4", "data0.Mp4"},
      {"b.kzv", "data0.kzv"},
      {"t.tar.gz", "data0.gz"},
      {"trailing.png.", "image0.png"},
      {"many..dots..mp3", "audio0.mp3"},
  };
  for (const Case& c : cases) {
    // A new manager per case restarts the ids at 0, while the media folder is shared. Two cases
    // produce image0.png, so the content check also shows that a leftover file of that name is
    // replaced.
    MediaFileManager fresh;
    Text root(cache);
    ASSERT_TRUE(fresh.Construct(&root.value));
    Text path(dir.WriteFile(std::string("src/") + c.file, std::string("content of ") + c.file));
    ASSERT_EQ(fresh.Bind(&path.value), 0) << c.file;
    String out;
    out.Construct();
    ASSERT_TRUE(fresh.GetFilePathById(0, &out)) << c.file;
    EXPECT_EQ(Utf8(out), media + "/" + c.name) << c.file;
    EXPECT_EQ(zent_test::ReadFile(media + "/" + c.name), std::string("content of ") + c.file);
  }
}

// A folder called pictures.mp3 must not turn photo.png into audio, and song below folder.v2 must
// give data0.song.
TEST_F(MediaFileManagerTest, TheExtensionComesFromTheFileNameAlone) {
  // Dots in folder names are not the file's: a name without a dot is its own
  // extension, rather than a folder part that the media folder does not have.
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {
      {"song", "data0.song"},
      {"folder.v2/song", "data0.song"},
      {"pictures.mp3/photo.png", "image0.png"},
      {"a.b/c.d/clip", "data0.clip"},
  };
  for (const Case& c : cases) {
    MediaFileManager fresh;
    Text root(cache);
    ASSERT_TRUE(fresh.Construct(&root.value));
    Text path(dir.WriteFile(std::string("src/") + c.file, std::string("bytes of ") + c.file));
    ASSERT_EQ(fresh.Bind(&path.value), 0) << c.file;
    String out;
    out.Construct();
    ASSERT_TRUE(fresh.GetFilePathById(0, &out)) << c.file;
    EXPECT_EQ(Utf8(out), media + "/" + c.name) << c.file;
    EXPECT_EQ(zent_test::ReadFile(media + "/" + c.name), std::string("bytes of ") + c.file);
  }
}

TEST_F(MediaFileManagerTest, ANonAsciiExtensionReadsBackFromTheIndex) {
  Make();
  // "clip.vidéo": the index holds the name's UTF-16 units, one per character.
  const std::string ext = "vid\xC3\xA9o";
  ASSERT_EQ(BindFile("clip." + ext, "moving"), 0);
  const std::string name = "data0." + ext;
  EXPECT_EQ(PathOf(0), media + "/" + name);
  ASSERT_TRUE(manager.Save(nullptr));
  std::string bytes = zent_test::ReadFile(media + "/mediaInfo.dat");
  // The literal is split before the digit 0 because a 0 straight after \0 would be read as part of
  // the same octal escape. The explicit length of 22, for 11 units of two bytes, keeps the
  // embedded nulls.
  const std::string units("d\0a\0t\0a\0" "0\0.\0v\0i\0d\0\xE9\0o\0", 22);
  // Count, id, name length, name, CRC and reference count: 2 + 4 + 2 + 22 + 4 + 2 = 36 bytes.
  ASSERT_EQ(bytes.size(), 2u + 4 + 2 + units.size() + 4 + 2);
  // Offset 6 is the low byte of the name length, behind the two-byte record count and the
  // four-byte id.
  EXPECT_EQ(bytes[6], 11);  // units, not the 12 bytes of UTF-8
  EXPECT_EQ(bytes.substr(8, units.size()), units);

  // A second manager reads the index, so the path must come from the stored units and not from the
  // first manager's memory.
  MediaFileManager loaded;
  Text root(cache);
  ASSERT_TRUE(loaded.Construct(&root.value));
  ASSERT_TRUE(loaded.Load(false));
  String out;
  out.Construct();
  ASSERT_TRUE(loaded.GetFilePathById(0, &out));
  EXPECT_EQ(Utf8(out), media + "/" + name);
  EXPECT_EQ(zent_test::ReadFile(Utf8(out)), "moving");
}

TEST_F(MediaFileManagerTest, APathOfDotsOnlyHasNoExtension) {
  Make();
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  // The path under test has to consist of dots alone, so the file is reached relative to the
  // working directory; an absolute path would bring in folder names.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dir.WriteFile("...", "dots");
  zent_test::LogCapture capture;
  Text path("...");
  EXPECT_EQ(manager.Bind(&path.value), -1);
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_TRUE(capture.Has("getSaveFilename - (ext == NULL)", "Model_MediaFileManager"));
  // The working directory belongs to the whole process and is restored for later tests. The checks
  // before this use EXPECT, which does not return early and skip it.
  ASSERT_EQ(chdir(saved), 0);
}

// A missing and an empty file end in the same message: the CRC of zero bytes is 0, and a zero CRC
// is treated as no usable content.
TEST_F(MediaFileManagerTest, BadPathsAndEmptyFilesCannotBeBound) {
  Make();
  Text empty("");
  Text missing(dir.Sub("missing.png"));
  Text emptyFile(dir.WriteFile("empty.png", ""));
  struct Case {
    const char* name;
    const String* path;
    const char* message;
  } cases[] = {
      {"null", nullptr, "Bind1 - filepath is invalid."},
      {"empty text", &empty.value, "Bind1 - filepath is invalid."},
      {"missing file", &missing.value, "Bind1 - (crcCode == 0)"},
      {"empty file", &emptyFile.value, "Bind1 - (crcCode == 0)"},
  };
  for (const Case& c : cases) {
    zent_test::LogCapture capture;
    // Cleared per case, so the code checked below was set by this Bind and not by the previous
    // one.
    Error::SetError(0);
    EXPECT_EQ(manager.Bind(c.path), -1) << c.name;
    EXPECT_EQ(Error::GetError(), E_INVALID_ARG) << c.name;
    EXPECT_TRUE(capture.Has(c.message, "Model_MediaFileManager")) << c.name;
    EXPECT_TRUE(capture.Contains("@ Native Error 7 : ")) << c.name;
  }
}

// Id 1 stays reserved after its count reaches zero, so the next new content gets 3. Reusing it
// would clash with the entry and file that are kept until removal.
TEST_F(MediaFileManagerTest, IdsOfContentsWhoseCountFellToZeroAreNotReused) {
  Make();
  EXPECT_EQ(BindFile("0.bin", "zero"), 0);
  EXPECT_EQ(BindFile("1.bin", "one"), 1);
  EXPECT_EQ(BindFile("2.bin", "two"), 2);
  EXPECT_TRUE(manager.Release(1));
  EXPECT_EQ(BindFile("3.bin", "three"), 3);
  // Binding the released content again counts its old entry up.
  EXPECT_EQ(BindFile("again.bin", "one"), 1);
  EXPECT_EQ(MediaFiles(),
            (std::vector<std::string>{"data0.bin", "data1.bin", "data2.bin", "data3.bin"}));
}

TEST_F(MediaFileManagerTest, ReleasingNeverGoesBelowZero) {
  Make();
  ASSERT_EQ(BindFile("a.bin", "a"), 0);
  EXPECT_TRUE(manager.Release(0));
  EXPECT_TRUE(manager.Release(0));
  EXPECT_TRUE(manager.Release(42));  // unknown: ignored
  // Releasing content that was never bound, or a path without a file, reports success and must
  // leave the existing entry alone.
  Text unknown(dir.WriteFile("other.bin", "never bound"));
  Text missing(dir.Sub("nothing.bin"));
  EXPECT_TRUE(manager.Release(&unknown.value));
  EXPECT_TRUE(manager.Release(&missing.value));
  EXPECT_EQ(manager.Bind(0), 0);  // 0 -> 1, not -1 -> 0
  EXPECT_EQ(SavedIndex(), (std::vector<IndexRecord>{{0, "data0.bin", Crc("a"), 1}}));
}

TEST_F(MediaFileManagerTest, ReleaseByPathOfBadArguments) {
  Make();
  // Left without Construct on purpose: such a String has a count of zero and is rejected, whereas
  // the path of a missing file is accepted by Release.
  String unconstructed;
  struct Case {
    const String* path;
    const char* message;
  } cases[] = {{nullptr, "Release - ( filepath == NULL )"},
               {&unconstructed, "Release - ( cnt == 0 )"}};
  for (const Case& c : cases) {
    zent_test::LogCapture capture;
    Error::SetError(0);
    EXPECT_FALSE(manager.Release(c.path)) << c.message;
    EXPECT_EQ(Error::GetError(), E_INVALID_ARG) << c.message;
    EXPECT_TRUE(capture.Has(c.message)) << c.message;
  }
}

TEST_F(MediaFileManagerTest, BindById) {
  Make();
  ASSERT_EQ(BindFile("a.bin", "a"), 0);
  {
    zent_test::LogCapture capture;
    // The literal 0 picks the id overload, an exact match for int, over the pointer one. The bind
    // by path left the count at 1, so this call makes it 2.
    EXPECT_EQ(manager.Bind(0), 0);
    EXPECT_TRUE(capture.Has("Bind by id [0], reference count : [2]"));
  }
  zent_test::LogCapture capture;
  Error::SetError(0);
  EXPECT_EQ(manager.Bind(5), -1);
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_TRUE(capture.Has("Bind2 - ( iter == M->id_crc_map.end() )"));
}

// A failed lookup reports the id in the log and sets the error code, besides returning false.
TEST_F(MediaFileManagerTest, GetFilePathOfAnUnknownId) {
  Make();
  zent_test::LogCapture capture;
  String out;
  out.Construct();
  EXPECT_FALSE(manager.GetFilePathById(3, &out));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_TRUE(capture.Has("GetFilePathById - iter == M->id_name_map.end(), id [3]"));
}

// The limit is twice the width given to Construct, here 20, and the proportions are kept: 40 x 30
// is halved to 20 x 15. The 16 x 12 picture fits and is stored byte for byte.
TEST_F(MediaFileManagerTest, LargePicturesAreStoredScaledToTheLargestSide) {
  Make(10);  // largest side 20
  std::string large = Png(40, 30, 1);
  std::string small = Png(16, 12, 2);
  ASSERT_EQ(BindFile("large.png", large), 0);
  ASSERT_EQ(BindFile("small.png", small), 1);

  Text stored(media + "/image0.png");
  Image::Info info = {};
  ASSERT_TRUE(Image::GetInfo(&stored.value, &info));
  EXPECT_EQ(info.width, 20);
  EXPECT_EQ(info.height, 15);
  EXPECT_EQ(info.type, Image::CODEC_PNG);
  EXPECT_EQ(zent_test::ReadFile(media + "/image1.png"), small);

  // The index names the scaled copy's content, not the source's.
  std::string scaled = zent_test::ReadFile(media + "/image0.png");
  std::vector<IndexRecord> index = SavedIndex();
  ASSERT_EQ(index.size(), 2u);
  // The index is ordered by CRC, so the records are looked up by id instead of by position.
  std::map<int, uint32_t> crcs;
  for (const IndexRecord& r : index) crcs[r.id] = r.crc;
  EXPECT_EQ(crcs[0], Crc(scaled));
  EXPECT_NE(crcs[0], Crc(large));
  EXPECT_EQ(crcs[1], Crc(small));
}

// The limit of 2880 scales 4000 x 3000 by 0.72 to 2880 x 2160. The 2000 x 1000 picture is under it
// and is copied, not enlarged.
TEST_F(MediaFileManagerTest, TheNotesScreenSideGivesTwiceItAsTheLargestSide) {
  Make(1440);  // 2880
  ASSERT_EQ(BindFile("photo.png", Png(4000, 3000, 0)), 0);
  ASSERT_EQ(BindFile("fits.png", Png(2000, 1000, 3)), 1);
  Image::Info info = {};
  Text scaled(media + "/image0.png");
  ASSERT_TRUE(Image::GetInfo(&scaled.value, &info));
  EXPECT_EQ(info.width, 2880);
  EXPECT_EQ(info.height, 2160);
  Text copied(media + "/image1.png");
  ASSERT_TRUE(Image::GetInfo(&copied.value, &info));
  EXPECT_EQ(info.width, 2000);
  EXPECT_EQ(info.height, 1000);
  EXPECT_EQ(zent_test::ReadFile(media + "/image1.png"), zent_test::ReadFile(dir.Sub("fits.png")));
}

// The limits in the table agree with twice the width, rounded down to a multiple of four and never
// under four: 5 gives 10 and then 8, 3 gives 6 and then 4, 1 gives 2 and is raised to 4. Width 0
// and the form without a width do not scale.
TEST_F(MediaFileManagerTest, SmallestSidesAndNoScaling) {
  struct Case {
    int width;  // -1: the form without a width
    int side;   // picture side that is just kept; side + 1 is scaled (0: never)
  } cases[] = {{1, 4}, {2, 4}, {3, 4}, {5, 8}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    MediaFileManager fresh;
    Text root(cache);
    if (c.width < 0)
      ASSERT_TRUE(fresh.Construct(&root.value));
    else
      ASSERT_TRUE(fresh.Construct(&root.value, c.width));
    // Where there is no limit, sides of 64 and 65 are tried, and both must come back unchanged.
    int probe = c.side == 0 ? 64 : c.side;
    // The seeds differ within a pair and never reach 0 for these widths, so the two pictures are
    // patterned and distinct and do not merge into one entry.
    Text kept(dir.WriteFile("kept.png", Png(probe, probe, 5 + c.width)));
    Text big(dir.WriteFile("big.png", Png(probe + 1, probe + 1, 6 + c.width)));
    int keptId = fresh.Bind(&kept.value);
    int bigId = fresh.Bind(&big.value);
    ASSERT_GE(keptId, 0);
    ASSERT_GE(bigId, 0);
    String out;
    out.Construct();
    Image::Info info = {};
    ASSERT_TRUE(fresh.GetFilePathById(keptId, &out));
    ASSERT_TRUE(Image::GetInfo(&out, &info));
    EXPECT_EQ(info.width, probe) << c.width;
    ASSERT_TRUE(fresh.GetFilePathById(bigId, &out));
    ASSERT_TRUE(Image::GetInfo(&out, &info));
    // One pixel over the limit is enough: for width 5 the 9-pixel picture is stored with 8, while
    // the 8-pixel one above is kept.
    EXPECT_EQ(info.width, c.side == 0 ? probe + 1 : c.side) << c.width;
  }
}

// Sharing is decided on the scaled result. Seed 0 paints a single colour, so 40 x 30 and 80 x 60
// both become the same 20 x 15 picture although the sources differ.
TEST_F(MediaFileManagerTest, SourcesThatScaleToTheSamePictureShareIt) {
  Make(10);
  ASSERT_EQ(BindFile("a.png", Png(40, 30, 0)), 0);
  ASSERT_EQ(BindFile("b.png", Png(80, 60, 0)), 0);
  EXPECT_EQ(MediaFiles(), std::vector<std::string>{"image0.png"});
  std::vector<IndexRecord> index = SavedIndex();
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].count, 2);
}

// A failed resize does not fail the bind: the source is stored unchanged, at its full size, and
// the index carries the CRC of the source bytes.
TEST_F(MediaFileManagerTest, APictureThatCannotBeResizedIsCopied) {
  Make(10);
  std::string broken = Png(40, 30, 1, /*damageData=*/true);
  zent_test::LogCapture capture;
  ASSERT_EQ(BindFile("broken.png", broken), 0);
  EXPECT_TRUE(capture.Contains("resize image ["));
  EXPECT_TRUE(capture.Contains("Resize Fail ["));
  EXPECT_TRUE(capture.Has("resize image done."));
  EXPECT_EQ(zent_test::ReadFile(media + "/image0.png"), broken);
  EXPECT_EQ(SavedIndex(), (std::vector<IndexRecord>{{0, "image0.png", Crc(broken), 1}}));
}

TEST_F(MediaFileManagerTest, IndexBytesAndArchiveMembers) {
  Make();
  // Pick contents so that the CRC order differs from the id order.
  std::vector<std::string> contents = {"first", "second", "third"};
  for (size_t i = 0; i < contents.size(); ++i)
    ASSERT_EQ(BindFile("c" + std::to_string(i) + ".bin", contents[i]), static_cast<int>(i));
  ASSERT_EQ(BindFile("again.bin", "third"), 2);
  ASSERT_TRUE(manager.Release(1));  // count 0: neither listed nor archived

  RecordingZip zip;
  ASSERT_TRUE(manager.Save(&zip));
  std::vector<IndexRecord> expected = {{0, "data0.bin", Crc("first"), 1},
                                       {2, "data2.bin", Crc("third"), 2}};
  // Saved records come in ascending CRC order, compared as unsigned values. Computing the order
  // here keeps the test from depending on which content has the smaller CRC.
  if (expected[1].crc < expected[0].crc) std::swap(expected[0], expected[1]);
  std::string bytes = zent_test::ReadFile(media + "/mediaInfo.dat");
  EXPECT_EQ(ParseIndex(bytes), expected);
  // Two records of 30 bytes, with nine units in a name such as data0.bin, follow the two-byte
  // count: 62 bytes in total.
  EXPECT_EQ(bytes.size(), 2u + 2 * (4 + 2 + 2 * 9 + 4 + 2));
  // The name is written as UTF-16LE units.
  EXPECT_EQ(bytes.substr(8, 4), std::string("d\0a\0", 4));

  // The index goes in first and compressed; the media files follow in index order and
  // uncompressed. Member names are relative to the cache folder, with a forward slash.
  std::vector<std::pair<std::string, bool>> members = {{"media/mediaInfo.dat", true}};
  for (const IndexRecord& r : expected) members.emplace_back("media/" + r.name, false);
  EXPECT_EQ(zip.members, members);
}

// An index without records is still written and archived; it is just the two zero bytes of the
// count. A released entry leads to the same bytes even though its file is still in the media
// folder.
TEST_F(MediaFileManagerTest, EmptyIndexes) {
  Make();
  RecordingZip zip;
  ASSERT_TRUE(manager.Save(&zip));
  EXPECT_EQ(zent_test::ReadFile(media + "/mediaInfo.dat"), std::string("\0\0", 2));
  EXPECT_EQ(zip.members,
            (std::vector<std::pair<std::string, bool>>{{"media/mediaInfo.dat", true}}));

  ASSERT_EQ(BindFile("a.bin", "a"), 0);
  ASSERT_TRUE(manager.Release(0));
  RecordingZip again;
  ASSERT_TRUE(manager.Save(&again));
  EXPECT_EQ(zent_test::ReadFile(media + "/mediaInfo.dat"), std::string("\0\0", 2));
  EXPECT_EQ(again.members.size(), 1u);
}

TEST_F(MediaFileManagerTest, SaveKeepsTheOldIndexAsBackup) {
  Make();
  ASSERT_EQ(BindFile("a.bin", "a"), 0);
  ASSERT_TRUE(manager.Save(nullptr));
  std::string first = zent_test::ReadFile(media + "/mediaInfo.dat");
  // The first save has no earlier index to set aside, so a backup appears only with the second.
  EXPECT_FALSE(Exists(media + "/mediaInfo.dat.bak"));
  ASSERT_EQ(BindFile("b.bin", "b"), 1);
  {
    zent_test::LogCapture capture;
    ASSERT_TRUE(manager.Save(nullptr));
    EXPECT_TRUE(capture.Has("=== Start to Save MediaFileManager ==="));
    EXPECT_TRUE(capture.Has("Save - (zip == NULL) :temporary save"));
    EXPECT_TRUE(capture.Has("=== End to Save MediaFileManager ==="));
  }
  EXPECT_EQ(zent_test::ReadFile(media + "/mediaInfo.dat.bak"), first);
  EXPECT_EQ(ParseIndex(zent_test::ReadFile(media + "/mediaInfo.dat")).size(), 2u);
}

// The refusal comes at the third member, the second media file. Save must give up there and return
// false instead of passing over that file.
TEST_F(MediaFileManagerTest, AnArchiveThatRefusesAMemberStopsTheSave) {
  Make();
  ASSERT_EQ(BindFile("a.bin", "a"), 0);
  ASSERT_EQ(BindFile("b.bin", "b"), 1);
  RecordingZip zip;
  zip.refuseAfter = 2;  // the index and the first file
  EXPECT_FALSE(manager.Save(&zip));
  EXPECT_EQ(zip.members.size(), 3u);
  // The leading record count is still zero after a save that stopped halfway, so a reader does not
  // take the unfinished records for complete ones.
  std::string partial = zent_test::ReadFile(media + "/mediaInfo.dat");
  ASSERT_GE(partial.size(), 2u);
  EXPECT_EQ(partial.substr(0, 2), std::string("\0\0", 2));  // reads as no record

  // When the index itself is refused, no media file may be offered after it, hence a single
  // recorded attempt.
  RecordingZip refuseIndex;
  refuseIndex.refuseAfter = 0;
  EXPECT_FALSE(manager.Save(&refuseIndex));
  EXPECT_EQ(refuseIndex.members.size(), 1u);
}

TEST_F(MediaFileManagerTest, SaveWithoutAMediaFolder) {
  Make();
  // Works because nothing has been bound or saved yet: rmdir only removes an empty folder.
  ASSERT_EQ(rmdir(media.c_str()), 0);
  zent_test::LogCapture capture;
  EXPECT_FALSE(manager.Save(nullptr));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(capture.Contains("Save - File not opened!!! ["));
}

// Loading has to restore ids, names, CRCs and counts together: ids for Bind by id, CRCs to
// recognise known content, and the taken ids so that new content gets 2.
TEST_F(MediaFileManagerTest, AnIndexReadsBackIntoANewManager) {
  Make();
  ASSERT_EQ(BindFile("a.png", "picture"), 0);
  ASSERT_EQ(BindFile("b.mp3", "sound"), 1);
  ASSERT_EQ(BindFile("c.mp3", "sound"), 1);
  ASSERT_TRUE(manager.Save(nullptr));

  MediaFileManager loaded;
  Text root(cache);
  ASSERT_TRUE(loaded.Construct(&root.value));
  ASSERT_TRUE(loaded.Load(false));
  String out;
  out.Construct();
  ASSERT_TRUE(loaded.GetFilePathById(1, &out));
  EXPECT_EQ(Utf8(out), media + "/audio1.mp3");
  EXPECT_EQ(loaded.Bind(1), 1);
  Text again(dir.WriteFile("d.png", "picture"));
  EXPECT_EQ(loaded.Bind(&again.value), 0);  // known content: no new file
  Text fresh(dir.WriteFile("e.bin", "new"));
  EXPECT_EQ(loaded.Bind(&fresh.value), 2);

  ASSERT_TRUE(loaded.Save(nullptr));
  std::vector<IndexRecord> index = ParseIndex(zent_test::ReadFile(media + "/mediaInfo.dat"));
  std::map<int, int> counts;
  for (const IndexRecord& r : index) counts[r.id] = r.count;
  // Entry 0 goes from 1 to 2 and entry 1 from 2 to 3, which shows that binding after a load adds
  // to the stored counts. Entry 2 is new.
  EXPECT_EQ(counts, (std::map<int, int>{{0, 2}, {1, 3}, {2, 1}}));
}

// Index file builder: u16 count, then records.
struct IndexBytes {
  std::string bytes;
  // Low byte first, as ParseIndex reads it. Values must fit in 16 bits.
  void U16(unsigned v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // Writes one unit per byte, which is right for ASCII names; a multi-byte UTF-8 character would
  // turn into several units.
  void Name(const std::string& name) {
    U16(static_cast<unsigned>(name.size()));
    for (char c : name) U16(static_cast<unsigned char>(c));
  }
};

// The cut cases end inside or just before a different field, so the log message shows which read
// failed. The same manager takes them in turn.
TEST_F(MediaFileManagerTest, LoadingDamagedIndexes) {
  Make();
  IndexBytes longName;
  longName.U16(1);
  longName.U32(0);
  // One unit over the accepted length. No name follows, because the length alone must be refused,
  // and with a data error rather than a read error.
  longName.U16(1025);
  IndexBytes cutCount;
  cutCount.bytes = "\x01";
  IndexBytes cutId;
  cutId.U16(1);
  // Two of the four id bytes.
  cutId.U16(0);
  IndexBytes cutName;
  cutName.U16(1);
  cutName.U32(0);
  // Announces three units but supplies one.
  cutName.U16(3);
  cutName.U16('a');
  IndexBytes cutCrc;
  cutCrc.U16(1);
  cutCrc.U32(0);
  cutCrc.Name("data0.bin");
  IndexBytes cutRefCount;
  cutRefCount.U16(1);
  cutRefCount.U32(0);
  cutRefCount.Name("data0.bin");
  cutRefCount.U32(0x1234);
  struct Case {
    const char* name;
    std::string bytes;
    unsigned long code;
    const char* message;
  } cases[] = {
      {"name over 1024 units", longName.bytes, E_INVALID_DATA, nullptr},
      {"cut count", cutCount.bytes, E_IO, "Load1 - Failed to read the fileCount"},
      {"cut id", cutId.bytes, E_IO, "Load1 - Failed to read the id"},
      {"cut name", cutName.bytes, E_IO, "Load1 - Failed to read the filename"},
      {"cut CRC", cutCrc.bytes, E_IO, "Load1 - Failed to read the crcCode"},
      {"cut count of a record", cutRefCount.bytes, E_IO, "Load1 - Failed to read the refCount"},
  };
  for (const Case& c : cases) {
    Text path(dir.WriteFile("index.dat", c.bytes));
    zent_test::LogCapture capture;
    Error::SetError(0);
    EXPECT_FALSE(manager.Load(&path.value)) << c.name;
    EXPECT_EQ(Error::GetError(), c.code) << c.name;
    // The case without a message is checked by its error code only.
    if (c.message) {
      EXPECT_TRUE(capture.Has(c.message)) << c.name;
    }
  }
  zent_test::LogCapture capture;
  // The cast states that the path overload is meant, next to the one taking a flag.
  EXPECT_FALSE(manager.Load(static_cast<const String*>(nullptr)));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_TRUE(capture.Has("Load1 - filePath is null"));
  Text missing(dir.Sub("no-index.dat"));
  EXPECT_FALSE(manager.Load(&missing.value));
  EXPECT_EQ(Error::GetError(), E_IO);
}

// A zero CRC ends a record early, without a reference count. The loader must not read a count
// there, or it would take two bytes of the next id and misread the rest. The name stays known for
// path lookups, but the entry cannot be bound.
TEST_F(MediaFileManagerTest, ARecordWithoutCrcLeavesOnlyItsName) {
  Make();
  IndexBytes index;
  index.U16(2);
  index.U32(4);
  index.Name("image4.png");
  index.U32(0);  // no count follows
  index.U32(6);
  index.Name("data6.bin");
  index.U32(Crc("six"));
  index.U16(3);
  Text path(dir.WriteFile("index.dat", index.bytes));
  zent_test::LogCapture capture;
  ASSERT_TRUE(manager.Load(&path.value));
  EXPECT_TRUE(capture.Has("Load1 - file not found, ID[4], CRC is zero"));
  EXPECT_EQ(PathOf(4), media + "/image4.png");
  EXPECT_EQ(manager.Bind(4), -1);  // no CRC
  EXPECT_EQ(manager.Bind(6), 6);
  // Ids 4 and 6 are taken; the first free one is 0, then 1.
  EXPECT_EQ(BindFile("n.bin", "new"), 0);
  // Id 6 is loaded with 3 and bound once, giving 4. Id 4 has no CRC and so does not return to the
  // saved index.
  std::vector<IndexRecord> expected = {{0, "data0.bin", Crc("new"), 1},
                                       {6, "data6.bin", Crc("six"), 4}};
  if (expected[1].crc < expected[0].crc) std::swap(expected[0], expected[1]);
  EXPECT_EQ(SavedIndex(), expected);
}

TEST_F(MediaFileManagerTest, LoadFallsBackToTheBackupWhenAsked) {
  Make();
  ASSERT_EQ(BindFile("a.bin", "a"), 0);
  ASSERT_TRUE(manager.Save(nullptr));
  ASSERT_EQ(BindFile("b.bin", "b"), 1);
  ASSERT_TRUE(manager.Save(nullptr));                  // the first index is now the backup
  // A single byte, too short even for the record count, so the load of the main index is bound to
  // fail.
  dir.WriteFile("cache/media/mediaInfo.dat", "\x05");  // damaged

  MediaFileManager withoutBackup;
  Text root(cache);
  ASSERT_TRUE(withoutBackup.Construct(&root.value));
  EXPECT_FALSE(withoutBackup.Load(false));

  MediaFileManager withBackup;
  ASSERT_TRUE(withBackup.Construct(&root.value));
  zent_test::LogCapture capture;
  ASSERT_TRUE(withBackup.Load(true));
  EXPECT_TRUE(capture.Has("Load2 - Try to load backup file."));
  String out;
  out.Construct();
  EXPECT_TRUE(withBackup.GetFilePathById(0, &out));
  // The backup predates the second bind, so falling back to it loses id 1.
  EXPECT_FALSE(withBackup.GetFilePathById(1, &out));
}

TEST_F(MediaFileManagerTest, ChangingTheCacheFolder) {
  Make();
  ASSERT_EQ(BindFile("a.bin", "a"), 0);
  Text newDir(dir.Sub("renamed"));
  Text name("renamed");
  EXPECT_FALSE(manager.ChangeInternalDirectory(nullptr, &name.value));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_FALSE(manager.ChangeInternalDirectory(&newDir.value, nullptr));
  // Neither rejected call may have altered the paths; a half-applied change would show here.
  EXPECT_EQ(PathOf(0), media + "/data0.bin");

  // The caller moves the folder on disk first. ChangeInternalDirectory then makes the manager
  // build its paths, including that of the index, from the new place.
  ASSERT_EQ(rename(cache.c_str(), dir.Sub("renamed").c_str()), 0);
  ASSERT_TRUE(manager.ChangeInternalDirectory(&newDir.value, &name.value));
  EXPECT_EQ(PathOf(0), dir.Sub("renamed/media/data0.bin"));
  ASSERT_TRUE(manager.Save(nullptr));
  EXPECT_TRUE(Exists(dir.Sub("renamed/media/mediaInfo.dat")));
}

// After removal the content no longer counts as stored, so binding equal bytes makes a new file.
// It gets id 1, since id 0 is still not handed out again, and only the new entry is saved.
TEST_F(MediaFileManagerTest, ContentBoundAgainAfterItsFileWasRemovedIsStoredAnew) {
  Make();
  ASSERT_EQ(BindFile("a.bin", "a"), 0);
  ASSERT_TRUE(manager.Release(0));
  ASSERT_TRUE(manager.RemoveUnusedFiles());
  Error::SetError(0);
  EXPECT_EQ(manager.Bind(0), -1);  // its file is gone
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_EQ(BindFile("again.bin", "a"), 1);
  EXPECT_EQ(zent_test::ReadFile(media + "/data1.bin"), "a");
  EXPECT_EQ(SavedIndex(), (std::vector<IndexRecord>{{1, "data1.bin", Crc("a"), 1}}));
}

// The manager stays constructed after Clear and can save and bind at once. Ids restart at 0, so
// the next .bin source is given the name data0.bin, which the file left behind already has.
TEST_F(MediaFileManagerTest, ClearForgetsEverythingButTheFiles) {
  Make();
  ASSERT_EQ(BindFile("a.bin", "a"), 0);
  manager.Clear();
  EXPECT_TRUE(SavedIndex().empty());
  EXPECT_TRUE(Exists(media + "/data0.bin"));
  EXPECT_EQ(BindFile("b.bin", "b"), 0);
}

TEST(MediaFileManagerStateTest, AnUnconstructedManagerFailsWithErrorEight) {
  MediaFileManager manager;
  Text path("/nowhere/a.png");
  String out;
  out.Construct();
  RecordingZip zip;
  struct Case {
    const char* name;
    // True when the call failed in the expected way, with the state error; a failure with another
    // code is recorded as false.
    bool failed;
  };
  std::vector<Case> cases;
  // The manager call is an argument and so has finished before the body reads the error code.
  // Resetting the code afterwards keeps one call's error from vouching for the next.
  auto check = [&](const char* name, bool failed) {
    cases.push_back({name, failed && Error::GetError() == E_INVALID_STATE});
    Error::SetError(0);
  };
  Error::SetError(0);
  check("Bind(path)", manager.Bind(&path.value) == -1);
  check("Bind(id)", manager.Bind(0) == -1);
  check("Release(id)", !manager.Release(0));
  check("Release(path)", !manager.Release(&path.value));
  check("GetFilePathById", !manager.GetFilePathById(0, &out));
  check("RemoveUnusedFiles", !manager.RemoveUnusedFiles());
  check("ChangeInternalDirectory", !manager.ChangeInternalDirectory(&path.value, &path.value));
  check("Save(null)", !manager.Save(nullptr));
  check("Save(zip)", !manager.Save(&zip));
  check("Load(path)", !manager.Load(&path.value));
  check("Load(backup)", !manager.Load(true));
  manager.Clear();
  // Clear is called for its error code alone, so the failure flag is passed as true and the code
  // decides.
  check("Clear", true);
  for (const Case& c : cases) EXPECT_TRUE(c.failed) << c.name;
  // The state check comes before the archive is touched, so nothing was offered to it.
  EXPECT_TRUE(zip.members.empty());

  // The failed calls leave the manager able to be constructed. A second Construct is then refused,
  // even through the other overload.
  ASSERT_TRUE(manager.Construct(&path.value, 100));
  EXPECT_FALSE(manager.Construct(&path.value));
  EXPECT_EQ(Error::GetError(), E_ALREADY_CONSTRUCTED);
  MediaFileManager nullRoot;
  EXPECT_FALSE(nullRoot.Construct(nullptr));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
}

// Uses no fixture and creates no folders: Construct succeeds from the path alone and derives the
// media folder by appending to it.
TEST(MediaFileManagerLogTest, ConstructNamesItsFolders) {
  zent_test::LogCapture capture;
  Text root("/data/cache/note");
  MediaFileManager sized;
  ASSERT_TRUE(sized.Construct(&root.value, 1440));
  EXPECT_TRUE(capture.Has("Construct - noteInternalDirPath (/data/cache/note), width (1440)"));
  EXPECT_TRUE(capture.Has("Construct - mediaDirPath (/data/cache/note/media)"));
  // Drops the first manager's messages, so the last check sees only those of the form without a
  // width.
  capture.Clear();
  MediaFileManager plain;
  ASSERT_TRUE(plain.Construct(&root.value));
  EXPECT_TRUE(capture.Has("Construct - noteInternalDirPath (/data/cache/note)"));
}

}  // namespace
}  // namespace Zent
