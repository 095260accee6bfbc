// Writes the code page 936 tables (text/internal/cp936_tables.h) as a C++
// source file, read out of ICU's "windows-936-2000" converter: the platform's
// table, 0x80 the euro sign, 0xFF U+F8F5, the user-defined area on the
// private use area. Runs at build time; the program then carries the tables
// as constant data and never opens a converter.
//
//   gen_cp936_tables OUTPUT.cpp
//
// Fails (and so fails the build) when ICU lacks the converter or it breaks
// an assumption the conversions rest on: ASCII maps to itself; every
// character is one BMP unit and one or two bytes, none of them zero.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/internal/cp936_tables.h"

namespace srcpick {
namespace {

using u8 = unsigned char;

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kSubstitute = '?';

struct ConverterCloser {
  void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// While the tables are read, every substitution ICU makes is counted, so a
// real mapping can be told from a stand-in.
void countingToUnicode(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  ++*static_cast<int*>(const_cast<void*>(context));
  *err = U_ZERO_ERROR;
  const UChar replacement = kReplacement;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

void countingFromUnicode(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                         UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  ++*static_cast<int*>(const_cast<void*>(context));
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, &kSubstitute, 1, 0, err);
}

// The characters that `bytes` reads as, and how many stand-ins ICU wrote.
struct IcuRead {
  std::u16string units;
  int substitutions = 0;
};

IcuRead icuToUnicode(UConverter* cnv, int& counter, std::string_view bytes) {
  counter = 0;
  UChar out[8];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_resetToUnicode(cnv);
  const int32_t n = ucnv_toUChars(cnv, out, 8, bytes.data(), static_cast<int32_t>(bytes.size()), &err);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return {u"", -1};
  return {std::u16string(out, static_cast<std::size_t>(n)), counter};
}

// The bytes -> Unicode tables: ASCII, the single bytes, and every pair after a
// lead byte. False when the converter breaks an assumption the fast path
// rests on.
bool readToUnicode(UConverter* cnv, int& counter, GbkTables& t) {
  for (int b = 1; b < 0x80; ++b) {
    const char c = static_cast<char>(b);
    const IcuRead r = icuToUnicode(cnv, counter, std::string_view(&c, 1));
    if (r.substitutions != 0 || r.units != std::u16string(1, static_cast<char16_t>(b))) return false;
    t.single[b] = static_cast<char16_t>(b);
  }
  for (int b = 0x80; b < 0x100; ++b) {
    const char c = static_cast<char>(b);
    const IcuRead alone = icuToUnicode(cnv, counter, std::string_view(&c, 1));
    if (alone.units.size() != 1) return false;
    t.single[b] = alone.units[0];            // U+FFFD for an invalid byte or a lead cut short
    if (alone.substitutions == 0) continue;  // a one-byte character (0x80, 0xFF)
    for (int trail = 0; trail < 0x100; ++trail) {
      const char two[2] = {c, static_cast<char>(trail)};
      const IcuRead r = icuToUnicode(cnv, counter, std::string_view(two, 2));
      char16_t& slot = t.pair[static_cast<std::size_t>(b << 8 | trail)];
      if (r.units.size() == 1 && r.substitutions <= 1) {
        slot = r.units[0];  // a character, or U+FFFD for an unassigned pair
        t.lead[b] = true;
      } else if (r.units.size() == 2 && r.substitutions >= 1 && r.units[0] == kReplacement) {
        slot = 0;  // the first byte alone was invalid; the second starts afresh
      } else {
        return false;
      }
    }
  }
  return true;
}

// The Unicode -> bytes table, in one conversion of every BMP character but
// the surrogates; the offsets tell which character gave which bytes.
bool readFromUnicode(UConverter* cnv, GbkTables& t) {
  std::u16string all;
  for (char32_t u = 0x80; u < 0x10000; ++u) {
    if (u < 0xD800 || u > 0xDFFF) all.push_back(static_cast<char16_t>(u));
  }
  std::string bytes(all.size() * 4, '\0');
  std::vector<int32_t> offsets(bytes.size(), -1);
  char* target = bytes.data();
  const UChar* source = all.data();
  UErrorCode err = U_ZERO_ERROR;
  ucnv_resetFromUnicode(cnv);
  ucnv_fromUnicode(cnv, &target, bytes.data() + bytes.size(), &source, all.data() + all.size(),
                   offsets.data(), true, &err);
  if (U_FAILURE(err)) return false;
  const std::size_t produced = static_cast<std::size_t>(target - bytes.data());
  for (int b = 1; b < 0x80; ++b) t.fromUnicode[b] = static_cast<uint16_t>(b);
  for (std::size_t i = 0; i < produced;) {
    std::size_t j = i + 1;
    while (j < produced && offsets[j] == offsets[i]) ++j;
    if (offsets[i] < 0) return false;
    const char16_t u = all[static_cast<std::size_t>(offsets[i])];
    const auto b0 = static_cast<u8>(bytes[i]);
    if (j - i == 1) {
      // '?' here is the stand-in: no character above U+007F maps to it.
      if (b0 != static_cast<u8>(kSubstitute)) t.fromUnicode[u] = b0;
    } else if (j - i == 2) {
      if (bytes[i + 1] == '\0') return false;  // utf8ToGbk's results never hold a zero byte
      t.fromUnicode[u] = static_cast<uint16_t>(b0 << 8 | static_cast<u8>(bytes[i + 1]));
    } else {
      return false;
    }
    i = j;
  }
  return true;
}

// Reads the converter into tables; nullptr when ICU lacks it or it breaks an
// assumption the fast path rests on (ASCII maps to itself; every character
// is one BMP unit and one or two bytes, none of them zero).
std::unique_ptr<GbkTables> readGbkTables() {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr cnv(ucnv_open("windows-936-2000", &err));
  if (U_FAILURE(err)) return nullptr;
  int counter = 0;
  ucnv_setToUCallBack(cnv.get(), countingToUnicode, &counter, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(cnv.get(), countingFromUnicode, &counter, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return nullptr;
  auto t = std::make_unique<GbkTables>();  // zero-filled
  if (!readToUnicode(cnv.get(), counter, *t) || !readFromUnicode(cnv.get(), *t)) return nullptr;
  return t;
}

template <class Array>
void writeArray(std::FILE* out, const char* comment, const Array& values) {
  std::fprintf(out, "    // %s\n    {", comment);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i % 16 == 0) std::fputs("\n        ", out);
    std::fprintf(out, "%u,", static_cast<unsigned>(values[i]));
  }
  std::fputs("\n    },\n", out);
}

}  // namespace
}  // namespace srcpick

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: gen_cp936_tables OUTPUT.cpp\n", stderr);
    return 2;
  }
  const std::unique_ptr<srcpick::GbkTables> t = srcpick::readGbkTables();
  if (!t) {
    std::fputs("gen_cp936_tables: ICU's windows-936-2000 converter is missing or not as expected\n", stderr);
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs(
      "// Generated by gen_cp936_tables from ICU's windows-936-2000 converter. Do not edit.\n"
      "#include \"text/internal/cp936_tables.h\"\n\n"
      "namespace srcpick {\n\n"
      "const GbkTables kGbkTables = {\n",
      out);
  srcpick::writeArray(out, "lead", t->lead);
  srcpick::writeArray(out, "single", t->single);
  srcpick::writeArray(out, "pair", t->pair);
  srcpick::writeArray(out, "fromUnicode", t->fromUnicode);
  std::fputs("};\n\n}  // namespace srcpick\n", out);
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
