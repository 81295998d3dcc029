// Writes the seed inputs of every fuzz target, made by the project's own
// writers where it has them and by hand where it has none (WBMP, the XML parts):
//   fuzz_make_seeds OUTDIR   ->   OUTDIR/<target>/<seed>
// Run at build time; nothing here is committed.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zent/log_sink.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "ImageCodecs.h"
#include "ObjectContext.h"
#include "base/Bundle.h"
#include "base/File.h"
#include "base/String.h"
#include "content/ByteWriter.h"
#include "content/LayerDoc.h"
#include "content/MediaFileManager.h"
#include "content/ObjectBase.h"
#include "content/ObjectContainer.h"
#include "content/ObjectImage.h"
#include "content/ObjectList.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"
#include "content/StringIDManager.h"
#include "base/StringUtf8.h"
#include "document/NoteDoc.h"
#include "document/ZipWriter.h"
#include "NoteContext.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds seed files for the fuzz targets by driving the project's own writers on small pictures,
// notes and records. main stores the output folder in g_out and then runs the builders one after
// another. A builder makes its bytes in memory, or lets a writer produce a scratch file below
// g_out that is read back and removed, and passes them to Seed, which files them by target.
// Picture and NoteParts supply content that several builders share. A failed check ends the whole
// program with status 1, so a build does not go on with part of the seeds.
std::string g_out;

// An existing folder counts as success, since Seed asks for the same target folder again and again
// and a rerun finds them all. Just the last path component is made, so the parent must be there
// first.
void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    perror(path.c_str());
    exit(1);
  }
}

Bytes ReadAll(const std::string& path) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    perror(path.c_str());
    exit(1);
  }
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) b.insert(b.end(), chunk, chunk + n);
  fclose(f);
  return b;
}

void Write(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  // The size test keeps the data pointer of an empty vector, which may be null, away from fwrite;
  // an empty file is still created.
  if (!f || (size > 0 && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
    perror(path.c_str());
    exit(1);
  }
}

// Makes the target's folder itself, so a builder can name a new target without any setup. A second
// seed with the same target and name replaces the first.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  MakeFolder(g_out + "/" + target);
  Write(g_out + "/" + target + "/" + name, bytes.data(), bytes.size());
}
void Seed(const std::string& target, const std::string& name, const std::string& text) {
  // Copies by iterators rather than as a C string, so text with NUL bytes inside, such as the
  // joined legacy parts, arrives whole.
  Seed(target, name, Bytes(text.begin(), text.end()));
}

// The caller owns the returned string and must delete it.
Zent::String* Path(const std::string& p) {
  auto* s = new Zent::String();
  if (!s->Construct(p.c_str())) exit(1);
  return s;
}

// A picture with flat areas, edges and a text-like pattern, so that the codec
// uses several block modes.
Bytes Picture(int w, int h, bool alpha) {
  Bytes px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // Ink bars are 3 wide and 5 high and lie in the right half. With w = 40, the pixel (21, 5)
      // gives 7 + 1 = 8, a multiple of 4, and is ink.
      bool ink = ((x / 3 + y / 5) % 4 == 0) && x > w / 2;
      // The ramp runs from 0 at the left edge to 255 at the right; the inner test avoids a
      // division by zero in a picture one pixel wide.
      p[0] = ink ? 20 : static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = ink ? 20 : static_cast<uint8_t>(y < h / 2 ? 240 : 60);
      // Dropping the low four bits turns the diagonal ramp into flat bands 16 steps wide.
      p[2] = ink ? 90 : static_cast<uint8_t>((x + y) & 0xF0);
      // Alpha stays between 56 and 255, so no pixel is fully transparent. At (39, 23) the sum is
      // 296, the remainder 96 and the alpha 159.
      p[3] = alpha ? static_cast<uint8_t>(255 - (x * 7 + y) % 200) : 255;
    }
  }
  return px;
}

using Writer = int (*)(const Zent::String*, uint8_t*, unsigned, unsigned, unsigned, unsigned);

