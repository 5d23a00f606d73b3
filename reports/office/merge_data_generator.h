#pragma once
// The word-processor merge data file of a matter: a header line naming the fields f1 to f188,
// then one record per entity related to the matter through the relation control code, each of
// 188 quoted, comma-separated values: the matter, the entity, an entity related to both, the
// matter's entities of the relations "e3" and "e4", the addresses and detail objects of each,
// the matter's calendar dates and its notes. The file is UTF-8, its lines end in CR LF, and a
// quote inside a value is doubled, as the office's text-file reader expects.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controls/merge_file_generator.h"
#include "platform/com/com_ptr.h"

namespace qv {

class IConfigurationSession;
struct IQvQuery;

class TSecondaryFileGenerator {
public:
  virtual ~TSecondaryFileGenerator() = default;
  // Fills the field lists.
  virtual void SetUp() = 0;
  // Writes the output file; query and file errors raise, the file is left as far as written.
  virtual void Generate() = 0;

  std::string RelationControlCode;
  std::string DatabaseName;
  std::int32_t ObjectKey = 0;
  std::string OutputFile;

protected:
  // What is written of the file so far goes out at each record's end.
  std::string pending_;
  int file_ = -1;
  // The next value written starts a record (no comma before it).
  bool first_field_ = false;
};

class TSecondaryFileGeneratorKfd : public TSecondaryFileGenerator {
public:
  static constexpr int kFieldCount = 188;

  explicit TSecondaryFileGeneratorKfd(IConfigurationSession& session);
  ~TSecondaryFileGeneratorKfd() override;

  void SetUp() override;
  void Generate() override;

  // The quoted form of a value in the file: between double quotes, each quote doubled.
  static std::string Quoted(const std::string& value);

private:
  using TFieldList = std::vector<std::string>;

  ComPtr<IQvQuery> NewSql(const TFieldList& lines);
  // Writes the current row's fields (formatted with `formats` when given), pads the block to
  // `width` values and answers the key field's value when asked for and present.
  std::optional<std::int32_t> WriteFields(IQvQuery& query, const TFieldList* formats, const char* key_field, int width,
                                          const TFieldList& fields);
  void WriteObjectBlock(const std::string& table, const TFieldList& fields, std::int32_t key, int width, int kind);
  // The entities related to object 1 by `code`; with `write_now` their first row is written
  // and its key answered, else the query is left open in `open` for the caller.
  std::optional<std::int32_t> OpenRelated(const std::string& table, const std::string& code, bool write_now,
                                          std::int32_t key, int width, int kind2, int kind1, const TFieldList& fields,
                                          ComPtr<IQvQuery>* open = nullptr);
  void WriteDetailBlock(const std::string& table, const std::string& extra, std::optional<std::int32_t> key, int width,
                        int kind2, int kind, const TFieldList* formats, const TFieldList* fixed_sql,
                        const TFieldList& fields, const std::string& control);
  std::optional<std::int32_t> WriteThirdParty(const std::string& table, const TFieldList& fields,
                                              std::optional<std::int32_t> key2, std::int32_t key1, int width, int kind3,
                                              int kind2, int kind1);
  // The address and detail-object blocks of an entity.
  void WriteEntityDetails(std::optional<std::int32_t> key);
  void WriteValue(const std::string& value);
  void Flush();

  IConfigurationSession& session_;
  TFieldList matter_fields_, entity_fields_, address_fields_, object_fields_, note_fields_;
  TFieldList calendar_formats_, calendar_max_fields_, calendar_fields_, latest_date_sql_, second_latest_date_sql_;
};

// The generator as the full button's merge asks for it, on `database` of `session`.
std::unique_ptr<IMergeFileGenerator> NewKfdMergeFileGenerator(IConfigurationSession& session,
                                                              const std::string& database);

}  // namespace qv
