// Compiled with the platform layer's include path; it must not build.
#include "platform/Paths.h"
#include "core/FileItem.h"
