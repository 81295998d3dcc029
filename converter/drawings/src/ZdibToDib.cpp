/*
 * Inflates a zlib-compressed picture file into a ".dib" file beside it and, on request, loads that
 * file as a Bitmap. ZdibToBmpConvert goes through ZdibToDibConvert, which has inf do the
 * inflating, and then reads header and pixels back from disk. Both share the object's one path
 * buffer, so a returned path holds only until the next conversion or the object's destruction.
 * ZdibToDibConvert leaves its finished file to the caller, while ZdibToBmpConvert removes it.
 * Failures come back as null.
 */
#include "drawings/ZdibToDib.h"

#include <base/Bitmap.h>
#include <base/BitmapFactory.h>
#include <content/ByteReader.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace Zent {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The ".dib" is written into the unpacked note; a link planted there by the
// archive must not send the inflated bytes anywhere else.
FILE* OpenForWriting(const char* path) {
  // O_NOFOLLOW fails the open when the last path component is a symbolic link; an ordinary file
  // already there is emptied and reused.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  // Once fdopen succeeds, fclose also closes the descriptor; until then it has to be closed here.
  if (!f) {
    ::close(fd);
    unlink(path);
  }
  return f;
}

}  // namespace

class ZdibToDibImpl {
 public:
  char dibPath[ZdibToDib::kPathSize] = {};
};

ZdibToDib::ZdibToDib() : mImpl(new ZdibToDibImpl) {}

ZdibToDib::~ZdibToDib() { delete mImpl; }

bool ZdibToDib::Create() { return true; }

// Returns Z_OK only when the stream's end was reached and written; Z_ERRNO stands for a null or
// failing file. Both files stay open for the caller to close.
int ZdibToDib::inf(FILE* source, FILE* destination, uint64_t limit) {
  if (!source || !destination) return Z_ERRNO;
  z_stream strm{};
  int ret = inflateInit(&strm);
  if (ret != Z_OK) return ret;
  unsigned char in[kChunk];
  unsigned char out[kChunk];
  do {
    strm.avail_in = static_cast<uInt>(fread(in, 1, kChunk, source));
    if (ferror(source)) {
      inflateEnd(&strm);
      return Z_ERRNO;
    }
    if (strm.avail_in == 0) break;  // the input ended before the stream did
    strm.next_in = in;
    // A full output buffer may mean more is pending, so the same input is drained until inflate
    // leaves room in it.
    do {
      strm.avail_out = kChunk;
      strm.next_out = out;
      ret = inflate(&strm, Z_NO_FLUSH);
      if (ret == Z_STREAM_ERROR) {
        inflateEnd(&strm);
        return Z_STREAM_ERROR;
      }
      if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
      if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
        inflateEnd(&strm);
        return ret;
      }
      // The limit is tested before this piece is written, so the destination gets at most limit
      // bytes.
      size_t have = kChunk - strm.avail_out;
      if (strm.total_out > limit) {
        // A stream that inflates past any picture's size would only fill the disk.
        inflateEnd(&strm);
        return Z_DATA_ERROR;
      }
      if (fwrite(out, 1, have, destination) != have || ferror(destination)) {
        inflateEnd(&strm);
        return Z_ERRNO;
      }
    } while (strm.avail_out == 0);
  } while (ret != Z_STREAM_END);
  inflateEnd(&strm);
  // Input that ran out leaves ret at another value, such as inflateInit's Z_OK for an empty file,
  // and becomes Z_DATA_ERROR.
  return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

void ZdibToDib::zerr(int code) {
  fputs("zpipe: ", stderr);
  switch (code) {
    case Z_VERSION_ERROR:
      fputs("zlib version mismatch!\n", stderr);
      break;
    case Z_MEM_ERROR:
      fputs("out of memory\n", stderr);
      break;
    case Z_DATA_ERROR:
      fputs("invalid or incomplete deflate data\n", stderr);
      break;
    case Z_STREAM_ERROR:
      fputs("invalid compression level\n", stderr);
      break;
    default:
      break;
  }
}

const char* ZdibToDib::ZdibToDibConvert(const char* path) {
  std::memset(mImpl->dibPath, 0, sizeof mImpl->dibPath);
  if (!path) return nullptr;
  size_t length = strlen(path);
  if (length < 5) return nullptr;
  // The last five characters are replaced whatever they are: "a/fg.zdib" has length 9 and stem 4,
  // giving "a/fg.dib".
  size_t stem = length - 5;
  static constexpr char kDib[] = ".dib";
  if (stem + sizeof kDib > sizeof mImpl->dibPath) return nullptr;
  FilePtr source(fopen(path, "rb"));
  if (!source) return nullptr;
  std::memcpy(mImpl->dibPath, path, stem);
  std::memcpy(mImpl->dibPath + stem, kDib, sizeof kDib);
  FILE* destination = OpenForWriting(mImpl->dibPath);
  if (!destination) {
    std::memset(mImpl->dibPath, 0, sizeof mImpl->dibPath);
    return nullptr;
  }
  int ret = inf(source.get(), destination, kMaxDibSize);
  // Bytes still buffered must reach the file before it counts as written.
  if (fclose(destination) != 0 && ret == Z_OK) ret = Z_ERRNO;
  if (ret != Z_OK) {
    zerr(ret);
    // What was written is no picture: it goes now rather than into a note.
    unlink(mImpl->dibPath);
    std::memset(mImpl->dibPath, 0, sizeof mImpl->dibPath);
    return nullptr;
  }
  return mImpl->dibPath;
}

Bitmap* ZdibToDib::ZdibToBmpConvert(const char* path) {
  std::memset(mImpl->dibPath, 0, sizeof mImpl->dibPath);
  const char* dib = ZdibToDibConvert(path);
  if (!dib) return nullptr;

  Bitmap* bitmap = nullptr;
  if (FilePtr file{fopen(dib, "rb")}) {
    unsigned char header[kHeaderSize];
    if (fread(header, 1, sizeof header, file.get()) == sizeof header) {
      ByteReader reader(header, sizeof header);
      int32_t width = 0, height = 0;
      reader.Skip(4);
      reader.GetI32(&width);
      reader.GetI32(&height);
      if (reader.Ok() && width >= 1 && width <= kMaxSide && height >= 1 && height <= kMaxSide) {
        // The first factor is 64 bits wide, so the product is not formed in 32 bits; 30 x 20 gives
        // 2400 bytes.
        uint64_t size = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
        // The file must hold every pixel the header announces before memory is
        // taken for them.
        struct stat st;
        bool whole = fstat(fileno(file.get()), &st) == 0 &&
                     static_cast<uint64_t>(st.st_size) >= kHeaderSize + size;
        std::unique_ptr<uint8_t[]> pixels(whole ? new (std::nothrow) uint8_t[size] : nullptr);
        if (pixels && fread(pixels.get(), 1, size, file.get()) == size) {
          bitmap = BitmapFactory::CreateBitmap(pixels.get(), width, height, width * 4,
                                               Bitmap::FORMAT_32BPP, true);
        }
      }
    }
  }
  // The file is closed by now, and it goes whether or not a bitmap was made.
  unlink(dib);
  return bitmap;
}

}  // namespace Zent
