// A loopback HTTPS server for the updater tests: a test CA and a server
// certificate for 127.0.0.1 made with the openssl command at test time, and
// cpp-httplib serving whatever the test registers.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace kavrin::testing {

struct TestCertificates {
  std::filesystem::path folder;
  std::string ca_file;
  std::string cert_file;
  std::string key_file;

  // Made once per test program: an EC CA and a leaf for 127.0.0.1/localhost.
  static const TestCertificates& get() {
    static const TestCertificates made = [] {
      TestCertificates c;
      c.folder = std::filesystem::temp_directory_path() /
                 ("kavrin-update-certs-" + std::to_string(::getpid()));
      std::filesystem::create_directories(c.folder);
      const std::string f = c.folder.string();
      c.ca_file = f + "/ca.pem";
      c.cert_file = f + "/server.pem";
      c.key_file = f + "/server.key";
      const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
      const std::string script =
          "cd '" + f + "' && openssl req -x509" + ec +
          " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Kavrin Test CA' 2>/dev/null &&"
          " openssl req" +
          ec +
          " -keyout server.key -out server.csr -subj '/CN=127.0.0.1' 2>/dev/null &&"
          " printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > "
          "ext &&"
          " openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
          " -extfile ext -out server.pem 2>/dev/null";
      EXPECT_EQ(std::system(script.c_str()), 0) << "could not make the test certificates";
      return c;
    }();
    // The folder goes when the test program ends.
    static const struct Removal {
      std::filesystem::path folder;
      ~Removal() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
      }
    } removal{made.folder};
    return made;
  }
};

class TestServer {
 public:
  TestServer()
      : server_(std::make_unique<httplib::SSLServer>(TestCertificates::get().cert_file.c_str(),
                                                     TestCertificates::get().key_file.c_str())) {
    EXPECT_TRUE(server_->is_valid());
  }
  ~TestServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Server& routes() { return *server_; }

  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// A port on loopback where nothing listens: bound without listening, then closed.
inline int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace kavrin::testing
