/*
 * Holds incoming bytes until kMetaPrescanBytes have arrived or the last piece comes, detects the
 * charset once from them, then passes every later piece straight to the chosen decoder.
 */
#include "text/stream_decoder.h"

namespace srcpick {

StreamDecoder::StreamDecoder(std::string_view contentType) : contentType_(contentType) {}

StreamDecoder::StreamDecoder(Charset forced)
    : choice_(CharsetChoice{forced, CharsetSource::kDefault, 0}), decoder_(std::in_place, forced) {}

Text StreamDecoder::decode(std::string_view piece, bool last) {
  if (decoder_) return decoder_->decode(piece, last);
  first_.append(piece);
  if (first_.size() < kMetaPrescanBytes && !last) return {};
  choice_ = detectCharset(first_, contentType_);
  decoder_.emplace(choice_->charset);
  // The first choice_->skip bytes are not decoded, so zeroAt adds skip back to report an offset in
  // the body.
  Text text = decoder_->decode(std::string_view(first_).substr(choice_->skip), last);
  first_.clear();
  first_.shrink_to_fit();
  return text;
}

std::optional<std::size_t> StreamDecoder::zeroAt() const {
  if (!decoder_ || !decoder_->zeroAt()) return std::nullopt;
  return *decoder_->zeroAt() + choice_->skip;
}

}  // namespace srcpick
