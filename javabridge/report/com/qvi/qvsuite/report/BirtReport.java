package com.qvi.qvsuite.report;

import com.qvi.jni.COMException;
import com.qvi.qvConfig.IReportApplication;
import com.qvi.qvConfig.IReportColumn;
import com.qvi.qvConfig.IReportGrid;
import com.qvi.qvConfig.IReportNotebook;
import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.text.DateFormat;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.Date;
import java.util.List;
import java.util.Locale;
import org.apache.fontbox.ttf.CmapLookup;
import org.apache.fontbox.ttf.TTFParser;
import org.apache.fontbox.ttf.TrueTypeFont;

/**
 * The report engine of the program: started once per process by the report library, it turns a
 * report request (the wizard's options, JSON) into a design and runs a design into a PDF, HTML or
 * Rich Text file, reading the notebook through the report model (application, notebook, grids,
 * columns). It runs on the calling thread and starts no thread of its own.
 */
public final class BirtReport {
  static final String FONT_FOLDER = "/usr/share/fonts/truetype/dejavu/";

  private static String lastClassError = "";
  private static int application;
  private static String logoFile;
  private static int logoWidth;
  private static int logoHeight;
  private static TrueTypeFont regularFont;
  private static TrueTypeFont boldFont;

  private volatile boolean cancelled;

  private BirtReport() {}

  /** Checks that the engine can write reports: PDFBox loads, the DejaVu Sans fonts read. */
  public static boolean initReportEngine(String libraryFolder) {
    try {
      Class.forName("org.apache.pdfbox.pdmodel.PDDocument");
      regularFont = new TTFParser().parse(new File(FONT_FOLDER + "DejaVuSans.ttf"));
      boldFont = new TTFParser().parse(new File(FONT_FOLDER + "DejaVuSans-Bold.ttf"));
      lastClassError = "";
      return true;
    } catch (ClassNotFoundException | LinkageError e) {
      lastClassError = "PDFBox is not on the class path (" + e.getMessage() + ")";
    } catch (IOException e) {
      lastClassError = "The font DejaVu Sans cannot be read from " + FONT_FOLDER + ": " + e.getMessage();
    }
    return false;
  }

  /** Why initReportEngine last answered false. */
  public static String getLastClassError() {
    return lastClassError;
  }

  public static void setLogoInfo(String file, int width, int height) {
    logoFile = file == null || file.isEmpty() ? null : file;
    logoWidth = width;
    logoHeight = height;
  }

  /** The handle of the application the next report reads (the caller keeps it alive). */
  public static void setReportApplication(int handle) {
    application = handle;
  }

  /** A new report instance. */
  public static BirtReport getInstance() {
    return new BirtReport();
  }

  /** The design of the wizard's options: the same options with every default filled in. */
  public String getReportDesign(String options) {
    return ReportDesign.parse(options).toJson();
  }

  /** Asks a running report to stop before its next record. */
  public void cancel() {
    cancelled = true;
  }

  /** Runs `design` (or raw options) into `outputFile`. Nothing half-written is left behind. */
  public void runReport(String design, String outputFile, String format, String userName) throws IOException {
    ReportDesign parsed = ReportDesign.parse(design);
    String kind = format == null || format.isEmpty() ? "PDF" : format.toUpperCase(Locale.ROOT);
    if (!kind.equals("PDF") && !kind.equals("HTML") && !kind.equals("DOC")) {
      throw new IllegalArgumentException("The report format " + format + " is not supported.");
    }
    if (regularFont == null) throw new IllegalStateException("The report engine was not started.");
    ReportDocument document = read(parsed);
    document.userName = userName == null ? "" : userName;
    document.date = DateFormat.getDateInstance(DateFormat.MEDIUM, Locale.US).format(new Date());
    document.logoFile = logoFile;
    document.logoWidth = logoWidth;
    document.logoHeight = logoHeight;
    write(document, kind, outputFile);
  }

  // ---------------------------------------------------------------------------- reading

  private void check() {
    if (cancelled) throw new ReportCancelled();
  }

