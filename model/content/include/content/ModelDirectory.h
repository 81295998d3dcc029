// Recursive delete, copy and merge of directory trees.
//
// The walks examine entries with lstat and never follow symbolic links: a link is
// handled as an entry of its own (deleted, moved or, by the copy, left out), never
// entered or read through. Entry paths are built to their exact length; an entry
// whose path cannot be built (memory) is skipped, never cut. Log tag
// "Model_Common"; paths appear in messages through _CHAR_FILE.
#pragma once

namespace Zent {

class String;

// Removes the tree at path. The directory cannot be opened:
// "DeleteDirectory - Fail opendir [%s]. errno = %d", 11, false. An entry that cannot
// be examined (11), unlinked ("DeleteDirectory - Fail unlink [%s]. errno = %d") or
// removed ("DeleteDirectory - Fail DeleteDirectory [%s]") ends the walk, so the
// final rmdir then fails: "DeleteDirectory - Fail rmdir [%s]. errno = %d", 11, false.
// True when the top directory was removed. A null path: false with 7.
bool DeleteDirectory(const char* path);

// Copies the tree src into dest (made with mode 0777); the same path gives true at
// once. When dest cannot be made: false with 11, unless allowExisting and dest
// exists. src cannot be opened: "ZentCopyDirectory - Fail opendir [%s], errno =
// [%d]", 11. Regular files are copied with ZentCopyFile (failure: "ZentCopyDirectory
// - Fail to copy file [%s]"), subdirectories recursively (failure: "ZentCopyDirectory
// - Fail to copy directory [%s]"); other entries (links, pipes, devices) are left
// out. An entry that cannot be examined records 11. After any failure the copy
// stops and false is returned; a dest that this call made is deleted again, while a
// dest that existed before (allowExisting) is kept with what was already copied into
// it. A null path: false with 7.
bool ZentCopyDirectory(const char* dest, const char* src, bool allowExisting);

// The String form: both paths converted to UTF-8. A null path or one that yields no
// UTF-8 logs "ZentCopyDirectory - dest is invalid." or "ZentCopyDirectory - src is
// invalid." and gives false without a code; memory: 2.
bool ZentCopyDirectory(const String* dest, const String* src, bool allowExisting);

// Moves the files of the tree src into dest (made with mode 0777 when missing:
// failure "ZentMergeDirectory - Fail to make directory [%s], errno = [%d]", 11); the
// same path gives true at once. src cannot be opened: "ZentMergeDirectory - Fail
// opendir [%s], errno = [%d]", 11. A file whose name already exists in dest stays
// where it is and the one in dest is kept, unless overwrite, which unlinks the one in
// dest first (failure: "ZentMergeDirectory - Fail to delete file [%s]"); files are
// moved with rename (failure: "ZentMergeDirectory - Fail to move file [%s]");
// subdirectories are merged recursively into the same name (failure:
// "ZentMergeDirectory - Fail to merge directory [%s]"). The first failure stops the
// merge with false, leaving what was moved in dest; only an entry that cannot be
// examined records a code (11). src keeps its directories and the files not moved.
// A null path: false with 7.
bool ZentMergeDirectory(const char* dest, const char* src, bool overwrite);

// The String form, with "ZentMergeDirectory - dest is invalid." and
// "ZentMergeDirectory - src is invalid."; memory: 2.
bool ZentMergeDirectory(const String* dest, const String* src, bool overwrite);

}  // namespace Zent
