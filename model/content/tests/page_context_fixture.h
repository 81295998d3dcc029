// The attach context a page hands its objects, for the object tests: an 800 x 1200
// note, the two listener tables, a pen-name table of its own and the undo
// interface given (none by default).
#pragma once

#include <gtest/gtest.h>

#include "content/HistoryManager.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"

namespace content_test {

struct PageContext : Zent::ReservedData {
  explicit PageContext(Zent::HistoryManager* history = nullptr) {
    historyManager = history;
    noteWidth = 800;
    noteHeight = 1200.0f;
    objectListener = new Zent::ObjectListenerTable();
    indexListener = new Zent::IndexListenerTable();
    EXPECT_TRUE(table.Construct());
    stringIdManager = &table;
  }
  // The value an object's own copy of the context is compared with.
  long address() { return reinterpret_cast<long>(static_cast<Zent::ReservedData*>(this)); }
  Zent::StringIDManager table;
};

}  // namespace content_test
