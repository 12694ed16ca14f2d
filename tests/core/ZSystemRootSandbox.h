#pragma once
// The system-root sandbox under the name older tests use; it lives in tests/support.
#include "tests/support/ZSystemRootSandbox.h"

namespace systemroot
{
using testsupport::Sandbox;
}
