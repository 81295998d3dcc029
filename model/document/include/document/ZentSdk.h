// ZentSdk: the engine's start-up.
//
// Init runs once before any note is built (the JNI start-up calls it). It makes the
// shared hidden directory and the SDK cache directory, keeps the SDK cache directory
// under its budget, and records the screen size and the SDK cache directory path in
// System, where NoteDoc and the page and image code look them up.
//
// Log tag "Init_ZentSdk".
#pragma once

namespace Zent {

class String;

class ZentSdk {
 public:
  // appDirectory: the application directory (must exist); the SDK cache directory is
  // appDirectory + "/ZentSDK30", made with an empty ".nomedia" when missing.
  // screenWidth, screenHeight: recorded in System. maxCacheSizeMB: the budget of the
  // SDK cache directory in megabytes (at least 5; 4096 or more means no limit).
  //
  // The first Init of the process that finds an existing SDK cache directory larger
  // than the budget deletes closed cache folders, least recently accessed first,
  // until at least a fifth of its size is freed; later calls never trim. Trimming
  // problems are logged and do not change the result.
  //
  // True when the SDK cache directory is ready and the settings are recorded.
  // False, with nothing recorded in System, on the first failure:
  //   null or empty appDirectory: "Init() : app directory is INVALID", 7;
  //   appDirectory without UTF-8 (unconstructed): "Init() : Fail to get app
  //     directory", 8;
  //   memory: "Init() : Not enough memory", 2 (2 without a message for the
  //     ".nomedia" path);
  //   appDirectory missing: "Init() : Fail to access app directory. errno = %d", 11;
  //   the SDK cache directory path longer than 1024 bytes: "Init() : SDK cache
  //     directory path is too long (%d bytes)", 7 (nothing is made);
  //   the SDK cache directory cannot be made: "Init() : Fail to make the app sdk
  //     cache directory. errno = %d", 11;
  //   its ".nomedia" cannot be made: "Init() : Fail to make the .nomidea file in app
  //     sdk directory. errno = %d", 11.
  // A directory made before a failure stays. Problems with the shared hidden
  // directory only warn.
  //
  // Not thread-safe: meant to run on one thread before any note exists.
  static bool Init(const String* appDirectory, int screenWidth, int screenHeight,
                   int maxCacheSizeMB);

  ZentSdk() = delete;
};

}  // namespace Zent
