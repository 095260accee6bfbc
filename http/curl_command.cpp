#include "http/curl_command.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "http/internal/address.h"
#include "text/ascii.h"

namespace srcpick {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The byte length of a line end at `at` ("\r\n", "\n" or "\r"), 0 when none.
std::size_t lineEndAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  return text[at] == '\n' ? 1 : 0;
}

void appendUtf8(std::string& out, unsigned long cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The body of $'...' from `at` (just after the opening quote) to its closing
// quote, escapes resolved as bash resolves them. Returns the position after
// the closing quote, or npos when it is never closed.
std::size_t ansiCQuoted(std::string_view text, std::size_t at, std::string& out) {
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '\'') return at;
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
        if (at < text.size()) out += static_cast<char>(text[at++] & 0x1F);
        break;
      case 'x':
      case 'u':
      case 'U': {
        const std::size_t most = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        unsigned long value = 0;
        std::size_t n = 0;
        while (n < most && at < text.size() && hexValue(text[at]) >= 0) {
          value = value * 16 + static_cast<unsigned long>(hexValue(text[at++]));
          ++n;
        }
        if (n == 0) {
          out += '\\';
          out += e;
        } else if (e == 'x') {
          out += static_cast<char>(value);
        } else {
          appendUtf8(out, value);
        }
        break;
      }
      default:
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
      if (const std::size_t end = lineEndAt(text, at + 1)) {
        at += 1 + end;  // a continuation: the line goes on
      } else if (at + 1 < text.size()) {
        word += text[at + 1];
        inWord = true;
        at += 2;
      } else {
        ++at;
      }
    } else if (c == '\'') {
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
        if (q == '\\' && at + 1 < text.size()) {
          const char n = text[at + 1];
          if (const std::size_t end = lineEndAt(text, at + 1)) {
            at += end;
            continue;
          }
          if (n == '$' || n == '`' || n == '"' || n == '\\') {
            word += n;
            ++at;
            continue;
          }
        }
        if (q == '`' || (q == '$' && at + 1 < text.size() && (text[at + 1] == '(' || text[at + 1] == '{')))
          return {{},
                  std::string("the command line holds a substitution (") + q +
                      ") inside double quotes: only plain text can be read"};
        word += q;
      }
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
        if (at + 1 < text.size()) out += text[++at];
      } else if (at + 1 < text.size()) {
        out += text[++at];
      }
    } else if (!quoted && (c == '|' || c == '&' || c == '<' || c == '>')) {
      error = refused(c);
      return {};
    } else if (!quoted && isLineEnd(c)) {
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
      if (next != std::string_view::npos && text[next] == '^') return true;
    }
  }
  for (std::size_t at = text.find('^'); at != std::string_view::npos; at = text.find('^', at + 1)) {
    std::size_t after = at + 1;
    while (after < text.size() && isBlank(text[after])) ++after;
    if (after == text.size() || isLineEnd(text[after])) return true;
  }
  return false;
}

// curl's options that a copied request uses; "-L" and "-s" are accepted
// for what they already are here.
constexpr std::array kCurlOptions{
    CurlOption{0, "url", true},          CurlOption{'X', "request", true},
    CurlOption{'H', "header", true},     CurlOption{'d', "data", true},
    CurlOption{0, "data-ascii", true},   CurlOption{0, "data-raw", true},
    CurlOption{0, "data-binary", true},  CurlOption{0, "data-urlencode", true},
    CurlOption{'b', "cookie", true},     CurlOption{'c', "cookie-jar", true},
    CurlOption{'u', "user", true},       CurlOption{'e', "referer", true},
    CurlOption{'A', "user-agent", true}, CurlOption{'x', "proxy", true},
    CurlOption{0, "cacert", true},       CurlOption{'o', "output", true},
    CurlOption{0, "compressed", false},  CurlOption{'k', "insecure", false},
    CurlOption{'L', "location", false},  CurlOption{'f', "fail", false},
    CurlOption{'s', "silent", false},    CurlOption{'S', "show-error", false},
    CurlOption{'i', "include", false},   CurlOption{'I', "head", false},
    CurlOption{0, "http1.1", false},     CurlOption{0, "http2", false},
    CurlOption{'m', "max-time", true},   CurlOption{0, "connect-timeout", true},
    CurlOption{0, "retry", true},        CurlOption{0, "retry-max-time", true},
};

std::string nameOf(const CurlOption& option) {
  return option.shortName ? std::string("-") + option.shortName : "--" + std::string(option.longName);
}

