#include "foundation/query_list.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "foundation/string_utils.h"
#include "foundation/tag_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

// Splits "grid.rest" at its first ".": Grid := grid, then the rest goes through
// SetQualifiedName (so "Tab.Name" is grid Tab, column Name).
void SetGridAndColumn(TQueryItem& item, std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) {
    item.Grid = std::string(name.substr(0, dot));
    item.SetQualifiedName(name.substr(dot + 1));
  } else {
    item.SetQualifiedName(name);
  }
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

struct TEntry {
  std::string name;
  std::string value;
};

// The entries of a text form, in order; entries with an empty name are dropped.
std::vector<TEntry> SplitEntries(std::string_view text) {
  char separator = ',';
  if (!text.empty() && text[0] == '|') {
    separator = '|';
    text.remove_prefix(1);
  }
  std::vector<TEntry> entries;
  TEntry entry;
  bool has_value = false;
  auto store = [&] {
    if (!entry.name.empty()) entries.push_back(std::move(entry));
    entry = TEntry();
    has_value = false;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A page window's value is "offset,limit": in comma mode its one "," is no separator.
    const bool page_comma =
        c == ',' && has_value && StartsWith(entry.name, "*page") && entry.value.find(',') == std::string::npos;
    if (c == separator && !page_comma) {
      store();
      ++i;
    } else if (c == '=' && !has_value) {
      has_value = true;
      ++i;
      if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
        // A quoted value: the quotes stay, a doubled quote stands for one, the next single
        // one closes it.
        const char quote = text[i];
        entry.value += quote;
        ++i;
        while (i < text.size()) {
          if (text[i] == quote) {
            entry.value += quote;
            if (i + 1 < text.size() && text[i + 1] == quote) {
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          entry.value += text[i++];
        }
      }
    } else {
      (has_value ? entry.value : entry.name) += c;
      ++i;
    }
  }
  store();
  return entries;
}

void ReadEntry(TQueryItem& item, const TEntry& entry) {
  std::string_view name = entry.name;
  switch (name[0]) {
    case '*':
      if (StartsWith(name, "*page")) {
        item.Page = true;
        if (StartsWith(name, "*page.")) item.Grid = std::string(name.substr(6));
        const std::size_t comma = entry.value.find(',');
        item.Offset = StrToInt(std::string_view(entry.value).substr(0, comma));
        if (comma != std::string::npos) item.Limit = StrToInt(std::string_view(entry.value).substr(comma + 1));
      } else {
        item.Comment = true;
        item.CommentName = std::string(name.substr(1));
        item.Value = entry.value;
      }
      return;
    case '+': {
      item.Function = true;
      name.remove_prefix(1);
      const std::size_t plus = name.find('+');
      if (plus != std::string_view::npos) {
        item.FunctionName = std::string(name.substr(0, plus));
        name.remove_prefix(plus + 1);
      } else {
        item.FunctionName = "sum";
      }
      break;
    }
    case '-':
    case '^': {
      item.Sort = true;
      item.Ascending = name[0] == '^';
      const char mark = name[0];
      name.remove_prefix(1);
      if (!name.empty() && name[0] == mark) {
        item.GroupBy = true;
        name.remove_prefix(1);
      }
      break;
    }
    default: {
      item.QueryMode = 1;
      std::size_t end = name.size();
      std::size_t search_row_from = 0;
      const std::size_t open = name.find('(');
      if (open != std::string_view::npos) {
        const std::size_t close = name.find(')', open);
        if (close == std::string_view::npos) throw Exception("Query mode not correcly terminated");
        item.QueryMode = StrToInt(name.substr(open + 1, close - open - 1));
        end = open;
        search_row_from = close + 1;
      }
      const std::size_t bracket = name.find('[', search_row_from);
      if (bracket != std::string_view::npos) {
        const std::size_t close = name.find(']', bracket);
        if (close == std::string_view::npos) throw Exception("Record index not correctly terminate");
        item.Row = StrToInt(name.substr(bracket + 1, close - bracket - 1));
        end = std::min(end, bracket);
      }
      name = name.substr(0, end);
      break;
    }
  }
  SetGridAndColumn(item, name);
  item.Value = entry.value;
}

// The value in single quotes (inner ones doubled) when it holds one of `specials`, unless it
// already begins and ends with a single quote.
std::string QuoteWhenNeeded(const std::string& value, std::string_view specials) {
  if (value.find_first_of(specials) == std::string::npos) return value;
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return value;
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

std::string GridPrefix(const TQueryItem& item) { return item.Grid.empty() ? std::string() : item.Grid + "."; }

std::string Number(std::int64_t value) { return IntToStr(value); }

std::string SortKey(const TQueryItem& item, int index) {
  char buffer[64];
  auto numbered = [&](int level, int n) {
    std::snprintf(buffer, sizeof buffer, ".%4.4d.%4.4d", level, n);
    return item.Grid + buffer;
  };
  auto named = [&](int level, const std::string& column) {
    std::snprintf(buffer, sizeof buffer, ".%4.4d.", level);
    return item.Grid + buffer + column;
  };
  if (!item.Page) {
    if (item.Comment) return "*";
    if (item.Layout) return numbered(0, index);
    if (item.Function) return numbered(3, index);
    if (item.Sort) return named(1, item.Column);
  }
  return named(static_cast<int>(std::clamp<std::int64_t>(std::int64_t{item.Row} + 3, -999, 9999)), item.Column);
}

std::string Attribute(std::string_view name, std::string_view value) {
  return std::string(" ") + std::string(name) + "=\"" + XmlEscape(value) + "\"";
}

std::string Bool(bool value) { return value ? "True" : "False"; }

std::int32_t IntAttribute(TTagInfo& tag, std::string_view name, std::int32_t absent) {
  const std::string text = ExtractAttribute(tag, name);
  return text.empty() ? absent : StrToInt(text);
}

}  // namespace

void TQueryItem::SetQualifiedName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) {
    Column = std::string(name.substr(dot + 1));
    Grid = std::string(name.substr(0, dot));
  } else {
    Column = std::string(name);
  }
}

