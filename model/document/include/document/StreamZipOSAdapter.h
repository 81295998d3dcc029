// Zent_StreamZipOSAdapter: how the stream writer and reader turn a member name into
// the bytes they store. Names are stored as the caller gives them (UTF-8), so the
// adapter hands the same text back and has nothing to free.
#pragma once

class Zent_StreamZipOSAdapter {
 public:
  // The name to store (name itself) and its byte length (strlen) in *length. A null
  // name gives null and length 0.
  static const char* GetLengthOfFileName(const char* name, unsigned int* length);
  // Nothing to prepare or free.
  static void InitFileName(const char* name);
  static void DeletePoiter(const char* name);

  Zent_StreamZipOSAdapter() = delete;
};
