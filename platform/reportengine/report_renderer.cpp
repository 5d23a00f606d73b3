/*
 * Turns the rows of a TReportRun into PDF pages by moving one vertical cursor, y_, down the page
 * and drawing each line at it. CheckReportFields has to pass for the same run before RenderReport
 * is called, because the drawing code uses field indices as row subscripts without testing for -1.
 * RenderReport sets up the writer and painter; TPageWriter::Write then walks the sorted rows,
 * closing and opening groups and adding up totals. Body lines ask Room for space first, and Room
 * moves to the next page through NewPage.
 */
#include "platform/reportengine/report_renderer.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <numeric>

#include "platform/reportengine/crpe.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format.h"

namespace qv {

namespace {

// An inch is 25.4 mm or 72 points, so 1 mm is about 2.83 points and a 25.4 mm column is 72 points
// wide.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kSubreportIndentMm = 8;

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A cell as its column shows it.
std::string CellText(const TReportValue& value, const std::string& format) {
  if (format.empty()) return value.ToText();
  // Only numbers and dates take the column's format; a text or Boolean in a formatted column still
  // prints through ToText.
  switch (value.kind) {
    case TReportValue::rvNumber: return FormatFloat(value.number, format);
    case TReportValue::rvDate: return FormatDateTime(format, value.number);
    default: return value.ToText();
  }
}

// Booleans, dates and nulls count as 0 and the text "12" counts as 12, so a total can run over
// cells of mixed kinds.
double NumberOf(const TReportValue& value) {
  if (value.kind == TReportValue::rvNumber) return value.number;
  if (value.kind == TReportValue::rvText) {
    try {
      return StrToFloat(value.text);
    } catch (const Exception&) {
      return 0;  // a text that is no number adds nothing to a total
    }
  }
  return 0;
}

// The kinds must match as well as the texts: the number 5 and the text "5" differ, while two nulls
// are equal. Rows with a null group field therefore form one group, and a null link field matches
// a null.
bool SameKey(const TReportValue& a, const TReportValue& b) { return a.kind == b.kind && a.ToText() == b.ToText(); }

// Different kinds order by their place in the Kind enum: nulls first, then numbers, texts,
// Booleans and dates. Two nulls reach the last line with empty texts and so count as equal.
bool KeyLess(const TReportValue& a, const TReportValue& b) {
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.kind == TReportValue::rvNumber || a.kind == TReportValue::rvDate) return a.number < b.number;
  if (a.kind == TReportValue::rvBoolean) return a.boolean < b.boolean;
  return a.text < b.text;
}

// One table (the main report's or a subreport's) resolved against its rows.
struct TTable {
  // Points at the caller's columns, which have to outlive the table.
  const std::vector<TReportColumn>* columns = nullptr;
  std::vector<int> fields;  // per column
  double indent = 0;        // points
  std::vector<double> lefts, widths;
};

// Places the columns side by side from `indent`: widths of 30 mm and 20 mm at indent 0 give lefts
// of 0 and 85.04 points and widths of 85.04 and 56.69. Widths are taken as given, not fitted to
// the page.
TTable MakeTable(const std::vector<TReportColumn>& columns, const TReportRows& rows, double indent) {
  TTable table;
  table.columns = &columns;
  table.indent = indent;
  double x = indent;
  for (const TReportColumn& column : columns) {
    table.fields.push_back(FindReportField(rows.Fields, column.Field));
    table.lefts.push_back(x);
    table.widths.push_back(column.WidthMm * kPointsPerMm);
    x += column.WidthMm * kPointsPerMm;
  }
  return table;
}

Qt::Alignment AlignmentOf(TReportAlign align) {
  switch (align) {
    case raCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case raRight: return Qt::AlignRight | Qt::AlignVCenter;
    case raLeft: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

class TPageWriter {
public:
  TPageWriter(const TReportRun& run, QPdfWriter& writer, QPainter& painter)
      : run_(run), def_(*run.Definition), writer_(writer), painter_(painter) {
    body_font_ = QFont("DejaVu Sans");
    body_font_.setPointSizeF(8.5);
    bold_font_ = body_font_;
    bold_font_.setBold(true);
    title_font_ = bold_font_;
    title_font_.setPointSizeF(12);
    small_font_ = body_font_;
    small_font_.setPointSizeF(7.5);
    // Heights are measured against the writer, not the screen, so its resolution and page layout
    // must be set before this object is built.
    line_ = QFontMetricsF(body_font_, &writer_).height() * 1.25;
    title_line_ = QFontMetricsF(title_font_, &writer_).height() * 1.3;
    const QRectF paint = QRectF(writer_.pageLayout().paintRect(QPageLayout::Point));
    width_ = paint.width();
    height_ = paint.height();
    main_ = MakeTable(def_.Columns, run_.Rows, 0);
  }

  int Pages() const { return page_; }
  // Whether the page holds the header, the captions, a few rows and the footer.
  bool HasRoom() const {
    // Counts every header line at the title's height, though only the first is that tall, so the
    // estimate errs on the large side. StartPage spends another 1.75 lines on captions and
    // spacing, which leaves more than 4 of the 6 lines for rows.
    const double header = (def_.Header.empty() ? 1 : def_.Header.size()) * title_line_;
    return width_ > 20 && Bottom() - header > line_ * 6;
  }

  void Write() {
    const TReportRows& rows = run_.Rows;
    // Rows in group order.
    std::vector<int> group_fields;
    for (const TReportGroup& group : def_.Groups) group_fields.push_back(FindReportField(rows.Fields, group.Field));
    // Sorting indices leaves run_.Rows untouched, so `previous` below can point straight into it.
    std::vector<std::size_t> order(rows.Rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (!group_fields.empty()) {
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // The first group field that differs decides; a later field is compared only when the
        // earlier ones tie.
        for (int field : group_fields) {
          const TReportValue& va = rows.Rows[a][static_cast<std::size_t>(field)];
          const TReportValue& vb = rows.Rows[b][static_cast<std::size_t>(field)];
          if (KeyLess(va, vb)) return true;
          if (KeyLess(vb, va)) return false;
        }
        return false;
      });
    }
    std::vector<std::vector<double>> group_sums(def_.Groups.size());
    for (std::size_t g = 0; g < def_.Groups.size(); ++g) group_sums[g].assign(def_.Groups[g].Totals.size(), 0);
    std::vector<double> report_sums(def_.Totals.size(), 0);

    StartPage();
    const std::vector<TReportValue>* previous = nullptr;
    for (std::size_t n = 0; n < order.size(); ++n) {
      const std::vector<TReportValue>& row = rows.Rows[order[n]];
      // The first group level whose value changed; every level below it closes too.
      std::size_t changed = def_.Groups.size();
      // With groups country and city, going from (DE, Bonn) to (DE, Berlin) gives 1 and reopens
      // only the city. Going from (DE, Bonn) to (FR, Bonn) gives 0 and reopens both, although the
      // city's value is the same.
      for (std::size_t g = 0; g < def_.Groups.size(); ++g) {
        if (!previous || !SameKey((*previous)[static_cast<std::size_t>(group_fields[g])],
                                  row[static_cast<std::size_t>(group_fields[g])])) {
          changed = g;
          break;
        }
      }
      // Closes from the innermost level outwards, before the new row is added to any sum.
      // GroupFooter prints and clears the sums, so a later call would count the new row in the old
      // group.
      if (previous)
        for (std::size_t g = def_.Groups.size(); g-- > changed;) GroupFooter(g, *previous, group_sums[g]);
      for (std::size_t g = changed; g < def_.Groups.size(); ++g) {
        // The footers are already drawn, so the old group's totals stay on the old page. Without
        // the test of `previous`, the first group would leave a page with no rows in front of it.
        if (def_.Groups[g].PageBreak && previous) NewPage();
        GroupHeader(g, row[static_cast<std::size_t>(group_fields[g])]);
      }
      DetailRow(main_, row, body_font_);
      for (std::size_t g = 0; g < def_.Groups.size(); ++g) Accumulate(def_.Groups[g].Totals, row, group_sums[g]);
      Accumulate(def_.Totals, row, report_sums);
      Subreports(row);
      previous = &row;
    }
    // The loop closes a group only when a later row differs, so the last groups are closed here. A
    // report without rows has none to close, but still prints its grand totals, as zeros.
    if (previous)
      for (std::size_t g = def_.Groups.size(); g-- > 0;) GroupFooter(g, *previous, group_sums[g]);
    if (!def_.Totals.empty()) TotalsLine("Grand total", def_.Totals, report_sums);
    EndPage();
  }

private:
  // Body lines end here and EndPage starts the footer here. FooterLines must count the same lines
  // EndPage draws, including the single default line for an empty Footer.
  double Bottom() const { return height_ - FooterLines() * line_; }
  int FooterLines() const { return def_.Footer.empty() ? 1 : static_cast<int>(def_.Footer.size()); }

  // Replaces {ReportTitle}, {Page}, {PrintDate} and {@name} in a header or footer line.
  std::string Expand(const std::string& text) const {
    // On page 3, "Page {Page} {x}" becomes "Page 3 {x}": an unknown name keeps its braces, and a
    // brace that is never closed is copied with the rest of the line. Inserted text is not scanned
    // again, so a title that contains "{Page}" prints as it stands.
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t open = text.find('{', i);
      const std::size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
      if (close == std::string::npos) {
        out += text.substr(i);
        break;
      }
      out += text.substr(i, open - i);
      const std::string name = Trim(std::string_view(text).substr(open + 1, close - open - 1));
      if (SameText(name, "ReportTitle")) {
        out += run_.ReportTitle;
      } else if (SameText(name, "Page")) {
        out += std::to_string(page_);
      } else if (SameText(name, "PrintDate")) {
        out += run_.PrintDate;
      } else if (!name.empty() && name[0] == '@') {
        const auto found = run_.FormulaTexts.find(Trim(std::string_view(name).substr(1)));
        if (found != run_.FormulaTexts.end()) out += found->second;
      } else {
        out += text.substr(open, close - open + 1);
      }
      i = close + 1;
    }
    return out;
  }

  void StartPage() {
    // Counted before the header is drawn, so {Page} gives the same number in this page's header
    // and footer. Write calls this directly for the first page, which the writer already has once
    // the painter has begun.
    ++page_;
    y_ = 0;
    const std::vector<std::string> header =
        def_.Header.empty() ? std::vector<std::string>{"{ReportTitle}"} : def_.Header;
    for (std::size_t i = 0; i < header.size(); ++i) {
      const bool title = i == 0;
      painter_.setFont(title ? title_font_ : body_font_);
      const double h = title ? title_line_ : line_;
      painter_.drawText(QRectF(0, y_, width_, h), Qt::AlignHCenter | Qt::AlignVCenter, Q(Expand(header[i])));
      y_ += h;
    }
    y_ += line_ * 0.5;
    Captions(main_, bold_font_);
    painter_.drawLine(QPointF(0, y_), QPointF(width_, y_));
    y_ += line_ * 0.25;
    painter_.setFont(body_font_);
  }

  void EndPage() {
    const std::vector<std::string> footer = def_.Footer.empty() ? std::vector<std::string>{"Page {Page}"} : def_.Footer;
    painter_.setFont(body_font_);
    // The footer has its own position and ignores y_, so it sits at the same height on a page that
    // is only partly filled.
    double y = Bottom();
    for (const std::string& line : footer) {
      painter_.drawText(QRectF(0, y, width_, line_), Qt::AlignHCenter | Qt::AlignVCenter, Q(Expand(line)));
      y += line_;
    }
  }

  void NewPage() {
    // The footer must be drawn before newPage, because the painter draws on the writer's current
    // page.
    EndPage();
    if (!writer_.newPage()) throw ECrpeError("The report's PDF could not take another page.");
    StartPage();
  }

  // Room for one more line, on a new page when this one is full.
  void Room(double h) {
    // Breaks the page at most once and does not measure again, so it relies on HasRoom having
    // shown that a fresh page can take a few lines.
    if (y_ + h > Bottom() && y_ > 0) NewPage();
  }

  // Does not call Room itself: StartPage uses it while a page is being set up, and Room could lead
  // back into NewPage. Other callers reserve the space first.
  void Captions(const TTable& table, const QFont& font) {
    painter_.setFont(font);
    for (std::size_t c = 0; c < table.columns->size(); ++c) {
      const TReportColumn& column = (*table.columns)[c];
      painter_.drawText(QRectF(table.lefts[c], y_, table.widths[c] - 2, line_), AlignmentOf(column.Align),
                        Q(column.Caption));
    }
    y_ += line_;
  }

  void DetailRow(const TTable& table, const std::vector<TReportValue>& row, const QFont& font) {
    // Room comes before setFont, since a page break leaves the body font set and y_ at the new
    // page's first free line. GroupHeader and TotalsLine keep the same order.
    Room(line_);
    painter_.setFont(font);
    for (std::size_t c = 0; c < table.columns->size(); ++c) {
      const TReportColumn& column = (*table.columns)[c];
      const TReportValue& value = row[static_cast<std::size_t>(table.fields[c])];
      if (value.IsNull()) continue;
      painter_.drawText(QRectF(table.lefts[c], y_, table.widths[c] - 2, line_), AlignmentOf(column.Align),
                        Q(CellText(value, column.Format)));
    }
    y_ += line_;
  }

  void GroupHeader(std::size_t g, const TReportValue& value) {
    // Two lines, so that the innermost caption stays on one page with its first row.
    Room(line_ * 2);
    painter_.setFont(bold_font_);
    const std::string caption =
        def_.Groups[g].Caption.empty() ? CaptionOf(def_.Groups[g].Field) : def_.Groups[g].Caption;
    // Each level moves the caption 4 mm to the right, so level 2 starts at 22.68 points; the
    // detail rows are not indented.
    painter_.drawText(QRectF(g * 4 * kPointsPerMm, y_, width_, line_), Qt::AlignLeft | Qt::AlignVCenter,
                      Q(caption + ": " + value.ToText()));
    y_ += line_;
  }

  // Takes the closing group's last row because the current row already holds the next value.
  // Clearing the sums readies this level for its next group.
  void GroupFooter(std::size_t g, const std::vector<TReportValue>& last_row, std::vector<double>& sums) {
    const int field = FindReportField(run_.Rows.Fields, def_.Groups[g].Field);
    const std::string value = last_row[static_cast<std::size_t>(field)].ToText();
    TotalsLine("Total " + value, def_.Groups[g].Totals, sums);
    std::fill(sums.begin(), sums.end(), 0.0);
  }

  // A line of totals: the label at the left, each sum under its field's column (or after the
  // label when the field has no column).
  void TotalsLine(const std::string& label, const std::vector<std::string>& fields, const std::vector<double>& sums) {
    Room(line_);
    painter_.setFont(bold_font_);
    std::string text = label;
    for (std::size_t t = 0; t < fields.size(); ++t) {
      std::size_t c = 0;
      while (c < main_.columns->size() && !SameText((*main_.columns)[c].Field, fields[t])) ++c;
      const TReportValue sum = TReportValue::Number(sums[t]);
      if (c < main_.columns->size()) {
        const TReportColumn& column = (*main_.columns)[c];
        painter_.drawLine(QPointF(main_.lefts[c], y_), QPointF(main_.lefts[c] + main_.widths[c] - 2, y_));
        painter_.drawText(QRectF(main_.lefts[c], y_, main_.widths[c] - 2, line_), AlignmentOf(column.Align),
                          Q(CellText(sum, column.Format)));
      } else {
        // A field without a column joins the label, as in "Total Berlin  freight 12"; that is why
        // the label is drawn only after the loop.
        text += "  " + CaptionOf(fields[t]) + " " + sum.ToText();
      }
    }
    // The label may use the first two columns, or the page width when there are fewer than two.
    painter_.drawText(QRectF(0, y_, main_.lefts.size() > 1 ? main_.lefts[1] + main_.widths[1] : width_, line_),
                      Qt::AlignLeft | Qt::AlignVCenter, Q(text));
    // Room reserved one line only; the extra half line may pass Bottom(), and the next Room call
    // then starts a page.
    y_ += line_ * 1.5;
  }

  void Accumulate(const std::vector<std::string>& fields, const std::vector<TReportValue>& row,
                  std::vector<double>& sums) const {
    for (std::size_t t = 0; t < fields.size(); ++t) {
      const int field = FindReportField(run_.Rows.Fields, fields[t]);
      sums[t] += NumberOf(row[static_cast<std::size_t>(field)]);
    }
  }

  std::string CaptionOf(const std::string& field) const {
    for (const TReportColumn& column : def_.Columns)
      if (SameText(column.Field, field)) return column.Caption;
    return field;
  }

  void Subreports(const std::vector<TReportValue>& row) {
    for (const TSubreportDefinition& sub : def_.Subreports) {
      const auto found = run_.Subreports.find(sub.Name);
      // A subreport without an entry in the run is left out, and CheckReportFields skips it in the
      // same way.
      if (found == run_.Subreports.end()) continue;
      const TReportRows& rows = found->second;
      const TTable table = MakeTable(sub.Columns, rows, kSubreportIndentMm * kPointsPerMm);
      bool first = true;
      for (const std::vector<TReportValue>& sub_row : rows.Rows) {
        // Stays true when the subreport has no links, so all its rows then appear under each main
        // row; with several links, every pair has to match.
        bool linked = true;
        for (const TReportLink& link : sub.Links) {
          const int main_field = FindReportField(run_.Rows.Fields, link.Field);
          const int sub_field = FindReportField(rows.Fields, link.SubField);
          linked = linked &&
                   SameKey(row[static_cast<std::size_t>(main_field)], sub_row[static_cast<std::size_t>(sub_field)]);
        }
        if (!linked) continue;
        if (first) {
          // Reserves the captions and the first linked row together. Captions are drawn once per
          // main row and only if a row matches; after a page break the rows go on without them.
          Room(line_ * 2);
          // This QFont constructor takes a whole point size, so 7.5 becomes 7 for the bold italic
          // captions.
          Captions(table, QFont(small_font_.family(), static_cast<int>(small_font_.pointSizeF()), QFont::Bold, true));
          first = false;
        }
        DetailRow(table, sub_row, small_font_);
      }
    }
  }

  // The run, writer and painter are borrowed and must outlive this object.
  const TReportRun& run_;
  const TReportDefinition& def_;
  QPdfWriter& writer_;
  QPainter& painter_;
  QFont body_font_, bold_font_, title_font_, small_font_;
  // The constructor replaces the line heights and the page size. y_ is the top of the next free
  // line in points, counted from the top margin.
  double line_ = 12, title_line_ = 16, width_ = 0, height_ = 0, y_ = 0;
  int page_ = 0;
  TTable main_;
};

// Adds the column's index to the member: "subreports[0].columns" with the third column at fault
// reads "subreports[0].columns[2].field".
void CheckColumns(const std::vector<TReportColumn>& columns, const TReportRows& rows, const std::string& file,
                  const std::string& member) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (FindReportField(rows.Fields, columns[i].Field) < 0)
      throw ECrpeError("Report file '" + file + "', member '" + member + "[" + std::to_string(i) +
                       "].field': unknown field '" + columns[i].Field + "'.");
}

