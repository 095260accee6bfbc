/*
 * Starts helper processes for tests and stops them again. spawn forks and execs a command line
 * whose child is sent SIGTERM if the test process dies. ServerProcess::start appends a port file
 * to that command line, polls the file until the child writes its port, and the destructor stops
 * the child. HttpServer and Tinyproxy each build a python3 command line from supportDir and hand
 * it to ServerProcess::start, with their own TempDir holding the port file and what the child
 * records, which requests() and log() read back. Because dir_ is declared before process_, the
 * child is stopped before its folder is removed.
 */
#include "support/test_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

namespace srcpick::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// True only when this call reaps `pid`; WNOHANG makes waitpid give 0 while the child still runs,
// and an error also gives false.
bool exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Gives the child's pid to the parent, or -1 when fork fails; a child whose exec fails ends with
// status 127.
pid_t spawn(const std::vector<std::string>& argv) {
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls (the test process may have threads).
  std::vector<char*> args;
  // The pointers point into the strings of `argv`, so `argv` must outlive execvp; the const_cast
  // only fits execvp's signature.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Linux sends SIGTERM to the child when its parent ends, so a crashed test leaves no server
    // running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended before prctl ran, the signal would never come, so the child gives up at
    // once.
    if (getppid() != parent) _exit(127);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit skips exit handlers and the stdio buffers copied from
    // the parent.
    _exit(127);
  }
  return pid;
}

// The command's exit status; -1 when it could not be started, could not be waited for, or was
// ended by a signal.
int runAndWait(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Falls back to /tmp when the system gives no temporary folder. mkdtemp replaces the XXXXXX in
// place; if it fails, only a message is printed and the object still holds the pattern.
TempDir TempDir::make() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "srcpick-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::perror("mkdtemp");
  return TempDir(pattern);
}

// Clearing the source's path keeps its destructor from removing the folder this object now owns.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

// An empty path marks a moved-from object, which owns nothing.
TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// The counter gives each start its own port file, so servers sharing a TempDir never read each
// other's port.
std::unique_ptr<ServerProcess> ServerProcess::start(std::vector<std::string> argv, const TempDir& dir) {
  static int serial = 0;
  const fs::path portFile = dir.path() / ("port-" + std::to_string(++serial));
  argv.push_back("--port-file");
  argv.push_back(portFile.string());
  const pid_t pid = spawn(argv);
  if (pid < 0) {
    std::perror("fork");
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Polled every 10 ms; an empty read means the child has not written its port yet.
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = readFile(portFile);
    if (!text.empty()) return std::unique_ptr<ServerProcess>(new ServerProcess(pid, std::atoi(text.c_str())));
    // exited reaps the child, so nothing is left to kill here.
    if (exited(pid)) {
      // argv[1] is the script path for the python3 command lines built in this file.
      std::fprintf(stderr, "test server %s ended before it announced its port\n", argv[1].c_str());
      return nullptr;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::fprintf(stderr, "test server %s did not announce its port in time\n", argv[1].c_str());
  // Killed, then waited for, so no zombie stays behind.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return nullptr;
}

// Asks politely first, polling every 5 ms for up to 5 s, then SIGKILL and a blocking wait that
// reaps the child.
ServerProcess::~ServerProcess() {
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!exited(pid_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(5ms);
  }
}

// The path comes from the SRCPICK_TEST_SUPPORT_DIR macro.
fs::path supportDir() { return SRCPICK_TEST_SUPPORT_DIR; }

// make_cert.py writes ca.pem, server.pem and server.key into `dir`; a nonzero exit gives all-empty
// paths.
TlsFiles TlsFiles::make(const fs::path& dir) {
  if (runAndWait({"python3", (supportDir() / "make_cert.py").string(), dir.string()}) != 0) {
    std::fprintf(stderr, "make_cert.py failed\n");
    return {};
  }
  return {dir / "ca.pem", dir / "server.pem", dir / "server.key"};
}

std::unique_ptr<HttpServer> HttpServer::start(const HttpServerOptions& options) {
  std::unique_ptr<HttpServer> server(new HttpServer());
  server->options_ = options;
  // The child records each request as a file in the "requests" subfolder of this server's own
  // TempDir.
  std::vector<std::string> argv = {"python3",      (supportDir() / "http_server.py").string(),
                                   "--host",       options.host,
                                   "--record-dir", (server->dir_.path() / "requests").string()};
  if (options.tls) {
    argv.insert(argv.end(), {"--tls", options.tls->cert.string(), options.tls->key.string()});
  }
  server->process_ = ServerProcess::start(argv, server->dir_);
  // A server whose process never announced a port is dropped, its TempDir removed with it.
  if (!server->process_) return nullptr;
  return server;
}

std::string HttpServer::url(std::string_view path) const {
  // An IPv6 address stands in brackets.
  const bool v6 = options_.host.find(':') != std::string::npos;
  return std::string(options_.tls ? "https://" : "http://") +
         (v6 ? "[" + options_.host + "]" : options_.host) + ":" + std::to_string(port()) + std::string(path);
}

// A missing folder sets `ec` and yields no entries. The files are read in the order their names
// sort.
std::vector<std::string> HttpServer::requests() const {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "requests", ec)) {
    if (entry.path().extension() == ".req") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const fs::path& f : files) out.push_back(readFile(f));
  return out;
}

std::unique_ptr<Tinyproxy> Tinyproxy::start(std::string listen) {
  std::unique_ptr<Tinyproxy> proxy(new Tinyproxy());
  proxy->listen_ = std::move(listen);
  proxy->process_ =
      ServerProcess::start({"python3", (supportDir() / "tinyproxy_server.py").string(), "--listen",
                            proxy->listen_, "--log", (proxy->dir_.path() / "log").string()},
                           proxy->dir_);
  if (!proxy->process_) return nullptr;
  return proxy;
}

// Unlike url(), an IPv6 listen address gets no brackets here.
std::string Tinyproxy::address() const { return listen_ + ":" + std::to_string(port()); }

std::string Tinyproxy::log() const { return readFile(dir_.path() / "log"); }

// A file that cannot be opened leaves the stream failed, both iterators equal, and the result "".
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binds port 0 on ::1 and releases it at once; a failed socket or bind means no IPv6 loopback.
bool hasIpv6Loopback() {
  const int s = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return bound;
}

// Binding port 0 lets the kernel pick a free port, which getsockname reads back before the socket
// is closed.
int closedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

}  // namespace srcpick::test
