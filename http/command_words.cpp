/*
 * Splits a pasted curl command line into its words and refuses anything beyond one plain command.
 * splitCommandWords picks one of two readings. When looksLikeCmd sees cmd's caret form, cmdText
 * runs cmd's caret and line-end pass, and runtimeWords then cuts the result by the C runtime's
 * argument rules. Otherwise posixWords reads it as a POSIX shell does, with single, double and
 * $'...' quotes, backslash escapes and continuations. Each reading returns either the words or an
 * error message with no words; nothing is shared between calls.
 */
#include "http/command_words.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/ascii.h"
#include "text/utf8.h"

namespace srcpick {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The byte length of a line end at `at` ("\r\n", "\n" or "\r"), 0 when none.
std::size_t lineEndAt(std::string_view text, std::size_t at) {
  // Past the end there is no line end, so a backslash that is the text's last byte is not a
  // continuation.
  if (at >= text.size()) return 0;
  // CR LF counts as one line end of two bytes, so callers that skip it drop both bytes; a lone CR
  // counts as 1.
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  return text[at] == '\n' ? 1 : 0;
}

// The body of $'...' from `at` (just after the opening quote) to its closing
// quote, escapes resolved as bash resolves them. Returns the position after
// the closing quote, or npos when it is never closed.
std::size_t ansiCQuoted(std::string_view text, std::size_t at, std::string& out) {
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '\'') return at;
    // A backslash as the last byte is kept as it stands, like any character that is not a
    // backslash.
    if (c != '\\' || at >= text.size()) {
      out += c;
      continue;
    }
    const char e = text[at++];
    switch (e) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'e':
      case 'E':
        out += '\x1B';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case '\\':
      case '\'':
      case '"':
      case '?':
        out += e;
        break;
      case 'c':
        // Keeps the low five bits of the next byte: "\cA" and "\ca" both give 0x01 (0x61 & 0x1F =
        // 1); at the text's end nothing is added.
        if (at < text.size()) out += static_cast<char>(text[at++] & 0x1F);
        break;
      case 'x':
      case 'u':
      case 'U': {
        // "\x414" reads at most two digits, giving 'A' (0x41) and then a literal '4'.
        const std::size_t most = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        unsigned long value = 0;
        std::size_t n = 0;
        while (n < most && at < text.size() && hexValue(text[at]) >= 0) {
          value = value * 16 + static_cast<unsigned long>(hexValue(text[at++]));
          ++n;
        }
        // With no hex digit after it, the escape stays as written, backslash and letter.
        if (n == 0) {
          out += '\\';
          out += e;
        } else if (e == 'x') {
          out += static_cast<char>(value);
        } else {
          appendUtf8(out, static_cast<std::uint32_t>(value));  // at most 8 hex digits
        }
        break;
      }
      default:
        // Up to three octal digits, masked to one byte: "\777" is 511, which becomes 0xFF.
        if (e >= '0' && e <= '7') {
          unsigned value = static_cast<unsigned>(e - '0');
          for (int n = 1; n < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++n)
            value = value * 8 + static_cast<unsigned>(text[at++] - '0');
          out += static_cast<char>(value & 0xFF);
        } else {
          out += '\\';
          out += e;
        }
    }
  }
  return std::string_view::npos;
}

std::string refused(char c) {
  return std::string("the command line holds '") + c +
         "' outside quotes: only one plain curl command can be read";
}

CommandWords posixWords(std::string_view text) {
  CommandWords result;
  std::string word;
  bool inWord = false;
  // Pushes only when a word was started, so '' still yields an empty word while a run of blanks
  // yields none.
  const auto endWord = [&] {
    if (inWord) result.words.push_back(std::move(word));
    word.clear();
    inWord = false;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (isBlank(c) || isLineEnd(c)) {
      endWord();
      ++at;
    } else if (c == '\\') {
      // A backslash before a line end drops both: "\\\r\n" advances 3 bytes and joins the lines.
      if (const std::size_t end = lineEndAt(text, at + 1)) {
        at += 1 + end;  // a continuation: the line goes on
      } else if (at + 1 < text.size()) {
        word += text[at + 1];
        inWord = true;
        at += 2;
      } else {
        // A lone backslash at the end is dropped.
        ++at;
      }
    } else if (c == '\'') {
      // No escapes inside single quotes: the word takes everything up to the next quote.
      const auto close = text.find('\'', at + 1);
      if (close == std::string_view::npos) return {{}, "a quote (') is never closed"};
      word.append(text.substr(at + 1, close - at - 1));
      inWord = true;
      at = close + 1;
    } else if (c == '$' && at + 1 < text.size() && text[at + 1] == '\'') {
      at = ansiCQuoted(text, at + 2, word);
      if (at == std::string_view::npos) return {{}, "a quote ($') is never closed"};
      inWord = true;
    } else if (c == '"') {
      inWord = true;
      for (++at;; ++at) {
        if (at >= text.size()) return {{}, "a quote (\") is never closed"};
        const char q = text[at];
        if (q == '"') break;
        // Inside double quotes a backslash escapes only $, `, ", a backslash or a line end; before
        // any other character it stays in the word.
        if (q == '\\' && at + 1 < text.size()) {
          const char n = text[at + 1];
          if (const std::size_t end = lineEndAt(text, at + 1)) {
            // Stops on the line end's last byte, so the loop's ++at steps past it.
            at += end;
            continue;
          }
          if (n == '$' || n == '`' || n == '"' || n == '\\') {
            word += n;
            ++at;
            continue;
          }
        }
        // Command or variable substitution would need the shell to run it, so the line is refused
        // instead of read with a different meaning.
        if (q == '`' || (q == '$' && at + 1 < text.size() && (text[at + 1] == '(' || text[at + 1] == '{')))
          return {{},
                  std::string("the command line holds a substitution (") + q +
                      ") inside double quotes: only plain text can be read"};
        word += q;
      }
      // Steps past the closing quote.
      ++at;
    } else if (c == '|' || c == '&' || c == ';' || c == '<' || c == '>' || c == '`' || c == '(' || c == ')' ||
               (c == '$' && at + 1 < text.size() && (text[at + 1] == '(' || text[at + 1] == '{'))) {
      return {{}, refused(c)};
    } else {
      word += c;
      inWord = true;
      ++at;
    }
  }
  endWord();
  return result;
}

