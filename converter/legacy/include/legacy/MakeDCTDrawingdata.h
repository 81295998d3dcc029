// Model of one stroke file of a legacy page: its strokes, each with the events
// (points) that draw it.
#pragma once

#include <cstdint>
#include <vector>

namespace Zent {

class MakeDCTDrawingdataImpl;

class MakeDCTDrawingdata {
 public:
  struct event {
    float x;
    float y;
    float pressure;
    uint32_t event_time;
  };

  struct stroke {
    int type;        // pen kind
    uint32_t color;  // packed ARGB, read as an unsigned decimal number
    int alpha;
    int width;
    int meta_state;  // read, not used
    std::vector<event> events;
  };

  MakeDCTDrawingdata();
  ~MakeDCTDrawingdata();
  MakeDCTDrawingdata(const MakeDCTDrawingdata&) = delete;
  MakeDCTDrawingdata& operator=(const MakeDCTDrawingdata&) = delete;

  bool Create();  // records already collected are kept; always true
  void Destroy();

  void InitStroke();
  void InitEvent();
  // Knows the attributes of "stroke" and "event".
  void InputDCTinfo(const char* element, const char* attribute, const char* value);
  // Appends the current event to the current stroke when its "event_time" was
  // read since InitEvent; called once all of the tag's attributes are in, so
  // the attribute order does not matter. True when appended.
  bool PushBackEvent();
  void PushBackStroke();

  const std::vector<stroke>& GetStrokes() const;

 private:
  MakeDCTDrawingdataImpl* mImpl;
};

}  // namespace Zent
