#include "text/decoders.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "text/codepage.h"

namespace srcpick {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Every invalid or unmapped sequence becomes one U+FFFD (and so one '?' in
// 936). ICU's own default writes U+001A for single-byte charsets.
void substituteReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                           UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *err = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

ConverterPtr openConverter(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr cnv(ucnv_open(name, &err));
  if (U_FAILURE(err)) return nullptr;
  ucnv_setToUCallBack(cnv.get(), substituteReplacement, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return nullptr;
  return cnv;
}

// UTF-8 and GBK are decoded piecewise, cut where a character surely starts
// and the bytes before it decode alone as they do in the whole.
//  - UTF-8: a sequence takes at most 4 bytes, all but the first 80..BF. So
//    with no byte of C0..FF among the last three, the end is such a place;
//    else the last of them is.
//  - GBK: after a byte below 0x40, which never trails a lead byte. The
//    bytes before `from` (the carry) are known to hold none.
std::size_t safeCut(std::string_view s, std::size_t from, Charset charset) {
  if (charset == Charset::kUtf8) {
    for (std::size_t i = s.size(); i > 0 && i + 3 > s.size(); --i) {
      if (static_cast<unsigned char>(s[i - 1]) >= 0xC0) return i - 1;
    }
    return s.size();
  }
  for (std::size_t i = s.size(); i > from; --i) {
    if (static_cast<unsigned char>(s[i - 1]) < 0x40) return i;
  }
  return 0;
}

}  // namespace

DecodedPage decodeText(std::string_view bytes, Charset charset) {
  PageDecoder decoder(charset);
  DecodedPage page;
  page.text = decoder.decode(bytes, true);
  page.charset = charset;
  page.zeroAt = decoder.zeroAt();
  return page;
}

// --- PageDecoder -----------------------------------------------------------------

struct PageDecoder::State {
  Charset charset;
  ConverterPtr icu;        // charsets decoded through ICU
  std::string carry;       // UTF-8, GBK: bytes waiting for the next piece
  std::size_t offset = 0;  // bytes of the page before the current piece (UTF-8, GBK: or the carry)
  char16_t heldHigh = 0;   // ICU, UTF-16: a high surrogate waiting for its pair
  bool sawBytes = false;   // replacement: the one U+FFFD is out
  bool ended = false;
  std::optional<std::size_t> zeroAt;

  void end(std::size_t at) {
    ended = true;
    zeroAt = at;
  }

  Text cutDecode(std::string_view piece, bool last);
  Text icuDecode(std::string_view piece, bool last);
  Text utf16Decode(std::string_view piece, bool last);
  Text byteDecode(std::string_view piece);
};

PageDecoder::PageDecoder(Charset charset) : state_(std::make_unique<State>()) {
  state_->charset = charset;
  if (const char* name = charsetIcuName(charset)) state_->icu = openConverter(name);
}

PageDecoder::~PageDecoder() = default;

std::optional<std::size_t> PageDecoder::zeroAt() const { return state_->zeroAt; }

Text PageDecoder::decode(std::string_view piece, bool last) {
  State& s = *state_;
  if (s.ended) return {};
  switch (s.charset) {
    case Charset::kUtf8:
    case Charset::kGbk:
      return s.cutDecode(piece, last);
    case Charset::kReplacement:
      // The standard's answer to charsets that smuggle markup past filters
      // (ISO-2022-KR, HZ, ...): the whole page is one U+FFFD.
      if (s.sawBytes || piece.empty()) return {};
      s.sawBytes = true;
      return Text("?");
    case Charset::kUtf16Be:
    case Charset::kUtf16Le:
      return s.utf16Decode(piece, last);
    default:
      return s.icu ? s.icuDecode(piece, last) : s.byteDecode(piece);
  }
}

Text PageDecoder::State::cutDecode(std::string_view piece, bool last) {
  std::string_view data = piece;
  const std::size_t carried = carry.size();
  if (carried > 0) {
    carry.append(piece);
    data = carry;
  }
  if (const void* zero = data.empty() ? nullptr : std::memchr(data.data(), 0, data.size())) {
    data = data.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - data.data()));
    end(offset + data.size());
    last = true;
  }
  const std::size_t cut = last ? data.size() : safeCut(data, carried, charset);
  const std::string_view done = data.substr(0, cut);
  Text text = charset == Charset::kUtf8 ? utf8ToGbk(done) : checkedGbk(done);
  offset += cut;
  if (ended) {
    carry.clear();
  } else if (data.data() == carry.data()) {
    carry.erase(0, cut);
  } else {
    carry.assign(data.substr(cut));
  }
  return text;
}

