// The user's Internet settings from the real registry of the Wine prefix, and
// the updater's request that follows them to a proxy stand-in on loopback. The
// test sets the values and puts back what was there before.
#include "platform/internet_settings.hpp"

#include <windows.h>

#include <gtest/gtest.h>
#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/plugins/updater/http_client.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

using win32::widen;

// A proxy stand-in for plain HTTP: it keeps the request line of each request
// and answers 204.
class ProxyStandIn {
 public:
  // Binding to loopback with port 0 lets the system choose a free port, which getsockname then
  // reads back into port_; the serving thread starts only after listen, so a client connecting
  // once the constructor returns is queued rather than refused.
  ProxyStandIn() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    listen(listener_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  // serve rechecks stopping_ after each 20 ms select timeout, so join returns within about one
  // tick; the listener is closed only after the thread has ended, so serve never waits on a closed
  // socket.
  ~ProxyStandIn() {
    stopping_ = true;
    thread_.join();
    closesocket(listener_);
    WSACleanup();
  }

  int port() const { return port_; }
  // Returns a copy taken under the lock, because answer appends from the serving thread while the
  // test reads.
  std::vector<std::string> request_lines() {
    std::lock_guard lock(mutex_);
    return request_lines_;
  }

 private:
  // Clients are handled one at a time on this thread; the select timeout keeps the loop from
  // blocking in accept, so it notices stopping_ even when no request comes.
  void serve() {
    while (!stopping_) {
      fd_set waiting;
      FD_ZERO(&waiting);
      FD_SET(listener_, &waiting);
      timeval tick{0, 20000};
      if (select(0, &waiting, nullptr, nullptr, &tick) <= 0) continue;
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client != INVALID_SOCKET) answer(client);
    }
  }

  void answer(SOCKET client) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, n);
    }
    {
      std::lock_guard lock(mutex_);
      request_lines_.push_back(request.substr(0, request.find("\r\n")));
    }
    // sizeof answer - 1 leaves out the array's terminating NUL; "Connection: close" and the send
    // shutdown tell the client the exchange is over.
    const char answer[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    send(client, answer, sizeof answer - 1, 0);
    shutdown(client, SD_SEND);
    closesocket(client);
  }

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> request_lines_;
};

class InternetSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same handle is used to read, write and delete values, and is closed in TearDown.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, widen(kInternetSettingsKey).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    for (const wchar_t* name : {L"ProxyEnable", L"ProxyServer", L"ProxyOverride"}) {
      Saved saved{name};
      DWORD size = 0;
      // A first query with no buffer only yields the type and size; a value absent at the start
      // stays marked not present, so TearDown deletes it instead of writing an empty one.
      if (RegQueryValueExW(key_, name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
        saved.data.resize(size);
        RegQueryValueExW(key_, name, nullptr, &saved.type, saved.data.data(), &size);
        saved.present = true;
      }
      saved_.push_back(std::move(saved));
    }
    // The environment would come first.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy"})
      SetEnvironmentVariableA(name, nullptr);
  }
  // Writes each value back with its original type and bytes, or deletes it if it was not there, so
  // the prefix keeps the user's settings unchanged after the test.
  void TearDown() override {
    for (const Saved& saved : saved_) {
      if (saved.present) {
        RegSetValueExW(key_, saved.name.c_str(), 0, saved.type, saved.data.data(),
                       static_cast<DWORD>(saved.data.size()));
      } else {
        RegDeleteValueW(key_, saved.name.c_str());
      }
    }
    RegCloseKey(key_);
  }

  void set(const wchar_t* name, DWORD value) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              ERROR_SUCCESS);
  }
  void set(const wchar_t* name, const std::string& text) {
    const std::wstring wide = widen(text);
    // The byte count includes the terminating wide NUL that a REG_SZ value is stored with.
    ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                             static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  struct Saved {
    std::wstring name;
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
  };
  HKEY key_ = nullptr;
  std::vector<Saved> saved_;
};

// A GET whose only proxy source is the registry settings; the head and body callbacks accept
// everything, so the outcome shows just whether a reply arrived. parse_url is dereferenced, so
// every address passed must parse.
updater::HttpOutcome get(const std::string& address) {
  updater::HttpClientOptions options;
  options.internet_settings = system_internet_settings;
  options.timeout = std::chrono::milliseconds(20000);
  return updater::http_get(
      options, *parse_url(address), {}, [](const updater::HttpHead&) { return true; },
      [](std::span<const std::uint8_t>) { return true; });
}

TEST_F(InternetSettingsTest, TheUsersValuesAreRead) {
  set(L"ProxyEnable", 1);
  set(L"ProxyServer", "http=proxy.test:3128;https=proxy.test:3129");
  set(L"ProxyOverride", "*.corp.test;<local>");
  EXPECT_EQ(system_internet_settings(),
            (InternetSettings{true, "http=proxy.test:3128;https=proxy.test:3129",
                              "*.corp.test;<local>"}));
  set(L"ProxyEnable", 0);
  // Writing 0 over the same key turns proxy_enable off on the next read, so the settings are read
  // fresh on each call.
  EXPECT_EQ(system_internet_settings()->proxy_enable, false);
}

// The stand-in answers in place of a server that is not there: a request it
// does not see fails to connect.
TEST_F(InternetSettingsTest, ARequestGoesThroughTheProxyTheyNameUnlessItsHostBypassesIt) {
  ProxyStandIn proxy;
  const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
  struct Case {
    DWORD enable;
    std::string server;
    std::string bypass;
    std::string address;
    bool proxied;
  } cases[] = {
      {1, "https=127.0.0.1:9;http=" + at, "<local>", "http://updates.test/latest.json", true},
      {1, at, "*.corp.test", "http://127.0.0.1:9/latest.json", true},
      {1, at, "*.corp.test;127.0.0.*", "http://127.0.0.1:9/latest.json", false},
      {1, "https=" + at, "", "http://127.0.0.1:9/latest.json", false},
      {0, at, "", "http://127.0.0.1:9/latest.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server + " | " + c.bypass + " | " + c.address);
    set(L"ProxyEnable", c.enable);
    set(L"ProxyServer", c.server);
    set(L"ProxyOverride", c.bypass);
    // Counting the lines before the request separates this case's request from those of earlier
    // cases.
    const std::size_t seen = proxy.request_lines().size();
    auto outcome = get(c.address);
    if (c.proxied) {
      ASSERT_FALSE(outcome.failure) << outcome.failure->text;
      ASSERT_TRUE(outcome.head);
      EXPECT_EQ(outcome.head->status, 204);
      ASSERT_EQ(proxy.request_lines().size(), seen + 1);
      // Through a proxy the request line carries the absolute address, not only the path.
      EXPECT_EQ(proxy.request_lines().back(), "GET " + c.address + " HTTP/1.1");
    } else {
      ASSERT_TRUE(outcome.failure);
      EXPECT_EQ(outcome.failure->text, "error sending request for url (" + c.address + ")");
      EXPECT_EQ(proxy.request_lines().size(), seen);
    }
  }
}

}  // namespace
}  // namespace kavrin::platform
