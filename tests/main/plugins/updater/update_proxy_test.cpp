// The "proxy" option and the environment's proxy settings, through small
// loopback proxies written here: an HTTP CONNECT proxy and a SOCKS5 one. Each
// records the destination it was asked for and relays to loopback only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "main/loopback_socket.hpp"
#include "main/update_fixture.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;

// Loops over short reads until size bytes have arrived; a closed peer (0) or an error gives false
// and leaves the buffer partly filled.
bool read_exactly(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that would
// end the test program.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

enum class ProxyKind { http_connect, socks5 };

// One accept thread and one relay thread per client; relays_ is changed only by the accept thread,
// which the destructor joins before the relays.
class LoopbackProxy {
 public:
  // On a port the system picks, or on `port` when one is given.
  explicit LoopbackProxy(ProxyKind kind, int port = 0) : kind_(kind), port_(port) {
    // A fixed port may fail to open, which listening() then reports; with no port given, the
    // system picks one.
    listener_ = port ? listen_on_loopback_port(port) : listen_on_loopback(port_);
    if (listener_ >= 0) acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackProxy() {
    // Every loop polls with a 20 ms timeout, so each thread sees stopping_ soon after it is set.
    stopping_ = true;
    // The acceptor is joined first, so no relay is added to relays_ while the loop below walks it.
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : relays_) t.join();
    if (listener_ >= 0) ::close(listener_);
  }

  // False when the listener could not be opened; the default-port test skips such cases.
  bool listening() const { return listener_ >= 0; }
  int port() const { return port_; }

  // The destinations asked for, as "host:port".
  std::vector<std::string> destinations() {
    // Relay threads record concurrently, so a copy is taken under the lock.
    std::lock_guard lock(mutex_);
    return destinations_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    destinations_.clear();
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      // Timeouts and poll errors just go round again to recheck stopping_.
      if (::poll(&waiting, 1, 20) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) relays_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void record(std::string destination) {
    std::lock_guard lock(mutex_);
    destinations_.push_back(std::move(destination));
  }

  // Reads the client's request and gives the port to relay to, or -1.
  int handshake(int fd) {
    if (kind_ == ProxyKind::http_connect) {
      // The request is read one byte at a time up to the blank line, so no tunnelled byte is taken
      // from the socket.
      std::string request;
      char c;
      while (request.find("\r\n\r\n") == std::string::npos && read_exactly(fd, &c, 1)) request += c;
      // "CONNECT 127.0.0.1:443 HTTP/1.1"
      if (!request.starts_with("CONNECT ")) return -1;
      std::string destination = request.substr(8, request.find(' ', 8) - 8);
      // Recorded before the host check, so refused destinations still appear in destinations().
      record(destination);
      if (!destination.starts_with("127.0.0.1:")) return -1;
      write_all(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
      return std::stoi(destination.substr(10));
    }
    // SOCKS5 greeting: version 5 and a count of offered methods, whose bytes are read and ignored.
    unsigned char greeting[2];
    if (!read_exactly(fd, greeting, 2) || greeting[0] != 5) return -1;
    std::vector<unsigned char> methods(greeting[1]);
    if (!read_exactly(fd, methods.data(), methods.size())) return -1;
    write_all(fd, std::string("\x05\x00", 2));  // no authentication
    unsigned char request[4];
    // The request is version, command, a reserved byte and an address type; only command 1,
    // CONNECT, is served.
    if (!read_exactly(fd, request, 4) || request[1] != 1) return -1;
    std::string host;
    // Address type 1 is four IPv4 bytes, turned into dotted text.
    if (request[3] == 1) {
      unsigned char ip[4];
      if (!read_exactly(fd, ip, 4)) return -1;
      host = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) +
             "." + std::to_string(ip[3]);
    } else if (request[3] == 3) {
      // Type 3 is a name prefixed by its one-byte length; any other type is refused.
      unsigned char length;
      if (!read_exactly(fd, &length, 1)) return -1;
      host.resize(length);
      if (!read_exactly(fd, host.data(), length)) return -1;
    } else {
      return -1;
    }
    unsigned char port[2];
    if (!read_exactly(fd, port, 2)) return -1;
    // The port arrives high byte first: 0x01 then 0xBB gives 443.
    const int number = port[0] << 8 | port[1];
    record(host + ":" + std::to_string(number));
    if (host != "127.0.0.1" && host != "localhost") return -1;
    // A ten-byte success reply with an all-zero bound address and port.
    write_all(fd, std::string("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    return number;
  }

  void serve(int client) {
    const int port = handshake(client);
    // A failed handshake or connect leaves server at -1, so the relay loop is skipped and only the
    // client is closed.
    const int server = port > 0 ? connect_loopback(port) : -1;
    char buffer[16384];
    while (server >= 0 && !stopping_) {
      // POLLHUP and POLLERR are watched too, so a closed side is noticed through recv returning 0
      // or an error.
      pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(both, 2, 20) < 0) break;
      bool open = true;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::recv(both[i].fd, buffer, sizeof buffer, 0);
        // Bytes read on one side go to the other (1 - i); an empty read or a failed write ends the
        // relay.
        open = n > 0 && write_all(both[1 - i].fd, {buffer, static_cast<std::size_t>(n)});
      }
      if (!open) break;
    }
    if (server >= 0) ::close(server);
    ::close(client);
  }

  ProxyKind kind_;
  // Stays -1 when no listener could be opened.
  int listener_ = -1;
  int port_ = 0;
  // Set only by the destructor and read by the accept and relay threads.
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> relays_;
  std::mutex mutex_;
  std::vector<std::string> destinations_;
};

// The manifest's signature is computed from package on each request.
struct ProxyTest : ::testing::Test {
  ProxyTest() {
    server.routes().Get("/manifest", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_text("1.6.0", server.url("/pkg"), f.key.signature_text(package)),
                      "application/json");
    });
    server.routes().Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package, "application/octet-stream");
    });
    server.start();
    f.endpoints({server.url("/manifest")});
  }

  // The test server's address, which is what each proxy should be asked to reach.
  std::string destination() const { return "127.0.0.1:" + std::to_string(server.port()); }

  TestServer server;
  UpdateFixture f;
  std::string package = std::string(20000, 'P');
};

