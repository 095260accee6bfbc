// The charsets of the web's encoding standard and the labels that name them
// (text/data/encodings.json, compiled into text/charset_names.inc and
// text/charset_labels.inc by text/data/gen_charsets.py).
//
// "gb2312", "GB_2312-80" and "x-gbk" all mean GBK, "latin1" and
// "iso-8859-1" mean windows-1252, and so on. This is the bottom of the
// charset layer: the sniffing (text/sniff.h) and the decoders
// (text/decoders.h) both name charsets through it, and it includes neither.
//
// Every function is safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace srcpick {

// Every encoding of the standard, in its order.
enum class Charset : std::uint8_t {
#define SRCPICK_CHARSET(id, name, icu) id,
#include "text/charset_names.inc"
#undef SRCPICK_CHARSET
};

inline constexpr int kCharsetCount = 0
#define SRCPICK_CHARSET(id, name, icu) +1
#include "text/charset_names.inc"
#undef SRCPICK_CHARSET
    ;

// The encoding's name in lower case: "utf-8", "gbk", "big5", "shift_jis",
// "utf-16le", ... Each is one of its own labels.
[[nodiscard]] std::string_view charsetName(Charset charset);

// The name of the ICU converter that decodes `charset`, or nullptr for the
// charsets decoded without ICU (UTF-8, GBK, UTF-16, replacement,
// x-user-defined).
[[nodiscard]] const char* charsetIcuName(Charset charset);

// The charset a label names, read as browsers read it: ASCII white space
// around it is ignored, and so is ASCII case. nullopt for a label the
// standard does not know.
//   charsetForLabel(" GB2312 ") == kGbk;  charsetForLabel("latin1") == kWindows1252
//   charsetForLabel("utf-7") == nullopt
[[nodiscard]] std::optional<Charset> charsetForLabel(std::string_view label);

// Where a page's charset came from.
enum class CharsetSource : std::uint8_t { kByteOrderMark, kContentType, kMeta, kDefault };

}  // namespace srcpick
