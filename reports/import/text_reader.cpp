#include "reports/import/text_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

// The field buffer's first size; it grows as a field needs it.
constexpr std::size_t kFirstBufferSize = 64 * 1024;

// The start of the first occurrence of `pattern` that lies wholly within [from, to) of `data`;
// npos for none or an empty pattern.
inline std::size_t Find(const char* data, std::size_t from, std::size_t to, std::string_view pattern) {
  const std::size_t length = pattern.size();
  if (length == 0) return std::string_view::npos;
  const char first = pattern[0];
  while (from + length <= to) {
    const void* hit = std::memchr(data + from, first, to - from - length + 1);
    if (hit == nullptr) return std::string_view::npos;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    if (length == 1 || std::memcmp(data + at + 1, pattern.data() + 1, length - 1) == 0) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// Where the search for `pattern` goes on once the bytes up to `end` held none: occurrences
// may still begin in its last length − 1 bytes.
std::size_t ResumeAt(std::size_t start, std::size_t end, std::size_t length) {
  const std::size_t tail = length == 0 ? 0 : length - 1;
  return end >= start + tail ? end - tail : start;
}

}  // namespace

TTextReader::TTextReader(TStream& stream, std::int64_t block_size)
    : stream_(stream), block_size_(static_cast<std::size_t>(std::max<std::int64_t>(block_size, 1))) {
  stream_size_ = stream_.Size();
  buffer_.resize(std::max(kFirstBufferSize, block_size_));
}

bool TTextReader::Fill(std::size_t& keep) {
  if (exhausted_) {
    keep = 0;
    return false;
  }
  // The bytes before `keep` are done with: move the rest to the front.
  if (keep > 0) {
    std::memmove(buffer_.data(), buffer_.data() + keep, end_ - keep);
    end_ -= keep;
    pos_ -= keep;
    consumed_ += static_cast<std::int64_t>(keep);
    if (record_known_ && record_at_ >= keep) {
      record_at_ -= keep;
    } else {
      record_known_ = false;
    }
  }
  if (buffer_.size() - end_ < block_size_) {
    try {
      buffer_.resize(std::max(buffer_.size() * 2, end_ + block_size_));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("Memory allocation failed");
    } catch (const std::length_error&) {
      throw EOutOfMemory("Memory allocation failed");
    }
  }
  const std::int64_t wanted = static_cast<std::int64_t>(block_size_);
  const std::int64_t got = std::max<std::int64_t>(stream_.Read(buffer_.data() + end_, wanted), 0);
  end_ += static_cast<std::size_t>(got);
  stream_read_ += got;
  if (got < wanted) exhausted_ = true;
  if (Progress) Progress(stream_read_, stream_size_);
  return got > 0;
}

std::size_t TTextReader::Available(std::size_t count) {
  while (end_ - pos_ < count) {
    std::size_t shift = pos_;
    if (!Fill(shift)) break;
  }
  return std::min(count, end_ - pos_);
}

std::int64_t TTextReader::ReadBytes(char* buffer, std::int64_t count) {
  const std::size_t wanted = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
  const std::size_t got = Available(wanted);
  if (got > 0) std::memcpy(buffer, buffer_.data() + pos_, got);
  pos_ += got;
  last_read_ = got;
  if (got < wanted) eof_ = true;
  return static_cast<std::int64_t>(got);
}

void TTextReader::Unread(std::int64_t count) {
  const std::size_t back = std::min({static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), last_read_, pos_});
  pos_ -= back;
  last_read_ -= back;
  if (back > 0) eof_ = false;
  record_known_ = false;
}

void TTextReader::EndAtEof(std::string& text, std::size_t start) {
  text.assign(buffer_.data() + start, end_ - start);
  pos_ = end_;
  eof_ = true;
  // A record delimiter cut short by the end of the file: its beginning part goes when it
  // occurs nowhere earlier in the field.
  for (std::size_t k = RecordDelimiter.empty() ? 0 : RecordDelimiter.size() - 1; k > 0; --k) {
    const std::string_view part(RecordDelimiter.data(), k);
    if (text.size() >= k && std::string_view(text).substr(text.size() - k) == part &&
        std::string_view(text).find(part) == text.size() - k) {
      text.resize(text.size() - k);
      break;
    }
  }
}

void TTextReader::SearchField(std::string& text, bool& end_of_record) {
  last_read_ = 0;
  const std::string_view field(FieldDelimiter);
  const std::string_view record(RecordDelimiter);
  std::size_t start = pos_;
  std::size_t scan_field = start;
  std::size_t scan_record = start;
  for (;;) {
    std::size_t r = std::string_view::npos;
    if (record_known_ && record_at_ >= start) {
      r = record_at_;
    } else {
      r = Find(buffer_.data(), scan_record, end_, record);
      if (r != std::string_view::npos) {
        record_at_ = r;
        record_known_ = true;
      }
    }
    // A field delimiter that ends no later than the record delimiter wins.
    const std::size_t limit = r == std::string_view::npos ? end_ : r + record.size();
    const std::size_t f = Find(buffer_.data(), scan_field, limit, field);
    if (f != std::string_view::npos) {
      text.assign(buffer_.data() + start, f - start);
      pos_ = f + field.size();
      end_of_record = false;
      TrimImportText(text);
      return;
    }
    if (r != std::string_view::npos) {
      text.assign(buffer_.data() + start, r - start);
      pos_ = r + record.size();
      record_known_ = false;
      end_of_record = true;
      TrimImportText(text);
      return;
    }
    scan_field = ResumeAt(start, end_, field.size());
    scan_record = ResumeAt(start, end_, record.size());
    std::size_t shift = start;
    const bool more = Fill(shift);
    start -= shift;
    scan_field -= shift;
    scan_record -= shift;
    if (!more) {
      EndAtEof(text, start);
      end_of_record = true;
      TrimImportText(text);
      return;
    }
  }
}

std::string TTextReader::ReadLine() {
  last_read_ = 0;
  record_known_ = false;
  const std::string_view record(RecordDelimiter);
  std::size_t start = pos_;
  std::size_t scan = start;
  std::string text;
  for (;;) {
    const std::size_t r = Find(buffer_.data(), scan, end_, record);
    if (r != std::string_view::npos) {
      text.assign(buffer_.data() + start, r - start);
      pos_ = r + record.size();
      break;
    }
    scan = ResumeAt(start, end_, record.size());
    std::size_t shift = start;
    const bool more = Fill(shift);
    start -= shift;
    scan -= shift;
    if (!more) {
      text.assign(buffer_.data() + start, end_ - start);
      pos_ = end_;
      eof_ = true;
      break;
    }
  }
  TrimImportText(text);
  return text;
}

bool TTextReader::AtRecordDelimiter() {
  std::string bytes(RecordDelimiter.size(), '\0');
  const std::int64_t got = ReadBytes(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  if (static_cast<std::size_t>(got) == bytes.size() && bytes == RecordDelimiter) return true;
  // Bytes that are no delimiter stay to be read, also those the end of the file cut short.
  const bool ended = Eof();
  Unread(got);
  return ended;
}

void TTextReader::SkipBlankLines() {
  if (eof_) return;
  // The usual case, the next record's first bytes already read: nothing to skip.
  if (end_ - pos_ >= 2 && (buffer_[pos_] != '\r' || buffer_[pos_ + 1] != '\n')) {
    last_read_ = 0;
    return;
  }
  for (;;) {
    char pair[2];
    const std::int64_t got = ReadBytes(pair, 2);
    if (got == 2 && pair[0] == '\r' && pair[1] == '\n') continue;
    Unread(got);
    return;
  }
}

}  // namespace qv
