#include "base/error.h"

namespace orvane {

Error Error::make(std::string text) {
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr}));
}

Error Error::wrapping(std::string text, const Error& cause) {
  return Error(std::make_shared<const Node>(Node{std::move(text), cause.node_}));
}

const std::string& Error::text() const {
  static const std::string none;
  return node_ ? node_->text : none;
}

bool Error::is(const Error& sentinel) const {
  if (!sentinel.node_) return !node_;
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n == sentinel.node_.get()) return true;
  }
  return false;
}

}  // namespace orvane
