#pragma once
// The TextFile and CSVFile objects: scripts (CreateObject("qvdesk.TextFile")) and, when the
// program was started for automation, outside clients make them to read and write text files
// and to build and write comma-separated tables.
//
// A TextFile opens its file on first use, for reading or for writing, and keeps it so until
// SaveFile or its end: Write and WriteLn create or empty the file and write (flushed at once),
// Read and ReadLn read from where the last read ended; using an object opened one way the other
// way fails. Texts are written as their bytes; Read counts characters as the text built-ins do
// (UTF-8 sequences). When autoDelete is set, the file goes with the object.
//
// A CSVFile wraps a CSV table (foundation/csv_table.h), which SaveFile writes; its Text fails.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "automation/auto_object.h"

namespace qv {

class TCSVFile;

namespace ovra {

class TQvTextFile : public TQvAutoObject {
public:
  explicit TQvTextFile(TAutoObjectFactory* factory);
  // Closes the file; deletes it when autoDelete is set and it exists.
  ~TQvTextFile() override;

  // The members, raising the program's exceptions with their texts.
  void NewTempFileName(std::string_view name);
  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string name) { file_name_ = std::move(name); }
  virtual void SaveFile();
  virtual std::string Text();
  virtual void SetText(std::string text);
  void Delete();
  bool Exists() const;
  bool AutoDelete() const { return auto_delete_; }
  void SetAutoDelete(bool auto_delete) { auto_delete_ = auto_delete; }
  void Write(std::string_view text);
  void WriteLn(std::string_view text);
  std::string Read(std::int32_t length);
  std::string ReadLn();

  class TFace;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;
  // Whether the class answers the CSV table's interface.
  virtual bool IsCSVFile() const { return false; }

private:
  enum TOpenMode { omClosed, omReading, omWriting };
  void OpenForReading();
  void OpenForWriting();
  void Close();

  std::string file_name_;
  std::string buffer_;
  bool buffer_set_by_text_ = false;
  bool auto_delete_ = false;
  TOpenMode open_ = omClosed;
  std::FILE* output_ = nullptr;
  std::string input_;  // the content of a file open for reading
  std::size_t input_pos_ = 0;
  std::unique_ptr<TFace> face_;
};

class TQvCSVFile : public TQvTextFile {
public:
  // Owns a new empty table.
  explicit TQvCSVFile(TAutoObjectFactory* factory);
  // Shows `table` (not owned), as the wrapper cache hands a program's table out.
  TQvCSVFile(TAutoObjectFactory* factory, TCSVFile& table);

  TCSVFile& Table() const;
  void SaveFile() override;
  // Fails: a CSV file has no text.
  std::string Text() override;
  void SetText(std::string text) override;
  // The column a field argument names: an integer is the 1-based column, a text the field of
  // that name (0 when there is none); anything else fails.
  static int FieldColumn(const TCSVFile& table, const Variant& field);

protected:
  bool IsCSVFile() const override { return true; }
};

// Gives the object model's TextFile and CSVFile rows their makers, and the wrapper cache the
// CSVFile wrapper of CSV tables. The program calls it once at start, after StartAutomation.
void RegisterFileObjectClasses();

}  // namespace ovra
}  // namespace qv
