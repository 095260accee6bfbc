// Real servers for tests, started on 127.0.0.1 on free ports and stopped when
// their objects go: the scriptable HTTP server (tests/support/http_server.py,
// whose header lists its routes), the same over TLS with a certificate made
// by openssl for the occasion, and tinyproxy.
//
//   auto server = HttpServer::start();
//   Bytes body = fetchPage(server->url("/echo"));
//   std::vector<std::string> seen = server->requests();  // raw request bytes
//
// Link srcpick::test_support. Nothing here throws: a helper that does not come
// up gives a null pointer and a message on standard error.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace srcpick::test {

// A folder of its own under the system's temporary folder, removed with its
// content when the object goes.
class TempDir {
 public:
  static TempDir make();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir();
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// A child process that announces its port through a "--port-file FILE"
// argument; stopped with SIGTERM (then SIGKILL) on destruction, and killed by
// the system if the test process dies first.
class ServerProcess {
 public:
  // Runs `argv` with "--port-file <file in dir>" appended and waits (at most
  // 30 s) until that file holds the port. Null when the process ends first or
  // the time runs out.
  static std::unique_ptr<ServerProcess> start(std::vector<std::string> argv, const TempDir& dir);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  [[nodiscard]] int port() const { return port_; }

 private:
  ServerProcess(pid_t pid, int port) : pid_(pid), port_(port) {}
  pid_t pid_;
  int port_;
};

// The folder that holds http_server.py and its helpers.
[[nodiscard]] std::filesystem::path supportDir();

// Files of a throw-away certificate authority and a server certificate for
// localhost, 127.0.0.1 and 127.0.0.2 (tests/support/make_cert.py).
struct TlsFiles {
  std::filesystem::path ca, cert, key;
  // Empty paths when openssl failed.
  static TlsFiles make(const std::filesystem::path& dir);
};

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  const TlsFiles* tls = nullptr;  // null: plain HTTP
};

class HttpServer {
 public:
  static std::unique_ptr<HttpServer> start(const HttpServerOptions& options = {});
  [[nodiscard]] int port() const { return process_->port(); }
  // "http://127.0.0.1:<port>" + path (https:// with TLS).
  [[nodiscard]] std::string url(std::string_view path = "/") const;
  // The exact bytes of every request received so far, in order.
  [[nodiscard]] std::vector<std::string> requests() const;

 private:
  HttpServer() = default;
  TempDir dir_ = TempDir::make();
  HttpServerOptions options_;
  std::unique_ptr<ServerProcess> process_;
};

class Tinyproxy {
 public:
  // `listen` is the address the proxy listens on.
  static std::unique_ptr<Tinyproxy> start(std::string listen = "127.0.0.1");
  [[nodiscard]] int port() const { return process_->port(); }
  // "<listen>:<port>", the form fetchPage's proxy takes.
  [[nodiscard]] std::string address() const;
  // What tinyproxy logged so far.
  [[nodiscard]] std::string log() const;

 private:
  Tinyproxy() = default;
  TempDir dir_ = TempDir::make();
  std::string listen_;
  std::unique_ptr<ServerProcess> process_;
};

// Whether this machine lets a socket bind ::1: a property of the machine, the
// one reason a test may skip the IPv6 cases.
[[nodiscard]] bool hasIpv6Loopback();

// A port on 127.0.0.1 that nothing listens on (bound, read and released).
[[nodiscard]] int closedPort();

// The whole content of a file ("" when it cannot be read).
[[nodiscard]] std::string readFile(const std::filesystem::path& file);

}  // namespace srcpick::test
