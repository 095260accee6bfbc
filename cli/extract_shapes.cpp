#include "cli/extract_shapes.h"

#include <cstdint>
#include <string>

namespace srcpick {

void ExtractShape::begin(SourceExtraction::Options&, Charset) {}

bool wasStopped(RegexOutcome outcome) {
  return outcome == RegexOutcome::kTimeLimit || outcome == RegexOutcome::kMemoryLimit;
}

namespace {

// The window's two boxes: the first match, then the count sentence.
class WindowShape final : public ExtractShape {
 public:
  explicit WindowShape(Writer& out) : out_(out) {}
  void finish(const SourceExtraction& extraction) override {
    out_.write(shown(extraction.result().firstMatch) + "\n");
    out_.write(shown(extraction.result().countSentence) + "\n");
  }

 private:
  Writer& out_;
};

// --all: every match on a line of its own as found, then the count sentence.
class AllShape final : public ExtractShape {
 public:
  explicit AllShape(Writer& out) : out_(out) {}
  void begin(SourceExtraction::Options& how, Charset) override {
    how.onMatch = [this](const Text& text, std::int64_t) { out_.write(shown(text) + "\n"); };
  }
  void finish(const SourceExtraction& extraction) override {
    if (!wasStopped(extraction.outcome())) out_.write(shown(extraction.result().countSentence) + "\n");
  }

 private:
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
  explicit JsonShape(Writer& out) : out_(out) {}
  void begin(SourceExtraction::Options& how, Charset charset) override {
    out_.write("{\"charset\": \"" + std::string(charsetName(charset)) + "\", \"matches\": [");
    how.onMatch = [this](const Text& text, std::int64_t offset) { match(text, offset); };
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
  void match(const Text& text, std::int64_t offset) {
    item_.assign(first_ ? "{\"text\": \"" : ", {\"text\": \"");
    appendJsonEscaped(item_, shown(text));
    item_ += "\", \"offset\": " + std::to_string(offset) + "}";
    out_.write(item_);
    first_ = false;
  }

  Writer& out_;
  std::string item_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<ExtractShape> makeExtractShape(ExtractOutput output, Writer& out) {
  switch (output) {
    case ExtractOutput::kAll:
      return std::make_unique<AllShape>(out);
    case ExtractOutput::kCount:
      return std::make_unique<CountShape>(out);
    case ExtractOutput::kJson:
      return std::make_unique<JsonShape>(out);
    case ExtractOutput::kWindow:
      break;
  }
  return std::make_unique<WindowShape>(out);
}

}  // namespace srcpick
