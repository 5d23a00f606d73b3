#include "reports/office/merge_data_generator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "controls/mask_text.h"
#include "database/connection/qv_query.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace qv {

namespace {

constexpr int kMatterKind = 6;
constexpr int kEntityKind = 1;
constexpr int kAddressKind = 2;
constexpr int kDetailObjectKind = 3;
constexpr int kNoteKind = 5;
constexpr int kCalendarKind = 7;

bool Holds(const std::vector<std::string>& list, const char* field) {
  return std::find(list.begin(), list.end(), field) != list.end();
}

// Each line of the select list but the last followed by ",".
void AddSelectList(std::vector<std::string>& sql, const std::vector<std::string>& fields, bool comma_after_last) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    sql.push_back(fields[i] + (i + 1 < fields.size() || comma_after_last ? "," : ""));
}

// A value through the formatter its field's type asks for; empty for a field without a value.
std::string FormattedValue(TField& field, const std::string& format) {
  if (field.IsNull()) return {};
  switch (field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString: {
      // A database that keeps date-times as text (or answers an aggregate of them as text) has
      // its dates formatted as dates.
      const std::string text = field.AsString();
      try {
        const TDateTime date = field.Value().ToDate();
        return FormatDateTime(format, date);
      } catch (...) {
        return FormatMaskTextFull(format, text);
      }
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
    case ftBCD: return FormatFloat(field.AsFloat(), format);
    case ftDate:
    case ftTime:
    case ftDateTime: return FormatDateTime(format, field.AsDateTime());
    default: return {};
  }
}

class TKfdMergeFileGenerator final : public IMergeFileGenerator {
public:
  TKfdMergeFileGenerator(IConfigurationSession& session, const std::string& database) : generator_(session) {
    generator_.DatabaseName = database;
  }
  void SetOutputFile(const std::string& path) override { generator_.OutputFile = path; }
  void SetObjectKey(int key) override { generator_.ObjectKey = key; }
  void SetRelationControl(const std::string& control) override { generator_.RelationControlCode = control; }
  void Write() override { generator_.Generate(); }

private:
  TSecondaryFileGeneratorKfd generator_;
};

}  // namespace

TSecondaryFileGeneratorKfd::TSecondaryFileGeneratorKfd(IConfigurationSession& session) : session_(session) { SetUp(); }

TSecondaryFileGeneratorKfd::~TSecondaryFileGeneratorKfd() {
  if (file_ >= 0) ::close(file_);
}

void TSecondaryFileGeneratorKfd::SetUp() {
  matter_fields_ = {"Matter.Code",
                    "Name",
                    "ObjectType.Object_Type",
                    "ObjectStatus.Object_Status",
                    "Status_Flag",
                    "Date_Time",
                    "User1_Description",
                    "User2_Description",
                    "User3_Description",
                    "User4_Description"};
  entity_fields_ = {"Name",      "Entity.Code", "Entity.User1_Description",
                    "Prefix",    "First_Name",  "Middle_Name",
                    "Last_Name", "Suffix",      "Title"};
  address_fields_ = {"Name", "City", "State", "Code"};
  object_fields_ = {"name"};
  note_fields_ = {"Memo"};
  calendar_formats_ = {"dddd", "m/d/yy", "h:nn am/pm"};
  calendar_max_fields_ = {"max(date_time)", "max(date_time)", "max(date_time)"};
  calendar_fields_ = {"date_time", "date_time", "date_time"};
  latest_date_sql_ = {"select max(date_time), max(date_time), max(date_time)",
                      "from calendar c, objecttype ot",
                      "where c.primary_relation_kind = :object_kind and",
                      "c.primary_relation_key = :object_key and",
                      "ot.control = :control and",
                      "c.object_type_key = ot.object_type_key"};
  second_latest_date_sql_ = {"select max(date_time), max(date_time), max(date_time)",
                             "from calendar c, objecttype ot",
                             "where c.primary_relation_kind = :object_kind and",
                             "c.primary_relation_key = :object_key and",
                             "c.object_type_key = ot.object_type_key and",
                             "ot.control = :control and",
                             "date_time < (select max(date_time)",
                             "from calendar c, objecttype ot",
                             "where c.primary_relation_kind = :object_kind and",
                             "c.primary_relation_key = :object_key and",
                             "ot.control = :control and",
                             "c.object_type_key = ot.object_type_key)"};
}

std::string TSecondaryFileGeneratorKfd::Quoted(const std::string& value) {
  std::string quoted = "\"";
  for (const char c : value) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

void TSecondaryFileGeneratorKfd::WriteValue(const std::string& value) {
  if (!first_field_) pending_ += ',';
  first_field_ = false;
  pending_ += Quoted(value);
}

void TSecondaryFileGeneratorKfd::Flush() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t wrote = ::write(file_, pending_.data() + done, pending_.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError(errno, OutputFile);
    }
    done += static_cast<std::size_t>(wrote);
  }
  pending_.clear();
}

ComPtr<IQvQuery> TSecondaryFileGeneratorKfd::NewSql(const TFieldList& lines) {
  ComPtr<IQvQuery> query = NewQuery(session_, DatabaseName);
  for (const std::string& line : lines) query->GetSQL().Add(line);
  return query;
}

