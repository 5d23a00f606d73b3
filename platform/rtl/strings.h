#pragma once
// TStrings: the class library's abstract list of texts, each with an optional object.
// Descendants store the entries (TStringList, views of grid rows, ...); everything built on
// top of the entries lives here once: name=value pairs, delimited and comma text, text with
// line breaks, copying between lists and batched change notification.
//
// Objects are never copied: AddStrings and Assign copy the pointers. Whether a list deletes
// its objects is the descendant's business (TStringList::OwnsObjects); when two lists would
// both own the same object, the caller must make sure only one of them does.

#include <string>
#include <string_view>

#include "platform/rtl/object.h"

namespace qv {

class TStrings : public TObject {
public:
  TStrings() = default;
  ~TStrings() override = default;

  // Number of entries.
  virtual int Count() const = 0;

  // The text of entry `index`; raises EStringListError "List index out of bounds (%d)"
  // outside 0..Count-1 (as do all operations that take an index).
  std::string Strings(int index) const { return Get(index); }
  void SetStrings(int index, const std::string& s) { Put(index, s); }
  // The object of entry `index`, null when none was given.
  TObject* Objects(int index) const { return GetObject(index); }
  // Replaces the object; the previous one is not deleted, whoever owned it.
  void SetObjects(int index, TObject* object) { PutObject(index, object); }
  // The object of entry `index` as a T, null when there is none or it is no T.
  template <class T>
  T* ObjectAs(int index) const {
    return dynamic_cast<T*>(GetObject(index));
  }

  // Appends the text (a sorted list puts it in its place); returns its index.
  virtual int Add(const std::string& s);
  virtual int AddObject(const std::string& s, TObject* object);
  // Adds every entry of `strings` (texts and object pointers) inside one update.
  void AddStrings(const TStrings& strings);
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void InsertObject(int index, const std::string& s, TObject* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  // Swaps two entries (text and object).
  virtual void Exchange(int index1, int index2);
  // Moves the entry at cur_index so that it ends up at new_index, object included.
  virtual void Move(int cur_index, int new_index);
  // Replaces the entries by those of `source` and takes its Delimiter, QuoteChar and
  // StrictDelimiter, in one update.
  virtual void Assign(const TStrings& source);

  // First index whose text equals s under this list's comparison, -1 when none.
  virtual int IndexOf(const std::string& s) const;
  // First index of an entry "name=..." whose name part equals `name`, -1 when none.
  int IndexOfName(const std::string& name) const;
  int IndexOfObject(const TObject* object) const;

  // The part before the first "=" of entry `index`; "" when it has no "=".
  std::string Names(int index) const;
  // The part after the first "=" of the entry named `name`; "" when there is none.
  std::string Values(const std::string& name) const;
  // Sets "name=value", adding the entry when the name is new; an empty value deletes it.
  virtual void SetValues(const std::string& name, const std::string& value);
  // The part after the first "=" of entry `index`; "" when it has no "=".
  std::string ValueFromIndex(int index) const;

  // The entries joined with Delimiter; an entry that needs it is put in QuoteChar with the
  // quote doubled (see DelimitedText). A single empty entry is two quote characters, no
  // entries is "".
  std::string DelimitedText() const;
  // Replaces the entries by the items of `text`. A quoted item runs to its closing quote
  // (doubled quotes are one quote). Unquoted items end at Delimiter, and without
  // StrictDelimiter also at a blank or control character, blanks between items being
  // skipped. "" is no entries; a delimiter at the very end adds an empty last entry.
  void SetDelimitedText(const std::string& text);
  // DelimitedText with "," and '"', never strict, whatever the list's own settings.
  std::string CommaText() const;
  void SetCommaText(const std::string& text);
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char c) { delimiter_ = c; }
  char QuoteChar() const { return quote_char_; }
  void SetQuoteChar(char c) { quote_char_ = c; }
  // When set, only Delimiter separates items and blanks need no quotes.
  bool StrictDelimiter() const { return strict_delimiter_; }
  void SetStrictDelimiter(bool strict) { strict_delimiter_ = strict; }

  // Every entry followed by CR LF.
  std::string Text() const;
  // Replaces the entries by the lines of `text`, split at CR LF, LF or CR; a line break at
  // the very end does not start another line.
  void SetText(const std::string& text);

  // Batches changes: descendants report one change for all the changes between the
  // outermost BeginUpdate and its EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return update_count_; }

protected:
  virtual std::string Get(int index) const = 0;
  // Default: delete and re-insert with the same object.
  virtual void Put(int index, const std::string& s);
  // Default: lists without objects answer null and ignore PutObject.
  virtual TObject* GetObject(int index) const;
  virtual void PutObject(int index, TObject* object);
  // Called with true when the outermost BeginUpdate starts and false when it ends.
  virtual void SetUpdateState(bool updating);
  // How this list compares texts (IndexOf, IndexOfName, sorting): CompareText by default.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;
  // Raises EStringListError "List index out of bounds (index)".
  [[noreturn]] static void ListIndexError(int index);

private:
  std::string DelimitedText(char delimiter, char quote, bool strict) const;
  void SetDelimitedText(const std::string& text, char delimiter, char quote, bool strict);

  int update_count_ = 0;
  char delimiter_ = ',';
  char quote_char_ = '"';
  bool strict_delimiter_ = false;
};

// Holds an update of `strings` open for the lifetime of the guard.
class TStringsUpdate {
public:
  explicit TStringsUpdate(TStrings& strings) : strings_(strings) { strings_.BeginUpdate(); }
  ~TStringsUpdate() { strings_.EndUpdate(); }
  TStringsUpdate(const TStringsUpdate&) = delete;
  TStringsUpdate& operator=(const TStringsUpdate&) = delete;

private:
  TStrings& strings_;
};

}  // namespace qv
