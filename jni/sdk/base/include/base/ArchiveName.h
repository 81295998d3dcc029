// ArchiveName: the checks every reader of a zip archive makes on a member's name
// before it writes the member below a destination folder (the KAV unpacker and
// both note-archive readers use them). Pure functions on the name's bytes; any
// thread may call them.
#pragma once

namespace Zent {

// '/' or '\\': archives made by some Windows tools separate with backslashes.
bool IsArchiveSeparator(char c);

// True when the name could lead outside the destination folder: "../" anywhere,
// or a ".." component (also a last one, or one between backslashes). A leading
// separator is the caller's to judge: the KAV unpacker refuses it, the note
// readers drop it.
bool ArchiveNameLeavesFolder(const char* name);

// The file part of a name: what follows its last separator (empty for a folder).
const char* ArchiveNameFilePart(const char* name);

}  // namespace Zent
