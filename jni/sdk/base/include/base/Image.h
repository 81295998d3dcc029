// Image: questions about image files (type by magic bytes, support, size) and
// resizing of image files. Static members only. Log tag "ZentBase_Image".
//
// Every image file may come from an untrusted note: headers are read within the
// file's bytes, and sizes are checked in 64 bits before anything is allocated.
#pragma once

namespace Zent {

class String;

class Image {
 public:
  enum CodecType {
    CODEC_UNKNOWN = 0,
    CODEC_PNG = 1,
    CODEC_JPEG = 2,
    CODEC_BMP = 3,
    CODEC_WBMP = 4,
    CODEC_GIF = 5,
    CODEC_TIFF = 6,    // recognised, never decoded
    CODEC_WEXLOR = 7,  // kzv file of the in-house screen codec
    CODEC_RAW = 8,     // the engine's own "raw" pixel dump
  };

  struct Info {
    int width;
    int height;  // a top-down BMP reports its height negative, as stored
    int type;    // a CodecType
  };

  // The codec type from the file's first 8 bytes, tested in the order raw, PNG,
  // JPEG, GIF, TIFF, BMP, WBMP (00 00), kzv (bytes 4-5 AA 00 or AA 01); the first
  // match wins, CODEC_UNKNOWN when none does. Null path: 7. A file that cannot be
  // opened: "[GetCodecType] errno = %d", 11. Shorter than 8 bytes: 7,
  // "[GetCodecType] Fail fread". Each of these gives CODEC_UNKNOWN.
  static int GetCodecType(const String* path);

  // True for PNG, JPEG, BMP, WBMP, GIF and kzv files; otherwise false with
  // "Unsupported Image type[%d]" (raw and TIFF files are not supported here).
  // Null path: false with 7.
  static bool IsSupportedImage(const String* path);

  // Fills info from the file's header (PNG, JPEG, BMP, WBMP, GIF, kzv) and returns
  // true. Null path or info: 7. Another type: "Unsupported codec[%d] type !",
  // "Fail GetInfo!", false without a code. A file that cannot be opened: 11; a
  // header that cannot be read: the format's code (PNG 7 or 1, JPEG 1, BMP 6,
  // WBMP 11 when short and 6 when its sizes are unreadable, GIF 11, kzv 11).
  static bool GetInfo(const String* path, Info* info);

  // Decodes src (PNG, JPEG, BMP, GIF or kzv), scales it by nearest neighbour to
  // width x height and writes it to dest in the source's format (JPEG at quality
  // 100). With keepRatio the size is fitted to the source's aspect (a BMP source
  // then gets sides that are multiples of 4, at least 4). Null path or a side
  // below 1: 7; so is a size whose pixels would pass the allocatable range.
  // Another type: 1. A failed read keeps the reader's code; a failed write
  // records 1. When dest names src itself, the picture is written to a sibling
  // file and renamed over src only on success, so a failure never destroys the
  // original.
  static bool ResizeImage(const String* src, const String* dest, int width, int height,
                          bool keepRatio);
  // The same, writing over the source.
  static bool ResizeImage(const String* path, int width, int height, bool keepRatio);

  Image() = delete;

 private:
  static bool __getInfoPNG(const String* path, Info* info);
  static bool __getInfoJPEG(const String* path, Info* info);
  static bool __getInfoBMP(const String* path, Info* info);
  static bool __getInfoWBMP(const String* path, Info* info);
  static bool __getInfoGIF(const String* path, Info* info);
  static bool __getInfoWEXLOR(const String* path, Info* info);
  static bool __resize(const String* src, const String* dest, int width, int height,
                       bool keepRatio);
};

}  // namespace Zent
