// Cutting a pasted command line into words as the shell it was written for
// would: a POSIX shell ('...', "...", $'...' with its escapes,
// backslash-newline continuations) or Windows cmd (^ escapes, ^" quotes, ^ at
// a line end, then the C runtime's "..." rules). Nothing is run or expanded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace srcpick {

// The words of a command line, or why it cannot be read (an unclosed quote,
// a '|' or ';' outside quotes, ...).
struct CommandWords {
  std::vector<std::string> words;
  std::string error;
};

// Cuts `line` into words. The Windows cmd form is taken when the first word
// is followed by '^' or a line ends in '^'; otherwise the POSIX form. Shell
// operators and substitutions outside quotes ('|', '&', ';', '<', '>', '`',
// "$(") are refused: only one plain command can be read.
//   splitCommandWords("curl 'a b' \\\n -d $'x\\ty'").words == {"curl", "a b", "-d", "x\ty"}
//   splitCommandWords("curl ^\"https://h/^\" ^\n -H ^\"a: b^\"").words == {"curl", "https://h/", "-H", "a:
//   b"}
[[nodiscard]] CommandWords splitCommandWords(std::string_view line);

}  // namespace srcpick