// Writes a picture with one of the image writers and returns the file's bytes.
Bytes Encode(Writer writer, const std::string& ext, int w, int h, bool alpha, unsigned extra) {
  Bytes px = Picture(w, h, alpha);
  // The writers take a path, not a buffer, so the picture goes through a scratch file. Its name
  // depends on the extension alone, which is enough because it is removed before the next call.
  const std::string path = g_out + "/tmp." + ext;
  Zent::String* p = Path(path);
  if (!writer(p, px.data(), w, h, w * 4, extra)) {
    fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
    exit(1);
  }
  delete p;
  Bytes b = ReadAll(path);
  remove(path.c_str());
  return b;
}

// Fits the JPEG writer to the Writer shape: the last number, unsigned there, is passed on as the
// int quality.
int JpegWriter(const Zent::String* p, uint8_t* px, unsigned w, unsigned h, unsigned rb,
               unsigned quality) {
  return Zent::write_jpeg_argb(p, px, w, h, rb, static_cast<int>(quality));
}

void ImageSeeds() {
  struct Size {
    int w, h;
    bool alpha;
  } sizes[] = {{1, 1, false}, {8, 8, true}, {17, 5, false}, {40, 24, true}};
  for (const Size& s : sizes) {
    const std::string name = std::to_string(s.w) + "x" + std::to_string(s.h);
    Seed("image_png", name + ".png", Encode(Zent::write_png_argb, "png", s.w, s.h, s.alpha, 32));
    // JPEG has no alpha channel and GIF no partial transparency, so those two get the opaque
    // picture whatever s.alpha says.
    Seed("image_jpeg", name + ".jpg", Encode(JpegWriter, "jpg", s.w, s.h, false, 90));
    Seed("image_bmp", name + ".bmp", Encode(Zent::write_bmp_argb, "bmp", s.w, s.h, s.alpha, 32));
    Seed("image_gif", name + ".gif", Encode(Zent::write_gif_argb, "gif", s.w, s.h, false, 32));
    Seed("image_raw", name + ".raw", Encode(Zent::write_raw_argb, "raw", s.w, s.h, s.alpha, 32));
    Bytes kzv = Encode(Zent::write_wexlor_argb, "kzv", s.w, s.h, s.alpha, 32);
    Seed("kzv", name + ".kzv", kzv);
    // The decoder takes the units without the container's two length words.
    if (kzv.size() < 8) exit(1);
    // The first length word is stored lowest byte first. The top byte is widened before the shift,
    // because a value of 128 or more shifted by 24 would not fit a signed int.
    uint32_t n = kzv[0] | kzv[1] << 8 | kzv[2] << 16 | static_cast<uint32_t>(kzv[3]) << 24;
    // With n = 20, bytes 4 to 23 and everything from byte 28 on are joined, while the words at 0
    // to 3 and 24 to 27 are dropped.
    Bytes units(kzv.begin() + 4, kzv.begin() + 4 + n);
    units.insert(units.end(), kzv.begin() + 8 + n, kzv.end());
    Seed("decoder_1", name + ".wexl", units);
    Seed("decoder_4", name + ".wexl", units);
  }
  // WBMP (no writer): type 0, fixed header 0, width and height as multi-byte
  // numbers, rows of bits padded to whole bytes.
  Seed("image_wbmp", "8x2.wbmp", Bytes{0, 0, 8, 2, 0xA5, 0x5A});
  // A width above 127 needs two bytes: the high bit of 0x81 says another follows, so the value is
  // 1 * 128 + 2 = 130. The row of 130 bits takes 17 bytes, and the last, 0xC0, carries the two
  // remaining pixels in its top bits.
  Seed("image_wbmp", "130x1.wbmp", Bytes{0, 0, 0x81, 0x02, 1, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                                         0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                                         0x00, 0xC0});
}

// The parts of a small legacy note.
const char* const kVardo =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<vd:document xmlns:vd=\"urn:vardo\"><vd:page vd:width=\"11906\" vd:height=\"16838\" "
    "vd:background=\"FFFFFF\"><vd:object vd:type=\"text\" vd:x=\"10\" vd:y=\"20\" "
    "vd:w=\"300\" vd:h=\"40\"><vd:line><vd:run vd:size=\"12\" vd:color=\"000000\"><vd:t>Sample "
    "note &amp; text</vd:t></vd:run></vd:line><vd:bulletText>1.</vd:bulletText></vd:object>"
    "<vd:drawing r:id=\"rId1\"/></vd:page></vd:document>\n";
