// NoteZip: writes a note archive, the zip part of a note file. Log tag "Model_Zip".
//
// Member-list mode: Construct on the cache folder, Add the members (paths relative
// to it, "/" separated, also their names in the archive) in the order they must
// appear, then Zip into an output stream (the note save) or into a file. Zip does
// not change the list, so it may be zipped again. The same path may stand twice;
// both are zipped.
//
// Folder mode: the static Zip packs a whole folder tree (or one file) into a file.
//
// Members are deflated (level 1) when their compress flag allows it and their
// extension is not one of an already compressed kind (IsCompressedFileName), else
// stored. With a password every member but the named entry (the cover image) is
// encrypted with the traditional zip cipher. Every member carries the UTF-8 name
// flag. Archives carry no comment.
//
// A failure in the middle leaves the members written so far and still closes the
// archive, but Zip returns false: a false result means the output is not a usable
// note archive.
//
// Two-phase: operations before Construct fail with E_INVALID_STATE (8); a second
// Construct fails with 4. One NoteZip is used by one thread.
#pragma once

namespace Zent {

class String;
class IOutputStream;
class NoteZipImpl;

class NoteZip {
 public:
  NoteZip();
  // Frees the member list and the root.
  ~NoteZip();

  NoteZip(const NoteZip&) = delete;
  NoteZip& operator=(const NoteZip&) = delete;

  // Keeps a copy of the root folder and makes the empty list. Null root:
  // "Construct - (inputRootPath == NULL)", 7; memory: 2.
  bool Construct(const String* root);

  // Appends a member. Null path: "Add - (filePath == NULL)", 7; no memory for the
  // record: false with 2 (the list is unchanged).
  bool Add(const String* path, bool compress);
  // Removes the first member with exactly this path; true whether or not one was
  // found. Null path: "Delete - (filePath == NULL)", 7.
  bool Delete(const String* path);
  // Removes every member.
  bool DeleteAll();

  // Zips the list into the stream from its current position (the stream is not
  // closed). password null or empty: no encryption; namedEntry (may be null) names
  // the member that stays plain. Empty list: 8 (nothing written); no memory: 2; the
  // writer cannot be opened: "stream can not opened!", 11; the archive cannot be
  // finished: "error in closing the zip file.", 11; a member that fails: its own
  // message and code (11 when its file cannot be opened or read).
  bool Zip(IOutputStream* stream, const String* password, const String* namedEntry);
  // The same into a file that is created or truncated. Null or empty path:
  // "Zip1 - ((outputPath == NULL) || (outputPath->IsEmpty() == true))", 7; open
  // fails: "Zip1 - error opening %s, errorNo : %d", 11; the close fails: "Zip1 -
  // error in closing the zip file.", 1.
  bool Zip(const String* outputPath, const String* password, const String* namedEntry);

  // Folder mode: every regular file below inputPath under its relative path
  // (symbolic links are skipped), or inputPath alone when it is a file (then always
  // deflated). Any non-null password encrypts, even an empty one; the member whose
  // relative path equals excludedName stays plain. Null or empty input: "Zip2 -
  // input path is invalid.", 7; output: "Zip2 - output file name is invalid.", 7;
  // open fails: "Zip2 - error opening %s", 11; the input cannot be examined: 11
  // (the output then holds an empty archive); the close fails: "Zip2 - error in
  // closing %s", 1.
  static bool Zip(const String* inputPath, const String* outputPath, const char* password,
                  const String* excludedName);

 private:
  bool __ZipMembers(void* archive, bool stream, const String* password, const String* namedEntry);

  NoteZipImpl* impl_;
};

// The compression rule: true when a file of this name is kept stored because its
// data are compressed already (see Zent_ZipOSAdapter::IsCompressedFileName).
bool IsCompressedFileName(const String* path);
bool IsCompressedFileName(const char* path);

}  // namespace Zent
