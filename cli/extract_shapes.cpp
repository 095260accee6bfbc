#include "cli/extract_shapes.h"

#include <cstdint>
#include <optional>
#include <string>

#include "extract/plan.h"
#include "extract/value.h"
#include "text/pattern_text.h"

namespace srcpick {

void ExtractShape::begin(SourceExtraction::Options&, Charset) {}

bool wasStopped(RegexOutcome outcome) {
  return outcome == RegexOutcome::kTimeLimit || outcome == RegexOutcome::kMemoryLimit;
}

namespace {

// The value of each match with --value; the match itself without.
class Shown {
 public:
  explicit Shown(const ExtractOptions& options) {
    if (options.value)
      value_.emplace(patternFromUtf8(options.before).text.view(), patternFromUtf8(options.after).text.view());
  }
  [[nodiscard]] bool values() const { return value_.has_value(); }
  std::string operator()(std::string_view match) {
    return value_ ? shown(value_->of(match).view()) : shown(match);
  }

 private:
  std::optional<MatchValue> value_;
};

// The window's two boxes: the first match, then the count sentence.
class WindowShape final : public ExtractShape {
 public:
  WindowShape(const ExtractOptions& options, Writer& out) : shown_(options), out_(out) {}
  void finish(const SourceExtraction& extraction) override {
    const ExtractResult& result = extraction.result();
    out_.write((result.count > 0 ? shown_(result.firstMatch) : std::string()) + "\n");
    out_.write(shown(result.countSentence) + "\n");
  }

 private:
  Shown shown_;
  Writer& out_;
};

// --all: every match on a line of its own as found, then the count sentence;
// with -0 every match ends with a zero byte, which no match holds, and the
// sentence is left out, so that every item is a match.
class AllShape final : public ExtractShape {
 public:
  AllShape(const ExtractOptions& options, Writer& out)
      : shown_(options), end_(options.null ? std::string(1, '\0') : "\n"), out_(out) {}
  void begin(SourceExtraction::Options& how, Charset) override {
    how.onMatch = [this](std::string_view text, std::int64_t) {
      if (!shown_.values() && isAscii(text)) {
        out_.write(text);  // ASCII reads the same in UTF-8
      } else {
        out_.write(shown_(text));
      }
      out_.write(end_);
    };
    how.offsets = false;  // only the texts are printed
  }
  void finish(const SourceExtraction& extraction) override {
    if (end_ == "\n" && !wasStopped(extraction.outcome()))
      out_.write(shown(extraction.result().countSentence) + "\n");
  }

 private:
  Shown shown_;
  std::string end_;
  Writer& out_;
};

// --count: the number alone.
class CountShape final : public ExtractShape {
 public:
  explicit CountShape(Writer& out) : out_(out) {}
  void finish(const SourceExtraction& extraction) override {
    if (!wasStopped(extraction.outcome())) out_.write(std::to_string(extraction.result().count) + "\n");
  }

 private:
  Writer& out_;
};

// --json: one object, its matches written as they are found.
class JsonShape final : public ExtractShape {
 public:
  JsonShape(const ExtractOptions& options, Writer& out) : shown_(options), out_(out) {}
  void begin(SourceExtraction::Options& how, Charset charset) override {
    out_.write("{\"charset\": \"" + std::string(charsetName(charset)) + "\", \"matches\": [");
    how.onMatch = [this](std::string_view text, std::int64_t offset) { match(text, offset); };
  }
  void finish(const SourceExtraction& extraction) override {
    if (wasStopped(extraction.outcome())) {
      const bool time = extraction.outcome() == RegexOutcome::kTimeLimit;
      out_.write(std::string("], \"count\": null, \"stopped\": \"") + (time ? "time" : "memory") + "\"}\n");
    } else {
      out_.write("], \"count\": " + std::to_string(extraction.result().count) + "}\n");
    }
  }

 private:
  void match(std::string_view text, std::int64_t offset) {
    item_.assign(first_ ? "{\"text\": \"" : ", {\"text\": \"");
    appendJsonEscaped(item_, shown(text));
    if (shown_.values()) {
      item_ += "\", \"value\": \"";
      appendJsonEscaped(item_, shown_(text));
    }
    item_ += "\", \"offset\": " + std::to_string(offset) + "}";
    out_.write(item_);
    first_ = false;
  }

  Shown shown_;
  Writer& out_;
  std::string item_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<ExtractShape> makeExtractShape(const ExtractOptions& options, Writer& out) {
  switch (options.output) {
    case ExtractOutput::kAll:
      return std::make_unique<AllShape>(options, out);
    case ExtractOutput::kCount:
      return std::make_unique<CountShape>(out);
    case ExtractOutput::kJson:
      return std::make_unique<JsonShape>(options, out);
    case ExtractOutput::kWindow:
      break;
  }
  return std::make_unique<WindowShape>(options, out);
}

}  // namespace srcpick
