// Dates as HTTP writes them (Expires, Retry-After, Last-Modified), read the
// forgiving way browsers read a cookie's Expires: the tokens of a time
// (hh:mm:ss), a day of the month, a month's name and a year, in any order.
// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and
// "Sun Nov  6 08:49:37 1994" all read as 784111777.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace srcpick {

// Seconds since 1970 (UTC), or nullopt when `text` is no date.
[[nodiscard]] std::optional<std::int64_t> parseHttpDate(std::string_view text);

// The IMF form of `seconds`: "Sun, 06 Nov 1994 08:49:37 GMT".
[[nodiscard]] std::string formatHttpDate(std::int64_t seconds);

}  // namespace srcpick
