// Small helpers shared by the element handlers.
#pragma once

#include <cstring>

#include "legacy/XMLParser.h"

namespace Zent {

inline bool IsElement(const char* name, const char* element) {
  return name && std::strcmp(name, element) == 0;
}

// Hands every delivered attribute of a tag to the model's InputDCTinfo.
template <typename Model>
void InputAttributes(Model* model, const char* name, const XMLParser_attribute_set* attributes) {
  if (!model || !attributes) return;
  for (int i = 0; i < attributes->count; ++i) {
    model->InputDCTinfo(name, attributes->attribute[i].name, attributes->attribute[i].value);
  }
}

}  // namespace Zent
