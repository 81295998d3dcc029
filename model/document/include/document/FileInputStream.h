// FileInputStream: IInputStream over a POSIX file descriptor, unbuffered (each Read
// is one read call). Log tag "Model_FileInputStream".
//
// Two-phase and ownership as FileOutputStream (FileOutputStream.h), except that
// Close does not sync. Every operation but Construct on a stream that is not
// constructed (or was closed) fails with 8: Read, Tell, Skip and GetFileDescriptor
// give -1, Seek false.
#pragma once

#include "document/IInputStream.h"

namespace Zent {

class String;
class FileInputStreamImpl;

class FileInputStream : public IInputStream {
 public:
  FileInputStream();
  virtual ~FileInputStream();

  FileInputStream(const FileInputStream&) = delete;
  FileInputStream& operator=(const FileInputStream&) = delete;

  // Drops the kept path and closes the descriptor; close's result.
  int Close() override;
  // One read of up to length bytes into buffer + offset: the count (0 at the end),
  // -1 on failure ("Read - Read failure. errno = %d", 11). A null buffer or a
  // negative offset or length: -1 with 7.
  int Read(unsigned char* buffer, int offset, int length) override;
  int Read(unsigned char* buffer, int length) override;
  int Tell() override;
  // "Seek - Seek failure. errno = %d", 11 on failure.
  bool Seek(int offset, int origin) override;
  // Moves by count from the current position and returns the distance moved (the
  // position may pass the end). "Skip - Skip failure. errno = %d", 11, -1.
  int Skip(int count) override;

  // Opens the UTF-8 path read-only. Null or empty path: "Construct - (filePath ==
  // NULL || filePath->IsEmpty() == true)", 7; memory: 2; open fails: "Construct -
  // Fail to open file(%s). errno = %d", 11.
  virtual bool Construct(const String* path);
  // Adopts an open descriptor without checking it.
  virtual bool Construct(int descriptor);
  virtual int GetFileDescriptor() const;

 private:
  FileInputStreamImpl* impl_;
};

}  // namespace Zent
