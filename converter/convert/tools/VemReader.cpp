/*
 * Reads a packed note back into plain data and prints that data as text. Read unpacks the archive
 * into a scratch folder, lists its files, parses the note header and the page id list by hand, and
 * lets the Zent content classes load each page. DescribeObject copies values out of the loaded
 * objects, descending into containers, so the resulting Note does not depend on the pages or the
 * folder, which are gone when Read returns. Describe needs only a Note. Order matters inside Read:
 * the ids name the page files, and the context is attached before a page loads.
 */
#include "VemReader.h"

#include <base/Bundle.h>
#include <base/Directory.h>
#include <base/Error.h>
#include <base/List.h>
#include <base/String.h>
#include <content/MediaFileManager.h>
#include <content/ModelText.h>
#include <content/ObjectContainer.h>
#include <content/ObjectImage.h>
#include <content/ObjectList.h>
#include <content/ObjectStroke.h>
#include <content/ObjectTextBox.h>
#include <content/PageDoc.h>
#include <content/ReservedData.h>
#include <document/NoteFile.h>
#include <document/NoteUnzip.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace vem {

namespace {

using Zent::String;

// DescribeObject records these only when they are not 0, apart from "State", which a container
// shows even at 0.
const char* const kIntKeys[] = {"Type", "MainTextbox", "isGuideLine", "ContainerID", "ListType",
                                "State"};
// Recorded whenever the object returns a string for the key, so an empty value still appears, as
// "".
const char* const kStringKeys[] = {"FilePath", "geo", "VideoPath", "iconCue", "isCue",
                                   "currentPage"};
// Ints listed whenever present, 0 included: shapes and foreground pictures.
const char* const kPresentIntKeys[] = {
    "flipState", "shapeType", "KeepRatio", "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_L",
    "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_T",
    "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_R",
    "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_B"};

// Null and empty strings both come back as "". The zero-filled buffer has one spare byte so that
// the result is terminated.
std::string Utf8(const String* s) {
  if (!s || s->GetLength() == 0) return std::string();
  std::vector<char> buf(static_cast<size_t>(s->GetUTF8Size()) + 1);
  s->GetUTF8(buf.data(), static_cast<int>(buf.size()));
  return buf.data();
}

// Scratch folders are made by this reader and hold only what it unpacked.
void RemoveTree(const std::string& path) { Zent::Directory::RemoveDir(path.c_str(), true, true); }

// A folder that cannot be opened adds nothing. Entries arrive in whatever order the file system
// gives, so the caller sorts the list.
void ListFiles(const std::string& root, const std::string& rel, std::vector<std::string>* out) {
  DIR* dir = ::opendir((root + rel).c_str());
  if (!dir) return;
  while (dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string child = rel.empty() ? e->d_name : rel + "/" + e->d_name;
    struct stat st;
    // lstat does not follow links, so a link to a folder is listed as an entry and never entered,
    // which also rules out endless recursion through links.
    if (::lstat((root + "/" + child).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ListFiles(root, "/" + child, out);
    } else {
      out->push_back(child[0] == '/' ? child.substr(1) : child);
    }
  }
  ::closedir(dir);
}

// "pageIdInfo.dat": u16 count, then per page a u16 count of UTF-16LE units.
bool ReadPageIds(const std::string& path, std::vector<std::string>* ids) {
  // A missing file leaves bytes empty, so the first u16 fails and the function returns false. A
  // count of 0 is valid and gives no ids.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t pos = 0;
  // Reads little-endian and advances pos only on success: the bytes 34 12 give 0x1234. The casts
  // to uint8_t keep a byte such as 0x80 from being sign-extended where char is signed.
  auto u16 = [&](uint16_t* v) {
    if (pos + 2 > bytes.size()) return false;
    *v = static_cast<uint16_t>(static_cast<uint8_t>(bytes[pos]) |
                               static_cast<uint8_t>(bytes[pos + 1]) << 8);
    pos += 2;
    return true;
  };
  uint16_t count;
  if (!u16(&count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t n;
    // The cap of 1024 units rejects a nonsensical length before any buffer is sized from it.
    if (!u16(&n) || n > 1024) return false;
    std::vector<uint16_t> units(n);
    for (uint16_t k = 0; k < n; ++k) {
      if (!u16(&units[k])) return false;
    }
    String id;
    id.Construct(units.data(), n);
    ids->push_back(Utf8(&id));
  }
  return true;
}

// Only these keys of the header's extra data are copied into the Note; others in the bundle are
// ignored.
const char* const kNoteIntKeys[] = {"NOTE_OPEN_STATE_CHECK_KEY"};
const char* const kNoteArrayKeys[] = {"note_tag_key", "VoiceMemo", "VoiceMemo_DisplayName"};

// The application name and the extra data of "note.note": the fixed part gives
// the flexible area's offset (u32 at 0) and its field flags (u16 at 7).
bool ReadNoteHeader(const std::string& path, Note* note) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Little-endian, built from the highest byte down: 10 02 00 00 gives 0x210.
  auto u32 = [&](size_t at, uint32_t* v) {
    if (at + 4 > b.size()) return false;
    *v = 0;
    for (int i = 3; i >= 0; --i) *v = *v << 8 | static_cast<uint8_t>(b[at + i]);
    return true;
  };
  // Has no bounds check of its own, so callers must first make sure that both bytes exist.
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
  };
  uint32_t offset;
  // Nine bytes are the minimum because the flags occupy bytes 7 and 8.
  if (!u32(0, &offset) || b.size() < 9) return false;
  const uint16_t fields = u16(7);
  // The flexible fields carry no offsets of their own. Each one whose flag is set must be stepped
  // over in flag order, or every later field is read from the wrong place.
  size_t pos = offset;
  // A note string: u16 count (0xFFFF none) and UTF-16LE units.
  auto noteString = [&](std::string* out) {
    if (pos + 2 > b.size()) return false;
    uint16_t n = u16(pos);
    pos += 2;
    // An absent string succeeds and leaves *out untouched; only the two count bytes are consumed.
    // By contrast 02 00 41 00 42 00 yields "AB" and moves pos by six.
    if (n == 0xFFFF) return true;
    if (pos + 2u * n > b.size()) return false;
    std::vector<uint16_t> units(n);
    for (uint16_t k = 0; k < n; ++k) units[k] = u16(pos + 2u * k);
    pos += 2u * n;
    String s;
    s.Construct(units.data(), n);
    if (out) *out = Utf8(&s);
    return true;
  };
  if ((fields & 0x1) && !noteString(&note->appName)) return false;
  if (fields & 0x2) {
    // Fixed-size parts are skipped without a check, since the next read compares pos with the size
    // of the file.
    pos += 8;
    if (!noteString(nullptr)) return false;
  }
  if (fields & 0x4) {
    for (int i = 0; i < 3; ++i) {
      if (!noteString(nullptr)) return false;
    }
    pos += 4;
  }
  if (fields & 0x8) pos += 16;
  if (fields & 0x10) {
    uint32_t size;
    // The size is tested against the remaining bytes before the bundle is given a pointer into b.
    if (!u32(pos, &size) || pos + 4 + size > b.size()) return false;
    Zent::Bundle bundle;
    bundle.Construct();
    if (!bundle.ApplyBinary(reinterpret_cast<const unsigned char*>(b.data() + pos + 4),
                            static_cast<int>(size))) {
      return false;
    }
    for (const char* key : kNoteIntKeys) {
      String k;
      k.Construct(key);
      // HasExtraDataInt separates a stored 0, which is kept, from a missing key, which leaves no
      // entry.
      if (bundle.HasExtraDataInt(&k)) note->ints[key] = bundle.GetInt(&k);
    }
    for (const char* key : kNoteArrayKeys) {
      String k;
      k.Construct(key);
      if (!bundle.HasExtraDataStringArray(&k)) continue;
      const String* items = bundle.GetStringArray(&k);
      // Taking the reference creates the entry, so an array that is present but empty still shows
      // up in the note.
      std::vector<std::string>& out = note->arrays[key];
      for (int i = 0; i < bundle.GetStringArrayCount(&k); ++i) out.push_back(Utf8(&items[i]));
    }
  }
  return true;
}

// Copies the common fields first and then those of the concrete class, chosen by GetType. The
// casts below are static, so each one relies on that type value matching the real class. Nothing
// in the result points back into the object.
Object DescribeObject(Zent::ObjectBase* object) {
  Object out;
  out.type = object->GetType();
  Zent::RectF r = object->GetRect();
  out.left = r.left;
  out.top = r.top;
  out.right = r.right;
  out.bottom = r.bottom;
  out.rotation = object->GetRotation();
  for (const char* key : kIntKeys) {
    String k;
    k.Construct(key);
    // GetExtraDataInt gives 0 for a missing key; a present 0 is told apart by
    // the converter's keys never being 0 except "State".
    int v = object->GetExtraDataInt(&k);
    if (v != 0 || (std::strcmp(key, "State") == 0 && out.type == Zent::ObjectBase::TYPE_CONTAINER)) {
      out.ints[key] = v;
    }
  }
  for (const char* key : kPresentIntKeys) {
    String k;
    k.Construct(key);
    // A missing int reads as 0 with E_NOT_FOUND.
    Zent::Error::SetError(0);
    int v = object->GetExtraDataInt(&k);
    // The error was cleared just before the call, so E_NOT_FOUND belongs to this key. A leftover
    // from an earlier key would drop a value that is present.
    if (Zent::Error::GetError() != Zent::E_NOT_FOUND) out.ints[key] = v;
  }
  for (const char* key : kStringKeys) {
    String k;
    k.Construct(key);
    if (const String* v = object->GetExtraDataString(&k)) out.strings[key] = Utf8(v);
  }
  if (out.type == Zent::ObjectBase::TYPE_STROKE) {
    auto* stroke = static_cast<Zent::ObjectStroke*>(object);
    out.strokeColor = stroke->GetColor();
    out.penSize = stroke->GetPenSize();
    out.penName = Utf8(stroke->GetPenName());
    out.pointCount = stroke->GetPointCount();
    out.replayOnly = stroke->IsReplayOnlyEnabled();
  }
  if (out.type == Zent::ObjectBase::TYPE_TEXT_BOX) {
    auto* box = static_cast<Zent::ObjectTextBox*>(object);
    out.text = Utf8(box->GetText());
    if (const Zent::List* spans = box->GetSpans()) {
      out.spanCount = spans->GetCount();
      for (int i = 0; i < spans->GetCount(); ++i) {
        auto* span = static_cast<const Zent::TextSpanInfo*>(spans->Get(i));
        // Each span becomes one line of type, start, end and value. What the value means depends
        // on the type: a size is the bits of a float, so 13.345542 prints as 13.35; a name comes
        // from text; the rest print as eight hex digits.
        std::ostringstream s;
        s << span->type << " " << span->start << " " << span->end << " ";
        if (span->type == Zent::TextSpanInfo::TYPE_FONT_SIZE) {
          float f;
          std::memcpy(&f, &span->value, sizeof f);
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.2f", f);
          s << buf;
        } else if (span->type == Zent::TextSpanInfo::TYPE_FONT_NAME) {
          s << Utf8(span->text);
        } else {
          char buf[16];
          std::snprintf(buf, sizeof buf, "%08X", span->value);
          s << buf;
        }
        out.spans.push_back(s.str());
      }
    }
    out.readOnly = box->IsReadOnlyEnabled();
    out.backgroundColor = box->GetBackgroundColor();
    out.lineBorderWidth = box->GetLineBorderWidth();
  } else if (out.type == Zent::ObjectBase::TYPE_IMAGE) {
    out.borderType = static_cast<Zent::ObjectImage*>(object)->GetBorderType();
  } else if (out.type == Zent::ObjectBase::TYPE_CONTAINER) {
    Zent::ObjectList* children = static_cast<Zent::ObjectContainer*>(object)->GetObjectList();
    // A container without a child list is treated as empty. Children are described by the same
    // function, so nested containers keep their depth.
    for (int i = 0; children && i < children->GetCount(); ++i) {
      out.children.push_back(DescribeObject(children->Get(i)));
    }
  }
  return out;
}

}  // namespace