void CheckField(const std::string& field, const TReportRows& rows, const std::string& file, const std::string& member) {
  if (FindReportField(rows.Fields, field) < 0)
    throw ECrpeError("Report file '" + file + "', member '" + member + "': unknown field '" + field + "'.");
}

}  // namespace

void CheckReportFields(const TReportRun& run, const std::string& file) {
  const TReportDefinition& def = *run.Definition;
  CheckColumns(def.Columns, run.Rows, file, "columns");
  for (std::size_t g = 0; g < def.Groups.size(); ++g) {
    const std::string member = "groups[" + std::to_string(g) + "]";
    CheckField(def.Groups[g].Field, run.Rows, file, member + ".field");
    for (const std::string& total : def.Groups[g].Totals) CheckField(total, run.Rows, file, member + ".totals");
  }
  for (const std::string& total : def.Totals) CheckField(total, run.Rows, file, "totals");
  for (std::size_t s = 0; s < def.Subreports.size(); ++s) {
    const TSubreportDefinition& sub = def.Subreports[s];
    const auto found = run.Subreports.find(sub.Name);
    if (found == run.Subreports.end()) continue;
    const std::string member = "subreports[" + std::to_string(s) + "]";
    CheckColumns(sub.Columns, found->second, file, member + ".columns");
    // A link names one field on each side: Field is looked up in the main rows and SubField in the
    // subreport's.
    for (const TReportLink& link : sub.Links) {
      CheckField(link.Field, run.Rows, file, member + ".links.field");
      CheckField(link.SubField, found->second, file, member + ".links.subfield");
    }
  }
}

