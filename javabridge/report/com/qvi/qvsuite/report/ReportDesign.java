package com.qvi.qvsuite.report;

import java.util.ArrayList;
import java.util.List;
import org.json.JSONArray;
import org.json.JSONException;
import org.json.JSONObject;

/**
 * A report design: the wizard's options with every default filled in. The options text is read
 * leniently (a missing key takes its default; numbers may come as texts); the design is the same
 * JSON with all keys present, and reads back as itself.
 */
final class ReportDesign {
  static final String INVALID = "The report design is not valid: ";

  /** One grid of the report: the header grid (id "") or a tab's. */
  static final class Grid {
    String id = "";
    boolean dontDisplayDetail;
    String layout = "horizontal";
    /** "all", "default" (the displayed columns) or "chosen" (the columns list). */
    String includeColumns = "chosen";
    final List<Column> columns = new ArrayList<>();
    final List<Group> groups = new ArrayList<>();
    final List<String> totals = new ArrayList<>();
    int count = -1;
  }

  static final class Column {
    String name;
    int order;
    int width;
  }

  static final class Group {
    String name;
    boolean ascending = true;
    boolean pageBreak;
  }

  String notebook = "";
  String query = "";
  boolean includeFirmName;
  String firm = "";
  String title = "";
  String disclaimer = "";
  boolean landscape;
  String paperSize = "Letter";
  boolean includeSearch;
  boolean includeSort;
  boolean onePageHeader;
  String format = "PDF";
  int count = -1;
  boolean bookmarksOnly;
  boolean pageBreak;
  boolean fitPageWidthToData;
  boolean fitDataToPageWidth;
  final List<Grid> grids = new ArrayList<>();

  /** The design of an options or design text; IllegalArgumentException with the reason. */
  static ReportDesign parse(String text) {
    if (text == null || text.trim().isEmpty()) throw new IllegalArgumentException(INVALID + "the text is empty");
    try {
      JSONObject root = new JSONObject(text);
      JSONObject report = root.optJSONObject("report");
      if (report == null) throw new IllegalArgumentException(INVALID + "it has no \"report\" object");
      ReportDesign design = new ReportDesign();
      design.notebook = report.optString("NB", "");
      if (design.notebook.isEmpty()) throw new IllegalArgumentException(INVALID + "it names no notebook (\"NB\")");
      JSONObject options = report.optJSONObject("options");
      if (options == null) options = new JSONObject();
      design.query = options.optString("QRY", "");
      design.includeFirmName = yes(options, "include_firm_name");
      design.firm = unquoted(options.optString("firm", ""));
      design.title = unquoted(options.optString("title", ""));
      design.disclaimer = unquoted(options.optString("disclaimer", ""));
      design.landscape = "Landscape".equalsIgnoreCase(options.optString("paper_orientation", "Portrait"));
      design.paperSize = options.optString("paper_size", "Letter");
      design.includeSearch = yes(options, "include_search");
      design.includeSort = yes(options, "include_sort");
      design.onePageHeader = yes(options, "one_page_header");
      design.format = options.optString("format", "PDF");
      design.count = number(options, "CNT", -1);
      design.bookmarksOnly = yes(options, "bookmarks");
      design.pageBreak = yes(options, "pagebreak");
      design.fitPageWidthToData = yes(options, "fit_page_width_to_data");
      design.fitDataToPageWidth = yes(options, "fit_data_to_page_width");
      JSONArray grids = report.optJSONArray("grids");
      if (grids != null) {
        for (int i = 0; i < grids.length(); ++i) {
          JSONObject g = grids.optJSONObject(i);
          if (g == null) throw new IllegalArgumentException(INVALID + "grid " + (i + 1) + " is not an object");
          design.grids.add(grid(g));
        }
      }
      if (design.grids.isEmpty()) design.grids.add(new Grid());
      return design;
    } catch (JSONException e) {
      throw new IllegalArgumentException(INVALID + e.getMessage(), e);
    }
  }

