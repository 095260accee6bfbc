// Reading a source: a whole descriptor, or a file by its path.
#pragma once

#include <string>
#include <string_view>

namespace srcpick {

// Reads a whole descriptor into `out`; false with errno set on a read error,
// and with errno EFBIG when it holds more than `limit` bytes (0: no limit):
// then `out` holds no more than `limit` of them.
bool readAll(int fd, std::string& out, long long limit);

// Why a source could not be read, after readAll or SourceFile::load failed
// for `name` ("standard input" for "-"): "source over N bytes" for EFBIG,
// else "cannot read NAME: " and the system's reason.
[[nodiscard]] std::string sourceProblem(const std::string& name, long long limit);

// The bytes of a source file: mapped when it is a regular file (no copy, no
// fresh memory to clear for it), read otherwise.
//
// A mapped file may shrink while it is read (a log truncated by its writer):
// the pages past its new end would kill the program with SIGBUS. A handler
// puts zero pages in their place instead, so reading goes on, the text ends
// where the file now ends (a text stops at its first zero byte), and
// shrank() says it happened. A file that grows is read as long as it was
// when it was opened; one that is removed is read whole.
class SourceFile {
 public:
  SourceFile() = default;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  ~SourceFile();

  // False with errno set when the file cannot be read, or with EFBIG when
  // it holds more than `limit` bytes (0: no limit).
  bool load(const std::string& path, long long limit);

  [[nodiscard]] std::string_view view() const {
    return map_ ? std::string_view(static_cast<const char*>(map_), size_) : std::string_view(data_);
  }

  // Whether part of the file was gone when it was read: what view() holds
  // past the file's new end reads as zero bytes.
  [[nodiscard]] bool shrank() const;

 private:
  void* map_ = nullptr;
  std::size_t size_ = 0;
  int slot_ = -1;  // its place among the mappings the SIGBUS handler mends
  std::string data_;
};

}  // namespace srcpick
