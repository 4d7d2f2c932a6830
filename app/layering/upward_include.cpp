// Must not compile: the text layer cannot see the window manager above it.
// Built only by the LayersRefuseAnUpwardInclude test.
#include "case/ui_manager.h"
