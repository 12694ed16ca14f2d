#include "platform/ZThreadYield.h"

#include <sched.h>

namespace platform
{
void YieldThread() { sched_yield(); }
}