// The id rId1 must match the one on vd:drawing in kVardo, and the targets must match member names
// in NoteParts, or the links of the sample note lead nowhere.
const char* const kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships><Relationship Id=\"rId1\" Type=\"drawing\" Target=\"drawingdata1\"/>"
    "<Relationship Id=\"rId2\" Target=\"media/image1.png\"/></Relationships>\n";
const char* const kFont =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vd:fonts xmlns:vd=\"urn:vardo\"><vd:font "
    "vd:name=\"Sans\" vd:id=\"0\"/></vd:fonts>\n";
const char* const kSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vd:settings xmlns:vd=\"urn:vardo\"><vd:zoom "
    "vd:percent=\"100\"/></vd:settings>\n";
const char* const kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vd:styles xmlns:vd=\"urn:vardo\"><vd:style "
    "vd:styleId=\"Normal\"><vd:name vd:val=\"Normal\"/></vd:style></vd:styles>\n";
const char* const kMaster =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vd:master xmlns:vd=\"urn:vardo\"><vd:page "
    "vd:width=\"11906\" vd:height=\"16838\"/></vd:master>\n";
const char* const kNumbering =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vd:numbering xmlns:vd=\"urn:vardo\"><vd:abstractNum "
    "vd:abstractNumId=\"0\"><vd:lvl vd:ilvl=\"0\"><vd:numFmt vd:val=\"decimal\"/></vd:lvl>"
    "</vd:abstractNum></vd:numbering>\n";
const char* const kStrokes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vd:drawingdata xmlns:vd=\"urn:vardo\"><vd:stroke "
    "vd:color=\"FF0000FF\" vd:width=\"2.5\" vd:pen=\"pen\"><vd:point vd:x=\"1\" vd:y=\"2\" "
    "vd:p=\"0.5\"/><vd:point vd:x=\"30\" vd:y=\"40\" vd:p=\"0.7\"/></vd:stroke></vd:drawingdata>\n";

// The name is borrowed and comes from string literals here; the bytes are owned and may contain
// NULs.
struct Member {
  const char* name;
  std::string bytes;
};

std::vector<Member> NoteParts() {
  // The last member is plain filler, 64 equal bytes without a PNG signature, despite its name. It
  // is also the one member that is not XML.
  return {{"vardo/vardo.xml", kVardo},
          {"vardo/_rels/vardo.xml.rels", kRels},
          {"vardo/font.xml", kFont},
          {"vardo/settings.xml", kSettings},
          {"vardo/styles.xml", kStyles},
          {"vardo/master.xml", kMaster},
          {"vardo/numbering.xml", kNumbering},
          {"vardo/drawingdata1", kStrokes},
          {"media/image1.png", std::string(64, '\x11')}};
}

// A zip archive of the members through the note archive's own writer.
Bytes Zip(const std::vector<Member>& members, const char* password, int method) {
  const std::string path = g_out + "/tmp.zip";
  zipFile zip = zipOpen(path.c_str(), ZENT_ZIP_APPEND_CREATE);
  if (!zip) exit(1);
  for (const Member& m : members) {
    zip_fileinfo info;
    memset(&info, 0, sizeof(info));
    // A fixed date instead of the clock, so that the time of the build does not enter the archive.
    info.tmz_date = {0, 0, 12, 1, 0, 120};
    // The writer wants this value when the member is opened, before it has seen any data, so it
    // has to be worked out in advance. Members without a password pass 0.
    unsigned long crc = 0;
    if (password) {
      // The CRC of the member goes into the encryption header.
      crc = 0xFFFFFFFFul;
      for (unsigned char c : m.bytes) {
        crc ^= c;
        // One CRC-32 step per bit. 0 - (crc & 1) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is mixed in for set bits without a branch.
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
      }
      crc ^= 0xFFFFFFFFul;
    }
    // Method 0 stores the member and goes with level 0, while 8 deflates it at level 6. The
    // negative window size -15 asks for raw deflate data without a zlib header, as zip members
    // need.
    if (zipOpenNewFileInZip3(zip, m.name, &info, nullptr, 0, nullptr, 0, nullptr, method,
                             method ? 6 : 0, 0, -15, 8, 0, password, crc) != ZENT_ZIP_OK ||
        zipWriteInFileInZip(zip, m.bytes.data(), static_cast<unsigned>(m.bytes.size())) !=
            ZENT_ZIP_OK ||
        zipCloseFileInZip(zip) != ZENT_ZIP_OK) {
      exit(1);
    }
  }
  // The central directory is written on closing, so the file can be read back only after this
  // succeeds.
  if (zipClose(zip, nullptr, 0) != ZENT_ZIP_OK) exit(1);
  Bytes b = ReadAll(path);
  remove(path.c_str());
  return b;
}