TQueryItem& TQueryList::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

void TQueryList::Delete(int index) {
  Items(index);
  items_.erase(items_.begin() + index);
}

TQueryItem& TQueryList::Add() { return *items_.emplace_back(std::make_unique<TQueryItem>()); }

void TQueryList::AddSort(std::string_view grid, std::string_view qualified_column, bool ascending) {
  TQueryItem& item = Add();
  item.Sort = true;
  item.Ascending = ascending;
  item.Grid = std::string(grid);
  item.SetQualifiedName(qualified_column);
}

void TQueryList::AddGroupSort(std::string_view grid, std::string_view qualified_column, bool ascending) {
  AddSort(grid, qualified_column, ascending);
  items_.back()->GroupBy = true;
}

void TQueryList::AddCriterion(std::string_view grid, std::string_view qualified_column, std::string_view value,
                              std::int32_t query_mode, std::int32_t row) {
  TQueryItem& item = Add();
  item.Grid = std::string(grid);
  item.SetQualifiedName(qualified_column);
  item.Value = std::string(value);
  item.QueryMode = query_mode;
  item.Row = row;
}

std::unique_ptr<TQueryList> TQueryList::Parse(std::string_view text) {
  if (!text.empty() && text[0] == '<') return ParseXml(text);
  return ParseText(text);
}

std::unique_ptr<TQueryList> TQueryList::ParseText(std::string_view text) {
  auto list = std::make_unique<TQueryList>();
  for (const TEntry& entry : SplitEntries(text)) ReadEntry(list->Add(), entry);
  return list;
}

