// The type test behind GetComponent and friends: the same answer as dynamic_cast, kept per
// asked-for class and dynamic class, so a repeated test is a compare instead of a walk of the
// class tree with its comparisons of type names.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "engine/core/Component.h"

namespace kerb {

namespace detail {

// The verdicts of one asked-for class: each slot holds the address of a dynamic class's
// type_info with its answer in the low bit. Slots are shared by classes whose addresses collide
// (the later one overwrites); a worker thread may ask too, so they are atomic.
template <class T>
struct ComponentCastVerdicts {
  static constexpr size_t kSlots = 32;
  static inline std::atomic<uintptr_t> slots[kSlots] = {};
};

// A component class reached from Component by a plain (non-virtual, unambiguous) path, so a
// known answer can be turned into the pointer with static_cast.
template <class T>
concept PlainComponentClass = std::derived_from<T, Component> && requires(Component* c) { static_cast<T*>(c); };

}  // namespace detail

// `c` as a T when it is one (null otherwise, and for null): dynamic_cast<T*>(c), answered from
// the verdicts after the first test of each dynamic class.
template <class T>
T* ComponentCast(Component* c) {
  using U = std::remove_cv_t<T>;
  if constexpr (detail::PlainComponentClass<U>) {
    if (!c) return nullptr;
    // Bound to a reference first: g++ 12 gives the static type's type_info for the address of
    // typeid(*c) taken inside the cast.
    const std::type_info& type = typeid(*c);
    const uintptr_t key = reinterpret_cast<uintptr_t>(&type);
    std::atomic<uintptr_t>& slot = detail::ComponentCastVerdicts<U>::slots[(key >> 4) % detail::ComponentCastVerdicts<U>::kSlots];
    const uintptr_t known = slot.load(std::memory_order_relaxed);
    bool is;
    if ((known & ~uintptr_t{1}) == key) {
      is = (known & 1u) != 0;
    } else {
      is = dynamic_cast<U*>(c) != nullptr;
      slot.store(key | (is ? 1u : 0u), std::memory_order_relaxed);
    }
    return is ? static_cast<U*>(c) : nullptr;
  } else {
    return dynamic_cast<U*>(c);
  }
}

template <class T>
const T* ComponentCast(const Component* c) {
  return ComponentCast<std::remove_cv_t<T>>(const_cast<Component*>(c));
}

}  // namespace kerb
