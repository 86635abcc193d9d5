#pragma once
// Puts a fake in place of a seam's implementation for the life of the guard.

namespace orvane {

template <class Interface>
class ScopedSeam {
 public:
  using Replace = void (*)(Interface*);
  ScopedSeam(Replace replace, Interface& fake) : replace_(replace) { replace_(&fake); }
  ~ScopedSeam() { replace_(nullptr); }
  ScopedSeam(const ScopedSeam&) = delete;
  ScopedSeam& operator=(const ScopedSeam&) = delete;

 private:
  Replace replace_;
};

}  // namespace orvane