TEST_F(ProxyTest, CheckAndDownloadGoThroughTheGivenProxy) {
  struct Case {
    ProxyKind kind;
    std::string scheme;
  } cases[] = {{ProxyKind::http_connect, "http"}, {ProxyKind::socks5, "socks5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    // Each kind gets its own proxy, built and torn down within one pass of the loop.
    LoopbackProxy proxy(c.kind);
    auto offered =
        f.call("check", {{"proxy", c.scheme + "://127.0.0.1:" + std::to_string(proxy.port())}});
    ASSERT_TRUE(offered.ok) << offered.value;
    EXPECT_EQ(offered.value["version"], "1.6.0");
    // The check alone asked the proxy for exactly one destination.
    EXPECT_EQ(proxy.destinations(), std::vector<std::string>{destination()});

    // The record keeps the check's proxy for the package request.
    auto bytes = f.call("download", {{"rid", offered.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(bytes.ok) << bytes.value;
    // A second recorded destination shows the download was also tunnelled through the check's
    // proxy.
    EXPECT_EQ(proxy.destinations(), (std::vector<std::string>{destination(), destination()}));
  }
}

// libcurl reaches a proxy without a port on 1080 unless told otherwise; the
// stand-ins listen only where each proxy must be reached.
TEST_F(ProxyTest, AProxyWithoutAPortIsReachedOnItsSchemesDefaultPort) {
  struct Case {
    std::string proxy;
    ProxyKind kind;
    int port;
  } cases[] = {{"http://localhost", ProxyKind::http_connect, 80},
               {"http://localhost:80", ProxyKind::http_connect, 80},
               {"http://localhost:3128", ProxyKind::http_connect, 3128},
               {"socks5://localhost", ProxyKind::socks5, 1080}};
  // Ports that cannot be bound are collected so the other cases still run before the test is
  // skipped.
  std::string not_bound;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    // Listens only on the port the case expects, so a request sent anywhere else cannot reach it.
    LoopbackProxy proxy(c.kind, c.port);
    if (!proxy.listening()) {
      not_bound += " " + std::to_string(c.port);
      continue;
    }
    auto offered = f.call("check", {{"proxy", c.proxy}});
    ASSERT_TRUE(offered.ok) << offered.value;
    EXPECT_EQ(proxy.destinations(), std::vector<std::string>{destination()});
  }
  // Skipping after the loop keeps the results of every case that did run.
  if (!not_bound.empty()) GTEST_SKIP() << "could not listen on loopback port" << not_bound;
}

TEST_F(ProxyTest, UnreachableProxyIsARequestError) {
  // closed_port names a port with no listener, so even reaching the proxy fails.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(closed_port());
  EXPECT_EQ(f.call("check", {{"proxy", proxy}}).value,
            "error sending request for url (" + server.url("/manifest") + ")");
}

// The proxy accepts the tunnel and then finds nothing behind it: its own
// "200 Connection established" is no answer of the server's.
TEST_F(ProxyTest, ATunnelThatBreaksBeforeTheAnswerIsARequestError) {
  LoopbackProxy proxy(ProxyKind::http_connect);
  // Nothing listens at the tunnel's target, so the relay closes right after the proxy's own 200
  // reply.
  const std::string endpoint = "https://127.0.0.1:" + std::to_string(closed_port()) + "/manifest";
  f.endpoints({endpoint});
  auto checked = f.call("check", {{"proxy", "http://127.0.0.1:" + std::to_string(proxy.port())}});
  EXPECT_EQ(checked.value, "error sending request for url (" + endpoint + ")");
  // The proxy was still asked once for the destination.
  EXPECT_EQ(proxy.destinations().size(), 1u);
}

TEST_F(ProxyTest, WithoutTheOptionTheEnvironmentsProxyIsUsed) {
  LoopbackProxy proxy(ProxyKind::http_connect);
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
  ::setenv("https_proxy", address.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  // no_proxy and NO_PROXY are cleared above so the loopback server is not exempted from
  // https_proxy.
  auto offered = f.call("check");
  ::unsetenv("https_proxy");
  // The variable is cleared before this assertion, so a failed check cannot leave it set for later
  // tests.
  ASSERT_TRUE(offered.ok) << offered.value;
  EXPECT_EQ(proxy.destinations(), std::vector<std::string>{destination()});
}

// Where the system keeps the user's proxy apart from the environment (the
// Windows Internet settings), a request without a "proxy" of its own takes it
// from there while the environment names none.
TEST_F(ProxyTest, WithoutTheOptionOrTheEnvironmentTheInternetSettingsAreUsed) {
  // One proxy is named by the Internet settings; the other is named by https_proxy in the
  // environment case.
  LoopbackProxy proxy(ProxyKind::http_connect);
  LoopbackProxy environment_proxy(ProxyKind::http_connect);
  const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
  struct Case {
    std::string name;
    platform::InternetSettings settings;
    bool environment;  // https_proxy names the other stand-in
    bool through_settings;
  } cases[] = {
      {"one server for all", {true, at, ""}, false, true},
      {"the https entry", {true, "http=127.0.0.1:9; https=" + at, ""}, false, true},
      {"an entry with its own scheme", {true, "https=http://" + at, ""}, false, true},
      {"no entry for https", {true, "http=" + at, ""}, false, false},
      {"proxy off", {false, at, ""}, false, false},
      {"the host bypasses it", {true, at, "*.example;127.0.0.*"}, false, false},
      {"<local> is for plain names", {true, at, "<local>"}, false, true},
      {"the environment comes first", {true, at, ""}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // environment_proxy is never cleared, so its count is measured as growth since the case began.
    const std::size_t before = environment_proxy.destinations().size();
    // The callback hands back this case's settings on every request; c stays alive for the whole
    // pass.
    f.updater->config.internet_settings = [&] { return std::optional(c.settings); };
    const std::string address = "http://127.0.0.1:" + std::to_string(environment_proxy.port());
    if (c.environment) ::setenv("https_proxy", address.c_str(), 1);
    auto offered = f.call("check");
    ASSERT_TRUE(offered.ok) << offered.value;
    // The record's package request follows the same settings.
    auto bytes = f.call("download", {{"rid", offered.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ::unsetenv("https_proxy");
    // https_proxy is already unset, so a failed assertion here cannot carry it into the next case.
    ASSERT_TRUE(bytes.ok) << bytes.value;
    // Two destinations mean both the check and the download used the settings' proxy; zero means
    // neither did.
    EXPECT_EQ(proxy.destinations().size(), c.through_settings ? 2u : 0u);
    EXPECT_EQ(environment_proxy.destinations().size() - before, c.environment ? 2u : 0u);
    // Cleared so that the next case counts from zero.
    proxy.clear();
  }
}

}  // namespace
}  // namespace kavrin::testing
