// The default town map "Save2": streets, a park, buildings with roofs, street
// lamps, fires and smoke, a dust storm corner, supply boxes and a car.
#pragma once

#include "world/WorldU.h"

namespace content {

inline constexpr int kTownSize = 96;

// Fills map (any size before) with the town.
void BuildTown(TMap& map);

}  // namespace content
