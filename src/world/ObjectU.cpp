// The class-code table: which class a record's leading code stands for.
#include "world/ObjectU.h"

#include <array>

namespace {

template <typename T>
std::unique_ptr<TObjekt> Make() {
  return std::make_unique<T>();
}

constexpr std::array<TObjektClass, 13> kClasses = {{
    {kPlayerCode, "TPlayer", &Make<TPlayer>},
    {kItemCode, "TItem", &Make<TItem>},
    {kInventoryCode, "TInventory", &Make<TInventory>},
    {kWeaponCode, "TWeapon", &Make<TWeapon>},
    {kBulletCode, "TBullet", &Make<TBullet>},
    {kParticleSourceCode, "TParticleSource", &Make<TParticleSource>},
    {kParticleCode, "TParticle", &Make<TParticle>},
    {kLightParticleCode, "TLightParticle", &Make<TLightParticle>},
    {kControllableCode, "TControllable", &Make<TControllable>},
    {kBaseCarCode, "TBaseCar", &Make<TBaseCar>},
    {kInterfaceObjektCode, "TInterfaceObjekt", &Make<TInterfaceObjekt>},
    {kButtonCode, "TButton", &Make<TButton>},
    {kStatusBarCode, "TStatusBar", &Make<TStatusBar>},
}};

}  // namespace

const TObjektClass* ClassForCode(uint16_t code) {
  if (code < 1 || code > kClasses.size()) return nullptr;
  return &kClasses[code - 1];
}
