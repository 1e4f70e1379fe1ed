// A loopback HTTPS server on a raw socket, for the update servers that
// misbehave on purpose: cpp-httplib always finishes what it announced, this
// one does whatever the test's handler writes, including resetting the
// connection or stalling. One connection at a time, one request on each.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "main/loopback_socket.hpp"
#include "main/update_server.hpp"

namespace kavrin::testing {

// A leaf certificate for `host` only, signed by the test CA, so that a client
// trusting that CA fails on nothing but the host name.
inline std::pair<std::string, std::string> certificate_for_host(const std::string& host) {
  const TestCertificates& ca = TestCertificates::get();
  const std::string f = ca.folder.string(), base = f + "/" + host;
  const std::string script =
      "cd '" + f +
      "' && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
      " -keyout '" +
      base + ".key' -out '" + base + ".csr' -subj '/CN=" + host +
      "' 2>/dev/null &&"
      " printf 'subjectAltName=DNS:" +
      host + "\\nbasicConstraints=CA:FALSE\\n' > '" + base +
      ".ext' &&"
      " openssl x509 -req -in '" +
      base +
      ".csr' -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
      " -extfile '" +
      base + ".ext' -out '" + base + ".pem' 2>/dev/null";
  EXPECT_EQ(std::system(script.c_str()), 0) << "could not make the certificate for " << host;
  return {base + ".pem", base + ".key"};
}

class RawConnection {
 public:
  RawConnection(int fd, SSL* ssl, const std::atomic<bool>& stopping)
      : fd_(fd), ssl_(ssl), stopping_(stopping) {}

  // Writes all of `data`; false once the peer has gone or the server stops.
  bool write(std::string_view data) {
    if (stopping_) return false;
    return data.empty() || SSL_write(ssl_, data.data(), static_cast<int>(data.size())) > 0;
  }

  // Closes with an RST instead of a FIN: SO_LINGER with a zero time.
  void reset() {
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    reset_ = true;
  }

  bool was_reset() const { return reset_; }
  bool stopping() const { return stopping_; }

 private:
  int fd_;
  SSL* ssl_;
  const std::atomic<bool>& stopping_;
  bool reset_ = false;
};

// Gets the request target ("/path?query") and the connection to answer on.
using RawHandler = std::function<void(const std::string& target, RawConnection&)>;

class RawTlsServer {
 public:
  RawTlsServer(RawHandler handler, const std::string& cert_file = TestCertificates::get().cert_file,
               const std::string& key_file = TestCertificates::get().key_file)
      : handler_(std::move(handler)) {
    std::signal(SIGPIPE, SIG_IGN);
    context_ = SSL_CTX_new(TLS_server_method());
    EXPECT_EQ(SSL_CTX_use_certificate_chain_file(context_, cert_file.c_str()), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(context_, key_file.c_str(), SSL_FILETYPE_PEM), 1);
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }

  ~RawTlsServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(context_);
  }

  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string url_for_host(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      timeval limit{5, 0};  // a client that never sends cannot hold the server
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      SSL* ssl = SSL_new(context_);
      SSL_set_fd(ssl, fd);
      RawConnection connection(fd, ssl, stopping_);
      std::string request;
      if (SSL_accept(ssl) == 1) {
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
          int n = SSL_read(ssl, buffer, sizeof buffer);
          if (n <= 0) break;
          request.append(buffer, static_cast<std::size_t>(n));
        }
        // "GET /target HTTP/1.1"
        std::size_t start = request.find(' '), end = request.find(' ', start + 1);
        if (start != std::string::npos && end != std::string::npos)
          handler_(request.substr(start + 1, end - start - 1), connection);
        if (!connection.was_reset()) SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ::close(fd);
      ERR_clear_error();
    }
  }

  RawHandler handler_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace kavrin::testing
