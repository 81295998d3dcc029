// CommandData: the record a setter of an attached page, layer or object builds for
// the undo interface (HistoryManager::AddCommand), and the command codes.
//
// The setter owns the record and whatever its before and after values point to;
// AddCommand does not keep them past the call.
#pragma once

#include <stdint.h>

#include "content/ModelGeometry.h"

namespace Zent {

class String;
struct CommandData;

// Re-applies a value saved in the command: with flag set, writes value back into the
// command's object (marking it changed); in either case then tells the object
// listener of the object's attach context, with the flag.
typedef void (*CommandApplyFunc)(CommandData* command, void* value, int flag);

// Command codes, by the setter that builds them.
enum CommandCode : int {
  CMD_PAGE_SET_BACKGROUND_IMAGE = 3,
  CMD_PAGE_SET_BACKGROUND_COLOR = 4,
  CMD_PAGE_SET_BACKGROUND_IMAGE_MODE = 5,
  CMD_LAYER_INSERT_OBJECT = 10,  // an insert before the end
  CMD_LAYER_APPEND_OBJECT = 11,  // an append, or an insert at the end
  CMD_LAYER_REMOVE_OBJECT = 13,
  CMD_LAYER_REMOVE_ALL_OBJECT = 15,
  CMD_OBJECT_SET_RECT = 16,
  CMD_OBJECT_SET_ROTATION = 17,
  CMD_OBJECT_COPY = 18,
  CMD_OBJECT_SET_KEL_DATA = 19,
  CMD_OBJECT_SET_VISIBILITY = 20,
  CMD_STROKE_SET_PEN_SIZE = 21,
  CMD_STROKE_SET_COLOR = 22,
  CMD_STROKE_SET_PEN_NAME = 23,
  CMD_STROKE_ADD_POINT = 26,
  CMD_STROKE_SET_RECT = 27,
  CMD_STROKE_SET_ROTATION = 28,
  CMD_STROKE_COPY = 29,
  CMD_IMAGE_SET_IMAGE = 30,  // also SetImageBorder
  CMD_IMAGE_SET_LINE_BORDER_COLOR = 31,
  CMD_IMAGE_SET_LINE_BORDER_WIDTH = 32,
  CMD_IMAGE_SET_BORDER_TYPE = 33,
  CMD_IMAGE_SET_CROP_RECT = 34,
  CMD_IMAGE_SET_HINT_TEXT_COLOR = 36,
  CMD_IMAGE_SET_HINT_TEXT_FONT_SIZE = 37,
  CMD_IMAGE_SET_HINT_TEXT_VERTICAL_OFFSET = 38,
  CMD_IMAGE_SET_HINT_TEXT_ENABLED = 39,
  CMD_IMAGE_SET_RECT = 41,
  CMD_IMAGE_COPY = 42,
  CMD_IMAGE_SET_IMAGE_BORDER_WIDTH = 43,
  CMD_TEXTBOX_SET_TEXT = 45,
  CMD_TEXTBOX_SET_MARGIN = 46,
  CMD_TEXTBOX_SET_SPAN = 47,
  CMD_TEXTBOX_SET_BACKGROUND_COLOR = 50,
  CMD_TEXTBOX_SET_LINE_BORDER_COLOR = 51,
  CMD_TEXTBOX_SET_LINE_BORDER_WIDTH = 52,
  CMD_TEXTBOX_SET_GRAVITY = 54,
  CMD_TEXTBOX_SET_AUTO_FIT_OPTION = 55,
  CMD_TEXTBOX_APPEND_PARAGRAPH = 56,
  CMD_TEXTBOX_SET_HINT_TEXT_FONT_SIZE = 60,
  CMD_TEXTBOX_SET_VERTICAL_PAN = 63,
  CMD_TEXTBOX_REMOVE_TEXT = 65,
  CMD_TEXTBOX_COPY = 66,
  CMD_CONTAINER_APPEND_OBJECT = 67,
  CMD_CONTAINER_COPY = 69,
};

struct CommandData {
  CommandApplyFunc apply = nullptr;
  int code = 0;
  // The object (or page or layer) and its implementation.
  void* object = nullptr;
  void* objectImpl = nullptr;
  // From the attach context.
  const String* pageId = nullptr;
  int layerId = -1;
  int layerHistoryId = -1;
  // The object's runtime handle and user id.
  int runtimeHandle = 0;
  int userId = 0;
  // The setter's own values before and after the change (their form is the
  // setter's).
  void* before = nullptr;
  void* after = nullptr;
  // Union of the drawn rectangles before and after the change.
  RectF updateRect = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t flag = 1;
};

}  // namespace Zent
