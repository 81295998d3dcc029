// Test hooks of the engine start-up.
#pragma once

namespace Zent {

// Forgets that this process has trimmed the SDK cache directory, so that the next
// ZentSdk::Init that finds the directory trims it again.
void ResetZentSdkTrimmedForTesting();

}  // namespace Zent
