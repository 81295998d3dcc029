// Binding an object's media file in its note's MediaFileManager when it is
// attached, and releasing it when it is detached.
#pragma once

namespace Zent {

class ObjectBaseImpl;

// After the context copy was taken: binds the kept media path (or resolves the
// media id read from a record) in the context's media file manager.
void BindMediaOnAttach(ObjectBaseImpl* impl);
// Releases the media id and sets it to -1; a release the manager refuses is
// logged and the id is dropped all the same.
void ReleaseMediaOnDetach(ObjectBaseImpl* impl);

}  // namespace Zent
