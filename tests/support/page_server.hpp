// A loopback HTTP/1.1 server for end-to-end pages: GET / answers the page for
// the how-many-th load it is, POST /report hands the page's {name, value} to
// the test before it answers (so the page waits while the test looks), and
// anything else gets an empty JSON object. One request per connection, each
// on its own thread, so a connection that sends nothing holds up no other.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavrin::testing {

// What the pages reported, by name; a later report of a name replaces it.
class Reports {
 public:
  void add(const std::string& name, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_[name] = std::move(value);
    changed_.notify_all();
  }
  // The value of `name` once reported; nothing after `limit` or once the page
  // has reported "page-error".
  std::optional<nlohmann::json> wait(const std::string& name, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit,
                      [&] { return values_.contains(name) || values_.contains("page-error"); });
    auto found = values_.find(name);
    return found == values_.end() ? std::nullopt : std::optional(found->second);
  }
  nlohmann::json get(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(name);
    return found == values_.end() ? nlohmann::json("<not reported>") : found->second;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, nlohmann::json> values_;
};

class PageServer {
 public:
  using Page = std::function<std::string(int load)>;  // load counts from 1
  using OnReport = std::function<void(const std::string& name, const nlohmann::json& value)>;

  explicit PageServer(Page page, OnReport on_report = {})
      : page_(std::move(page)), on_report_(std::move(on_report)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(listener_, 64) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    stopping_ = true;
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    ::close(listener_);
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int loads() const { return loads_; }
  Reports& reports() { return reports_; }

 private:
  void serve() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) connections_.emplace_back([this, client] { answer(client); });
    }
  }

  void answer(int client) {
    timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request;
    char buffer[8192];
    std::size_t header_end = std::string::npos, wanted = 0;
    while (!stopping_) {
      ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
      if (header_end == std::string::npos &&
          (header_end = request.find("\r\n\r\n")) != std::string::npos) {
        auto at = request.find("Content-Length:");
        if (at == std::string::npos) at = request.find("content-length:");
        wanted =
            at == std::string::npos || at > header_end ? 0 : std::stoul(request.substr(at + 15));
      }
      if (header_end != std::string::npos && request.size() >= header_end + 4 + wanted) break;
    }
    std::string body = "{}", type = "application/json";
    if (request.starts_with("GET / ")) {
      body = page_(++loads_);
      type = "text/html; charset=utf-8";
    } else if (request.starts_with("POST /report ") && header_end != std::string::npos) {
      auto report = nlohmann::json::parse(request.substr(header_end + 4, wanted), nullptr, false);
      if (report.is_object()) {
        std::string name = report.value("name", "");
        nlohmann::json value = report.value("value", nlohmann::json());
        if (on_report_) on_report_(name, value);
        reports_.add(name, std::move(value));
      }
    }
    std::string response = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                           "\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
    (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
    ::close(client);
  }

  Page page_;
  OnReport on_report_;
  Reports reports_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> loads_{0};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // only the acceptor adds, only the destructor joins
};

// The helpers every test page starts with: `K` (the bridge internals),
// `report(name, value)`, `outcome(promise)` as {ok} or {err}, `sleep(ms)` and
// `until(check, ms)`, which polls an async check every 100 ms.
inline constexpr const char* page_prelude = R"js(
const K = window.__KAVRIN_INTERNALS__
const send = window.fetch.bind(window)
const report = (name, value) => send('/report', { method: 'POST', body: JSON.stringify({ name, value }) })
const outcome = (p) => p.then((ok) => ({ ok }), (err) => ({ err }))
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
async function until(check, ms) {
  const end = Date.now() + ms
  while (Date.now() < end) {
    const v = await check()
    if (v) return v
    await sleep(100)
  }
  return null
}
)js";

inline constexpr const char* page_content =
    R"html(<p style="padding:32px">Kavrin end-to-end page</p>)html";

// A page that shows `content` and runs `script` (an async function body)
// after the prelude, reporting a thrown error as "page-error".
inline std::string test_page(const std::string& script, const std::string& content = page_content) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>e2e</title></head>"
         "<body style=\"margin:0;font:20px sans-serif;background:#1d4e89;color:#fff\">" +
         content + "<script>" + std::string(page_prelude) + ";(async () => {\n" + script +
         "\n})().catch((e) => report('page-error', String(e)))</script></body></html>";
}

}  // namespace kavrin::testing
