#include "convert/Convert.h"

#include <android/log.h>
#include <base/String.h>
#include <base/StringUtf8.h>
#include <document/NoteDoc.h>
#include <document/NoteFile.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "convert/ConvertKavToVem.h"
#include "convert/MakeNoteDoc.h"
#include "ConvertSupport.h"

namespace Zent {

using convert_support::Text;

namespace {

// One conversion at a time in the process.
std::mutex g_convertMutex;

constexpr char kSdkFolder[] = "/ZentSDK30";
constexpr char kNoMedia[] = "/.nomedia";

// The folder under workDir where the note's cache folders and the lock's work
// folder are made. True when it stands; *made tells whether this call made it.
bool MakeSdkFolder(const std::string& workDir, bool* made) {
  *made = false;
  std::string sdk = workDir + kSdkFolder;
  struct stat st;
  if (::lstat(sdk.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (::mkdir(sdk.c_str(), 0775) != 0) return false;
  *made = true;
  std::string nomedia = sdk + kNoMedia;
  int fd = ::open(nomedia.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0664);
  if (fd >= 0) ::close(fd);
  return true;
}

// Removes the folder made by MakeSdkFolder when only its ".nomedia" is left.
void RemoveSdkFolder(const std::string& workDir) {
  std::string sdk = workDir + kSdkFolder;
  std::string nomedia = sdk + kNoMedia;
  if (::rmdir(sdk.c_str()) == 0) return;
  struct stat st;
  if (::lstat(nomedia.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  ::unlink(nomedia.c_str());
  if (::rmdir(sdk.c_str()) != 0) {
    // Something else lives there: the marker goes back.
    int fd = ::open(nomedia.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0664);
    if (fd >= 0) ::close(fd);
  }
}

// True when the engine's String holds the path's bytes unchanged. The note's
// paths reach the file system through it: its UTF-8 decoding stops at a byte
// that cannot begin a character and its UTF-8 form ends at a U+0000 (a Java NUL,
// C0 80), so another path would be written ("a" for "a<NUL>b.vem").
bool EngineHoldsPath(const char* path) {
  String text;
  if (!text.Construct(path)) return false;
  StringUtf8 back;
  return back.Make(&text) == 0 && std::strcmp(back.Get(), path) == 0;
}

}  // namespace

Convert::Convert() = default;

Convert::~Convert() { delete mNoteDoc; }

const char* Convert::ConvertKAV(const char* kavPath, const char* vemPath, const char* workDir,
                                const char* password, jobject context, int targetWidth,
                                int targetHeight) {
  __android_log_print(ANDROID_LOG_WARN, nullptr, "KavConverter Convert :: ConvertKAV");
  if (!kavPath || !vemPath || !*vemPath || !workDir || targetWidth <= 0 || targetHeight <= 0) {
    return nullptr;
  }
  if (!EngineHoldsPath(vemPath) || !EngineHoldsPath(workDir)) return nullptr;
  std::lock_guard<std::mutex> lock(g_convertMutex);

  ConvertKavToVem kav;
  if (!kav.Create(kavPath, workDir)) return nullptr;

  bool saved = false;
  bool madeSdkFolder = false;
  if (kav.ConvertManager(password) && MakeSdkFolder(workDir, &madeSdkFolder)) {
    MakeNoteDoc builder(context, targetWidth, targetHeight);
    builder.Create(workDir, kav.GetXMLInfo());
    mNoteDoc = builder.GetNoteDoc();

    mNoteDoc->SetAppName(Text(kAppName));
    Text vem(vemPath);
    // The save writes vemPath + ".tmp" first; a save that fails at the rename
    // leaves it behind, and a failed conversion leaves nothing it made.
    const std::string partial = std::string(vemPath) + ".tmp";
    struct stat st;
    const bool partialExisted = ::lstat(partial.c_str(), &st) == 0;
    saved = mNoteDoc->Save(vem);
    if (!saved && !partialExisted && ::lstat(partial.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      ::unlink(partial.c_str());
    }
    mNoteDoc->Close(true);
    delete mNoteDoc;
    mNoteDoc = nullptr;

    if (saved) {
      SetFavorite(vemPath, kav.GetXMLInfo());
      SetPassword(workDir, vemPath, password);
    }
    builder.Destroy();
  }
  kav.Destroy();
  if (madeSdkFolder) RemoveSdkFolder(workDir);
  return saved ? vemPath : nullptr;
}

bool Convert::SetFavorite(const char* vemPath, const XMLInfo* model) {
  bool favorite = model && model->settingsXml &&
                  model->settingsXml->GetSettings().pageFavorite[0] == '1';
  return NoteFile::SetFavorite(Text(vemPath), favorite);
}

bool Convert::SetPassword(const char* appDir, const char* vemPath, const char* password) {
  if (!password) return false;
  return NoteFile::Lock(Text(appDir), Text(vemPath), Text(password));
}

bool Convert::SetCoverImage(const char* appDir, const char* vemPath, const char* password,
                            const XMLInfo* model) {
  if (!model || model->mCoverImagePath[0] == '\0') return false;
  char path[529];
  std::strncpy(path, model->mCoverImagePath, sizeof path - 1);
  path[sizeof path - 1] = '\0';
  static const char kMarker[] = "kav_coverimage_";
  static const char kReplacement[] = "1_image_";
  if (char* marker = std::strstr(path, kMarker)) std::memcpy(marker, kReplacement, 3);
  if (std::rename(model->mCoverImagePath, path) != 0) return false;
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::fclose(file);
  Text pw(password);
  const String* secret = password ? static_cast<const String*>(pw) : nullptr;
  return NoteFile::SetCoverImage(Text(appDir), Text(vemPath), secret, Text(path));
}

}  // namespace Zent
