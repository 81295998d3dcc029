// LayerRecord: writes and reads the layer record (LayerDoc.h describes its layout)
// for LayerDoc::Save and LayerDoc::Load.
#pragma once

namespace Zent {

class File;
class LayerDocImpl;

class LayerRecord {
 public:
  // Buffers shared by all object records of one save or load; they grow by
  // doubling.
  static constexpr unsigned int kWriteBufferSize = 10000;
  static constexpr unsigned int kReadBufferSize = 200000;
  // A failure whose code the failing call has recorded already.
  static constexpr unsigned long kFailedAndRecorded = ~0ul;

  // Writes the record of impl at the file's position. 0 or the error code.
  static unsigned long Write(File* file, const LayerDocImpl& impl);
  // Reads a record into impl, which must hold no object. The record is read
  // whole before impl changes: on failure impl is left as it was. 0, the error
  // code or kFailedAndRecorded.
  static unsigned long Read(File* file, unsigned int formatVersion, float scale, int rotation,
                            int width, int height, LayerDocImpl* impl);

  LayerRecord() = delete;
};

}  // namespace Zent
