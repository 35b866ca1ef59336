#include "fontconfig_warm_up.h"

#include <fontconfig/fontconfig.h>

// A failed load is Qt's to report: it loads again when it asks.
FontconfigWarmUp::FontconfigWarmUp() : loading_([] { FcInit(); }) {}

FontconfigWarmUp::~FontconfigWarmUp() { loading_.join(); }