std::optional<std::int32_t> TSecondaryFileGeneratorKfd::WriteFields(IQvQuery& query, const TFieldList* formats,
                                                                    const char* key_field, int width,
                                                                    const TFieldList& fields) {
  const bool on_row = !query.GetEOF();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The query's columns are in the order of the list.
    TField* field = static_cast<int>(i) < query.GetFieldCount() ? &query.GetField(static_cast<int>(i)) : nullptr;
    if (!formats) {
      WriteValue(on_row && field ? field->AsString() : std::string());
      continue;
    }
    if (!field) continue;
    const std::string& format = i < formats->size() ? (*formats)[i] : std::string();
    WriteValue(on_row ? FormattedValue(*field, format) : std::string());
  }
  for (int i = static_cast<int>(fields.size()); i < width; ++i) WriteValue({});
  first_field_ = false;
  if (!key_field || !on_row) return std::nullopt;
  TField* key = query.FindField(key_field);
  if (!key || key->IsNull()) return std::nullopt;
  return key->AsInteger();
}

void TSecondaryFileGeneratorKfd::WriteObjectBlock(const std::string& table, const TFieldList& fields, std::int32_t key,
                                                  int width, int kind) {
  const bool with_type = Holds(fields, "ObjectType.Object_Type");
  const bool with_status = Holds(fields, "ObjectStatus.Object_Status");
  TFieldList sql = {"select"};
  AddSelectList(sql, fields, false);
  const std::string from = table.empty() ? "Object" : table;
  sql.push_back("From " + from);
  if (with_type) sql.push_back(",ObjectType");
  if (with_status) sql.push_back(",ObjectStatus");
  if (table.empty()) sql.push_back("Where object_kind = " + std::to_string(kind));
  sql.push_back((table.empty() ? "And object_key = " : "Where object_key = ") + std::to_string(key));
  if (with_type) sql.push_back("And ObjectType.Object_Type_Key = " + from + ".Object_Type_Key");
  if (with_status) sql.push_back("And ObjectStatus.Object_Status_Key = " + from + ".Object_Status_Key");
  ComPtr<IQvQuery> query = NewSql(sql);
  query->Open();
  WriteFields(*query, nullptr, nullptr, width, fields);
}

std::optional<std::int32_t> TSecondaryFileGeneratorKfd::OpenRelated(const std::string& table, const std::string& code,
                                                                    bool write_now, std::int32_t key, int width,
                                                                    int kind2, int kind1, const TFieldList& fields,
                                                                    ComPtr<IQvQuery>* open) {
  const std::string from = table.empty() ? "Object" : table;
  TFieldList sql = {"select"};
  AddSelectList(sql, fields, true);
  sql.push_back("object2_key");
  sql.push_back("From Relation, " + from + ", RelationType");
  sql.push_back("Where relation.object1_kind = " + std::to_string(kind1));
  sql.push_back("And object1_key = " + std::to_string(key));
  sql.push_back("And relation.object2_kind = " + std::to_string(kind2));
  sql.push_back("And relation.object2_kind = " + from + ".object_kind");
  sql.push_back("And relation.object2_key = " + from + ".object_key");
  sql.push_back("And relationtype.relation_type_key = relation.relation_type_key");
  // The code is the program's own ("e1", "e3", "e4"), never typed; a quote in it is doubled
  // all the same.
  std::string quoted;
  for (const char c : code) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  sql.push_back("And relationtype.control = '" + quoted + "'");
  ComPtr<IQvQuery> query = NewSql(sql);
  query->Open();
  if (write_now) return WriteFields(*query, nullptr, "object2_key", width, fields);
  std::optional<std::int32_t> answer;
  if (!query->GetEOF()) {
    if (TField* field = query->FindField("object2_key"); field && !field->IsNull()) answer = field->AsInteger();
  }
  if (open) *open = query;
  return answer;
}

void TSecondaryFileGeneratorKfd::WriteDetailBlock(const std::string& table, const std::string& extra,
                                                  std::optional<std::int32_t> key, int width, int kind2, int kind,
                                                  const TFieldList* formats, const TFieldList* fixed_sql,
                                                  const TFieldList& fields, const std::string& control) {
  TFieldList sql;
  if (fixed_sql) {
    sql = *fixed_sql;
  } else {
    sql.push_back("select");
    AddSelectList(sql, fields, true);
    sql.push_back("object_key");
    if (!table.empty()) {
      sql.push_back("From " + table);
      if (!control.empty()) sql.push_back(", ObjectType");
      sql.push_back("where");
    } else {
      sql.push_back("From Object");
      if (!control.empty()) sql.push_back(", ObjectType");
      // Qualified: the object types have an object kind of their own.
      sql.push_back("where Object.object_kind = :object2_kind and ");
    }
    sql.push_back("primary_relation_kind = :object_kind");
    sql.push_back("And primary_relation_key = :object_key");
    if (!control.empty()) {
      sql.push_back("And " + (table.empty() ? std::string("Object") : table) +
                    ".Object_Type_Key = ObjectType.Object_Type_Key");
      sql.push_back("And ObjectType.Control = :control");
    }
    if (!extra.empty()) sql.push_back(extra);
  }
  ComPtr<IQvQuery> query = NewSql(sql);
  query->Prepare();
  if (!fixed_sql && table.empty()) query->ParamByName("object2_kind").SetAsInteger(kind2);
  query->ParamByName("object_kind").SetAsInteger(kind);
  query->ParamByName("object_key").SetAsInteger(key.value_or(0));
  if (!control.empty()) query->ParamByName("control").SetAsString(control);
  query->Open();
  WriteFields(*query, formats, "object_key", width, fields);
}

