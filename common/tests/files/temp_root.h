// The shared isolation-root fixture and file helpers.
#pragma once

#include <zyvtest/TempRoot.h>
