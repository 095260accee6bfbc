// Reading a source file that changes underfoot: a mapped file that shrinks
// must never kill the program, in process or as srcpick-cli runs.
#include "cli/source_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_servers.h"

namespace srcpick::test {
namespace {

std::string writeFile(const std::filesystem::path& path, std::size_t size, char fill) {
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
  return path.string();
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

constexpr std::size_t kBig = 1 << 20;  // 256 pages

// The file is cut to 5000 bytes after it was mapped: reading the whole view
// gives those bytes and then zeros, where it would have raised SIGBUS.
TEST(SourceFile, ShrinkingFileReadsToItsNewEndThenZeros) {
  const TempDir dir = TempDir::make();
  const std::string path = writeFile(dir.path() / "log.txt", kBig, 'a');
  SourceFile file;
  ASSERT_TRUE(file.load(path, 0));
  ASSERT_EQ(::truncate(path.c_str(), 5000), 0);
  const std::string_view view = file.view();
  ASSERT_EQ(view.size(), kBig);
  EXPECT_EQ(view.find_first_not_of('a'), 5000u);
  EXPECT_EQ(view.find_first_not_of('\0', 5000), std::string_view::npos);
  EXPECT_TRUE(file.shrank());
}

// Growing and vanishing are no trouble: the file is read as it was opened.
TEST(SourceFile, GrowingOrRemovedFileIsReadAsOpened) {
  const TempDir dir = TempDir::make();
  const std::string grows = writeFile(dir.path() / "grows.txt", kBig, 'g');
  const std::string goes = writeFile(dir.path() / "goes.txt", kBig, 'r');
  SourceFile a, b;
  ASSERT_TRUE(a.load(grows, 0));
  ASSERT_TRUE(b.load(goes, 0));
  std::ofstream(grows, std::ios::app) << "more";
  std::filesystem::remove(goes);
  EXPECT_EQ(a.view(), std::string(kBig, 'g'));
  EXPECT_EQ(b.view(), std::string(kBig, 'r'));
  EXPECT_FALSE(a.shrank());
  EXPECT_FALSE(b.shrank());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// The handler mends its own mappings only: a SIGBUS anywhere else still ends
// the process as it would have.
TEST(SourceFileDeathTest, OtherBusErrorsStillKill) {
  const TempDir dir = TempDir::make();
  const std::string ours = writeFile(dir.path() / "ours.txt", kBig, 'o');
  const std::string other = writeFile(dir.path() / "other.txt", kBig, 'x');
  SourceFile file;
  ASSERT_TRUE(file.load(ours, 0));  // the handler is in place from here on
  EXPECT_EXIT(
      {
        const int fd = ::open(other.c_str(), O_RDWR);
        auto* map = static_cast<volatile char*>(::mmap(nullptr, kBig, PROT_READ, MAP_SHARED, fd, 0));
        (void)::ftruncate(fd, 0);
        (void)map[kBig - 1];
        std::_Exit(0);
      },
      // Killed by SIGBUS; under AddressSanitizer, its report and then its exit
      // code, or SIGABRT where it is told to abort on an error.
      [](int status) {
        if (!WIFSIGNALED(status)) return WEXITSTATUS(status) != 0;
        return WTERMSIG(status) == SIGBUS || (kUnderAddressSanitizer && WTERMSIG(status) == SIGABRT);
      },
      "");
}

// srcpick-cli over a big file that another process cuts while it runs: the
// matches of what was read and a clear message, never death by a signal.
TEST(SourceFile, CliSurvivesTheFileShrinkingWhileItRuns) {
  const TempDir dir = TempDir::make();
  const std::string path = (dir.path() / "page.html").string();
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 3'000'000; ++i) out << "<i id=" << i << ";>\n";
  }
  const std::string errPath = (dir.path() / "err.txt").string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(devNull, 1);
    ::dup2(err, 2);
    ::execl(SRCPICK_CLI_PATH, SRCPICK_CLI_PATH, "extract", "-B", "id=", "-A", ";", "--all", path.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Cut the file as soon as the program has it mapped.
  const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (readFile(maps).find(path) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::string err = readFile(errPath);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << "\n" << err;
  // Exit 2 and a reason when the cut came while it was reading; a program
  // that had read everything before the cut found every match.
  if (WEXITSTATUS(status) == 2) {
    EXPECT_NE(err.find("shrank while it was read"), std::string::npos) << err;
    EXPECT_EQ(err.find("zero byte"), std::string::npos) << err;
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  }
}

}  // namespace
}  // namespace srcpick::test
