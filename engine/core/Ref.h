// Weak references to objects and components: a reference to something destroyed reads as
// empty, never dangles.
#pragma once

#include <memory>

namespace kerb {

// Base of everything a Ref can point at. The token is cleared when the thing is destroyed.
class Tracked {
 public:
  Tracked() : token_(std::make_shared<bool>(true)) {}
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked() { *token_ = false; }

  const std::shared_ptr<bool>& LifeToken() const { return token_; }
  bool IsAlive() const { return *token_; }

 protected:
  // Called when the thing is destroyed (before its memory is freed).
  void MarkDead() { *token_ = false; }

 private:
  std::shared_ptr<bool> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Reset(p); }
  template <class U>
  Ref(const Ref<U>& other) { Reset(other.get()); }

  Ref& operator=(T* p) {
    Reset(p);
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    Reset(nullptr);
    return *this;
  }

  T* get() const { return (token_ && *token_) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }

 private:
  void Reset(T* p) {
    ptr_ = p;
    token_ = p ? p->LifeToken() : nullptr;
  }
  T* ptr_ = nullptr;
  std::shared_ptr<bool> token_;
};

}  // namespace kerb