void XmlSeeds() {
  std::vector<Member> parts = NoteParts();
  int i = 0;
  for (const Member& m : parts) {
    // Skips media/image1.png, the one name that starts with m. The counter moves only for written
    // parts, so the files are numbered part0 to part7 without a gap.
    if (m.name[0] == 'm') continue;
    Seed("xml_scanner", "part" + std::to_string(i++) + ".xml", m.bytes);
  }
  // Adds syntax the note parts lack: a CDATA section with a bare <, a processing instruction, a
  // comment and preserved spaces.
  Seed("xml_scanner", "cdata.xml",
       "<a><![CDATA[x < y]]></a><?pi x?><!-- c --><vd:t xml:space=\"preserve\">  a </vd:t>");
  // The legacy parts target: the parts in its order, cut by NUL bytes.
  const char* order[] = {"vardo/vardo.xml",     "vardo/_rels/vardo.xml.rels",
                         "vardo/font.xml",      "vardo/settings.xml",
                         "vardo/styles.xml",    "vardo/master.xml",
                         "",                    "",
                         "",                    "vardo/numbering.xml",
                         "vardo/drawingdata1"};
  std::string joined;
  // Each place ends in a NUL even when no member matches it, which keeps the later parts in
  // position. The three empty names become empty pieces, and numbering.xml still lands in tenth
  // place.
  for (const char* name : order) {
    for (const Member& m : parts) {
      if (strcmp(m.name, name) == 0) joined += m.bytes;
    }
    joined += '\0';
  }
  Seed("legacy_parts", "note", joined);
  // There is no NUL after the fifth piece, so the target's cutting position moves past the end
  // there and the other six parts are left out instead of being written empty.
  Seed("legacy_parts", "required-only",
       std::string(kVardo) + '\0' + kRels + '\0' + kFont + '\0' + kSettings + '\0' + kStyles);
}

void KavSeeds() {
  std::vector<Member> parts = NoteParts();
  for (const char* target : {"kav_unzip", "kav_dispatch"}) {
    Seed(target, "plain.kav", Zip(parts, nullptr, 8));
    Seed(target, "stored.kav", Zip(parts, nullptr, 0));
    // The password is the one kav_unzip tries in its second pass. The dispatch target passes none,
    // so there the same archive takes the path of a locked file.
    Seed(target, "locked.kav", Zip(parts, "sample-Pass1", 8));
  }
}

void NoteArchiveSeeds() {
  // The page index is built with its length, 12, because a plain C string would end at the first
  // zero byte. Its literal is split since \x00 followed by b would be read as one longer hex
  // escape.
  std::vector<Member> members = {{"note.note", std::string(40, '\x01')},
                                 {"pageIdInfo.dat", std::string("\x01\x00\x04\x00" "a\x00" "b\x00" "c\x00" "d\x00", 12)},
                                 {"media/mediaInfo.dat", std::string(8, '\0')},
                                 {"cover.png", std::string(32, '\x7F')}};
  for (const char* target : {"note_unzip", "note_stream_unzip"}) {
    Seed(target, "plain.zip", Zip(members, nullptr, 8));
    Seed(target, "stored.zip", Zip(members, nullptr, 0));
    Seed(target, "locked.zip", Zip(members, "sample-Pass1", 8));
  }
}

