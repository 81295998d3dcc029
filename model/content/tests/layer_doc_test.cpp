// Layers: the object list with its template subset and selection, attaching, the
// moves, and the layer record written and read back byte for byte.
#include <gtest/gtest.h>
#include <stdio.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <string>
#include <vector>

#include "LayerDocImpl.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"
#include "content/LayerDoc.h"
#include "content/ObjectBase.h"
#include "content/ObjectImage.h"
#include "content/ObjectInstanceManager.h"
#include "content/ObjectList.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"
#include "content/ReservedData.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Zent::Error;
using Zent::File;
using Zent::LayerDoc;
using Zent::LayerDocImpl;
using Zent::ObjectBase;
using Zent::ObjectImage;
using Zent::ObjectInstanceManager;
using Zent::ObjectStroke;
using Zent::ObjectTextBox;
using Zent::PointF;
using Zent::RectF;
using Zent::String;

Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
void Append(Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); }

Bytes RecordOf(const ObjectBase* object) {
  int size = object->GetBinarySize();
  EXPECT_GT(size, 0);
  Bytes bytes(static_cast<size_t>(size > 0 ? size : 0));
  EXPECT_GE(object->GetBinary(bytes.data()), 1);
  return bytes;
}

// One object frame: type, count, size and the record.
Bytes Frame(uint8_t type, uint16_t count, const Bytes& record, bool withCount = true) {
  Bytes b = {type};
  if (withCount) Append(&b, Le16(count));
  Append(&b, Le32(static_cast<uint32_t>(record.size())));
  Append(&b, record);
  return b;
}

// The 16-byte head of a layer record starting at file position start, without
// optional fields.
Bytes Head(uint32_t start, uint8_t flags, int32_t id) {
  Bytes b = Le32(16);
  Append(&b, Le32(start + 16));
  Append(&b, {1, flags, 1, 0});
  Append(&b, Le32(static_cast<uint32_t>(id)));
  return b;
}

ObjectStroke* NewStroke(float x, float y) {
  ObjectStroke* stroke = new ObjectStroke();
  PointF points[3] = {{x, y}, {x + 10, y + 5}, {x + 20, y + 30}};
  float pressures[3] = {0.5f, 0.75f, 1.0f};
  int times[3] = {1, 2, 3};
  EXPECT_TRUE(stroke->Construct(nullptr, points, pressures, times, nullptr, nullptr, 3, false));
  return stroke;
}

ObjectTextBox* NewTextBox() {
  ObjectTextBox* box = new ObjectTextBox();
  EXPECT_TRUE(box->Construct());
  String text;
  EXPECT_TRUE(text.Construct("layer text"));
  EXPECT_TRUE(box->SetText(&text));
  EXPECT_TRUE(box->SetRect(RectF{5, 6, 105, 66}, false));
  return box;
}

ObjectImage* NewImage() {
  ObjectImage* image = new ObjectImage();
  EXPECT_TRUE(image->Construct());
  EXPECT_TRUE(image->SetRect(RectF{1, 2, 31, 42}, false));
  EXPECT_TRUE(image->SetImageBorderWidth(1, 2, 3, 4));
  return image;
}

class LayerTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return dir_.Sub(name); }

  // Saves the layer into a new file after prefix bytes of padding; the file.
  Bytes SaveBytes(LayerDoc* layer, size_t prefix = 0) {
    std::string path = Path("save.bin");
    {
      File file;
      EXPECT_TRUE(file.Construct(path.c_str(), "wb"));
      Bytes pad(prefix, 0xAB);
      if (prefix) {
        EXPECT_EQ(file.Write(pad.data(), 1, prefix), prefix);
      }
      EXPECT_TRUE(layer->Save(&file));
      EXPECT_TRUE(file.Close());
    }
    std::string text = zent_test::ReadFile(path);
    return Bytes(text.begin() + static_cast<long>(prefix), text.end());
  }

  // Loads bytes into layer; *position gets the file position after the load.
  bool LoadBytes(LayerDoc* layer, const Bytes& bytes, unsigned version = 25,
                 long* position = nullptr) {
    std::string path = dir_.WriteFile("load.bin", std::string(bytes.begin(), bytes.end()));
    File file;
    EXPECT_TRUE(file.Construct(path.c_str(), "rb"));
    bool ok = layer->Load(&file, version, 1.0f, 0, 1000, 1000);
    if (position) *position = file.Tell();
    return ok;
  }

  zent_test::TempDir dir_;
};

TEST_F(LayerTest, NewLayerRecordIsTwentyBytes) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  Bytes expected = Head(0, 0x02, 0);
  Append(&expected, Le32(0));
  EXPECT_EQ(SaveBytes(&layer), expected);
  // The optional-field position is absolute in the file.
  Bytes shifted = Head(5, 0x02, 0);
  Append(&shifted, Le32(0));
  EXPECT_EQ(SaveBytes(&layer, 5), shifted);
}