// Resets *note, then fills it step by step. On failure it returns false with *error set, and *note
// keeps whatever was read up to then; on success *error is not touched. visit, if given, gets each
// top-level object with its zero-based page index, and must not keep the pointer because the page
// is deleted before the next one loads.
bool Read(const std::string& vemPath, const char* password, const std::string& scratchDir,
          Note* note, std::string* error, const ObjectVisitor& visit) {
  *note = Note();
  String path;
  path.Construct(vemPath.c_str());
  // These three queries work on the packed file itself, so their results are in the note even when
  // unpacking fails.
  note->locked = Zent::NoteFile::IsLocked(&path);
  note->favourite = Zent::NoteFile::IsFavorite(&path);
  int width = 0, height = 0;
  Zent::NoteFile::GetSize(&path, &width, &height);

  // The folder name is fixed, so two reads running at once need different scratch folders.
  // Removing it first keeps files of an interrupted run out of the member list.
  std::string dest = scratchDir + "/vem-read";
  RemoveTree(dest);
  ::mkdir(scratchDir.c_str(), 0775);
  ::mkdir(dest.c_str(), 0775);
  String destDir;
  destDir.Construct(dest.c_str());
  bool ok = Zent::NoteUnzip::Unzip(&path, &destDir, password, true, nullptr);
  if (!ok) {
    *error = "the archive does not unpack";
    RemoveTree(dest);
    return false;
  }
  ListFiles(dest, "", &note->members);
  // Sorting makes the list independent of the order in which the folder was read.
  std::sort(note->members.begin(), note->members.end());

  if (!ReadNoteHeader(dest + "/note.note", note)) {
    *error = "note.note does not read";
    RemoveTree(dest);
    return false;
  }

  std::vector<std::string> ids;
  if (!ReadPageIds(dest + "/pageIdInfo.dat", &ids)) {
    *error = "pageIdInfo.dat does not read";
    RemoveTree(dest);
    return false;
  }

  // media and context are handed to the pages as plain addresses, so both must outlive each page.
  // They do, since a page is deleted within its own loop pass.
  Zent::MediaFileManager media;
  media.Construct(&destDir);
  media.Load(false);
  Zent::ReservedData context;
  context.mediaFileManager = &media;
  context.internalDirectory = new String();
  context.internalDirectory->Construct(dest.c_str());
  context.cacheName = new String();
  context.cacheName->Construct("vem-read");
  context.noteWidth = width;
  context.noteHeight = static_cast<float>(height);
  context.ownerThreadId = static_cast<long>(Zent::GetThreadSelfId());
  context.readOnly = true;

  ok = true;
  for (const std::string& id : ids) {
    Zent::PageDoc* page = new Zent::PageDoc();
    Page out;
    out.id = id;
    String file;
    file.Construct((dest + "/" + id + ".page").c_str());
    if (!page->Construct()) {
      // This page was never attached, so it is deleted without OnClose and OnDetach.
      delete page;
      *error = "a page does not construct";
      ok = false;
      break;
    }
    page->OnAttach(reinterpret_cast<long>(&context));
    // The objects are loaded only when the header has loaded, because || stops at the first
    // failure.
    if (!page->LoadHeader(&file, width, 25, false, false) || !page->LoadObject()) {
      *error = "page " + id + " does not load";
      ok = false;
    } else {
      out.width = page->GetWidth();
      out.height = page->GetHeight();
      out.tagCount = page->GetTagCount();
      for (int i = 0; i < page->GetObjectCount(true); ++i) {
        out.objects.push_back(DescribeObject(page->GetObject(i)));
        // The page is added to note->pages after this loop, so the current size is the index it is
        // about to get.
        if (visit) visit(static_cast<int>(note->pages.size()), page->GetObject(i));
      }
    }
    page->OnClose();
    page->OnDetach();
    delete page;
    // A page that failed to load is added too, with its id but without objects, before the loop
    // ends. It is therefore the last entry when Read returns false here.
    note->pages.push_back(out);
    if (!ok) break;
  }
  // Reached after page failures as well; the earlier returns remove the folder themselves.
  // note->members then names files that no longer exist on disk.
  RemoveTree(dest);
  return ok;
}

