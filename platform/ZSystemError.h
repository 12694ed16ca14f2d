#pragma once
#include <string>

// The calling thread's system error number and its text.
namespace platform
{
// The last error of the calling thread (errno); 0 when none is recorded.
int LastSystemError();
void SetLastSystemError(int code);

// The system's message for code: empty for 0 and for a number the system does not know.
std::string SystemErrorText(int code);
}