// The knob bytes of the record targets that pick version 25, no rotation, scale 1.
const Bytes kKnobs = {0, 0, 0};

// The checked expressions do the actual work, so this has to run in every build; an assert would
// drop those calls under NDEBUG.
void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "make_seeds: %s failed\n", what);
    exit(1);
  }
}

// GetBinary receives no buffer length and relies on the size asked for just before, so the object
// must not change between the two calls.
Bytes Record(const Zent::ObjectBase& object) {
  int size = object.GetBinarySize();
  Check(size > 0, "GetBinarySize");
  Bytes b(static_cast<size_t>(size));
  Check(object.GetBinary(b.data()) > 0, "GetBinary");
  return b;
}

// Writes an object as a frame, then its children depth first, each parent ahead of its children. A
// frame is one type byte, a two-byte count, a four-byte record length and the record.
void AppendFrames(const Zent::ObjectBase* object, Bytes* out) {
  const auto* container = dynamic_cast<const Zent::ObjectContainer*>(object);
  Zent::ObjectList* children = container ? container->GetObjectList() : nullptr;
  // An object that is not a container has the count 1, whereas an empty container has 0.
  int count = children ? children->GetCount() : 1;
  Bytes record = Record(*object);
  out->push_back(static_cast<uint8_t>(object->GetType()));
  out->push_back(static_cast<uint8_t>(count));
  out->push_back(static_cast<uint8_t>(count >> 8));
  // Lowest byte first, whatever the machine: a record of 300 bytes gives 44, 1, 0, 0.
  for (int k = 0; k < 4; k++) out->push_back(static_cast<uint8_t>(record.size() >> (8 * k)));
  out->insert(out->end(), record.begin(), record.end());
  if (!children) return;
  std::vector<Zent::ObjectBase*> listed;
  for (int i = 0; i < count; i++) listed.push_back(children->Get(i));
  for (Zent::ObjectBase* child : listed) AppendFrames(child, out);
}

