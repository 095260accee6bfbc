/*
 * Parses loose date text by cutting it at delimiter bytes into tokens and giving each token to the
 * first still-unset field it fits, tried in the order time, day, month, year. A token that fits no
 * unset field is ignored, so later tokens never overwrite a field. Two-digit years are widened,
 * and the result is refused when any field is missing or out of range. Both directions convert
 * between civil dates and days since 1970-01-01 with era arithmetic, and `formatHttpDate` inverts
 * `parseHttpDate`.
 */
#include "http/http_date.h"

#include <array>
#include <cstdio>
#include <string>

#include "text/ascii.h"

namespace srcpick {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// RFC 6265's delimiters between the tokens of a cookie date.
bool isDelimiter(char c) {
  // ':' (0x3A) and the digits lie outside these ranges, so "08:49:37" stays one token.
  const auto u = static_cast<unsigned char>(c);
  return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
         (u >= 0x7B && u <= 0x7E);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading digits of `token` (at least `least`, at most `most`) as a number,
// or -1.
int leadingNumber(std::string_view token, std::size_t least, std::size_t most, std::size_t& used) {
  std::size_t n = 0;
  int value = 0;
  while (n < token.size() && n < most + 1 && isDigit(token[n])) value = value * 10 + (token[n++] - '0');
  if (n < least || n > most) return -1;
  used = n;
  return value;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts a leap day at a year's end. Trace for 1970-01-01: y=1969,
  // era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<std::int64_t> parseHttpDate(std::string_view text) {
  int hour = -1, minute = -1, second = -1, day = -1, month = -1, year = -1;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isDelimiter(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !isDelimiter(text[end])) ++end;
    const std::string_view token = text.substr(at, end - at);
    at = end;
    if (token.empty()) continue;
    std::size_t used = 0;
    if (hour < 0) {
      // hh:mm:ss, each one or two digits
      int h = leadingNumber(token, 1, 2, used);
      if (h >= 0 && used < token.size() && token[used] == ':') {
        std::string_view rest = token.substr(used + 1);
        const int m = leadingNumber(rest, 1, 2, used);
        if (m >= 0 && used < rest.size() && rest[used] == ':') {
          rest = rest.substr(used + 1);
          const int s = leadingNumber(rest, 1, 2, used);
          if (s >= 0) {
            hour = h, minute = m, second = s;
            continue;
          }
        }
      }
    }
    if (day < 0) {
      if (const int d = leadingNumber(token, 1, 2, used);
          d >= 0 && (used == token.size() || !isDigit(token[used]))) {
        // "06" is taken as a day, but "6th" is not: its leading 6 is followed by a non-digit, yet
        // the token is longer than two bytes.
        if (token.size() <= 2) {
          day = d;
          continue;
        }
      }
    }
    // Only the first three letters are compared, so "November" and "nov" both give 11.
    if (month < 0 && token.size() >= 3) {
      std::string lower;
      for (const char c : token.substr(0, 3)) lower += asciiLower(c);
      bool found = false;
      for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (kMonths[i] == lower) {
          month = static_cast<int>(i) + 1;
          found = true;
        }
      }
      if (found) continue;
    }
    if (year < 0) {
      // The whole token must be 2 to 4 digits, so "94" and "1994" qualify but "94x" does not.
      if (const int y = leadingNumber(token, 2, 4, used); y >= 0 && used == token.size()) year = y;
    }
  }
  // 70..99 is handled first; the result is then at least 1970, so the next line cannot fire again.
  // A year never seen stays -1.
  if (year >= 70 && year <= 99) year += 1900;
  if (year >= 0 && year <= 69) year += 2000;
  // The day is bounded only by 31, whatever the month.
  if (hour < 0 || day < 1 || day > 31 || month < 1 || year < 1601 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
         minute * 60 + second;
}

std::string formatHttpDate(std::int64_t seconds) {
  // The table starts at Thursday because day 0, 1970-01-01, was a Thursday.
  static constexpr std::array<const char*, 7> kDays = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static constexpr std::array<const char*, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // This turns truncating division into floor division: -1 gives days -1 and rest 86399, which is
  // 1969-12-31 23:59:59.
  std::int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // civil from days
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // This removes the leap days within the era (every 4th year, not every 100th, and the 400th)
  // before dividing by 365.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Months 1 and 2 count in the next civil year, because the computed year starts in March.
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  char out[64];
  // Adding 7 keeps the weekday index non-negative for days before 1970.
  std::snprintf(out, sizeof out, "%s, %02u %s %04lld %02lld:%02lld:%02lld GMT",
                kDays[static_cast<std::size_t>(((days % 7) + 7) % 7)], d, kNames[m - 1],
                static_cast<long long>(y), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest % 3600 / 60), static_cast<long long>(rest % 60));
  return out;
}

}  // namespace srcpick