std::string Describe(const Note& note) {
  std::ostringstream out;
  out << "locked: " << (note.locked ? "yes" : "no") << "\n";
  out << "favourite: " << (note.favourite ? "yes" : "no") << "\n";
  int pictures = 0, audio = 0, attached = 0;
  for (const std::string& m : note.members) {
    // rfind with position 0 can match only at the start, which makes it a prefix test. The index
    // attach/attachInfo.dat is not counted below, yet it is still printed as a member.
    if (m.rfind("media/image", 0) == 0 || m.rfind("media/data", 0) == 0) ++pictures;
    if (m.rfind("attach/", 0) == 0 && m != "attach/attachInfo.dat") ++attached;
    (void)audio;
  }
  out << "media pictures: " << pictures << ", attached files: " << attached << "\n";
  for (const std::string& m : note.members) {
    if (m.rfind("media/", 0) == 0 || m.rfind("attach/", 0) == 0) out << "  member " << m << "\n";
  }
  out << "application: " << note.appName << "\n";
  for (const auto& kv : note.ints) out << "note " << kv.first << " = " << kv.second << "\n";
  for (const auto& kv : note.arrays) {
    out << "note " << kv.first << " =";
    for (const std::string& v : kv.second) out << " \"" << v << "\"";
    out << "\n";
  }
  out << "pages: " << note.pages.size() << "\n";
  const char* kinds[] = {"?", "stroke", "text box", "image", "container"};
  // A std::function rather than auto, because the lambda calls itself for the children of a
  // container. depth sets the indent: 2 spaces for objects on a page, 4 for children of a
  // container there.
  std::function<void(const Object&, int)> line = [&](const Object& o, int depth) {
    out << std::string(static_cast<size_t>(depth) * 2, ' ')
        << (o.type >= 1 && o.type <= 4 ? kinds[o.type] : kinds[0]);
    char rect[96];
    std::snprintf(rect, sizeof rect, " [%.1f %.1f %.1f %.1f]", o.left, o.top, o.right, o.bottom);
    out << rect;
    if (o.rotation != 0) out << " rotation " << o.rotation;
    for (const auto& kv : o.ints) out << " " << kv.first << "=" << kv.second;
    for (const auto& kv : o.strings) {
      std::string v = kv.second;
      // Keeps the file name only, so the output does not depend on the folder. Without a slash
      // rfind gives npos, and npos + 1 wraps to 0, which keeps the whole string.
      if (kv.first == "FilePath") v = v.substr(v.rfind('/') + 1);
      out << " " << kv.first << "=\"" << v << "\"";
    }
    if (o.type == 2) {
      std::string text = o.text;
      // Turns each newline into a backslash and an n so that an object stays on one line. The
      // search resumes at the replaced place, and the inserted characters hold no newline, so it
      // ends.
      for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos;) text.replace(p, 1, "\\n");
      out << " text=\"" << text << "\" spans=" << o.spanCount;
      if (o.readOnly) out << " read-only";
      if (o.backgroundColor) {
        // 24 bytes leave room for the 16 hex digits of a 64-bit long.
        char c[24];
        std::snprintf(c, sizeof c, "%08lX", o.backgroundColor);
        out << " background=" << c;
      }
      if (o.lineBorderWidth > 0) out << " border=" << o.lineBorderWidth;
    }
    if (o.type == 3 && o.borderType) out << " borderType=" << o.borderType;
    if (o.type == 1) {
      char c[24];
      std::snprintf(c, sizeof c, "%08lX", o.strokeColor);
      out << " color=" << c << " size=" << o.penSize << " pen=\"" << o.penName << "\" points="
          << o.pointCount << (o.replayOnly ? " replay-only" : "");
    }
    out << "\n";
    if (o.type == 2) {
      for (const std::string& s : o.spans) {
        out << std::string(static_cast<size_t>(depth) * 2 + 4, ' ') << "span " << s << "\n";
      }
    }
    for (const Object& c : o.children) line(c, depth + 1);
  };
  for (size_t i = 0; i < note.pages.size(); ++i) {
    const Page& p = note.pages[i];
    int byKind[5] = {0, 0, 0, 0, 0};
    // Counts only the objects directly on the page: a container with two images adds one container
    // and no image. Unknown types go to slot 0, which is not printed, so they show only as a total
    // larger than the sum of the kinds.
    for (const Object& o : p.objects) ++byKind[o.type >= 1 && o.type <= 4 ? o.type : 0];
    out << "page " << i + 1 << ": " << p.width << " x " << p.height << ", tags " << p.tagCount
        << ", objects " << p.objects.size() << " (strokes " << byKind[1] << ", text boxes "
        << byKind[2] << ", images " << byKind[3] << ", containers " << byKind[4] << ")\n";
    for (const Object& o : p.objects) line(o, 1);
  }
  return out.str();
}

}  // namespace vem