int RenderReport(const TReportRun& run, const std::string& pdf_path) {
  // The cast gives null both when there is no application object and when it is a plain
  // QCoreApplication.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw ECrpeError("Reports can only be rendered in a program with a user interface.");
  const TReportDefinition& def = *run.Definition;
  QPdfWriter writer(Q(pdf_path));
  // At 72 dots per inch one painter unit is one point, which the layout arithmetic in TPageWriter
  // relies on.
  writer.setResolution(72);
  writer.setCreator("Quorvia desk");
  writer.setTitle(Q(run.ReportTitle));
  double w = 0, h = 0;
  PaperSizeMm(def.Page.Paper, w, h);
  const QPageSize size(QSizeF(w, h), QPageSize::Millimeter, Q(def.Page.Paper), QPageSize::ExactMatch);
  // QMarginsF takes left, top, right, bottom, while MarginsMm holds top, left, bottom, right.
  const QMarginsF margins(def.Page.MarginsMm[1], def.Page.MarginsMm[0], def.Page.MarginsMm[3], def.Page.MarginsMm[2]);
  writer.setPageLayout(QPageLayout(size, def.Page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                                   QPageLayout::Millimeter));
  // Declared after the writer so that it is destroyed first, also when an exception leaves this
  // function.
  QPainter painter;
  if (!painter.begin(&writer)) throw ECrpeError("The report's PDF '" + pdf_path + "' cannot be written.");
  TPageWriter pages(run, writer, painter);
  if (!pages.HasRoom()) {
    painter.end();
    throw ECrpeError("The page's margins leave no room for the report.");
  }
  pages.Write();
  // Ending the painter completes the document, so a failure here is reported instead of a page
  // count.
  if (!painter.end()) throw ECrpeError("The report's PDF '" + pdf_path + "' cannot be written.");
  return pages.Pages();
}

}  // namespace qv
