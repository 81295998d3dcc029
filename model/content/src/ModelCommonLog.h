// Log tag of the model's common functions.
#pragma once

namespace Zent {

inline constexpr const char* kModelCommonTag = "Model_Common";

}  // namespace Zent
