/*
 * Turns the JSON text of a report file into a TReportDefinition and refuses what it does not know.
 * LoadReportDefinition reads the file and passes its text to ParseReportDefinition, which wraps
 * each JSON object in a TMemberReader. That reader checks the member names once, then hands out
 * typed values or fallbacks. ReadData and ReadColumns serve both the main report and its
 * subreports. The first error raises ECrpeError with the member's path, so a caller never gets a
 * half-read definition.
 */
#include "platform/reportengine/report_file.h"

#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/reportengine/crpe.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

using nlohmann::json;

// Reads one object of the file, naming the member path in every error.
class TMemberReader {
public:
  // The allowed list has to name every member the caller reads later: one left out here is refused
  // as unknown as soon as a file uses it.
  TMemberReader(const std::string& file, const json& object, std::string path,
                std::initializer_list<const char*> allowed)
      : file_(file), object_(object), path_(std::move(path)) {
    if (!object_.is_object()) Fail(path_, "an object is expected");
    for (const auto& [key, value] : object_.items()) {
      bool known = false;
      // An exact comparison, so "Title" is refused where "title" is allowed.
      for (const char* name : allowed) known = known || key == name;
      if (!known) Fail(Member(key), "unknown member");
    }
  }

  // Takes a full path, not a bare name; callers build it with Member. A bad width in the third
  // column is reported as 'columns[2].width'.
  [[noreturn]] void Fail(const std::string& member, const std::string& reason) const {
    throw ECrpeError("Report file '" + file_ + "', member '" + member + "': " + reason + ".");
  }
  // The top object has an empty path, so its members appear without a leading dot.
  std::string Member(const std::string& name) const { return path_.empty() ? name : path_ + "." + name; }
  bool Has(const char* name) const { return object_.contains(name); }
  const json& At(const char* name) const {
    if (!Has(name)) Fail(Member(name), "missing");
    return object_.at(name);
  }

  // The fallback stands in for a missing member only. One that is present must be a text, so a
  // JSON null is an error, and "" is returned as it is.
  std::string Text(const char* name, const std::string& fallback = {}, bool required = false) const {
    if (!Has(name)) {
      if (required) Fail(Member(name), "missing");
      return fallback;
    }
    const json& value = object_.at(name);
    if (!value.is_string()) Fail(Member(name), "a text is expected");
    return value.get<std::string>();
  }
  double Number(const char* name, double fallback) const {
    if (!Has(name)) return fallback;
    const json& value = object_.at(name);
    if (!value.is_number()) Fail(Member(name), "a number is expected");
    return value.get<double>();
  }
  bool Boolean(const char* name, bool fallback) const {
    if (!Has(name)) return fallback;
    const json& value = object_.at(name);
    if (!value.is_boolean()) Fail(Member(name), "true or false is expected");
    return value.get<bool>();
  }
  std::vector<std::string> Texts(const char* name) const {
    std::vector<std::string> texts;
    if (!Has(name)) return texts;
    const json& value = object_.at(name);
    if (!value.is_array()) Fail(Member(name), "a list of texts is expected");
    for (const json& item : value) {
      if (!item.is_string()) Fail(Member(name), "a list of texts is expected");
      texts.push_back(item.get<std::string>());
    }
    return texts;
  }
  const json& Array(const char* name, bool required) const {
    // The method returns a reference, so the empty list has to outlive the call; a local one would
    // dangle.
    static const json kEmpty = json::array();
    if (!Has(name)) {
      if (required) Fail(Member(name), "missing");
      return kEmpty;
    }
    const json& value = object_.at(name);
    if (!value.is_array()) Fail(Member(name), "a list is expected");
    return value;
  }
  const std::string& File() const { return file_; }

private:
  // The file name and the JSON value are referenced, not copied, and must outlive the reader. The
  // path is a copy because callers build it from temporaries.
  const std::string& file_;
  const json& object_;
  std::string path_;
};

TReportDataSpec ReadData(const TMemberReader& parent, const char* name) {
  const TMemberReader data(parent.File(), parent.At(name), parent.Member(name), {"select", "procedure"});
  TReportDataSpec spec;
  spec.Select = data.Text("select");
  spec.Procedure = data.Text("procedure");
  // The two tests are equal when both texts are empty or both are filled, and either case is
  // refused. A member given as "" counts as not given.
  if (spec.Select.empty() == spec.Procedure.empty())
    data.Fail(parent.Member(name), "exactly one of 'select' and 'procedure' is expected");
  return spec;
}

std::vector<TReportColumn> ReadColumns(const TMemberReader& parent) {
  std::vector<TReportColumn> columns;
  // A missing list fails here as missing; an empty one passes and is caught after the loop.
  const json& list = parent.Array("columns", true);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = parent.Member("columns") + "[" + std::to_string(i) + "]";
    const TMemberReader item(parent.File(), list[i], path, {"field", "caption", "width", "format", "align"});
    TReportColumn column;
    column.Field = item.Text("field", {}, true);
    if (column.Field.empty()) item.Fail(item.Member("field"), "empty");
    // Only a missing caption falls back to the field name; "" stays and gives an empty caption.
    column.Caption = item.Text("caption", column.Field);
    column.WidthMm = item.Number("width", 30);
    // Both ends are excluded: 0 and 2000 fail, 0.5 and 1999 pass.
    if (!(column.WidthMm > 0 && column.WidthMm < 2000)) item.Fail(item.Member("width"), "out of range");
    column.Format = item.Text("format");
    const std::string align = item.Text("align", "left");
    if (SameText(align, "left")) {
      column.Align = raLeft;
    } else if (SameText(align, "center")) {
      column.Align = raCenter;
    } else if (SameText(align, "right")) {
      column.Align = raRight;
    } else {
      item.Fail(item.Member("align"), "'left', 'center' or 'right' is expected");
    }
    columns.push_back(std::move(column));
  }
  if (columns.empty()) parent.Fail(parent.Member("columns"), "at least one column is expected");
  return columns;
}

}  // namespace