  private static Grid grid(JSONObject g) throws JSONException {
    Grid grid = new Grid();
    grid.id = g.optString("id", "");
    grid.dontDisplayDetail = yes(g, "dont_display_detail");
    JSONObject layout = g.optJSONObject("layout");
    if (layout != null) {
      grid.layout = layout.optString("type", "horizontal");
      grid.includeColumns = layout.optString("include_columns", "chosen");
      JSONArray columns = layout.optJSONArray("columns");
      if (columns != null) {
        for (int i = 0; i < columns.length(); ++i) {
          JSONObject c = columns.optJSONObject(i);
          if (c == null) continue;
          Column column = new Column();
          column.name = c.optString("name", "");
          column.order = number(c, "colOrder", i + 1);
          column.width = number(c, "colWidth", 0);
          if (!column.name.isEmpty()) grid.columns.add(column);
        }
      }
      if (grid.columns.isEmpty() && "chosen".equals(grid.includeColumns)) grid.includeColumns = "default";
    } else {
      grid.includeColumns = "default";
    }
    JSONArray sort = g.optJSONArray("sort");
    if (sort != null) {
      for (int i = 0; i < sort.length(); ++i) {
        JSONObject s = sort.optJSONObject(i);
        if (s == null || s.optString("name", "").isEmpty()) continue;
        Group group = new Group();
        group.name = s.optString("name");
        group.ascending = !"-".equals(s.optString("order", "^"));
        group.pageBreak = yes(s, "break");
        grid.groups.add(group);
      }
    }
    JSONArray total = g.optJSONArray("total");
    if (total != null) {
      for (int i = 0; i < total.length(); ++i) {
        JSONObject t = total.optJSONObject(i);
        if (t != null && !t.optString("name", "").isEmpty()) grid.totals.add(t.optString("name"));
      }
    }
    JSONObject options = g.optJSONObject("options");
    if (options != null) grid.count = number(options, "CNT", -1);
    return grid;
  }

  /** The design as JSON, every key present. */
  String toJson() {
    try {
      JSONObject options = new JSONObject();
      options.put("QRY", query);
      options.put("include_firm_name", yn(includeFirmName));
      options.put("firm", firm);
      options.put("title", title);
      options.put("disclaimer", disclaimer);
      options.put("paper_orientation", landscape ? "Landscape" : "Portrait");
      options.put("paper_size", paperSize);
      options.put("include_search", yn(includeSearch));
      options.put("include_sort", yn(includeSort));
      options.put("one_page_header", yn(onePageHeader));
      options.put("format", format);
      options.put("CNT", String.valueOf(count));
      options.put("bookmarks", yn(bookmarksOnly));
      options.put("pagebreak", yn(pageBreak));
      options.put("fit_page_width_to_data", yn(fitPageWidthToData));
      options.put("fit_data_to_page_width", yn(fitDataToPageWidth));
      JSONArray gridArray = new JSONArray();
      for (Grid grid : grids) {
        JSONObject g = new JSONObject();
        g.put("id", grid.id);
        g.put("dont_display_detail", yn(grid.dontDisplayDetail));
        JSONObject layout = new JSONObject();
        layout.put("type", grid.layout);
        layout.put("include_columns", grid.includeColumns);
        JSONArray columns = new JSONArray();
        for (Column column : grid.columns) {
          JSONObject c = new JSONObject();
          c.put("name", column.name);
          c.put("colOrder", String.valueOf(column.order));
          c.put("colWidth", String.valueOf(column.width));
          columns.put(c);
        }
        layout.put("columns", columns);
        g.put("layout", layout);
        JSONArray sort = new JSONArray();
        for (Group group : grid.groups) {
          JSONObject s = new JSONObject();
          s.put("name", group.name);
          s.put("order", group.ascending ? "^" : "-");
          s.put("break", yn(group.pageBreak));
          s.put("type", "group");
          sort.put(s);
        }
        g.put("sort", sort);
        JSONArray total = new JSONArray();
        for (String name : grid.totals) total.put(new JSONObject().put("name", name));
        g.put("total", total);
        g.put("options", new JSONObject().put("CNT", String.valueOf(grid.count)));
        gridArray.put(g);
      }
      JSONObject report = new JSONObject();
      report.put("NB", notebook);
      report.put("options", options);
      report.put("grids", gridArray);
      return new JSONObject().put("report", report).toString();
    } catch (JSONException e) {
      throw new IllegalStateException(e);
    }
  }

  private static boolean yes(JSONObject o, String key) {
    Object value = o.opt(key);
    if (value instanceof Boolean) return (Boolean) value;
    return value != null && value.toString().trim().toUpperCase().startsWith("Y");
  }

  private static String yn(boolean value) {
    return value ? "Y" : "N";
  }

  private static int number(JSONObject o, String key, int fallback) {
    Object value = o.opt(key);
    if (value instanceof Number) return ((Number) value).intValue();
    if (value == null) return fallback;
    try {
      return Integer.parseInt(value.toString().trim());
    } catch (NumberFormatException e) {
      throw new IllegalArgumentException(INVALID + "\"" + key + "\" is not a number: " + value);
    }
  }

  /** The wizard writes texts in double quotes ("\"Open\""); the quotes are not part of them. */
  private static String unquoted(String text) {
    if (text.length() >= 2 && text.startsWith("\"") && text.endsWith("\"")) {
      return text.substring(1, text.length() - 1).replace("\"\"", "\"");
    }
    return text;
  }
}