// cmd's own pass: '^' takes the next character as it is ('^' at a line end
// joins the next line, whose first character is then taken as it is);
// between real quotes '^' is an ordinary character. What remains is the
// command text the program receives.
std::string cmdText(std::string_view text, std::string& error) {
  std::string out;
  bool quoted = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      quoted = !quoted;
      out += c;
    } else if (c == '^' && !quoted) {
      if (const std::size_t end = lineEndAt(text, at + 1)) {
        at += end;
        // "a ^\r\n-b" gives "a -b": the line end is skipped and '-' is taken as it is.
        if (at + 1 < text.size()) out += text[++at];
      } else if (at + 1 < text.size()) {
        // A caret at the very end adds nothing.
        out += text[++at];
      }
    } else if (!quoted && (c == '|' || c == '&' || c == '<' || c == '>')) {
      error = refused(c);
      return {};
    } else if (!quoted && isLineEnd(c)) {
      // A bare line end becomes a space, so runtimeWords sees a blank between the words.
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The C runtime's rules for cutting a command text into arguments: blanks
// separate, "..." quotes ("" inside quotes is one quote), 2n backslashes
// before a quote are n backslashes, 2n+1 are n and a literal quote.
CommandWords runtimeWords(std::string_view text) {
  CommandWords result;
  std::string word;
  bool inWord = false, quoted = false;
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '\\') {
      std::size_t n = 0;
      while (at < text.size() && text[at] == '\\') {
        ++n;
        ++at;
      }
      if (at < text.size() && text[at] == '"') {
        // Three backslashes before a quote give one backslash and a literal quote; four give two,
        // and the quote is left to toggle quoting.
        word.append(n / 2, '\\');
        if (n % 2 == 1) {
          word += '"';
          ++at;
        }
      } else {
        word.append(n, '\\');
      }
      inWord = true;
    } else if (c == '"') {
      // "" inside quotes adds one quote and stays quoted.
      if (quoted && at + 1 < text.size() && text[at + 1] == '"') {
        word += '"';
        at += 2;
      } else {
        quoted = !quoted;
        ++at;
      }
      inWord = true;
    } else if (!quoted && (isBlank(c) || isLineEnd(c))) {
      if (inWord) result.words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++at;
    } else {
      word += c;
      inWord = true;
      ++at;
    }
  }
  if (quoted) return {{}, "a quote (\") is never closed"};
  if (inWord) result.words.push_back(std::move(word));
  return result;
}

// The cmd form: the first word followed by '^', or a line that ends in '^'.
bool looksLikeCmd(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos) {
    const auto gap = text.find_first_of(" \t\r\n", first);
    if (gap != std::string_view::npos) {
      const auto next = text.find_first_not_of(" \t", gap);
      // For example "curl ^" followed by a line end: the first blank after the first word is
      // followed by a caret.
      if (next != std::string_view::npos && text[next] == '^') return true;
    }
  }
  for (std::size_t at = text.find('^'); at != std::string_view::npos; at = text.find('^', at + 1)) {
    std::size_t after = at + 1;
    while (after < text.size() && isBlank(text[after])) ++after;
    // A caret with only blanks up to the line end or the text's end marks the cmd form too.
    if (after == text.size() || isLineEnd(text[after])) return true;
  }
  return false;
}

}  // namespace

CommandWords splitCommandWords(std::string_view line) {
  if (!looksLikeCmd(line)) return posixWords(line);
  std::string error;
  const std::string text = cmdText(line, error);
  // A refusal from cmdText returns no words, only the message.
  if (!error.empty()) return {{}, error};
  return runtimeWords(text);
}

}  // namespace srcpick
