#include "text/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <memory>

namespace srcpick {
namespace {

constexpr UChar kReplacement = 0xFFFD;

// ICU's stock callbacks are close to what we need but not equal: the
// substituting from-Unicode callback silently skips default-ignorable
// characters (U+FEFF, U+200B, ...) where the platform writes '?'. So both
// directions get callbacks of their own.
void toUnicodeReplace(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                      UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

void fromUnicodeQuestionMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                             UChar32, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

struct ConverterCloser {
  void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openConverter(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr c(ucnv_open(name, &err));
  if (U_FAILURE(err)) return nullptr;
  ucnv_setToUCallBack(c.get(), toUnicodeReplace, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(c.get(), fromUnicodeQuestionMark, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return nullptr;
  return c;
}

// Converters keep state between calls, so each thread has its own.
UConverter* converterFor(int codePage) {
  thread_local ConverterPtr utf8 = openConverter("UTF-8");
  thread_local ConverterPtr gbk = openConverter("windows-936-2000");
  switch (codePage) {
    case kCodePageUtf8: return utf8.get();
    case kCodePageGbk:
    case kCodePageAnsi: return gbk.get();
    default: return nullptr;
  }
}

std::string_view untilZero(std::string_view s) {
  const auto z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

std::u16string_view untilZero(std::u16string_view s) {
  const auto z = s.find(u'\0');
  return z == std::u16string_view::npos ? s : s.substr(0, z);
}

std::u16string toUtf16(std::string_view in, UConverter* cnv) {
  std::u16string out;
  if (in.empty() || !cnv) return out;
  ucnv_resetToUnicode(cnv);
  // Each input byte yields at most one UTF-16 unit in both UTF-8 and 936.
  out.resize(in.size());
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()), in.data(),
                                  static_cast<int32_t>(in.size()), &err);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return {};
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string fromUtf16(std::u16string_view in, UConverter* cnv) {
  std::string out;
  if (in.empty() || !cnv) return out;
  ucnv_resetFromUnicode(cnv);
  // At most four bytes per unit covers every target we use (UTF-8 needs 3).
  out.resize(in.size() * 4);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), in.data(),
                                    static_cast<int32_t>(in.size()), &err);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return {};
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

Bytes utf8ToWide(std::string_view text, std::optional<int> codePage) {
  text = untilZero(text);
  UConverter* cnv = converterFor(codePage.value_or(kCodePageUtf8));
  if (text.empty() || !cnv) return {};
  const std::u16string units = toUtf16(text, cnv);
  std::string out;
  out.reserve((units.size() + 1) * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  out.append(2, '\0');
  return Bytes(std::move(out));
}

Text wideToMultiByte(const Bytes& wide, std::optional<int> codePage) {
  UConverter* cnv = converterFor(codePage.value_or(kCodePageAnsi));
  if (wide.empty() || !cnv) return {};
  std::u16string units;
  units.reserve(wide.size() / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(wide.data());
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    const auto u = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return Text(fromUtf16(units, cnv));
}

Text utf8ToGbk(std::string_view text) {
  return Text(fromUtf16(toUtf16(untilZero(text), converterFor(kCodePageUtf8)),
                        converterFor(kCodePageGbk)));
}

std::u16string textToUtf16(std::string_view text) {
  return toUtf16(untilZero(text), converterFor(kCodePageGbk));
}

Text utf16ToText(std::u16string_view text) {
  return Text(fromUtf16(untilZero(text), converterFor(kCodePageGbk)));
}

std::string textToUtf8(std::string_view text) {
  return fromUtf16(toUtf16(untilZero(text), converterFor(kCodePageGbk)), converterFor(kCodePageUtf8));
}

}  // namespace srcpick
