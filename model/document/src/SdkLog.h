// Log tag of the engine start-up and the SDK cache directory.
#pragma once

namespace Zent {

inline constexpr const char* kInitZentSdkTag = "Init_ZentSdk";

}  // namespace Zent
