#include "cli/source_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace srcpick {
namespace {

// --- mapped files that shrink ------------------------------------------------
//
// Each mapping a SourceFile reads from has a slot here while it lives. On
// SIGBUS inside one, the handler maps anonymous zero pages over it from the
// faulting page to its end (every page from there on lies past the file's
// new end) and marks the slot; the faulting read is then retried and sees
// zeros. mmap is a plain system call on Linux, safe in a signal handler.
// A SIGBUS anywhere else goes to whatever handled it before.

struct Slot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};  // page-aligned
  std::atomic<bool> shrank{false};
};

constexpr int kSlots = 8;
Slot slots[kSlots];
std::uintptr_t pageSize = 4096;
struct sigaction previous {};

void onBusError(int number, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= end) continue;
    const std::uintptr_t page = address & ~(pageSize - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    slot.shrank.store(true, std::memory_order_release);
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(number, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(number);
  } else {
    // The default action: the faulting access is retried and ends the process.
    ::signal(SIGBUS, SIG_DFL);
  }
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous);
  });
}

// A free slot for [map, map + size), or -1 when all are taken.
int claimSlot(void* map, std::size_t size) {
  installHandler();
  const auto begin = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t end = (begin + size + pageSize - 1) & ~(pageSize - 1);
  for (int i = 0; i < kSlots; ++i) {
    std::uintptr_t expected = 0;
    if (slots[i].begin.compare_exchange_strong(expected, begin, std::memory_order_acq_rel)) {
      slots[i].shrank.store(false, std::memory_order_relaxed);
      slots[i].end.store(end, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void releaseSlot(int i) {
  slots[i].end.store(0, std::memory_order_release);
  slots[i].begin.store(0, std::memory_order_release);
}

}  // namespace

bool readAll(int fd, std::string& out, long long limit) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (limit > 0 && st.st_size > limit) {
      errno = EFBIG;
      return false;
    }
    out.reserve(static_cast<std::size_t>(st.st_size) + 1);
  }
  // A pipe or a device (/dev/zero) may never end: it stops at the limit.
  const auto room = [&] { return static_cast<unsigned long long>(limit) - out.size(); };
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (limit > 0 && static_cast<unsigned long long>(n) > room()) {
      out.append(chunk, static_cast<std::size_t>(room()));
      errno = EFBIG;
      return false;
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string sourceProblem(const std::string& name, long long limit) {
  if (errno == EFBIG) return "source over " + std::to_string(limit) + " bytes";
  return "cannot read " + (name == "-" ? std::string("standard input") : name) + ": " + std::strerror(errno);
}

SourceFile::~SourceFile() {
  if (!map_) return;
  if (slot_ >= 0) releaseSlot(slot_);
  ::munmap(map_, size_);
}

bool SourceFile::load(const std::string& path, long long limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && limit > 0 && st.st_size > limit) {
    ::close(fd);
    errno = EFBIG;
    return false;
  }
  if (regular && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) {
      // Nothing reads the mapping before its slot is claimed; the faults of
      // MAP_POPULATE itself never raise a signal.
      const int slot = claimSlot(map, size);
      if (slot >= 0) {
        map_ = map;
        size_ = size;
        slot_ = slot;
        ::close(fd);
        return true;
      }
      ::munmap(map, size);  // no slot free: read it instead
    }
  }
  const bool ok = readAll(fd, data_, limit);
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

bool SourceFile::shrank() const { return slot_ >= 0 && slots[slot_].shrank.load(std::memory_order_acquire); }

}  // namespace srcpick
