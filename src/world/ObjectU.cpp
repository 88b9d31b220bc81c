// The class-code table: which class a record's leading code stands for.
#include "world/ObjectU.h"

#include <array>

namespace {

// The factory each table entry stores: it builds a default-constructed T with make_unique and
// hands it back as the root type.
template <typename T>
std::unique_ptr<TObjekt> Make() {
  return std::make_unique<T>();
}

// Binds a code and display name to Make<T>, so the table can be built at compile time.
template <typename T>
constexpr TObjektClass Entry(uint16_t code, std::string_view name) {
  return {code, name, &Make<T>};
}

// Entries must stay in code order, because ClassForCode finds a class at index code - 1.
constexpr std::array<TObjektClass, 13> kClasses = {{
    Entry<TPlayer>(kPlayerCode, "TPlayer"),
    Entry<TItem>(kItemCode, "TItem"),
    Entry<TInventory>(kInventoryCode, "TInventory"),
    Entry<TWeapon>(kWeaponCode, "TWeapon"),
    Entry<TBullet>(kBulletCode, "TBullet"),
    Entry<TParticleSource>(kParticleSourceCode, "TParticleSource"),
    Entry<TParticle>(kParticleCode, "TParticle"),
    Entry<TLightParticle>(kLightParticleCode, "TLightParticle"),
    Entry<TControllable>(kControllableCode, "TControllable"),
    Entry<TBaseCar>(kBaseCarCode, "TBaseCar"),
    Entry<TInterfaceObjekt>(kInterfaceObjektCode, "TInterfaceObjekt"),
    Entry<TButton>(kButtonCode, "TButton"),
    Entry<TStatusBar>(kStatusBarCode, "TStatusBar"),
}};

}  // namespace

const TObjektClass* ClassForCode(uint16_t code) {
  // Code 0 and codes above 13 give nullptr; code 1 gives kClasses[0], the TPlayer entry, and code
  // 13 gives kClasses[12].
  if (code < 1 || code > kClasses.size()) return nullptr;
  return &kClasses[code - 1];
}
