// Uuid: identifiers of notes, pages and stored images.
#pragma once

namespace Zent {

class String;

class Uuid {
 public:
  // Sets the constructed String out to a new version-1 (time-based) UUID in its
  // 36-character text form, lower-case hexadecimal in groups 8-4-4-4-12 joined by
  // '-'. No hardware address is read: the node is a random multicast address
  // (OSSP uuid, UUID_MAKE_V1 | UUID_MAKE_MC). False (out unchanged) when out is null
  // (7), the UUID library fails (1), or out cannot be set (its own code).
  static bool Generate(String* out);

  Uuid() = delete;
};

}  // namespace Zent
