// NoteInstanceManager: the process-wide registry that counts references to notes
// and releases a note when its count falls to 0. Static operations only; each takes
// the registry's recursive mutex for its whole duration (callbacks included).
// Log tag "Model_NoteInstanceManager".
//
// Between Lock and Unlock releases are deferred: an instance whose count falls to 0
// leaves the registry at once and is released at Unlock (finalize callback, then
// release callback), unless a Bind rescues it first. Lock is a switch, not a depth:
// the first Unlock ends the deferral. Lock and Unlock do not hold the mutex in
// between.
#pragma once

namespace Zent {

class NoteDoc;

class NoteInstanceManager {
 public:
  typedef void (*Callback)(NoteDoc* note);

  // The release callback, run when a note is released (null: none).
  static void SetCallback(Callback callback);
  // Run just before the release callback.
  static void SetNoteFinalizeCallback(Callback callback);
  // One more reference; a note not registered enters with count 1.
  static void Bind(NoteDoc* note);
  // One reference less. Unknown note: false, error line and 9 (E_NOT_FOUND).
  static bool Release(NoteDoc* note);
  static void Lock();
  static void Unlock();
  // Releases every registered note, whatever its count.
  static void Clear();

  NoteInstanceManager() = delete;
};

}  // namespace Zent
