#include "script/ovra/file_objects.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "automation/auto_object_view.h"
#include "automation/object_model_classes.h"
#include "automation/wrapper_cache.h"
#include "foundation/csv_table.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/ovra/file_builtins.h"

namespace qv::ovra {
namespace {

// Failures of the run time's file input and output.
QV_DECLARE_EXCEPTION(EInOutError, Exception);

[[noreturn]] void FileError(const std::string& what, const std::string& path, int error_number) {
  throw EInOutError(what + " \"" + path + "\". " + std::strerror(error_number));
}

}  // namespace

// The object's dual interfaces (ITextFile, and ICSVFile for a CSVFile): a view that forwards
// counting, dispatch and the automation object's members to the object and carries out the
// file members as safe calls.
class TQvTextFile::TFace final : public TAutoObjectView<qv98::ICSVFile> {
public:
  explicit TFace(TQvTextFile& outer) : TAutoObjectView(outer), outer_(outer) {}

  HRESULT NewTempFileName(const BStr& name) override {
    return Safe([&] { outer_.NewTempFileName(name.view()); });
  }
  HRESULT get_FileName(BStr* value) override {
    return Safe([&] { *value = BStr(outer_.FileName()); });
  }
  HRESULT put_FileName(const BStr& value) override {
    return Safe([&] { outer_.SetFileName(value.str()); });
  }
  HRESULT SaveFile() override {
    return Safe([&] { outer_.SaveFile(); });
  }
  HRESULT get_Text(BStr* value) override {
    return Safe([&] { *value = BStr(outer_.Text()); });
  }
  HRESULT put_Text(const BStr& value) override {
    return Safe([&] { outer_.SetText(value.str()); });
  }
  HRESULT Delete() override {
    return Safe([&] { outer_.Delete(); });
  }
  HRESULT Exists(VARIANT_BOOL* value) override {
    return Safe([&] { *value = outer_.Exists() ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT get_autoDelete(VARIANT_BOOL* value) override {
    return Safe([&] { *value = outer_.AutoDelete() ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT put_autoDelete(VARIANT_BOOL value) override {
    return Safe([&] { outer_.SetAutoDelete(value != VARIANT_FALSE); });
  }
  HRESULT Write(const BStr& text) override {
    return Safe([&] { outer_.Write(text.view()); });
  }
  HRESULT WriteLn(const BStr& text) override {
    return Safe([&] { outer_.WriteLn(text.view()); });
  }
  HRESULT Read(std::int32_t length, BStr* value) override {
    return Safe([&] { *value = BStr(outer_.Read(length)); });
  }
  HRESULT ReadLn(BStr* value) override {
    return Safe([&] { *value = BStr(outer_.ReadLn()); });
  }

  HRESULT get_Answer(const Variant& name, std::int32_t index, BStr* value) override {
    return Safe([&] {
      TCSVFile& table = Csv().Table();
      *value = BStr(table.GetCell(TQvCSVFile::FieldColumn(table, name), index));
    });
  }
  HRESULT put_Answer(const Variant& name, std::int32_t index, const BStr& value) override {
    return Safe([&] {
      TCSVFile& table = Csv().Table();
      table.SetCell(TQvCSVFile::FieldColumn(table, name), index, value.view());
    });
  }
  HRESULT AddField(const BStr& name) override {
    return Safe([&] { Csv().Table().AddField(name.view()); });
  }
  HRESULT AddValue(const BStr& value) override {
    return Safe([&] { Csv().Table().AddValue(value.view()); });
  }
  HRESULT AddFieldValue(const BStr& name, const BStr& value) override {
    return Safe([&] { Csv().Table().AddFieldValue(name.view(), value.view()); });
  }
  HRESULT get_FieldName(std::int32_t index, BStr* value) override {
    return Safe([&] { *value = BStr(Csv().Table().FieldName(index)); });
  }

private:
  TQvCSVFile& Csv() const {
    auto* csv = dynamic_cast<TQvCSVFile*>(&outer_);
    if (!csv) throw EInvalidOperation("Not a CSV file.");
    return *csv;
  }
  template <class F>
  HRESULT Safe(F&& member) {
    try {
      member();
      return S_OK;
    } catch (...) {
      return HandleSafeCallException(outer_.IsCSVFile() ? "CSVFile" : "TextFile",
                                     outer_.IsCSVFile() ? qv98::ICSVFile::kIID : qv98::ITextFile::kIID);
    }
  }

  TQvTextFile& outer_;
};

TQvTextFile::TQvTextFile(TAutoObjectFactory* factory) : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)) {}

TQvTextFile::~TQvTextFile() {
  Close();
  if (auto_delete_ && !file_name_.empty() && Exists()) {
    IgnoreFailure("a temporary file that cannot be deleted stays", [&] { Delete(); });
  }
}

HRESULT TQvTextFile::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  const bool text = iid == qv98::ITextFile::kIID || iid == qv98::DITextFile::kIID;
  const bool csv = IsCSVFile() && (iid == qv98::ICSVFile::kIID || iid == qv98::DICSVFile::kIID);
  if (text || csv) {
    *object = static_cast<qv98::ICSVFile*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

void TQvTextFile::NewTempFileName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view prefix = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view(".tmp") : name.substr(dot);
  file_name_ = qv::NewTempFileName(prefix, extension, false);
  auto_delete_ = true;
}

void TQvTextFile::SaveFile() {
  if (buffer_set_by_text_) {
    WriteWholeFile(file_name_, buffer_);
  } else if (open_ != omClosed) {
    Close();
  }
}

std::string TQvTextFile::Text() {
  if (open_ == omClosed) {
    // A file that cannot be read leaves the buffer as it is.
    IgnoreFailure("Text answers the buffer when the file cannot be read", [&] {
      OpenForReading();
      buffer_ = input_;
    });
  }
  return buffer_;
}

void TQvTextFile::SetText(std::string text) {
  buffer_ = std::move(text);
  buffer_set_by_text_ = true;
}

void TQvTextFile::Delete() {
  if (::unlink(file_name_.c_str()) != 0 && errno != ENOENT) FileError("Cannot delete file", file_name_, errno);
}

bool TQvTextFile::Exists() const {
  if (file_name_.empty()) throw Exception("No file path was ever specified.");
  struct stat info {};
  return ::stat(file_name_.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void TQvTextFile::Write(std::string_view text) {
  if (open_ == omClosed) OpenForWriting();
  if (open_ != omWriting) throw EInOutError("File not open for output");
  if ((!text.empty() && std::fwrite(text.data(), 1, text.size(), output_) != text.size()) || std::fflush(output_) != 0)
    FileError("Cannot write file", file_name_, errno);
}

void TQvTextFile::WriteLn(std::string_view text) { Write(std::string(text) + "\r\n"); }

std::string TQvTextFile::Read(std::int32_t length) {
  if (open_ == omClosed) OpenForReading();
  if (open_ != omReading) throw EInOutError("File not open for input");
  if (length <= 0) return {};
  const std::string_view rest = std::string_view(input_).substr(input_pos_);
  const std::size_t bytes = Utf8ByteOffset(rest, static_cast<std::size_t>(length));
  input_pos_ += bytes;
  return std::string(rest.substr(0, bytes));
}

std::string TQvTextFile::ReadLn() {
  if (open_ == omClosed) OpenForReading();
  if (open_ != omReading) throw EInOutError("File not open for input");
  const std::size_t end = input_.find_first_of("\r\n", input_pos_);
  std::string line = input_.substr(input_pos_, end == std::string::npos ? std::string::npos : end - input_pos_);
  if (end == std::string::npos) {
    input_pos_ = input_.size();
  } else {
    input_pos_ = end + 1;
    if (input_[end] == '\r' && input_pos_ < input_.size() && input_[input_pos_] == '\n') ++input_pos_;
  }
  return line;
}

void TQvTextFile::OpenForReading() {
  std::FILE* file = std::fopen(file_name_.c_str(), "rb");
  if (!file) FileError("Cannot open file", file_name_, errno);
  std::string content;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  const int error_number = errno;
  std::fclose(file);
  if (failed) FileError("Cannot read file", file_name_, error_number);
  input_ = std::move(content);
  input_pos_ = 0;
  open_ = omReading;
}

void TQvTextFile::OpenForWriting() {
  output_ = std::fopen(file_name_.c_str(), "wb");
  if (!output_) FileError("Cannot create file", file_name_, errno);
  open_ = omWriting;
}

void TQvTextFile::Close() {
  if (output_) std::fclose(output_);
  output_ = nullptr;
  input_.clear();
  input_pos_ = 0;
  open_ = omClosed;
}

TQvCSVFile::TQvCSVFile(TAutoObjectFactory* factory) : TQvTextFile(factory) {
  SetObject(new TCSVFile());
  SetOwnsObject(true);
}

TQvCSVFile::TQvCSVFile(TAutoObjectFactory* factory, TCSVFile& table) : TQvTextFile(factory) { SetObject(&table); }

TCSVFile& TQvCSVFile::Table() const {
  auto* table = dynamic_cast<TCSVFile*>(Object());
  if (!table) throw EInvalidOperation("The CSV file has no table.");
  return *table;
}

void TQvCSVFile::SaveFile() {
  TCSVFile& table = Table();
  table.FileName = FileName();
  table.Save();
}

std::string TQvCSVFile::Text() { throw Exception("CSV file can not be accessed as Text files."); }

void TQvCSVFile::SetText(std::string) { throw Exception("CSV file can not be accessed as Text files."); }

int TQvCSVFile::FieldColumn(const TCSVFile& table, const Variant& field) {
  Variant value = field.Deref();
  ResolveDefaultProperty(value, false);
  switch (value.vt()) {
    case VT_I2:
    case VT_I4:
    case VT_I8: return value.ToInt();
    case VT_BSTR: return table.FieldIndex(value.StrView()) + 1;
    default: throw Exception("Invalid field specifications for CSVFile.");
  }
}

void RegisterFileObjectClasses() {
  SetCSVFileWrapperMaker([](TReflected& object) -> ComPtr<TQvAutoObject> {
    RegisterObjectModelClasses();
    return ComPtr<TQvAutoObject>(
        MakeComObject<TQvCSVFile>(ObjectModelFactory("CSVFile"), dynamic_cast<TCSVFile&>(object)).Get());
  });
  SetObjectModelMaker("TextFile", [](TAutoObjectFactory& factory) -> ComPtr<IUnknown> {
    ComPtr<TQvTextFile> object = MakeComObject<TQvTextFile>(&factory);
    return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
  });
  SetObjectModelMaker("CSVFile", [](TAutoObjectFactory& factory) -> ComPtr<IUnknown> {
    ComPtr<TQvCSVFile> object = MakeComObject<TQvCSVFile>(&factory);
    return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
  });
}

}  // namespace qv::ovra