std::unique_ptr<TQueryList> TQueryList::ParseXml(std::string_view text) {
  std::size_t pos = 0;
  std::unique_ptr<TTagInfo> root = TTagInfo::Create2(text, pos, nullptr, true);
  if (root->IsEmpty() || root->IsEndTag() || !SameText(root->Name(), "SEARCH")) throw Exception("Invalid XML Query");
  auto list = std::make_unique<TQueryList>();
  for (int g = 0; g < root->ChildCount(); ++g) {
    TTagInfo& grid_tag = root->Children(g);
    const std::string grid = ExtractAttribute(grid_tag, "Id");
    auto add = [&]() -> TQueryItem& {
      TQueryItem& item = list->Add();
      item.Grid = grid;
      return item;
    };
    for (int c = 0; c < grid_tag.ChildCount(); ++c) {
      TTagInfo& tag = grid_tag.Children(c);
      const std::string& name = tag.Name();
      if (SameText(name, "ROW")) {
        const std::int32_t row = IntAttribute(tag, "Row", 0);
        const std::string mode = ExtractAttribute(tag, "QueryMode");
        if (!mode.empty() && mode != "1") {
          TQueryItem& item = add();
          item.QueryMode = StrToInt(mode);
          item.Row = row;
        }
        for (int k = 0; k < tag.ChildCount(); ++k) {
          TTagInfo& column = tag.Children(k);
          TQueryItem& item = add();
          item.QueryMode = IntAttribute(column, "QueryMode", 1);
          item.Row = row;
          item.SetQualifiedName(ExtractAttribute(column, "Name"));
          item.Value = ExtractAttribute(column, "Value");
        }
      } else if (SameText(name, "FN")) {
        TQueryItem& item = add();
        item.Function = true;
        item.FunctionName = ExtractAttribute(tag, "Function");
        item.SetQualifiedName(ExtractAttribute(tag, "Name"));
      } else if (SameText(name, "LIMIT")) {
        TQueryItem& item = add();
        item.Page = true;
        item.Limit = StrToIntDef(ExtractAttribute(tag, "Limit"), 0);
        item.Offset = StrToIntDef(ExtractAttribute(tag, "Offset"), 0);
      } else if (SameText(name, "SORT")) {
        TQueryItem& item = add();
        item.Sort = true;
        item.Ascending = SameText(ExtractAttribute(tag, "Ascending"), "True");
        item.GroupBy = SameText(ExtractAttribute(tag, "GroupBy"), "True");
        item.SetQualifiedName(ExtractAttribute(tag, "Name"));
      } else if (SameText(name, "LAYOUT")) {
        for (int k = 0; k < tag.ChildCount(); ++k) {
          TTagInfo& column = tag.Children(k);
          TQueryItem& item = add();
          item.Layout = true;
          item.SetQualifiedName(ExtractAttribute(column, "Name"));
          item.Width = IntAttribute(column, "Width", 0);
        }
      } else if (SameText(name, "COMMENT")) {
        // Comments are written as <COMMENT><ITEM Name="..." Value="..."/></COMMENT>; a comment
        // whose name is the element's text content (no child element) carries nothing readable.
        for (int k = 0; k < tag.ChildCount(); ++k) {
          TTagInfo& comment = tag.Children(k);
          TQueryItem& item = add();
          item.Comment = true;
          item.CommentName = ExtractAttribute(comment, "Name");
          item.Value = ExtractAttribute(comment, "Value");
        }
      }
    }
  }
  return list;
}

std::string TQueryList::GetText(int kind) const {
  if (kind == 2) return GetXml();
  const char separator = kind == 0 ? ',' : '|';
  const std::string value_specials(1, separator);
  std::vector<std::string> entries;
  for (const auto& owned : items_) {
    const TQueryItem& item = *owned;
    if (item.Page) {
      std::string entry = item.Grid.empty() ? "*page=" : "*page." + item.Grid + "=";
      entry += Number(item.Offset);
      if (item.Limit != -1) entry += "," + Number(item.Limit);
      entries.push_back(std::move(entry));
    } else if (item.Comment) {
      // Quoted when it holds a "|" (a link's query) or the separator of this text.
      entries.push_back("*" + item.CommentName + "=" + QuoteWhenNeeded(item.Value, "|" + value_specials));
    } else if (item.Layout) {
      // no text form
    } else if (item.Function) {
      entries.push_back("+" + item.FunctionName + "+" + GridPrefix(item) + item.Column);
    } else if (item.Sort) {
      if (kind == 3) continue;
      std::string mark(item.GroupBy ? 2 : 1, item.Ascending ? '^' : '-');
      entries.push_back(mark + GridPrefix(item) + item.Column);
    } else {
      std::string entry = GridPrefix(item) + item.Column;
      if (item.QueryMode > 1) entry += "(" + Number(item.QueryMode) + ")";
      if (item.Row != 0) entry += "[" + Number(item.Row) + "]";
      entries.push_back(entry + "=" + QuoteWhenNeeded(item.Value, value_specials));
    }
  }
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += separator;
    text += entries[i];
  }
  if ((kind == 1 || kind == 4) && !text.empty()) text.insert(0, "|");
  return text;
}

