/*
 * Keeps the journal file open for the run. open() reads any existing records to learn which
 * indexes are done, cuts off an unterminated tail and positions at the end. append() then writes
 * each record, retrying short writes, until the first failure; after that it writes nothing and
 * answers false. Records are recognised by journalIndex, so the journal must hold lines as
 * recordJson writes them.
 */
#include "batch/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "batch/record.h"

namespace srcpick {

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

std::string Journal::open(const std::string& path, bool resume) {
  // Read-write without truncation, so existing records can be read; the write position is set by
  // lseek after the repair.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return "cannot open the journal '" + path + "': " + std::strerror(errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return "cannot read the journal '" + path + "': " + std::strerror(errno);
  if (st.st_size > 0 && !resume)
    return "the journal '" + path + "' already holds records: add --resume to go on with it";
  // Reads the whole lines and remembers where the last good one ends; what
  // follows it (a line cut short by a kill) is cut off before appending.
  off_t goodEnd = 0;
  // Byte offset just past what has been scanned so far.
  off_t at = 0;
  std::string pending;
  char block[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "cannot read the journal '" + path + "': " + std::strerror(errno);
    if (n == 0) break;
    std::string_view chunk(block, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const std::size_t lf = chunk.find('\n');
      if (lf == std::string_view::npos) {
        pending.append(chunk);
        at += static_cast<off_t>(chunk.size());
        break;
      }
      pending.append(chunk.substr(0, lf));
      at += static_cast<off_t>(lf + 1);
      chunk.remove_prefix(lf + 1);
      if (const std::optional<std::int64_t> index = journalIndex(pending)) {
        const auto i = static_cast<std::size_t>(*index);
        // Grows by at least doubling: index 5 on an empty vector sizes it to 6, then index 7 sizes
        // it to 12.
        if (i >= done_.size()) done_.resize(std::max(i + 1, done_.size() * 2));
        // A duplicated index is counted once.
        if (!done_[i]) ++doneCount_;
        done_[i] = true;
        goodEnd = at;
      } else {
        goodEnd = at;  // a whole line that is no record: kept as it is
      }
      pending.clear();
    }
  }
  // goodEnd moves at every LF, so only the bytes after the last LF are cut.
  if (goodEnd != at && ::ftruncate(fd_, goodEnd) != 0)
    return "cannot repair the journal '" + path + "': " + std::strerror(errno);
  if (::lseek(fd_, goodEnd, SEEK_SET) < 0)
    return "cannot append to the journal '" + path + "': " + std::strerror(errno);
  return {};
}

bool Journal::append(std::string_view line) {
  // With no journal open this answers true; after a failure, false.
  if (fd_ < 0 || error_) return error_ == 0;
  while (!line.empty()) {
    const ssize_t n = ::write(fd_, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes is taken as EIO rather than retried forever.
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    line.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace srcpick