  /** Thrown when a report was cancelled; the export hands its message to the program. */
  static final class ReportCancelled extends RuntimeException {
    private static final long serialVersionUID = 1L;

    ReportCancelled() {
      super("The report was cancelled.");
    }
  }

  private ReportDocument read(ReportDesign design) {
    if (application == 0) throw new IllegalStateException("No application was handed to the report engine.");
    IReportApplication app = IReportApplication.makeStub(application);
    app.startReporting();
    IReportNotebook notebook;
    try {
      notebook = app.getNotebook(design.notebook, 1, design.query, 16);
    } catch (COMException e) {
      throw new IllegalStateException(notOpened(design) + " " + e.getMessage(), e);
    }
    if (notebook == null) throw new IllegalStateException(notOpened(design));

    ReportDocument document = new ReportDocument();
    document.landscape = design.landscape;
    document.paperSize = design.paperSize;
    document.onePageHeader = design.onePageHeader;
    if (design.includeFirmName && !design.firm.isEmpty()) {
      document.titleBlock.add(new ReportDocument.Line(design.firm, ReportDocument.Style.SUBTITLE));
    }
    String title = design.title.isEmpty() ? design.notebook : design.title;
    document.titleBlock.add(new ReportDocument.Line(title, ReportDocument.Style.TITLE));
    if (!design.disclaimer.isEmpty()) {
      document.titleBlock.add(new ReportDocument.Line(design.disclaimer, ReportDocument.Style.NORMAL));
    }
    ReportDesign.Grid headerDesign = design.grids.get(0);
    IReportGrid header = notebook.getGridByName(headerDesign.id);
    if (header == null) throw new IllegalStateException(notOpened(design));
    if (design.includeSearch) {
      String criteria = notebook.getSearchCriteriaDescription();
      document.titleBlock.add(new ReportDocument.Line(
          "Search: " + (criteria == null || criteria.isEmpty() ? "Query All" : criteria), ReportDocument.Style.NORMAL));
    }
    if (design.includeSort) {
      document.titleBlock.add(
          new ReportDocument.Line("Sort: " + header.getReportSortDescription(), ReportDocument.Style.NORMAL));
    }

    List<Integer> records = records(header, design.bookmarksOnly, design.count);
    boolean tabular = design.grids.size() == 1 && "horizontal".equals(headerDesign.layout);
    float width = document.contentWidth();
    if (tabular) {
      // One table of every header record, grouped and totalled.
      table(document, header, headerDesign, records, width, design.fitDataToPageWidth);
      return document;
    }
    List<IReportColumn> headerColumns = columns(header, headerDesign);
    boolean first = true;
    for (int record : records) {
      check();
      header.setCurrentRecord(record);
      if (!first && design.pageBreak) document.body.add(new ReportDocument.PageBreak());
      first = false;
      if (!headerDesign.dontDisplayDetail) detail(document, headerColumns, headerDesign, width);
      for (int g = 1; g < design.grids.size(); ++g) {
        ReportDesign.Grid tabDesign = design.grids.get(g);
        IReportGrid tab = notebook.getGridByName(tabDesign.id);
        if (tab == null) continue;
        document.body.add(new ReportDocument.Line(tabDesign.id, ReportDocument.Style.BOLD));
        if (tabDesign.dontDisplayDetail) continue;
        List<Integer> rows = records(tab, false, tabDesign.count);
        if ("horizontal".equals(tabDesign.layout)) {
          table(document, tab, tabDesign, rows, width, design.fitDataToPageWidth);
        } else {
          List<IReportColumn> tabColumns = columns(tab, tabDesign);
          for (int row : rows) {
            check();
            tab.setCurrentRecord(row);
            detail(document, tabColumns, tabDesign, width);
          }
        }
      }
      document.body.add(new ReportDocument.Line("", ReportDocument.Style.NORMAL));
    }
    document.body.add(new ReportDocument.Line("Total: " + records.size() + " records", ReportDocument.Style.BOLD));
    return document;
  }

  private static String notOpened(ReportDesign design) {
    return "The notebook " + design.notebook + " could not be opened for the report.";
  }