// Sizes are for portrait, and turning the page is left to the caller: "legal" gives 215.9 by
// 355.6. For an unknown name width and height keep their old values.
bool PaperSizeMm(std::string_view paper, double& width, double& height) {
  struct TPaper {
    const char* name;
    double width, height;
  };
  static const TPaper kPapers[] = {
      {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}, {"Executive", 184.15, 266.7}, {"A4", 210, 297}};
  for (const TPaper& p : kPapers) {
    if (SameText(paper, p.name)) {
      width = p.width;
      height = p.height;
      return true;
    }
  }
  return false;
}

TReportDefinition ParseReportDefinition(std::string_view text, const std::string& file_name) {
  json root;
  try {
    // The library's exception is turned into ECrpeError, so callers have one type to catch for a
    // bad file.
    root = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    throw ECrpeError("Report file '" + file_name + "' is no JSON text: " + e.what());
  }
  // Refers to root, which therefore has to live until the last member is read.
  const TMemberReader top(
      file_name, root, "",
      {"title", "page", "data", "header", "footer", "columns", "groups", "totals", "selection", "subreports"});
  TReportDefinition report;
  report.Title = top.Text("title");
  if (top.Has("page")) {
    const TMemberReader page(file_name, top.At("page"), "page", {"paper", "orientation", "margins"});
    report.Page.Paper = page.Text("paper", "Letter");
    double w = 0, h = 0;
    // The lookup only proves the name here; the sizes are dropped and the definition keeps the
    // name.
    if (!PaperSizeMm(report.Page.Paper, w, h))
      page.Fail("page.paper", "'Letter', 'Legal', 'Executive' or 'A4' is expected");
    const std::string orientation = page.Text("orientation", "Portrait");
    if (SameText(orientation, "Landscape")) {
      report.Page.Landscape = true;
    } else if (!SameText(orientation, "Portrait")) {
      page.Fail("page.orientation", "'Portrait' or 'Landscape' is expected");
    }
    const json& margins = page.Array("margins", false);
    // An empty list acts like a missing one and leaves the default margins of 15 mm.
    if (!margins.empty()) {
      if (margins.size() != 4) page.Fail("page.margins", "four numbers are expected");
      for (std::size_t i = 0; i < 4; ++i) {
        // The kind is tested first because get<double>() on another kind throws the library's
        // exception, without the file and member. Both 0 and 100 are allowed.
        if (!margins[i].is_number() || margins[i].get<double>() < 0 || margins[i].get<double>() > 100)
          page.Fail("page.margins", "four numbers from 0 to 100 are expected");
        report.Page.MarginsMm[i] = margins[i].get<double>();
      }
    }
  }
  report.Data = ReadData(top, "data");
  report.Header = top.Texts("header");
  report.Footer = top.Texts("footer");
  report.Columns = ReadColumns(top);
  const json& groups = top.Array("groups", false);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // The index in the path counts from 0, so the second group is reported as 'groups[1]'.
    const TMemberReader item(file_name, groups[i], "groups[" + std::to_string(i) + "]",
                             {"field", "caption", "pageBreak", "totals"});
    TReportGroup group;
    group.Field = item.Text("field", {}, true);
    group.Caption = item.Text("caption");
    group.PageBreak = item.Boolean("pageBreak", false);
    group.Totals = item.Texts("totals");
    report.Groups.push_back(std::move(group));
  }
  report.Totals = top.Texts("totals");
  report.Selection = top.Text("selection");
  const json& subreports = top.Array("subreports", false);
  for (std::size_t i = 0; i < subreports.size(); ++i) {
    const TMemberReader item(file_name, subreports[i], "subreports[" + std::to_string(i) + "]",
                             {"name", "data", "columns", "links"});
    TSubreportDefinition sub;
    sub.Name = item.Text("name", {}, true);
    if (sub.Name.empty()) item.Fail(item.Member("name"), "empty");
    // Passing the item's reader puts its path in front, so an error reads 'subreports[0].data'.
    sub.Data = ReadData(item, "data");
    sub.Columns = ReadColumns(item);
    const json& links = item.Array("links", false);
    for (std::size_t j = 0; j < links.size(); ++j) {
      const TMemberReader link(file_name, links[j], item.Member("links") + "[" + std::to_string(j) + "]",
                               {"field", "subfield"});
      // Both ends of a link are required; a missing one is reported as, for example,
      // 'subreports[0].links[1].subfield'.
      sub.Links.push_back({link.Text("field", {}, true), link.Text("subfield", {}, true)});
    }
    report.Subreports.push_back(std::move(sub));
  }
  return report;
}

TReportDefinition LoadReportDefinition(const std::string& path) {
  // Binary mode passes the bytes on without line-end translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ECrpeError("Report file '" + path + "' cannot be read.");
  std::ostringstream text;
  text << in.rdbuf();
  // Catches a read error after a successful open. An empty file passes this test and fails in the
  // parser as no JSON text.
  if (in.bad()) throw ECrpeError("Report file '" + path + "' cannot be read.");
  return ParseReportDefinition(text.str(), path);
}

}  // namespace qv
