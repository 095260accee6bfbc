// The shared table of extract cases (twin_cases.txt): what the window shows,
// which the command line must print too.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace srcpick::test {

struct TwinCase {
  std::string name;
  std::string source;    // 编辑框2, UTF-8
  std::string before;    // 编辑框3
  std::string after;     // 编辑框4
  std::string match;     // 编辑框5 afterwards
  std::string sentence;  // 编辑框6 afterwards
  friend void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }
};

inline std::string unescapeTwinField(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
  }
  return out;
}

// A table that cannot be read whole stops the test program at once, so no
// case can go missing without notice.
inline std::vector<TwinCase> loadTwinCases() {
  std::vector<TwinCase> cases;
  std::ifstream in(SRCPICK_TWIN_CASES);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(unescapeTwinField(line.substr(start, tab - start)));
    }
    fields.push_back(unescapeTwinField(line.substr(start)));
    if (fields.size() != 6) {
      std::fprintf(stderr, "%s:%d: want 6 tab-separated fields, found %zu\n", SRCPICK_TWIN_CASES, number,
                   fields.size());
      std::abort();
    }
    cases.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
  }
  if (cases.empty()) {
    std::fprintf(stderr, "%s: no cases\n", SRCPICK_TWIN_CASES);
    std::abort();
  }
  return cases;
}

inline std::string twinCaseName(const testing::TestParamInfo<TwinCase>& tc) { return tc.param.name; }

}  // namespace srcpick::test