  /** The records of `grid` the report prints: all, or the bookmarked ones, up to `limit` (-1: all). */
  private List<Integer> records(IReportGrid grid, boolean bookmarked, int limit) {
    List<Integer> records = new ArrayList<>();
    int count = grid.getRecordCount();
    for (int i = 0; i < count && (limit < 0 || records.size() < limit); ++i) {
      check();
      if (bookmarked && !grid.getRecordBookmarked(Integer.valueOf(i))) continue;
      records.add(i);
    }
    return records;
  }

  /** The columns of `grid` the design names: all, the displayed ones, or the chosen ones by source name. */
  private static List<IReportColumn> columns(IReportGrid grid, ReportDesign.Grid design) {
    List<IReportColumn> all = new ArrayList<>();
    int count = grid.getColCount();
    for (int i = 0; i < count; ++i) {
      IReportColumn column = grid.getColumns(Integer.valueOf(i));
      if (column != null) all.add(column);
    }
    List<IReportColumn> chosen = new ArrayList<>();
    if ("all".equals(design.includeColumns)) {
      for (IReportColumn column : all) {
        if (!column.getTimestamp()) chosen.add(column);
      }
    } else if ("default".equals(design.includeColumns)) {
      for (IReportColumn column : all) {
        if (column.getVisible() && !column.getTimestamp()) chosen.add(column);
      }
    } else {
      List<ReportDesign.Column> named = new ArrayList<>(design.columns);
      named.sort(Comparator.comparingInt(c -> c.order));
      for (ReportDesign.Column wanted : named) {
        IReportColumn column = bySource(all, wanted.name);
        if (column != null) chosen.add(column);
      }
    }
    return chosen;
  }

  private static IReportColumn bySource(List<IReportColumn> columns, String name) {
    for (IReportColumn column : columns) {
      if (name.equalsIgnoreCase(column.getSourceColumnName())) return column;
    }
    return null;
  }

  /**
   * The column widths in points: the design's (pixels), else as wide as the widest of `texts` in
   * that column; all narrowed to the page when they are wider, or stretched to it with `fit`.
   */
  private static float[] widths(List<IReportColumn> columns, ReportDesign.Grid design, float page, boolean fit,
      List<List<String>> texts) {
    float[] widths = new float[columns.size()];
    float sum = 0;
    for (int i = 0; i < widths.length; ++i) {
      int pixels = 0;
      String source = columns.get(i).getSourceColumnName();
      for (ReportDesign.Column c : design.columns) {
        if (c.name.equalsIgnoreCase(source)) pixels = c.width;
      }
      if (pixels > 0) {
        widths[i] = pixels * 0.75f;
      } else {
        float widest = 0;
        for (List<String> row : texts) {
          if (i < row.size()) widest = Math.max(widest, measure(row.get(i)));
        }
        widths[i] = Math.max(widest + 8, 30);
      }
      sum += widths[i];
    }
    if (sum > 0 && (fit || sum > page)) {
      for (int i = 0; i < widths.length; ++i) widths[i] = widths[i] * page / sum;
    }
    return widths;
  }

  /** The width of `text` in points in the body font. */
  static float measure(String text) {
    try {
      CmapLookup map = regularFont.getUnicodeCmapLookup();
      float units = regularFont.getUnitsPerEm();
      float width = 0;
      for (int i = 0; i < text.length(); i = text.offsetByCodePoints(i, 1)) {
        width += regularFont.getAdvanceWidth(map.getGlyphId(text.codePointAt(i)));
      }
      // Captions and totals are bold, a little wider than the regular face measured here.
      return width / units * 9 * 1.12f;
    } catch (IOException e) {
      return text.length() * 5f;
    }
  }

  private static String display(IReportColumn column) {
    String text = column.getCurrentDisplayValue();
    return text == null ? "" : text;
  }

