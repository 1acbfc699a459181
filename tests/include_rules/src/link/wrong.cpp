// A file that breaks the rule of includes twice, for the test of the check.
#include <poll.h>

#include "console/status_panel.h"
