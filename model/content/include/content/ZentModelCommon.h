// The model's common functions, shared by the page model and the note storage.
#pragma once

#include "content/CacheFolder.h"
#include "content/LogSafeText.h"
#include "content/ModelDirectory.h"
#include "content/ModelFile.h"
#include "content/ModelGeometry.h"
#include "content/ModelText.h"
#include "content/ScreenFit.h"
#include "base/StringUtf8.h"