  /** One record as caption and value lines (vertical), or pairs side by side (columned). */
  private void detail(ReportDocument document, List<IReportColumn> columns, ReportDesign.Grid design, float width) {
    if ("columned".equals(design.layout)) {
      float quarter = width / 4;
      for (int i = 0; i < columns.size(); i += 2) {
        List<String> cells = new ArrayList<>();
        for (int j = i; j < Math.min(i + 2, columns.size()); ++j) {
          cells.add(columns.get(j).getCaption() + ":");
          cells.add(display(columns.get(j)));
        }
        document.body.add(new ReportDocument.Row(cells, new float[] {quarter, quarter, quarter, quarter}, false, false));
      }
      return;
    }
    if ("horizontal".equals(design.layout)) {
      List<String> captions = new ArrayList<>();
      List<String> values = new ArrayList<>();
      for (IReportColumn column : columns) {
        captions.add(column.getCaption());
        values.add(display(column));
      }
      float[] widths = widths(columns, design, width, false, List.of(captions, values));
      document.body.add(new ReportDocument.Row(captions, widths, true, false));
      document.body.add(new ReportDocument.Row(values, widths, false, false));
      return;
    }
    for (IReportColumn column : columns) {
      document.body.add(new ReportDocument.Row(
          List.of(column.getCaption() + ":", display(column)), new float[] {width / 4, width * 3 / 4}, false, false));
    }
  }

  /** A record of a table: its cells, its group keys and the values of its totalled columns. */
  private static final class TableRecord {
    final List<String> cells = new ArrayList<>();
    final List<String> keys = new ArrayList<>();
    final double[] sums;

    TableRecord(int totals) {
      sums = new double[totals];
    }
  }

  /** Records of `grid` as one table, in the groups of the design's sort entries, with totals. */
  private void table(ReportDocument document, IReportGrid grid, ReportDesign.Grid design, List<Integer> records,
      float page, boolean fit) {
    List<IReportColumn> columns = columns(grid, design);
    List<IReportColumn> groupColumns = new ArrayList<>();
    for (ReportDesign.Group group : design.groups) {
      IReportColumn column = bySource(columnsOf(grid), group.name);
      if (column != null) groupColumns.add(column);
    }
    List<Integer> totalIndex = new ArrayList<>();
    for (String name : design.totals) {
      for (int i = 0; i < columns.size(); ++i) {
        if (name.equalsIgnoreCase(columns.get(i).getSourceColumnName())) totalIndex.add(i);
      }
    }
    List<TableRecord> rows = new ArrayList<>();
    for (int record : records) {
      check();
      grid.setCurrentRecord(record);
      TableRecord row = new TableRecord(totalIndex.size());
      for (IReportColumn column : columns) row.cells.add(display(column));
      for (IReportColumn column : groupColumns) row.keys.add(display(column));
      for (int t = 0; t < totalIndex.size(); ++t) {
        IReportColumn column = columns.get(totalIndex.get(t));
        if (!column.getIsNull()) {
          try {
            row.sums[t] = column.getAsDouble();
          } catch (COMException e) {
            row.sums[t] = 0;
          }
        }
      }
      rows.add(row);
    }
    // Groups: the records ordered by each group's value, stable within equal values.
    if (!groupColumns.isEmpty()) {
      Comparator<TableRecord> order = null;
      for (int g = 0; g < groupColumns.size(); ++g) {
        final int at = g;
        Comparator<TableRecord> by = Comparator.comparing(r -> r.keys.get(at), String.CASE_INSENSITIVE_ORDER);
        if (!design.groups.get(g).ascending) by = by.reversed();
        order = order == null ? by : order.thenComparing(by);
      }
      rows.sort(order);
    }
    List<String> captions = new ArrayList<>();
    for (IReportColumn column : columns) captions.add(column.getCaption());
    List<List<String>> texts = new ArrayList<>();
    texts.add(captions);
    for (TableRecord row : rows) {
      texts.add(row.cells);
      // The first column also holds the total lines' labels.
      texts.add(List.of("Total " + String.join(", ", row.keys) + " (" + rows.size() + ") 0"));
    }
    float[] widths = widths(columns, design, page, fit, texts);
    document.body.add(new ReportDocument.Row(captions, widths, true, false));
    double[] grand = new double[totalIndex.size()];
    double[] groupSums = new double[totalIndex.size()];
    int groupCount = 0;
    List<String> current = null;
    for (TableRecord row : rows) {
      if (!groupColumns.isEmpty() && !row.keys.equals(current)) {
        if (current != null) {
          totalRow(document, "Total " + String.join(", ", current) + " (" + groupCount + ")", columns, totalIndex,
              groupSums, widths);
          if (design.groups.get(0).pageBreak) {
            document.body.add(new ReportDocument.PageBreak());
            document.body.add(new ReportDocument.Row(captions, widths, true, false));
          }
        }
        current = row.keys;
        groupSums = new double[totalIndex.size()];
        groupCount = 0;
        document.body.add(new ReportDocument.Line(String.join(", ", current), ReportDocument.Style.BOLD));
      }
      document.body.add(new ReportDocument.Row(row.cells, widths, false, false));
      for (int t = 0; t < grand.length; ++t) {
        grand[t] += row.sums[t];
        groupSums[t] += row.sums[t];
      }
      ++groupCount;
    }
    if (current != null) {
      totalRow(document, "Total " + String.join(", ", current) + " (" + groupCount + ")", columns, totalIndex,
          groupSums, widths);
    }
    totalRow(document, "Total (" + rows.size() + ")", columns, totalIndex, grand, widths);
  }

