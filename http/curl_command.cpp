/*
 * Turns the words of a copied curl command into a CurlRequest and later builds its request body.
 * parseCurlCommand cuts the line with splitCommandWords and checks that the first word is curl.
 * parseCurlWords walks the rest, finds each option in the kCurlOptions table through
 * findCurlOption, and hands it with its value to applyCurlOption. That function handles the output
 * options itself and passes the others to applyRequestOption, and the first error string stops the
 * walk. requestBody joins the collected DataPart values, reading '@' files through the caller's
 * FileReader.
 */
#include "http/curl_command.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "http/internal/address.h"
#include "text/ascii.h"

namespace srcpick {
namespace {

// curl's options that a copied request uses; "-L" and "-s" are accepted
// for what they already are here.
constexpr std::array kCurlOptions{
    CurlOption{0, "url", true, false},         CurlOption{'X', "request", true, true},
    CurlOption{'H', "header", true, true},     CurlOption{'d', "data", true, true},
    CurlOption{0, "data-ascii", true, true},   CurlOption{0, "data-raw", true, true},
    CurlOption{0, "data-binary", true, true},  CurlOption{0, "data-urlencode", true, true},
    CurlOption{'b', "cookie", true, true},     CurlOption{'c', "cookie-jar", true, true},
    CurlOption{'u', "user", true, true},       CurlOption{'e', "referer", true, true},
    CurlOption{'A', "user-agent", true, true}, CurlOption{'x', "proxy", true, true},
    CurlOption{0, "cacert", true, true},       CurlOption{'o', "output", true, false},
    CurlOption{0, "compressed", false, true},  CurlOption{'k', "insecure", false, true},
    CurlOption{'L', "location", false, true},  CurlOption{'f', "fail", false, false},
    CurlOption{'s', "silent", false, false},   CurlOption{'S', "show-error", false, false},
    CurlOption{'i', "include", false, false},  CurlOption{'I', "head", false, true},
    CurlOption{0, "http1.1", false, true},     CurlOption{0, "http2", false, true},
    CurlOption{'m', "max-time", true, true},   CurlOption{0, "connect-timeout", true, true},
    CurlOption{0, "retry", true, true},        CurlOption{0, "retry-max-time", true, true},
    CurlOption{0, "max-filesize", true, true},
};

std::string nameOf(const CurlOption& option) {
  // Used in messages: the letter form such as "-m" when the option has one, otherwise the long
  // form such as "--connect-timeout".
  return option.shortName ? std::string("-") + option.shortName : "--" + std::string(option.longName);
}

// Seconds: a decimal number of at least 0 ("2", "0.5").
std::optional<double> seconds(std::string_view text) {
  // Only digits and dots pass, so signs, exponents and words are refused before strtod, and the
  // 32-byte cap bounds the copy. "." alone and "1.2.3" fail the end check below.
  if (text.empty() || text.size() > 32) return std::nullopt;
  if (text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  char* end = nullptr;
  // strtod needs a NUL-terminated string, hence the copy; errno is cleared so that only an ERANGE
  // from this call is caught.
  const std::string copy(text);
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<long long> byteCount(std::string_view text) {
  long long scale = 1;
  // One trailing non-digit is a unit: k, m and g in any case scale by 1024, 1024² and 1024³, and b
  // means bytes. "2M" gives 2097152, "10b" gives 10, and "1.5k" fails.
  if (!text.empty() && !isAsciiDigit(text.back())) {
    switch (asciiLower(text.back())) {
      case 'k':
        scale = 1LL << 10;
        break;
      case 'm':
        scale = 1LL << 20;
        break;
      case 'g':
        scale = 1LL << 30;
        break;
      case 'b':
        break;
      default:
        return std::nullopt;
    }
    text.remove_suffix(1);
  }
  long long n = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // A unit with no number ("k" alone), trailing text or a negative number all fail.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
  // The product must fit in long long, so the limit is checked by division before multiplying.
  if (n > std::numeric_limits<long long>::max() / scale) return std::nullopt;
  return n * scale;
}

const CurlOption* findCurlOption(char shortName, std::string_view longName) {
  for (const CurlOption& option : kCurlOptions) {
    // A nonzero letter searches letters only. With 0 the long name must match exactly, case
    // included, so letterless options are found only by their long name.
    if (shortName ? option.shortName == shortName : option.longName == longName) return &option;
  }
  return nullptr;
}

std::string applyCurlOption(CurlRequest& r, const CurlOption& option, std::string_view value) {
  const std::string_view name = option.longName;
  if (name == "url") {
    // A second bare word or a second --url is an error, not a second request.
    if (!r.url.empty()) return "more than one URL is given";
    if (value.empty()) return "the URL is empty";
    r.url = value;
  } else if (name == "output") {
    if (value.empty()) return "-o needs a FILE";
    r.output = value;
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
  } else {
    // All names not handled above go to the shared request options, and a name matched nowhere
    // there still returns an empty message.
    return applyRequestOption(r, option, value);
  }
  return {};
}

std::string applyRequestOption(RequestOptions& r, const CurlOption& option, std::string_view value) {
  const std::string_view name = option.longName;
  // Parses `value` into the given slot and returns a message for a bad value; the slot is left
  // empty when parsing fails.
  const auto time = [&](std::optional<double>& slot) -> std::string {
    slot = seconds(value);
    if (!slot) return nameOf(option) + " takes seconds (such as 2 or 0.5), not '" + std::string(value) + "'";
    return {};
  };
  if (name == "request") {
    // The method is upper-cased, so -X post gives "POST"; an empty value or one holding whitespace
    // is refused.
    if (value.empty() || value.find_first_of(" \t\r\n") != std::string_view::npos)
      return "-X needs a method name, not '" + std::string(value) + "'";
    r.method.clear();
    for (const char c : value) r.method += asciiUpper(c);
  } else if (name == "header") {
    // Headers are kept verbatim and in order, repeats included.
    r.headers.emplace_back(value);
  } else if (name == "data" || name == "data-ascii") {
    // Each data option adds a part in command order. --data and --data-ascii share the kind whose
    // '@file' content loses its line breaks.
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
    // Only a value with a ':' is accepted, and it is stored whole, colon included.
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
  } else if (name == "compressed") {
    r.compressed = true;
  } else if (name == "insecure") {
    r.insecure = true;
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
  } else if (name == "max-filesize") {
    const std::optional<long long> bytes = byteCount(value);
    if (!bytes)
      return "--max-filesize takes a number of bytes (with k, M or G), not '" + std::string(value) + "'";
    r.maxFileSize = *bytes;
  } else if (name == "retry") {
    int n = -1;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole value must be a number from 0 to 1000, so "3x", "-1" and "1001" are refused.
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
    // After "--" every word is a URL; before it, so is any word that is one byte long (such as
    // "-") or does not start with '-'.
    if (optionsEnded || word.size() < 2 || word.front() != '-') {
      error = applyCurlOption(r, *findCurlOption(0, "url"), word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word.starts_with("--")) {
      const CurlOption* option = findCurlOption(0, word.substr(2));
      // Long options must match a table name exactly; a form like "--data=x" is not split at '='
      // and fails as unknown.
      if (!option) return fail("unknown option '" + std::string(word) + "' in the copied command");
      std::string_view value;
      if (option->takesValue) {
        if (i + 1 >= words.size()) return fail(std::string(word) + " needs a value");
        // A long option's value is always the next word, even one starting with '-'.
        value = words[++i];
      }
      error = applyCurlOption(r, *option, value);
    } else {
      // "-sSL", "-XPOST", "-ikd" + next word: letters until one takes a value.
      for (std::size_t at = 1; at < word.size() && error.empty(); ++at) {
        // "-sSL" applies s, S and L in turn, "-XPOST" takes "POST" from the rest of the word, and
        // "-d" alone takes the next word; the first letter that takes a value ends the word.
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
  // Once all words are read, the request must have a URL.
  if (std::string error = finishCurlRequest(r); !error.empty()) return fail(std::move(error));
  return parsed;
}

ParsedCurlCommand parseCurlCommand(std::string_view line) {
  CommandWords split = splitCommandWords(line);
  // A splitting error is passed on unchanged, with an empty request.
  if (!split.error.empty()) return {{}, std::move(split.error)};
  if (split.words.empty()) return {{}, "the copied command is empty"};
  // The first word must be exactly "curl", so a path or any other spelling of the program is
  // refused.
  if (split.words.front() != "curl")
    return {{}, "a copied command starts with curl, not '" + split.words.front() + "'"};
  // subspan(1) drops the "curl" word itself before the options are read.
  return parseCurlWords(std::span<const std::string>(split.words).subspan(1));
}

namespace {

// As curl encodes --data-urlencode: a space as '+', all but letters,
// digits and "-._~" as %XX.
void appendEncoded(std::string& out, std::string_view text) {
  for (const char ch : text) {
    // Bytes are read unsigned so that those above 0x7F index the hex table by their high and low
    // halves; "a b&" gives "a+b%26".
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
    // Parts are joined by '&' in order, so -d a=1 -d b=2 gives "a=1&b=2".
    if (i > 0) body += '&';
    const std::string_view value = part.value;
    std::string bytes;
    // Reads a file into `bytes` through the caller's reader and copies its message into `error` on
    // failure, which abandons the whole body.
    const auto load = [&](std::string_view path) {
      std::string why;
      if (read(std::string(path), bytes, why)) return true;
      error = why;
      return false;
    };
    switch (part.kind) {
      // --data-raw is taken literally, even when it starts with '@'.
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
        // Files read for --data and --data-ascii lose every CR and LF, while --data-binary keeps
        // the file's bytes as they are.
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
          // An empty name ("=text") sends only the encoded text, with no '='.
          if (eq > 0) {
            body += value.substr(0, eq);
            body += '=';
          }
          appendEncoded(body, value.substr(eq + 1));
        } else {
          // With neither '=' nor '@' the whole value is encoded.
          appendEncoded(body, value);
        }
        break;
      }
    }
  }
  // No parts give an empty body, not nullopt.
  return body;
}

}  // namespace srcpick
