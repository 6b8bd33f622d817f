// The discovery records live in the common library (the NVR setup relays them too).
#pragma once

#include <zyvcommon/DiscoveryRecords.h>