  private static List<IReportColumn> columnsOf(IReportGrid grid) {
    List<IReportColumn> all = new ArrayList<>();
    int count = grid.getColCount();
    for (int i = 0; i < count; ++i) {
      IReportColumn column = grid.getColumns(Integer.valueOf(i));
      if (column != null) all.add(column);
    }
    return all;
  }

  private static void totalRow(ReportDocument document, String label, List<IReportColumn> columns,
      List<Integer> totalIndex, double[] sums, float[] widths) {
    List<String> cells = new ArrayList<>();
    for (int i = 0; i < columns.size(); ++i) cells.add("");
    if (!cells.isEmpty()) cells.set(0, label);
    for (int t = 0; t < totalIndex.size(); ++t) {
      int at = totalIndex.get(t);
      String sum = format(sums[t]);
      cells.set(at, at == 0 ? label + " " + sum : sum);
    }
    if (cells.isEmpty()) {
      document.body.add(new ReportDocument.Line(label, ReportDocument.Style.BOLD));
    } else {
      document.body.add(new ReportDocument.Row(cells, widths, false, true));
    }
  }

  private static String format(double value) {
    if (value == Math.rint(value) && Math.abs(value) < 1e15) return String.format(Locale.US, "%,d", (long) value);
    return String.format(Locale.US, "%,.2f", value);
  }

  // ---------------------------------------------------------------------------- writing

  private void write(ReportDocument document, String kind, String outputFile) throws IOException {
    if (outputFile == null || outputFile.isEmpty()) throw new IllegalArgumentException("No output file was given.");
    Path target = Path.of(outputFile).toAbsolutePath();
    Path folder = target.getParent();
    Path part;
    try {
      part = Files.createTempFile(folder, ".report-", ".part");
    } catch (IOException e) {
      throw new IOException("The report cannot be written to " + outputFile + ": " + reason(e), e);
    }
    boolean done = false;
    try {
      try (OutputStream out = Files.newOutputStream(part)) {
        switch (kind) {
          case "HTML":
            document.writeHtml(out);
            break;
          case "DOC":
            document.writeRtf(out);
            break;
          default:
            document.writePdf(out, regularFont, boldFont, this::check);
        }
      }
      check();
      Files.move(part, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
      done = true;
    } catch (FileSystemException e) {
      throw new IOException("The report cannot be written to " + outputFile + ": " + reason(e), e);
    } finally {
      if (!done) Files.deleteIfExists(part);
    }
  }

  private static String reason(IOException e) {
    if (e instanceof NoSuchFileException) return "No such file or directory";
    if (e instanceof AccessDeniedException) return "Permission denied";
    if (e instanceof FileSystemException && ((FileSystemException) e).getReason() != null) {
      return ((FileSystemException) e).getReason();
    }
    return e.getMessage();
  }
}
