// Where the running program lives; content paths start from there.
#pragma once

#include <string>

namespace platform {

// The folder of the running executable, without a trailing separator.
std::string ExecutableDirectory();

}  // namespace platform