std::string TQueryList::GetXml() const {
  std::vector<std::pair<std::string, const TQueryItem*>> sorted;
  sorted.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i)
    sorted.emplace_back(SortKey(*items_[i], static_cast<int>(i)), items_[i].get());
  // Equal keys keep the list's order (a sort by key, then by place, without a temporary buffer).
  std::vector<std::size_t> order(sorted.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = CompareText(sorted[a].first, sorted[b].first);
    return c != 0 ? c < 0 : a < b;
  });
  {
    std::vector<std::pair<std::string, const TQueryItem*>> in_order;
    in_order.reserve(sorted.size());
    for (std::size_t i : order) in_order.push_back(std::move(sorted[i]));
    sorted = std::move(in_order);
  }

  std::string xml = "<SEARCH>";
  std::optional<std::string> grid;
  bool row_open = false;
  std::int32_t open_row = 0;
  bool layout = false;
  auto close_layout = [&] {
    if (layout) xml += "</LAYOUT>";
    layout = false;
  };
  auto close_row = [&] {
    if (row_open) xml += "</ROW>";
    row_open = false;
  };
  for (const auto& [key, item] : sorted) {
    if (!grid || *grid != item->Grid) {
      close_layout();
      close_row();
      if (grid) xml += "</GRID>";
      grid = item->Grid;
      xml += "<GRID" + Attribute("Id", *grid) + ">";
    }
    if (!item->Layout) close_layout();
    // Only criteria live inside a ROW element: anything else read there would come back as one.
    if (!item->IsCriterion()) close_row();
    if (item->Page) {
      xml += "<LIMIT" + Attribute("Limit", Number(item->Limit)) + Attribute("Offset", Number(item->Offset)) + "/>";
    } else if (item->Comment) {
      xml += "<COMMENT><ITEM" + Attribute("Name", item->CommentName) + Attribute("Value", item->Value) + "/></COMMENT>";
    } else if (item->Layout) {
      if (!layout) xml += "<LAYOUT>";
      layout = true;
      xml += "<COLUMN" + Attribute("Name", item->Column) + Attribute("Width", Number(item->Width)) + "/>";
    } else if (item->Function) {
      xml += "<FN" + Attribute("Name", item->Column) + Attribute("Function", item->FunctionName) + "/>";
    } else if (item->Sort) {
      xml += "<SORT" + Attribute("Name", item->Column) + Attribute("Ascending", Bool(item->Ascending)) +
             Attribute("GroupBy", Bool(item->GroupBy)) + "/>";
    } else {
      const bool row_item = item->Column.empty();
      if (!row_open || open_row != item->Row) {
        close_row();
        row_open = true;
        open_row = item->Row;
        xml += "<ROW" + Attribute("QueryMode", Number(row_item ? item->QueryMode : 1)) +
               Attribute("Row", Number(item->Row)) + ">";
      }
      if (!row_item) {
        xml += "<COLUMN" + Attribute("Name", item->Column) + Attribute("QueryMode", Number(item->QueryMode)) +
               Attribute("Value", item->Value) + "/>";
      }
    }
  }
  close_layout();
  close_row();
  if (grid) xml += "</GRID>";
  return xml + "</SEARCH>";
}

}  // namespace qv
