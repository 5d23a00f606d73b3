#include "config/config_stream.h"

#include <cstring>

#include "foundation/array_stream.h"

namespace qv {
namespace {

template <class T>
T LoadLittleEndian(const char* p) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(static_cast<std::uint8_t>(p[i])) << (8 * i);
  T result;
  if constexpr (sizeof(T) == 8 && std::is_floating_point_v<T>) {
    std::memcpy(&result, &v, 8);
  } else {
    result = static_cast<T>(v);
  }
  return result;
}

template <class T>
void StoreLittleEndian(char* p, T value) {
  std::uint64_t v;
  if constexpr (std::is_floating_point_v<T>) {
    std::memcpy(&v, &value, 8);
  } else {
    v = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
  }
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool HasNonAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

// --- TConfigWriter ---------------------------------------------------------------------------

TConfigWriter::~TConfigWriter() {
  IgnoreFailure("a destructor cannot report; callers that need the failure call Flush themselves", [&] { Flush(); });
}

void TConfigWriter::Put(const void* bytes, std::size_t count) {
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    if (used_ == sizeof buffer_) Flush();
    std::size_t n = std::min(count, sizeof buffer_ - used_);
    std::memcpy(buffer_ + used_, p, n);
    used_ += n;
    p += n;
    count -= n;
  }
}

void TConfigWriter::Flush() {
  if (used_ == 0) return;
  std::size_t n = used_;
  used_ = 0;
  stream_.WriteBuffer(buffer_, static_cast<std::int64_t>(n));
}

void TConfigWriter::WriteInteger(std::int32_t value) {
  char out[5];
  if (value >= -128 && value <= 127) {
    out[0] = cvInt8;
    out[1] = static_cast<char>(static_cast<std::int8_t>(value));
    Put(out, 2);
  } else if (value >= -32768 && value <= 32767) {
    out[0] = cvInt16;
    StoreLittleEndian<std::int16_t>(out + 1, static_cast<std::int16_t>(value));
    Put(out, 3);
  } else {
    out[0] = cvInt32;
    StoreLittleEndian<std::int32_t>(out + 1, value);
    Put(out, 5);
  }
}

void TConfigWriter::WriteString(std::string_view text) {
  char head[5];
  if (HasNonAscii(text)) {
    head[0] = cvUtf8String;
    StoreLittleEndian<std::uint32_t>(head + 1, static_cast<std::uint32_t>(text.size()));
    Put(head, 5);
  } else if (text.size() < 256) {
    head[0] = cvString;
    head[1] = static_cast<char>(text.size());
    Put(head, 2);
  } else {
    head[0] = cvLString;
    StoreLittleEndian<std::uint32_t>(head + 1, static_cast<std::uint32_t>(text.size()));
    Put(head, 5);
  }
  Put(text.data(), text.size());
}

void TConfigWriter::WriteBoolean(bool value) {
  char tag = value ? cvTrue : cvFalse;
  Put(&tag, 1);
}

void TConfigWriter::WriteDate(double value) {
  char out[9];
  out[0] = cvDate;
  StoreLittleEndian<double>(out + 1, value);
  Put(out, 9);
}

void TConfigWriter::WriteBlock(std::string_view bytes) { Put(bytes.data(), bytes.size()); }

// --- TConfigReader ---------------------------------------------------------------------------

void TConfigReader::Need(std::uint64_t count) const {
  if (count > BytesLeft()) throw EConfigReadError("Stream read error");
}

void TConfigReader::Unexpected(std::uint8_t tag, const char* wanted) const {
  throw EConfigReadError("Invalid property value: tag " + std::to_string(tag) + " where " + wanted +
                         " was expected at offset " + std::to_string(pos_ - 1));
}

std::uint8_t TConfigReader::Tag() {
  Need(1);
  return static_cast<std::uint8_t>(data_[pos_++]);
}

std::int32_t TConfigReader::ReadInteger() {
  std::uint8_t tag = Tag();
  const char* p = data_.data() + pos_;
  switch (tag) {
    case cvInt8:
      Need(1);
      pos_ += 1;
      return static_cast<std::int8_t>(p[0]);
    case cvInt16:
      Need(2);
      pos_ += 2;
      return LoadLittleEndian<std::int16_t>(p);
    case cvInt32:
      Need(4);
      pos_ += 4;
      return LoadLittleEndian<std::int32_t>(p);
    default: Unexpected(tag, "an integer");
  }
}

std::string TConfigReader::ReadString() {
  std::uint8_t tag = Tag();
  std::uint64_t length;
  switch (tag) {
    case cvString:
      Need(1);
      length = static_cast<std::uint8_t>(data_[pos_]);
      pos_ += 1;
      break;
    case cvLString:
    case cvUtf8String:
    case cvWString:
      Need(4);
      length = LoadLittleEndian<std::uint32_t>(data_.data() + pos_);
      pos_ += 4;
      break;
    default: Unexpected(tag, "a string");
  }
  if (tag == cvWString) {
    Need(length * 2);
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<char16_t>(LoadLittleEndian<std::uint16_t>(data_.data() + pos_ + 2 * i));
    pos_ += static_cast<std::size_t>(length * 2);
    return WideStringToUtf8(wide);
  }
  Need(length);
  std::string text(data_.substr(pos_, static_cast<std::size_t>(length)));
  pos_ += static_cast<std::size_t>(length);
  return text;
}

bool TConfigReader::ReadBoolean() {
  std::uint8_t tag = Tag();
  if (tag == cvTrue) return true;
  if (tag == cvFalse) return false;
  Unexpected(tag, "a Boolean");
}

double TConfigReader::ReadDate() {
  std::uint8_t tag = Tag();
  if (tag != cvDate) Unexpected(tag, "a date");
  Need(8);
  double value = LoadLittleEndian<double>(data_.data() + pos_);
  pos_ += 8;
  return value;
}

std::string TConfigReader::ReadBlock(std::int64_t count) {
  if (count < 0) throw EConfigReadError("Stream read error");
  Need(static_cast<std::uint64_t>(count));
  std::string bytes(data_.substr(pos_, static_cast<std::size_t>(count)));
  pos_ += static_cast<std::size_t>(count);
  return bytes;
}

std::int32_t TConfigReader::ReadCount(std::size_t min_item_bytes) {
  std::int32_t count = ReadInteger();
  if (count < 0 || static_cast<std::uint64_t>(count) * std::max<std::size_t>(min_item_bytes, 1) > BytesLeft())
    throw EConfigReadError("Invalid count " + std::to_string(count) + " at offset " + std::to_string(pos_));
  return count;
}

std::string_view RemainingBytes(TStream& stream, std::string& holder) {
  std::int64_t position = stream.Position();
  std::int64_t size = stream.Size();
  if (position < 0 || position >= size) return {};
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream))
    return std::string_view(static_cast<const char*>(memory->Memory()) + position,
                            static_cast<std::size_t>(size - position));
  holder.resize(static_cast<std::size_t>(size - position));
  holder.resize(static_cast<std::size_t>(stream.Read(holder.data(), size - position)));
  stream.SetPosition(position);
  return holder;
}

}  // namespace qv