// Seconds: a decimal number of at least 0 ("2", "0.5").
std::optional<double> seconds(std::string_view text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  if (text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  char* end = nullptr;
  const std::string copy(text);
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

CommandWords splitCommandWords(std::string_view line) {
  if (!looksLikeCmd(line)) return posixWords(line);
  std::string error;
  const std::string text = cmdText(line, error);
  if (!error.empty()) return {{}, error};
  return runtimeWords(text);
}

std::string CurlRequest::effectiveMethod() const {
  if (!method.empty()) return method;
  if (head) return "HEAD";
  return data.empty() ? "GET" : "POST";
}

const CurlOption* findCurlOption(char shortName, std::string_view longName) {
  for (const CurlOption& option : kCurlOptions) {
    if (shortName ? option.shortName == shortName : option.longName == longName) return &option;
  }
  return nullptr;
}

std::string applyCurlOption(CurlRequest& r, const CurlOption& option, std::string_view value) {
  const std::string_view name = option.longName;
  const auto time = [&](std::optional<double>& slot) -> std::string {
    slot = seconds(value);
    if (!slot) return nameOf(option) + " takes seconds (such as 2 or 0.5), not '" + std::string(value) + "'";
    return {};
  };
  if (name == "url") {
    if (!r.url.empty()) return "more than one URL is given";
    if (value.empty()) return "the URL is empty";
    r.url = value;
  } else if (name == "request") {
    if (value.empty() || value.find_first_of(" \t\r\n") != std::string_view::npos)
      return "-X needs a method name, not '" + std::string(value) + "'";
    r.method.clear();
    for (const char c : value) r.method += asciiUpper(c);
  } else if (name == "header") {
    r.headers.emplace_back(value);
  } else if (name == "data" || name == "data-ascii") {
    r.data.push_back({DataPart::Kind::kAscii, std::string(value)});
  } else if (name == "data-raw") {
    r.data.push_back({DataPart::Kind::kRaw, std::string(value)});
  } else if (name == "data-binary") {
    r.data.push_back({DataPart::Kind::kBinary, std::string(value)});
  } else if (name == "data-urlencode") {
    r.data.push_back({DataPart::Kind::kUrlencode, std::string(value)});
  } else if (name == "cookie") {
    // Several -b are one cookie text, as curl joins them.
    r.cookie = r.cookie ? *r.cookie + "; " + std::string(value) : std::string(value);
  } else if (name == "cookie-jar") {
    if (value.empty()) return "-c needs a FILE";
    r.cookieJar = value;
  } else if (name == "user") {
    if (value.find(':') == std::string_view::npos)
      return "-u needs USER:PASSWORD (a password is never asked for)";
    r.user = std::string(value);
  } else if (name == "referer") {
    r.referer = std::string(value);
  } else if (name == "user-agent") {
    r.userAgent = std::string(value);
  } else if (name == "proxy") {
    r.proxy = value;
  } else if (name == "cacert") {
    if (value.empty()) return "--cacert needs a FILE";
    r.caFile = value;
  } else if (name == "output") {
    if (value.empty()) return "-o needs a FILE";
    r.output = value;
  } else if (name == "compressed") {
    r.compressed = true;
  } else if (name == "insecure") {
    r.insecure = true;
  } else if (name == "location") {
    r.location = true;
  } else if (name == "fail") {
    r.fail = true;
  } else if (name == "silent") {
    r.silent = true;
  } else if (name == "show-error") {
    r.showError = true;
  } else if (name == "include") {
    r.include = true;
  } else if (name == "head") {
    r.head = true;
  } else if (name == "http1.1") {
    r.httpVersion = HttpVersionChoice::kHttp11;
  } else if (name == "http2") {
    r.httpVersion = HttpVersionChoice::kHttp2;
  } else if (name == "max-time") {
    return time(r.maxTime);
  } else if (name == "connect-timeout") {
    return time(r.connectTimeout);
  } else if (name == "retry-max-time") {
    return time(r.retryMaxTime);
  } else if (name == "retry") {
    int n = -1;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || n < 0 || n > 1000)
      return "--retry takes a whole number from 0 to 1000, not '" + std::string(value) + "'";
    r.retry = n;
  }
  return {};
}

std::string finishCurlRequest(const CurlRequest& request) {
  if (request.url.empty()) return "no URL is given";
  return {};
}

ParsedCurlCommand parseCurlWords(std::span<const std::string> words) {
  ParsedCurlCommand parsed;
  CurlRequest& r = parsed.request;
  const auto fail = [&](std::string why) {
    parsed.error = std::move(why);
    return parsed;
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    std::string error;
    if (optionsEnded || word.size() < 2 || word.front() != '-') {
      error = applyCurlOption(r, *findCurlOption(0, "url"), word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word.starts_with("--")) {
      const CurlOption* option = findCurlOption(0, word.substr(2));
      if (!option) return fail("unknown option '" + std::string(word) + "' in the copied command");
      std::string_view value;
      if (option->takesValue) {
        if (i + 1 >= words.size()) return fail(std::string(word) + " needs a value");
        value = words[++i];
      }
      error = applyCurlOption(r, *option, value);
    } else {
      // "-sSL", "-XPOST", "-ikd" + next word: letters until one takes a value.
      for (std::size_t at = 1; at < word.size() && error.empty(); ++at) {
        const CurlOption* option = findCurlOption(word[at], {});
        if (!option) return fail("unknown option '-" + std::string(1, word[at]) + "' in the copied command");
        if (!option->takesValue) {
          error = applyCurlOption(r, *option, {});
          continue;
        }
        std::string_view value = word.substr(at + 1);
        if (value.empty()) {
          if (i + 1 >= words.size()) return fail(nameOf(*option) + " needs a value");
          value = words[++i];
        }
        error = applyCurlOption(r, *option, value);
        break;
      }
    }
    if (!error.empty()) return fail(std::move(error));
  }
  if (std::string error = finishCurlRequest(r); !error.empty()) return fail(std::move(error));
  return parsed;
}

ParsedCurlCommand parseCurlCommand(std::string_view line) {
  CommandWords split = splitCommandWords(line);
  if (!split.error.empty()) return {{}, std::move(split.error)};
  if (split.words.empty()) return {{}, "the copied command is empty"};
  if (split.words.front() != "curl")
    return {{}, "a copied command starts with curl, not '" + split.words.front() + "'"};
  return parseCurlWords(std::span<const std::string>(split.words).subspan(1));
}

namespace {

// As curl encodes --data-urlencode: a space as '+', all but letters,
// digits and "-._~" as %XX.
void appendEncoded(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += '+';
    } else if (isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kUpperHexDigits[c >> 4];
      out += kUpperHexDigits[c & 15];
    }
  }
}

}  // namespace

