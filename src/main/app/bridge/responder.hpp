// The one-shot answer path of a call. The first answer is taken and turned
// into the transport's answer; every later one is ignored. Shareable between
// threads: a command may answer from a worker while the dispatch still holds
// its own copy for a refusal.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "main/app/bridge/bridge_call.hpp"

namespace kavrin {

class Responder {
 public:
  using Send = std::function<void(BridgeAnswer)>;

  static std::shared_ptr<Responder> make(Send send) {
    return std::make_shared<Responder>(std::move(send));
  }
  explicit Responder(Send send) : send_(std::move(send)) {}

  // Sends `answer` if nothing was sent yet; returns whether it did.
  bool respond(BridgeAnswer answer) {
    Send send;
    {
      std::lock_guard lock(mutex_);
      send.swap(send_);
    }
    if (!send) return false;
    send(std::move(answer));  // outside the lock: sending may take a while
    return true;
  }

 private:
  std::mutex mutex_;
  Send send_;
};

}  // namespace kavrin