// Every charset ICU decodes here is ASCII-compatible, so the text ends at
// the first zero byte: the bytes before it are decoded, flushed, and that is
// all.
Text PageDecoder::State::icuDecode(std::string_view piece, bool last) {
  if (const void* zero = piece.empty() ? nullptr : std::memchr(piece.data(), 0, piece.size())) {
    piece = piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - piece.data()));
    end(offset + piece.size());
    last = true;
  }
  constexpr std::size_t kUnits = 16384;
  std::array<UChar, kUnits> units;
  std::string out;
  out.reserve(std::min<std::size_t>(piece.size() + 2, std::size_t{1} << 24));
  const char* source = piece.data();
  const char* const sourceEnd = source + piece.size();
  for (;;) {
    std::size_t n = 0;
    if (heldHigh != 0) {
      units[n++] = heldHigh;
      heldHigh = 0;
    }
    UChar* target = units.data() + n;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(icu.get(), &target, units.data() + kUnits, &source, sourceEnd, nullptr, last, &err);
    const bool more = err == U_BUFFER_OVERFLOW_ERROR;
    n = static_cast<std::size_t>(target - units.data());
    // A surrogate pair split by the buffer or the piece is converted whole.
    if ((more || !last) && n > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) heldHigh = units[--n];
    out.append(utf16ToText(std::u16string_view(units.data(), n)).view());
    if (!more) break;  // done, or a failure a substituting callback does not cause
  }
  if (!ended) offset += piece.size();
  return Text(std::move(out));
}

// UTF-16 needs no table: units are gathered (a byte or a high surrogate may
// wait for the next piece) and written as 936. The text ends at the first
// zero unit; an odd byte at the very end is one '?'.
Text PageDecoder::State::utf16Decode(std::string_view piece, bool last) {
  const bool bigEndian = charset == Charset::kUtf16Be;
  constexpr std::size_t kUnits = 16384;
  std::array<char16_t, kUnits + 1> units;
  std::string out;
  out.reserve(std::min<std::size_t>(piece.size() + 2, std::size_t{1} << 24));
  std::size_t at = 0;  // bytes of `piece` used
  while (!ended) {
    std::size_t n = 0;
    if (heldHigh != 0) {
      units[n++] = heldHigh;
      heldHigh = 0;
    }
    while (n < kUnits && carry.size() + (piece.size() - at) >= 2) {
      unsigned char b[2];
      for (unsigned char& x : b) {
        if (!carry.empty()) {
          x = static_cast<unsigned char>(carry[0]);
          carry.clear();
        } else {
          x = static_cast<unsigned char>(piece[at++]);
        }
      }
      const auto unit = static_cast<char16_t>(bigEndian ? b[0] << 8 | b[1] : b[1] << 8 | b[0]);
      if (unit == 0) {
        end(offset + at - 2);  // its first byte may be the one carried over
        break;
      }
      units[n++] = unit;
    }
    const bool more = !ended && carry.size() + (piece.size() - at) >= 2;
    const bool flush = ended || (last && !more);
    if (!flush && n > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) heldHigh = units[--n];
    if (flush && !ended && (carry.size() + piece.size() - at) == 1) units[n++] = 0xFFFD;
    out.append(utf16ToText(std::u16string_view(units.data(), n)).view());
    if (!more) break;
  }
  if (!ended) carry.append(piece.substr(at));  // at most one byte
  offset += piece.size();
  return Text(std::move(out));
}

// Charsets whose bytes each stand alone: x-user-defined (80..FF are
// U+F780..U+F7FF, which 936 lacks) and one whose ICU converter this build
// lacks; both keep ASCII and give '?' for every other byte.
Text PageDecoder::State::byteDecode(std::string_view piece) {
  if (const void* zero = piece.empty() ? nullptr : std::memchr(piece.data(), 0, piece.size())) {
    piece = piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - piece.data()));
    end(offset + piece.size());
  }
  std::string out(piece);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  offset += piece.size();
  return Text(std::move(out));
}

}  // namespace srcpick
