// The object class tree in one include: the root TObjekt with its records and
// lists, the item family, the widgets and the player.
#pragma once

#include "world/ItemObjekts.h"
#include "world/ObjektCore.h"
#include "world/PlayerObjekt.h"
#include "world/WidgetObjekts.h"
