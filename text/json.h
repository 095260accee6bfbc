// Text written into JSON: the one escaping rule every JSON the programs
// print goes through.
#pragma once

#include <string>
#include <string_view>

namespace srcpick {

// `text` (UTF-8) as the inside of a JSON string: '"', '\\' and control
// characters escaped, everything else as it is.
//   appendJsonEscaped(out, "a\"b\n") appends a\"b\n with the two escapes
void appendJsonEscaped(std::string& out, std::string_view text);

}  // namespace srcpick
