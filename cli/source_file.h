// Reading a source: a whole descriptor, or a file by its path.
#pragma once

#include <string>
#include <string_view>

namespace srcpick {

// Reads a whole descriptor into `out`; false with errno set on a read error.
bool readAll(int fd, std::string& out);

// The bytes of a source file: mapped when it is a regular file (no copy, no
// fresh memory to clear for it), read otherwise.
class SourceFile {
 public:
  SourceFile() = default;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  ~SourceFile();

  // False with errno set when the file cannot be read.
  bool load(const std::string& path);

  [[nodiscard]] std::string_view view() const {
    return map_ ? std::string_view(static_cast<const char*>(map_), size_) : std::string_view(data_);
  }

 private:
  void* map_ = nullptr;
  std::size_t size_ = 0;
  std::string data_;
};

}  // namespace srcpick