std::optional<std::int32_t> TSecondaryFileGeneratorKfd::WriteThirdParty(const std::string& table,
                                                                        const TFieldList& fields,
                                                                        std::optional<std::int32_t> key2,
                                                                        std::int32_t key1, int width, int kind3,
                                                                        int kind2, int kind1) {
  TFieldList sql = {"select"};
  AddSelectList(sql, fields, true);
  sql.push_back("object3_key");
  if (table.empty()) {
    sql.push_back("From Relation, Object Where");
    sql.push_back("object_kind = " + std::to_string(kind2) + " And ");
  } else {
    sql.push_back("From Relation, " + table + " Where ");
  }
  sql.push_back("object1_kind = " + std::to_string(kind1) + " and ");
  sql.push_back("object1_key = " + std::to_string(key1) + " and ");
  sql.push_back("object2_kind = " + std::to_string(kind2) + " and ");
  sql.push_back("object2_key = " + std::to_string(key2.value_or(0)) + " and ");
  sql.push_back("object3_kind = " + std::to_string(kind3) + " and ");
  sql.push_back("object3_key = " + (table.empty() ? std::string("object") : table) + ".object_key");
  ComPtr<IQvQuery> query = NewSql(sql);
  query->Open();
  return WriteFields(*query, nullptr, "object3_key", width, fields);
}

void TSecondaryFileGeneratorKfd::WriteEntityDetails(std::optional<std::int32_t> key) {
  WriteDetailBlock("Address", "and status_flag = 'Y'", key, 4, kAddressKind, kEntityKind, nullptr, nullptr,
                   address_fields_, {});
  WriteDetailBlock({}, "and status_flag = '1'", key, 17, kDetailObjectKind, kEntityKind, nullptr, nullptr,
                   object_fields_, {});
}

void TSecondaryFileGeneratorKfd::Generate() {
  if (file_ >= 0) ::close(file_);
  // The file is the user's alone; a link in its place is refused, not followed.
  file_ = ::open(OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file_ < 0) RaiseLastOSError(errno, OutputFile);
  pending_.clear();
  for (int i = 1; i <= kFieldCount; ++i) pending_ += (i > 1 ? ",\"f" : "\"f") + std::to_string(i) + "\"";
  pending_ += "\r\n";
  Flush();
  ComPtr<IQvQuery> related;
  OpenRelated("Entity", RelationControlCode, false, ObjectKey, 9, kEntityKind, kMatterKind, entity_fields_, &related);
  while (!related->GetEOF()) {
    first_field_ = true;
    WriteObjectBlock("Matter", matter_fields_, ObjectKey, 30, kMatterKind);
    const std::optional<std::int32_t> entity = WriteFields(*related, nullptr, "object2_key", 9, entity_fields_);
    WriteEntityDetails(entity);
    const std::optional<std::int32_t> third =
        WriteThirdParty("Entity", entity_fields_, entity, ObjectKey, 9, kEntityKind, kEntityKind, kMatterKind);
    WriteEntityDetails(third);
    for (const char* code : {"e3", "e4"})
      WriteEntityDetails(OpenRelated("Entity", code, true, ObjectKey, 9, kEntityKind, kMatterKind, entity_fields_));
    WriteDetailBlock("Calendar", {}, ObjectKey, 7, kCalendarKind, kMatterKind, &calendar_formats_, &latest_date_sql_,
                     calendar_max_fields_, "c1");
    WriteDetailBlock("Calendar", {}, ObjectKey, 7, kCalendarKind, kMatterKind, &calendar_formats_,
                     &second_latest_date_sql_, calendar_max_fields_, "c1");
    for (const char* control : {"c2", "c3"})
      WriteDetailBlock("Calendar", {}, ObjectKey, 7, kCalendarKind, kMatterKind, &calendar_formats_, nullptr,
                       calendar_fields_, control);
    for (const char* control : {"n1", "n2"})
      WriteDetailBlock({}, {}, ObjectKey, 5, kNoteKind, kMatterKind, nullptr, nullptr, note_fields_, control);
    related->Next();
    pending_ += "\r\n";
    Flush();
  }
  ::close(file_);
  file_ = -1;
}

std::unique_ptr<IMergeFileGenerator> NewKfdMergeFileGenerator(IConfigurationSession& session,
                                                              const std::string& database) {
  return std::make_unique<TKfdMergeFileGenerator>(session, database);
}

}  // namespace qv
