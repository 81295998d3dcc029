// The image-file readers and writers behind Image and BitmapFactory.
//
// Pixel buffers: four bytes per pixel R, G, B, A, colour not premultiplied, rows
// from top to bottom. A reader returns a new array (new[] of uint8_t, owned by the
// caller, freed with delete[]) and sets *width, *height and *rowBytes (width * 4,
// except for raw files, which keep their own row size); on failure it returns null
// with the calling thread's error code set. A writer returns non-zero on success;
// a failed write, flush or close of the file is a failure (11), and a writer that
// fails after opening its file may leave a partial file behind.
//
// Every file may be untrusted: sizes are checked in 64 bits before any buffer is
// made, and a non-positive size or a byte count beyond kMaxImageBytes fails with 6.
// Log tags "ZentBase_BitmapFactoryInternal" and, for kzv, "..._BitmapFactoryInternalSC".
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace Zent {

class String;

// Largest pixel buffer a reader makes: every row and the whole buffer stay
// addressable with the int rowBytes and sizes the engine passes around.
constexpr int64_t kMaxImageBytes = 0x7FFFFFFF;

// True when width and height are at least 1 and width * height * 4 bytes do not
// exceed kMaxImageBytes; *bytes (when given) receives that count.
bool IsValidImageSize(int64_t width, int64_t height, int64_t* bytes = nullptr);

uint8_t* read_png_argb(const String* path, int* width, int* height, int* rowBytes);
uint8_t* read_jpeg_argb(const String* path, int* width, int* height, int* rowBytes);
uint8_t* read_bmp_argb(const String* path, int* width, int* height, int* rowBytes);
uint8_t* read_wbmp_argb(const String* path, int* width, int* height, int* rowBytes);
uint8_t* read_gif_argb(const String* path, int* width, int* height, int* rowBytes);
uint8_t* read_raw_argb(const String* path, int* width, int* height, int* rowBytes);
uint8_t* read_wexlor_argb(const String* path, int* width, int* height, int* rowBytes);
// The same from a kzv file held in memory: size bytes at data.
uint8_t* read_wexlor_argb(const uint8_t* data, int64_t size, int* width, int* height,
                          int* rowBytes);

// The file reader for an Image::CODEC_* type; null for a type without one (TIFF,
// unknown). Records nothing.
using ArgbFileReader = uint8_t* (*)(const String* path, int* width, int* height, int* rowBytes);
ArgbFileReader ArgbReaderFor(int codecType);

// The writers read height rows of width pixels, rowBytes apart. PNG, GIF and kzv
// need 32 bits per pixel (rowBytes below width * 4: 7); BMP accepts only
// bitsPerPixel 32; raw stores height * rowBytes bytes as they are.
int write_png_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                   unsigned rowBytes, unsigned bitsPerPixel);
int write_jpeg_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                    unsigned rowBytes, int quality);
int write_bmp_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                   unsigned rowBytes, unsigned bitsPerPixel);
int write_gif_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                   unsigned rowBytes, unsigned bitsPerPixel);
int write_raw_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                   unsigned rowBytes, unsigned bitsPerPixel);
int write_wexlor_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                      unsigned rowBytes, unsigned bitsPerPixel);

// Header readers for Image::GetInfo, on a stream positioned as each says. They
// return 0 and the size, or the error code (nothing recorded).
// PNG: the 8-byte signature has been read.
int ReadPngHeaderSize(FILE* fp, int* width, int* height);
// JPEG: at the start of the file.
int ReadJpegHeaderSize(FILE* fp, int* width, int* height);
// GIF: at the start of the file; the logical screen size.
int ReadGifScreenSize(FILE* fp, int* width, int* height);

}  // namespace Zent
