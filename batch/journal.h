// The journal of a batch: every record as a JSON line, appended with one
// write as soon as the record is complete, so that a process killed at any
// moment leaves whole lines (and at worst one torn last line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace srcpick {

class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Opens `path` for appending. With `resume` the indexes already there are
  // read (done()) and a torn last line is cut off; without it a journal that
  // already holds records is refused, so that none is lost. "" on success,
  // else why not.
  [[nodiscard]] std::string open(const std::string& path, bool resume);

  [[nodiscard]] bool done(std::int64_t index) const {
    return index >= 0 && static_cast<std::uint64_t>(index) < done_.size() &&
           done_[static_cast<std::size_t>(index)];
  }
  [[nodiscard]] std::int64_t doneCount() const { return doneCount_; }

  // Appends one line (ended by LF) in one write; false once a write failed
  // (error() is the errno).
  bool append(std::string_view line);
  [[nodiscard]] int error() const { return error_; }

 private:
  int fd_ = -1;
  std::vector<bool> done_;
  std::int64_t doneCount_ = 0;
  int error_ = 0;
};

}  // namespace srcpick
