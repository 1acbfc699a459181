// The platform knowing the radio, for the test of the check.
#include "base/radio_state.h"
#include "io/platform.h"
