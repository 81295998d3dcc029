/*
 * Measures a file name for its caller and hands the same pointer back, a null name counting as
 * length 0.
 */
#include "document/StreamZipOSAdapter.h"

#include <string.h>

const char* Zent_StreamZipOSAdapter::GetLengthOfFileName(const char* name, unsigned int* length) {
  if (length != nullptr) *length = name ? static_cast<unsigned int>(strlen(name)) : 0;
  return name;
}

void Zent_StreamZipOSAdapter::InitFileName(const char*) {}

void Zent_StreamZipOSAdapter::DeletePoiter(const char*) {}
