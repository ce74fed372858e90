#pragma once
// What a job takes back when it does not get to the end: each step that must be undone on a
// failure says how right after it is taken, and the job confirms once everything worked. The
// undoing never throws: the failure on its way out is the one worth telling.

#include <utility>

namespace quorvelt {

// Runs `f` and drops its own failure: a cleanup on the way out of another failure.
template <class F>
void Quieto(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {
  }
}

template <class F>
class Desfaz {
 public:
  explicit Desfaz(F f) : desfaz_(std::move(f)) {}
  ~Desfaz() {
    if (!confirmado_) Quieto(desfaz_);
  }
  Desfaz(const Desfaz&) = delete;
  Desfaz& operator=(const Desfaz&) = delete;
  // Everything worked: nothing is undone.
  void Confirma() { confirmado_ = true; }

 private:
  F desfaz_;
  bool confirmado_ = false;
};

}  // namespace quorvelt
