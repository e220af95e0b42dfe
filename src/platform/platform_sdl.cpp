#include "platform/platform.h"

std::unique_ptr<IPlatform> CreateSdlPlatform() { return nullptr; }
