#pragma once
// An HTTP transport for tests: records every exchange, then either answers from a script of
// answers or hands the exchange on to a real transport.
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/http.h"

namespace orvane {

class FakeHttpTransport final : public HttpTransport {
 public:
  struct Seen {
    HttpExchange exchange;  // without its sink
    // The time left to the exchange's deadline when it was sent; nullopt for none.
    std::optional<std::chrono::milliseconds> timeLeft;
  };

  Result<HttpAnswer> exchange(const HttpExchange& e) override {
    {
      std::lock_guard lock(mu_);
      Seen seen{e, std::nullopt};
      seen.exchange.sink = nullptr;
      if (e.deadline) {
        seen.timeLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
            *e.deadline - std::chrono::steady_clock::now());
      }
      seen_.push_back(std::move(seen));
      if (forward == nullptr) {
        if (answers.empty()) return {{}, httpTransportError(e, "sem resposta")};
        auto answer = answers.front();
        answers.pop_front();
        return answer;
      }
    }
    return forward->exchange(e);
  }

  std::vector<Seen> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    seen_.clear();
  }

  HttpTransport* forward = nullptr;
  std::deque<Result<HttpAnswer>> answers;

 private:
  mutable std::mutex mu_;
  std::vector<Seen> seen_;
};

}  // namespace orvane
