#include "ObjectMediaBinding.h"

#include <android/log.h>

#include <new>

#include "ObjectBaseImpl.h"
#include "base/Error.h"
#include "content/MediaFileManager.h"
#include "content/ReservedData.h"

#define LOG_TAG "Model_ObjectBase"
#include "ContentLog.h"

namespace Zent {

namespace {

void DropPath(ObjectBaseImpl* impl) {
  delete impl->mediaPath;
  impl->mediaPath = nullptr;
}

// A kept path (from an earlier attach) is bound again and replaced by the bound
// file's own path.
void BindPath(ObjectBaseImpl* impl, MediaFileManager* media) {
  impl->mediaId = media->Bind(impl->mediaPath);
  if (impl->mediaId == -1) {
    LOGE("[OnAttach] MediaFileManager Bind() -> Failed");
    DropPath(impl);
    return;
  }
  if (!media->GetFilePathById(impl->mediaId, impl->mediaPath)) {
    LOGE("[OnAttach] MediaFileManager GetFilepathById() -> Failed");
    DropPath(impl);
    impl->mediaId = -1;
  }
}

// An id read from a record gets the path of its file.
void ResolveId(ObjectBaseImpl* impl, MediaFileManager* media) {
  impl->mediaPath = new (std::nothrow) String();
  if (impl->mediaPath == nullptr) {
    LOGE("[OnAttach] M->uri = new(std::nothrow) String() -> Failed");
    ZENT_NATIVE_ERROR(LOG_TAG, E_OUT_OF_MEMORY);
    impl->mediaId = -1;
    return;
  }
  if (!impl->mediaPath->Construct()) {
    LOGE("[OnAttach] M->uri->Construct() -> Failed");
    DropPath(impl);
    impl->mediaId = -1;
    return;
  }
  if (!media->GetFilePathById(impl->mediaId, impl->mediaPath)) {
    LOGE("[OnAttach] MediaFileManager GetFilepathById() -> Failed");
    DropPath(impl);
    impl->mediaId = -1;
  }
}

}  // namespace

void BindMediaOnAttach(ObjectBaseImpl* impl) {
  MediaFileManager* media = impl->attachContext->mediaFileManager;
  if (media == nullptr) {
    LOGE("[OnAttach] mediaFileManager = NULL");
    return;
  }
  if (impl->mediaPath != nullptr) {
    BindPath(impl, media);
  } else if (impl->mediaId != -1) {
    ResolveId(impl, media);
  }
}

void ReleaseMediaOnDetach(ObjectBaseImpl* impl) {
  MediaFileManager* media = impl->attachContext->mediaFileManager;
  if (impl->mediaId == -1 || media == nullptr) return;
  // A refused release still ends the binding: the id belongs to the manager the
  // object is leaving, and the context copy that names it must go with it.
  if (!media->Release(impl->mediaId)) {
    LOGE("Ondetach - mediaFileManager->Release(%d) - failed", impl->mediaId);
  }
  impl->mediaId = -1;
}

}  // namespace Zent
