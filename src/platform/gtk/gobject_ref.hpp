#pragma once
// Ownership of one GObject reference: released once, when the holder goes.

#include <glib-object.h>

#include <utility>

namespace pluv::platform {

template <class T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller owns (a "new" or "ref" result).
  explicit GRef(T* owned) : ptr_(owned) {}
  GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GRef& operator=(GRef&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() { reset(); }

  void reset() {
    if (ptr_) g_object_unref(ptr_);
    ptr_ = nullptr;
  }
  T* get() const { return ptr_; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace pluv::platform
