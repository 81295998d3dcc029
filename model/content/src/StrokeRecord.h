// StrokeRecord: the delta codes of a stroke record's curve samples.
//
// Each delta is the difference of two consecutive values of a sample array:
//   coordinate: bit 15 sign, bits 5..14 whole part (0..1023), bits 0..4 the
//               fraction in 1/32 (magnitude below 1024)
//   pressure, tilt, orientation: bit 15 sign, bits 12..14 whole part (0..7),
//               bits 0..11 the fraction in 1/4096 (magnitude below 8)
//   time: the difference as a signed 16-bit number.
// The fraction is truncated, so the errors add up along the stroke.
#pragma once

#include <stdint.h>

namespace Zent {

class StrokeRecord {
 public:
  // Whether d fits the code (finite and of a magnitude below the limit).
  static bool FitsCoordinate(float d);
  static bool FitsValue(float d);
  static bool FitsTime(int64_t d);

  static uint16_t EncodeCoordinate(float d);
  static float DecodeCoordinate(uint16_t code);
  static uint16_t EncodeValue(float d);
  static float DecodeValue(uint16_t code);

  StrokeRecord() = delete;
};

}  // namespace Zent
