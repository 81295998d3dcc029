// Every kind's reader against damaged records: each shortened copy and each copy
// with one byte replaced, read by every layout's version, either reads or leaves
// the object exactly as it was (the same record written again, no change reported).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/String.h"
#include "content/ObjectBase.h"
#include "content/ObjectContainer.h"
#include "content/ObjectImage.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Zent::ObjectBase;
using Zent::PointF;
using Zent::RectF;
using Zent::String;

Bytes Record(ObjectBase* object) {
  int size = object->GetBinarySize();
  EXPECT_GT(size, 0);
  Bytes bytes(static_cast<size_t>(size > 0 ? size : 1));
  EXPECT_GT(object->GetBinary(bytes.data()), 0);
  bytes.resize(static_cast<size_t>(size > 0 ? size : 0));
  return bytes;
}

// Fills the common part's optional fields, so that its record has every string and
// bundle a damaged byte can land in.
void FillCommon(ObjectBase* object, const char* ascii) {
  String text;
  ASSERT_TRUE(text.Construct(ascii));
  ASSERT_TRUE(object->SetRotation(30.0f));
  ASSERT_TRUE(object->SetKelInfo(&text));
  ASSERT_TRUE(object->SetKelPackageLink(&text));
  ASSERT_TRUE(object->SetKelDataString(&text, &text));
  ASSERT_TRUE(object->SetExtraDataInt(&text, 5));
  ASSERT_TRUE(object->SetRect(RectF{1, 2, 30, 40}, true));
}

ObjectBase* Stroke(bool source) {
  auto* stroke = new Zent::ObjectStroke();
  PointF points[3] = {{1, 2}, {3, 4}, {5, 9}};
  float pressures[3] = {0.1f, 0.2f, 0.3f};
  int times[3] = {1, 2, 3};
  float tilts[3] = {0.1f, 0.2f, 0.3f};
  float orientations[3] = {0.4f, 0.5f, 0.6f};
  String pen;
  EXPECT_TRUE(pen.Construct("pen"));
  EXPECT_TRUE(source ? stroke->Construct(&pen, points, pressures, times, tilts, orientations, 3,
                                         false)
                     : stroke->Construct(nullptr, points + 1, pressures, times, nullptr, nullptr,
                                         2, false));
  FillCommon(stroke, source ? "source" : "kept");
  EXPECT_TRUE(stroke->SetPenSize(source ? 3.0f : 7.0f));
  if (source) {
    EXPECT_TRUE(stroke->SetColor(0x11223344));
  }
  return stroke;
}

ObjectBase* TextBox(bool source) {
  auto* box = new Zent::ObjectTextBox();
  EXPECT_TRUE(box->Construct());
  String text;
  EXPECT_TRUE(text.Construct(source ? "hello" : "mine"));
  EXPECT_TRUE(box->SetText(&text));
  FillCommon(box, source ? "source" : "kept");
  return box;
}

ObjectBase* Container(bool source) {
  auto* container = new Zent::ObjectContainer();
  EXPECT_TRUE(container->Construct());
  FillCommon(container, source ? "source" : "kept");
  if (source) {
    EXPECT_TRUE(container->SetInvisibleChildResizingEnabled(false));
  }
  return container;
}

ObjectBase* Image(bool source) {
  auto* image = new Zent::ObjectImage();
  EXPECT_TRUE(image->Construct());
  FillCommon(image, source ? "source" : "kept");
  if (source) {
    EXPECT_TRUE(image->SetLineBorderColor(0x12345678));
    EXPECT_TRUE(image->SetCropRect(Zent::Rect{1, 2, 3, 4}));
    EXPECT_TRUE(image->SetHintTextFontSize(12.0f));
  } else {
    EXPECT_TRUE(image->SetLineBorderWidth(3.0f));
  }
  return image;
}

TEST(RecordDamage, AFailedReadLeavesEveryKindAsItWas) {
  struct Kind {
    const char* name;
    std::function<ObjectBase*(bool)> make;
  } kinds[] = {
      {"stroke", Stroke}, {"text box", TextBox}, {"container", Container}, {"image", Image}};
  // The newest layouts, the last with the kind's frame behind the common record,
  // the first with it in front, the oldest, and one past INT32_MAX.
  const unsigned int versions[] = {30, 19, 7, 6, 2, 1, 0x80000000u};
  const int replacements[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::unique_ptr<ObjectBase> source(kind.make(true));
    const Bytes good = Record(source.get());
    std::vector<Bytes> damaged;
    for (size_t cut = 0; cut < good.size(); ++cut) {
      damaged.emplace_back(good.begin(), good.begin() + static_cast<long>(cut));
    }
    for (size_t at = 0; at < good.size(); ++at) {
      for (int value : replacements) {
        Bytes b = good;
        b[at] = static_cast<unsigned char>(value);
        if (b != good) damaged.push_back(b);
      }
    }
    for (unsigned int version : versions) {
      SCOPED_TRACE(version);
      std::unique_ptr<ObjectBase> target(kind.make(false));
      target->ClearChangedFlag();
      const Bytes before = Record(target.get());
      int refused = 0;
      for (size_t i = 0; i < damaged.size(); ++i) {
        Bytes b = damaged[i];
        const int size = static_cast<int>(b.size());
        b.resize(b.size() + 8, 0);  // room a reader must not use
        if (target->ApplyBinary(b.data(), version, size, 1.0f, 0, 0, 0)) {
          target.reset(kind.make(false));
          target->ClearChangedFlag();
          continue;
        }
        ++refused;
        ASSERT_EQ(Record(target.get()), before) << "damaged copy " << i;
        ASSERT_FALSE(target->IsChanged()) << "damaged copy " << i;
      }
      // The shortened copies at least are refused.
      EXPECT_GE(refused, static_cast<int>(good.size()) - 1);
    }
  }
}

}  // namespace
