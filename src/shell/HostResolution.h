// The game's host lookup: dotted addresses as they are, names through the
// operating system's resolver.
#pragma once

#include <string>

std::string ResolveHostForGame(const std::string& host);