std::optional<std::string> requestBody(std::span<const DataPart> parts, const FileReader& read,
                                       std::string& error) {
  std::string body;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const DataPart& part = parts[i];
    if (i > 0) body += '&';
    const std::string_view value = part.value;
    std::string bytes;
    const auto load = [&](std::string_view path) {
      std::string why;
      if (read(std::string(path), bytes, why)) return true;
      error = why;
      return false;
    };
    switch (part.kind) {
      case DataPart::Kind::kRaw:
        body += value;
        break;
      case DataPart::Kind::kAscii:
      case DataPart::Kind::kBinary:
        if (!value.starts_with('@')) {
          body += value;
          break;
        }
        if (!load(value.substr(1))) return std::nullopt;
        if (part.kind == DataPart::Kind::kAscii)
          std::erase_if(bytes, [](char c) { return c == '\r' || c == '\n'; });
        body += bytes;
        break;
      case DataPart::Kind::kUrlencode: {
        // "name=text" and "=text" split at the first '='; "name@file" at the
        // first '@' when no '=' comes before it.
        const auto eq = value.find('=');
        const auto at = value.find('@');
        if (at != std::string_view::npos && (eq == std::string_view::npos || at < eq)) {
          if (!load(value.substr(at + 1))) return std::nullopt;
          if (at > 0) {
            body += value.substr(0, at);
            body += '=';
          }
          appendEncoded(body, bytes);
        } else if (eq != std::string_view::npos) {
          if (eq > 0) {
            body += value.substr(0, eq);
            body += '=';
          }
          appendEncoded(body, value.substr(eq + 1));
        } else {
          appendEncoded(body, value);
        }
        break;
      }
    }
  }
  return body;
}

std::string basicAuthorization(std::string_view userAndPassword) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "Basic ";
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(userAndPassword[k]); };
  for (; i + 2 < userAndPassword.size(); i += 3) {
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (const std::size_t left = userAndPassword.size() - i; left > 0) {
    const unsigned v = (byte(i) << 16) | (left == 2 ? byte(i + 1) << 8 : 0u);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace srcpick
