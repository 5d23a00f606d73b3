package com.qvi.reporttest;

import com.qvi.jni.COMException;
import com.qvi.qvConfig.IReportApplication;
import com.qvi.qvConfig.IReportColumn;
import com.qvi.qvConfig.IReportGrid;
import com.qvi.qvConfig.IReportNotebook;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.Field;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.text.PDFTextStripper;

/** What the report tests ask of Java: a PDF's text, and calls of the report model through stubs. */
public final class ReportProbe {
  private ReportProbe() {}

  /** The text of a PDF file, as PDFBox extracts it. */
  public static String pdfText(String file) throws IOException {
    try (PDDocument document = PDDocument.load(new File(file))) {
      return new PDFTextStripper().getText(document);
    }
  }

  /** The application the engine was handed for the report that runs now. */
  private static IReportApplication application() throws ReflectiveOperationException {
    Class<?> engine = Class.forName("com.qvi.qvsuite.report.BirtReport");
    Field field = engine.getDeclaredField("application");
    field.setAccessible(true);
    return IReportApplication.makeStub(field.getInt(null));
  }

  /** The members whose values cross in boxes or in part, as one line each. */
  public static String specials() throws ReflectiveOperationException {
    StringBuilder out = new StringBuilder();
    IReportApplication app = application();
    int[] a = {10};
    int[] b = {20};
    app.getProcess(a, b);
    out.append("getProcess ").append(a[0]).append(' ').append(b[0]).append('\n');
    IReportNotebook notebook = app.getNotebook("Matters", 1, "status=Open", 16);
    int[] count = {-5};
    int[] raw = {-5};
    int[] more = {-5};
    boolean real = notebook.getRealRecordCount(count, raw, more);
    out.append("getRealRecordCount ").append(real).append(' ').append(count[0]).append(' ').append(raw[0])
        .append(' ').append(more[0]).append('\n');
    IReportGrid header = notebook.getHeaderReportGrid();
    out.append("getDisplayMode ").append(header.getDisplayMode()).append('\n');
    IReportColumn byName = header.getColumns("matter_name");
    out.append("getColumns name ").append(byName.getCaption()).append('\n');
    out.append("getColumns missing ").append(header.getColumns(Integer.valueOf(99)) == null).append('\n');
    out.append("getAsDateTime ").append(byName.getAsDateTime()).append('\n');
    out.append("getReportNotebook ").append(header.getReportNotebook().getNotebookID()).append('\n');
    try {
      new IReportColumn(0).getPrecision();
      out.append("abstract no failure\n");
    } catch (COMException e) {
      out.append("abstract ").append(e.getMessage()).append('\n');
    }
    return out.toString();
  }

  /** Every record, each column's display text, through the stubs: the characters read. */
  public static String walk() throws ReflectiveOperationException {
    IReportGrid grid = application().getNotebook("Matters", 1, "", 16).getHeaderReportGrid();
    int columns = grid.getColCount();
    IReportColumn[] column = new IReportColumn[columns];
    for (int c = 0; c < columns; ++c) column[c] = grid.getColumns(Integer.valueOf(c));
    long characters = 0;
    int records = grid.getRecordCount();
    for (int r = 0; r < records; ++r) {
      grid.setCurrentRecord(r);
      for (int c = 0; c < columns; ++c) characters += column[c].getCurrentDisplayValue().length();
    }
    return String.valueOf(characters);
  }
}