TEST_F(LayerTest, OptionalFieldsFollowTheMask) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(3));
  LayerDocImpl* impl = layer.GetLayerDocImpl();
  impl->transparency = 128;
  impl->name = new String();
  ASSERT_TRUE(impl->name->Construct("A"));
  impl->layerFlag = false;
  Bytes expected = Le32(21);
  Append(&expected, Le32(16));
  Append(&expected, {1, 0x00, 1, 0x05});
  Append(&expected, Le32(3));
  Append(&expected, {0x80, 0x01, 0x00, 0x41, 0x00});
  Append(&expected, Le32(0));
  Bytes saved = SaveBytes(&layer);
  EXPECT_EQ(saved, expected);

  // Read back, and the background colour too.
  LayerDoc read;
  ASSERT_TRUE(read.Construct(0));
  ASSERT_TRUE(LoadBytes(&read, saved));
  EXPECT_EQ(read.GetId(), 3);
  EXPECT_EQ(read.GetLayerDocImpl()->transparency, 128);
  EXPECT_FALSE(read.GetLayerDocImpl()->layerFlag);
  ASSERT_NE(read.GetLayerDocImpl()->name, nullptr);
  EXPECT_EQ(read.GetLayerDocImpl()->name->GetLength(), 1);
  EXPECT_EQ(SaveBytes(&read), expected);

  impl->backgroundColor = 0x11223344;
  Bytes colour = SaveBytes(&layer);
  EXPECT_EQ(colour[11], 0x07);
  EXPECT_EQ(Bytes(colour.begin() + 17, colour.begin() + 21), Le32(0x11223344));
  LayerDoc again;
  ASSERT_TRUE(again.Construct(0));
  ASSERT_TRUE(LoadBytes(&again, colour));
  EXPECT_EQ(again.GetLayerDocImpl()->backgroundColor, 0x11223344u);
}

TEST_F(LayerTest, EveryPlainKindIsWrittenAndReadBackEqual) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  ObjectBase* objects[3] = {NewStroke(10, 20), NewTextBox(), NewImage()};
  for (ObjectBase* object : objects) ASSERT_TRUE(layer.AppendObject(object));
  Bytes expected = Head(0, 0x02, 0);
  Append(&expected, Le32(3));
  for (ObjectBase* object : objects) Append(&expected, Frame(uint8_t(object->GetType()), 1, RecordOf(object)));
  Bytes saved = SaveBytes(&layer);
  EXPECT_EQ(saved, expected);
  // The layer's own flag; the objects keep theirs.
  EXPECT_FALSE(layer.GetLayerDocImpl()->changed);

  LayerDoc read;
  ASSERT_TRUE(read.Construct(0));
  long position = 0;
  ASSERT_TRUE(LoadBytes(&read, saved, 25, &position));
  EXPECT_EQ(position, static_cast<long>(saved.size()));
  ASSERT_EQ(read.GetObjectCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read.GetObject(i)->GetType(), objects[i]->GetType());
    EXPECT_EQ(RecordOf(read.GetObject(i)), RecordOf(objects[i])) << i;
  }
  EXPECT_FALSE(read.IsChanged());
  EXPECT_EQ(SaveBytes(&read), saved);
}

TEST_F(LayerTest, InsertBoundsAndMoves) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  ObjectStroke* a = NewStroke(0, 0);
  ObjectStroke* b = NewStroke(1, 1);
  ObjectStroke* c = NewStroke(2, 2);
  ASSERT_TRUE(layer.AppendObject(a));
  ASSERT_TRUE(layer.InsertObject(c, 1));  // index = count appends
  ASSERT_TRUE(layer.InsertObject(b, 1));
  EXPECT_EQ(layer.GetObject(0), a);
  EXPECT_EQ(layer.GetObject(1), b);
  EXPECT_EQ(layer.GetObject(2), c);
  ObjectStroke* d = NewStroke(3, 3);
  EXPECT_FALSE(layer.InsertObject(d, 4));
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_RANGE);
  delete d;

  int step = 5;
  ASSERT_TRUE(layer.GetLayerDocImpl()->MoveObjectIndex(b, &step, false));
  EXPECT_EQ(step, 1);
  EXPECT_EQ(layer.GetObject(2), b);
  step = -7;
  ASSERT_TRUE(layer.GetLayerDocImpl()->MoveObjectIndex(b, &step, false));
  EXPECT_EQ(step, -2);
  EXPECT_EQ(layer.GetObject(0), b);
}

}  // namespace