// Without these bytes in front, a target would use up the first three bytes of the record as knobs
// and parse the rest out of step.
Bytes WithKnobs(const Bytes& record) {
  Bytes b = kKnobs;
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

void ObjectSeeds() {
  using namespace Zent;
  const std::string pageMedia = g_out + "/tmp.pagemedia";
  // Declared before the group and the layer attach to it, so that it outlives both attachments.
  zent_fuzz::PageContext page(pageMedia.c_str());
  String pen, hello, key, value, linkText;
  Check(pen.Construct(kStrokeMarkerPenName) && hello.Construct("Hello, group") &&
            key.Construct("key") && value.Construct("value") && linkText.Construct("pkg://link"),
        "strings");
  // These arrays run in parallel, one entry per point, so they must all hold at least the number
  // of points passed to Construct.
  PointF points[3] = {{10, 10}, {40, 30}, {60, 80}};
  float pressures[3] = {0.25f, 0.5f, 0.75f};
  int times[3] = {100, 116, 133};
  float tilts[3] = {0.5f, 0.25f, 0.125f};
  float orientations[3] = {1.0f, 1.5f, 2.0f};

  auto* stroke = new ObjectStroke();
  Check(stroke->Construct(&pen, points, pressures, times, tilts, orientations, 3, false),
        "stroke");
  Check(stroke->SetPenSize(4.0f) && stroke->SetColor(0xFF112233ul), "stroke values");
  auto* plain = new ObjectStroke();
  // Leaves out the pen name, tilts and orientations and takes two of the three points, so the
  // seeds hold a stroke with the optional values and one without.
  Check(plain->Construct(nullptr, points, pressures, times, nullptr, nullptr, 2, false), "stroke");

  auto* image = new ObjectImage();
  Check(image->Construct(), "image");
  Check(image->SetRect(RectF{100, 100, 200, 180}, false) &&
            image->SetBorderType(ObjectImage::BORDER_TYPE_LINE_1) &&
            image->SetLineBorderWidth(3.0f) && image->SetRotation(30.0f),
        "image values");

  auto* box = new ObjectTextBox();
  Check(box->Construct(), "text box");
  Check(box->SetRect(RectF{0, 200, 150, 260}, false) && box->SetText(&hello) &&
            box->SetBackgroundColor(0x80FFFFFFul),
        "text box values");

  ObjectBase common;
  Check(common.Construct(ObjectBase::TYPE_IMAGE), "common");
  Check(common.SetRect(RectF{1.5f, 2, 3, 4}, false) && common.SetRotation(90.0f) &&
            common.SetKelInfo(&hello) && common.SetKelPackageLink(&linkText),
        "common values");

  Seed("object_stroke", "stroke", WithKnobs(Record(*stroke)));
  Seed("object_stroke", "plain", WithKnobs(Record(*plain)));
  Seed("object_image", "image", WithKnobs(Record(*image)));
  Seed("object_text_box", "box", WithKnobs(Record(*box)));
  Seed("object_common", "common", WithKnobs(Record(common)));
  Seed("object_common", "image", WithKnobs(Record(*image)));

  // From here the objects are joined into one tree: nested takes plain, and group takes stroke,
  // image, box and nested. This function deletes none of them afterwards.
  auto* nested = new ObjectContainer();
  Check(nested->Construct() && nested->AppendObject(plain), "nested container");
  auto* group = new ObjectContainer();
  Check(group->Construct() && group->AppendObject(stroke) && group->AppendObject(image) &&
            group->AppendObject(box) && group->AppendObject(nested),
        "container");
  group->OnAttach(page.address());
  Bytes frames;
  // Gives six frames in the order group, stroke, image, box, nested, plain; the group's count is 4
  // and that of nested is 1.
  AppendFrames(group, &frames);
  Seed("object_container", "group", WithKnobs(frames));
  // Ends the direct attachment before the group goes into the layer, which is attached to the same
  // page itself.
  group->OnDetach();

  // A layer holding the group and a stroke of its own.
  {
    LayerDoc layer;
    Check(layer.Construct(3), "layer");
    layer.OnAttach(&page);
    auto* loose = new ObjectStroke();
    Check(loose->Construct(&pen, points, pressures, times, nullptr, nullptr, 3, false), "stroke");
    Check(layer.AppendObject(group) && layer.AppendObject(loose), "layer objects");
    const std::string path = g_out + "/tmp.layer";
    {
      // The file is closed, and the result checked, before it is read back, so buffered bytes
      // reach the disk and a failed flush is noticed.
      File out;
      Check(out.Construct(path.c_str(), "wb") && layer.Save(&out) && out.Close(), "layer save");
    }
    // The layer target rereads what Save writes as version 25, and that is also the version the
    // leading zero knob picks.
    Seed("layer_record", "layer", WithKnobs(ReadAll(path)));
    remove(path.c_str());
  }

  StringIDManager table;
  Check(table.Construct(), "table");
  // The last name ends in a three-byte UTF-8 character, so the table also holds a text whose byte
  // count and character count differ.
  for (const char* name : {kStrokeMarkerPenName, "pen", "brush \xE2\x9C\x8E"}) {
    String text;
    Check(text.Construct(name) && table.Bind(&text) >= 0, "pen name");
  }
  {
    Bytes b(static_cast<size_t>(table.GetBinarySize()));
    Check(table.GetBinary(reinterpret_cast<char*>(b.data())), "table record");
    Seed("pen_names", "table", b);
  }

  // The record gets one entry of each of four kinds: string, int, string array and byte array. The
  // strings hello, linkText and pen are simply reused as keys.
  Bundle bundle;
  Check(bundle.Construct() && bundle.PutString(&key, &value) && bundle.PutInt(&hello, -7),
        "bundle");
  String strings[2];
  Check(strings[0].Construct("a") && strings[1].Construct("bc"), "strings");
  Check(bundle.PutStringArray(&linkText, strings, 2), "bundle array");
  const unsigned char bytes[3] = {1, 2, 3};
  Check(bundle.PutByteArray(&pen, bytes, 3), "bundle bytes");
  {
    Bytes b(static_cast<size_t>(bundle.GetBinarySize()));
    Check(bundle.GetBinary(b.data()), "bundle record");
    Seed("bundle", "bundle", b);
  }

  // A media index of two pictures.
  {
    const std::string dir = g_out + "/tmp.media";
    // Both levels must exist before the manager is constructed, because it keeps its files in the
    // inner media folder.
    MakeFolder(dir);
    MakeFolder(dir + "/media");
    String folder;
    Check(folder.Construct(dir.c_str()), "folder");
    MediaFileManager media;
    Check(media.Construct(&folder), "media");
    for (const char* name : {"a.png", "b.jpg"}) {
      const std::string file = g_out + "/" + name;
      // The content is seven letters, not image data; a refusal by Bind would end the run at the
      // check below.
      Write(file, "picture", 7);
      String path;
      Check(path.Construct(file.c_str()) && media.Bind(&path) >= 0, "media bind");
      remove(file.c_str());
    }
    // The cast selects the overload that takes an archive. The index is then read from the folder.
    Check(media.Save(static_cast<MediaFileManager::Archive*>(nullptr)), "media save");
    Seed("media_index", "index", ReadAll(dir + "/media/mediaInfo.dat"));
    std::string cmd = "rm -rf '" + dir + "'";
    // The page context's folder goes too, now that the group and the layer are finished with it.
    cmd += " '" + pageMedia + "'";
    Check(system(cmd.c_str()) == 0, "cleanup");
  }
}

// A saved note of two pages holding every kind of object, a picture, an
// attached file and author information: its records seed the note targets and
// its file the note-archive readers.
void NoteSeeds() {
  using namespace Zent;
  const std::string app = g_out + "/tmp.app";
  const std::string sdcard = g_out + "/tmp.sdcard";
  MakeFolder(app);
  MakeFolder(sdcard);
  // Set before the engine starts, in the same order as StartEngine uses, so that shared storage
  // lies below the output folder.
  SetSharedStorageRootForTesting(sdcard.c_str());
  String appDir;
  Check(appDir.Construct(app.c_str()) && ZentSdk::Init(&appDir, 1440, 2560, 100), "engine");
  const std::string picture = g_out + "/tmp.png";
  {
    Bytes png = Encode(Zent::write_png_argb, "png", 16, 12, false, 32);
    Write(picture, png.data(), png.size());
  }
  const std::string memo = g_out + "/tmp.amr";
  // Just the six-byte AMR file mark, with no audio behind it.
  Write(memo, "#!AMR\n", 6);
  String picturePath, memoPath, memoKey, text, author;
  Check(picturePath.Construct(picture.c_str()) && memoPath.Construct(memo.c_str()) &&
            memoKey.Construct("voice") && text.Construct("page text") && author.Construct("Ann"),
        "strings");

  NoteDoc note;
  Check(note.Construct(&appDir, 1080, 1527), "note");
  // These pointers come from the note and are used only until it is closed.
  std::vector<PageDoc*> pages;
  for (int i = 0; i < 2; ++i) {
    PageDoc* page = note.AppendPage();
    Check(page != nullptr, "page");
    pages.push_back(page);
    // The cast is not checked at run time, so the type constant and the class must be changed
    // together.
    auto* stroke = static_cast<ObjectStroke*>(PageDoc::CreateObject(ObjectBase::TYPE_STROKE));
    Check(stroke != nullptr, "stroke");
    // The points run from (10, 20) at time 0 to (26, 24) at time 40.
    for (int k = 0; k < 5; ++k) stroke->AddPoint(PointF{10.0f + k * 4, 20.0f + k}, 0.5f, k * 10);
    Check(page->AppendObject(stroke), "stroke append");
    auto* box = static_cast<ObjectTextBox*>(PageDoc::CreateObject(ObjectBase::TYPE_TEXT_BOX));
    Check(box != nullptr, "box");
    box->SetRect(RectF{10, 10, 300, 120}, false);
    box->SetText(&text);
    Check(page->AppendObject(box), "box append");
    auto* image = static_cast<ObjectImage*>(PageDoc::CreateObject(ObjectBase::TYPE_IMAGE));
    Check(image != nullptr, "image");
    image->SetRect(RectF{0, 200, 160, 320}, false);
    Check(image->SetImage(&picturePath), "image picture");
    Check(page->AppendObject(image), "image append");
    auto* group = static_cast<ObjectContainer*>(PageDoc::CreateObject(ObjectBase::TYPE_CONTAINER));
    auto* inner = static_cast<ObjectStroke*>(PageDoc::CreateObject(ObjectBase::TYPE_STROKE));
    Check(group && inner, "group");
    for (int k = 0; k < 3; ++k) inner->AddPoint(PointF{400.0f + k, 400.0f + k}, 0.7f, k * 10);
    Check(group->AppendObject(inner) && page->AppendObject(group), "group append");
  }
  Check(note.AttachFile(&memoKey, &memoPath), "attach");
  NoteDoc::AuthorInfo info;
  info.name = &author;
  info.imageUri = &picturePath;
  Check(note.SetAuthorInfo(&info), "author");
  const std::string vem = g_out + "/tmp.vem";
  String vemPath;
  // The part files below are read after this save and before Close, while the note's internal
  // folder is still in use.
  Check(vemPath.Construct(vem.c_str()) && note.Save(&vemPath), "save");
  String folderText;
  Check(folderText.Construct() && note.GetInternalDirectory(&folderText), "folder");
  StringUtf8 folderUtf8;
  Check(folderUtf8.Construct(&folderText), "folder text");
  const std::string folder = folderUtf8.Get();
  // A page's file is its id with .page added. Only these seeds get knob bytes; the header and the
  // index files that follow are seeded exactly as saved.
  for (size_t i = 0; i < pages.size(); ++i) {
    StringUtf8 id;
    Check(id.Construct(pages[i]->GetId()), "page id");
    Seed("page_file", "page" + std::to_string(i),
         WithKnobs(ReadAll(folder + "/" + id.Get() + ".page")));
  }
  Seed("note_header", "note.note", ReadAll(folder + "/note.note"));
  Seed("page_order", "pageIdInfo.dat", ReadAll(folder + "/pageIdInfo.dat"));
  Seed("attach_index", "attachInfo.dat", ReadAll(folder + "/attach/attachInfo.dat"));
  Seed("media_index", "note", ReadAll(folder + "/media/mediaInfo.dat"));
  Check(note.Close(true), "close");
  Bytes saved = ReadAll(vem);
  Seed("note_unzip", "note.vem", saved);
  Seed("note_stream_unzip", "note.vem", saved);
  std::string cmd = "rm -rf '" + app + "' '" + sdcard + "' '" + vem + "' '" + picture + "' '" +
                    memo + "'";
  Check(system(cmd.c_str()) == 0, "cleanup");
  // The folder set as root has just been deleted, so it must not stay in use.
  SetSharedStorageRootForTesting(nullptr);
}

// zdib pictures: a zlib stream of a 40-byte header (width at 4, height at 8) and
// the pixels.
void ZdibSeeds() {
  // Height is side + 2, giving 1 x 3 and 9 x 11, so a mix-up of the two would show. Both fit in
  // one byte, and the rest of each field stays 0.
  for (int side : {1, 9}) {
    Bytes raw(40, 0);
    raw[0] = 40;
    raw[4] = static_cast<uint8_t>(side);
    raw[8] = static_cast<uint8_t>(side + 2);
    raw[12] = 1;
    raw[14] = 32;
    Bytes px = Picture(side, side + 2, true);
    raw.insert(raw.end(), px.begin(), px.end());
    // Holds room for the worst case. compress2 then replaces size with the length really written,
    // and the buffer is cut to that; for side 9 the input is 40 + 396 = 436 bytes.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    Check(compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) == Z_OK,
          "zdib");
    packed.resize(size);
    Seed("zdib", "sticker" + std::to_string(side) + ".zdib", packed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_make_seeds OUTDIR\n");
    return 2;
  }
  // Setting the variable turns the engine's log on, even with an empty value.
  zent_log_set_quiet(getenv("ZENT_SEEDS_VERBOSE") == nullptr);
  g_out = argv[1];
  // Must come first, since Seed and the scratch files add only one level below this folder.
  MakeFolder(g_out);
  ImageSeeds();
  XmlSeeds();
  KavSeeds();
  NoteArchiveSeeds();
  ObjectSeeds();
  NoteSeeds();
  ZdibSeeds();
  return 0;
}
