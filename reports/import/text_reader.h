#pragma once
// TTextReader: the buffered reader of delimited import files. It reads the stream in blocks
// and hands out fields, lines and single bytes with the rules of the import file format:
//
// - a field ends where the text read so far first ends with the field delimiter, else with the
//   record delimiter (that also ends the record); the delimiter is not part of the field;
// - at the end of the file the field and the record end; a beginning part of the record
//   delimiter at the end of the field that occurs nowhere earlier in it is removed;
// - trailing backspace, line feed, form feed, carriage return and blank characters are cut
//   from every field and line (tabs stay);
// - bytes are taken as they are, without any character-set conversion.
//
// Eof() turns true when a read asked for more bytes than the file had left, and false again
// when bytes are put back. A field may be any length; when memory runs out ReadField raises
// EOutOfMemory "Memory allocation failed".

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"

namespace qv {

class TTextReader {
public:
  // Reads `stream` from its position in blocks of `block_size` bytes (at least 1). The stream
  // must outlive the reader.
  TTextReader(TStream& stream, std::int64_t block_size);

  std::string FieldDelimiter = "|";
  std::string RecordDelimiter = "\r\n";
  // Called after every block read from the stream with (bytes read so far, stream size).
  std::function<void(std::int64_t, std::int64_t)> Progress;

  // Copies up to `count` bytes into `buffer` and answers how many; fewer sets Eof().
  std::int64_t ReadBytes(char* buffer, std::int64_t count);
  // Puts back the last `count` bytes read (at most those of the last read); count > 0 clears
  // Eof().
  void Unread(std::int64_t count);
  // The next field into `text`; `end_of_record` tells whether it was the record's last.
  void ReadField(std::string& text, bool& end_of_record);
  // The text up to the record delimiter (consumed) or the end of the file, trimmed.
  std::string ReadLine();
  // Reads as many bytes as the record delimiter has: true when the file ended or they are
  // the delimiter (consumed), else they are put back.
  bool AtRecordDelimiter();
  bool Eof() const { return eof_; }
  // Skips carriage-return + line-feed pairs, whatever the record delimiter is.
  void SkipBlankLines();
  // Bytes consumed by the reader so far.
  std::int64_t Consumed() const { return consumed_ + static_cast<std::int64_t>(pos_); }
  // The size of the stream when the reader was made.
  std::int64_t StreamSize() const { return stream_size_; }

private:
  // ReadField when the quick case of the inline part does not hold.
  void SearchField(std::string& text, bool& end_of_record);
  // Reads another block behind the bytes read, keeping those from index `shift` on, which
  // move to the front of the buffer; `shift` comes back as the distance they moved (0 when
  // nothing moved). Answers false when the stream gave no more bytes.
  bool Fill(std::size_t& shift);
  // Makes `count` unread bytes available as far as the stream has them.
  std::size_t Available(std::size_t count);
  // Ends a field that reached the end of the file.
  void EndAtEof(std::string& text, std::size_t start);

  TStream& stream_;
  std::size_t block_size_;
  std::int64_t stream_size_ = 0;
  std::int64_t stream_read_ = 0;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;        // the next unread byte
  std::size_t end_ = 0;        // the end of the bytes read
  std::int64_t consumed_ = 0;  // bytes consumed before the buffer's first byte
  std::size_t last_read_ = 0;  // bytes of the last ReadBytes, which Unread may put back
  bool exhausted_ = false;     // the stream has no more bytes
  bool eof_ = false;
  // Where the next record delimiter lies, so that the fields of one record search it once.
  std::size_t record_at_ = 0;
  bool record_known_ = false;
};

// Cuts trailing backspace, line-feed, form-feed, carriage-return and blank characters.
inline void TrimImportText(std::string& text);

inline void TTextReader::ReadField(std::string& text, bool& end_of_record) {
  // The quick case: a one-byte field delimiter and the end of the record already found. A
  // field delimiter before the record delimiter's end ends the field, else the record ends.
  if (FieldDelimiter.size() != 1 || !record_known_ || record_at_ < pos_) {
    SearchField(text, end_of_record);
    return;
  }
  last_read_ = 0;
  const char* base = buffer_.data();
  const std::size_t limit = record_at_ + RecordDelimiter.size();
  const void* hit = std::memchr(base + pos_, FieldDelimiter[0], limit - pos_);
  if (hit != nullptr) {
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    text.assign(base + pos_, at - pos_);
    pos_ = at + 1;
    end_of_record = false;
  } else {
    text.assign(base + pos_, record_at_ - pos_);
    pos_ = limit;
    record_known_ = false;
    end_of_record = true;
  }
  TrimImportText(text);
}

inline void TrimImportText(std::string& text) {
  const auto trimmed = [](char c) { return c == '\b' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
  std::size_t size = text.size();
  if (size == 0 || !trimmed(text[size - 1])) return;
  while (size > 0 && trimmed(text[size - 1])) --size;
  text.resize(size);
}

}  // namespace qv
