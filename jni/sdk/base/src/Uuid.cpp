/*
 * Writes a newly made UUID as text into the caller's String, turning a failure of the UUID library
 * into an Error code and false.
 */
#include "base/Uuid.h"

#include <ossp/uuid.h>

#include "base/Error.h"
#include "base/String.h"

namespace Zent {

bool Uuid::Generate(String* out) {
  if (!out) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  uuid_t* uuid = nullptr;
  if (uuid_create(&uuid) != UUID_RC_OK) {
    Error::SetError(E_FAILED);
    return false;
  }
  // Time-based, with a random multicast node instead of the hardware address.
  char text[128] = {0};
  // Because this pointer is not null, uuid_export writes into text rather than allocating a buffer
  // of its own.
  void* buffer = text;
  size_t length = sizeof text;
  bool ok = uuid_make(uuid, UUID_MAKE_V1 | UUID_MAKE_MC) == UUID_RC_OK &&
            uuid_export(uuid, UUID_FMT_STR, &buffer, &length) == UUID_RC_OK;
  uuid_destroy(uuid);
  if (!ok) {
    Error::SetError(E_FAILED);
    return false;
  }
  text[sizeof text - 1] = '\0';
  return out->Set(static_cast<const char*>(text));
}

}  // namespace Zent
