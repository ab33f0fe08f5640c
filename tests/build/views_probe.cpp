// Compiled with the views' include path; it must not build.
#include "platform/Paths.h"
#include "app/Scenes.h"
