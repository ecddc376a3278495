// An owning pointer over the engine's reference counting: grab on copy, drop
// on release.  Script-visible objects are held by it; luabind finds the raw
// pointer through get_pointer.  (A plain pointer or reference that a binding
// hands to a script is held the same way: luabind grabs an object that
// counts its references for as long as its Lua object lives.)
#pragma once

#include <utility>

template <class T>
class irr_ptr {
 public:
  using element_type = T;
  irr_ptr() = default;
  // Adopts the reference the caller holds (a new object's first one); this
  // is how luabind wraps the objects its constructors make.
  explicit irr_ptr(T* p) : p_(p) {}
  irr_ptr(const irr_ptr& other) : p_(other.p_) {
    if (p_) p_->grab();
  }
  irr_ptr(irr_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  irr_ptr(const irr_ptr<U>& other) : p_(other.get()) {
    if (p_) p_->grab();
  }
  ~irr_ptr() { reset(); }
  irr_ptr& operator=(irr_ptr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  // Holds `p` with a reference of its own.
  static irr_ptr share(T* p) {
    if (p) p->grab();
    return irr_ptr(p);
  }
  void reset() {
    if (p_) p_->drop();
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const irr_ptr& o) const { return p_ == o.p_; }
  bool operator!=(const irr_ptr& o) const { return p_ != o.p_; }

 private:
  T* p_ = nullptr;
};

template <class T>
T* get_pointer(const irr_ptr<T>& p) {
  return p.get();
}

// A binding of a function that hands over a new object together with its one
// reference: the script's handle takes that reference over, so the object
// goes with the handle (or with the script's "drop").  For free functions and
// for members (the object first).
template <auto F>
struct Adopting;

template <class R, class... A, R* (*F)(A...)>
struct Adopting<F> {
  static irr_ptr<R> call(A... args) { return irr_ptr<R>(F(std::forward<A>(args)...)); }
};

template <class R, class C, class... A, R* (C::*F)(A...)>
struct Adopting<F> {
  static irr_ptr<R> call(C& self, A... args) { return irr_ptr<R>((self.*F)(std::forward<A>(args)...)); }
};

template <class R, class C, class... A, R* (C::*F)(A...) const>
struct Adopting<F> {
  static irr_ptr<R> call(const C& self, A... args) { return irr_ptr<R>((self.*F)(std::forward<A>(args)...)); }
};
