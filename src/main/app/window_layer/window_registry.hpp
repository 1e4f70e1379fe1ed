// The application's windows by label. Unlike the web-view registry it keeps
// its windows alive: a window lives until the program removes it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "main/app/window_layer/window.hpp"

namespace kavrin {

class WindowRegistry {
 public:
  // Adds `window` under its label, replacing an earlier one of that label.
  void add(std::shared_ptr<Window> window);
  void remove(std::string_view label);
  std::shared_ptr<Window> find(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> all() const;
  std::vector<std::string> labels() const;
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
};

}  // namespace kavrin
