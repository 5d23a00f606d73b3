package com.qvi.qvsuite.report;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Base64;
import java.util.List;
import org.apache.fontbox.ttf.CmapLookup;
import org.apache.fontbox.ttf.TrueTypeFont;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType0Font;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;

/**
 * What a report prints, independent of the output format: the title block, then lines, tables
 * and page breaks in order; and the three writers (PDF, HTML, Rich Text).
 */
final class ReportDocument {
  enum Style {
    TITLE,
    SUBTITLE,
    NORMAL,
    BOLD
  }

  /** One block of the report body. */
  static class Block {}

  static final class Line extends Block {
    final String text;
    final Style style;

    Line(String text, Style style) {
      this.text = text;
      this.style = style;
    }
  }

  /** A table row; widths in points; a header row repeats after a page break. */
  static final class Row extends Block {
    final List<String> cells;
    final float[] widths;
    final boolean header;
    final boolean bold;

    Row(List<String> cells, float[] widths, boolean header, boolean bold) {
      this.cells = cells;
      this.widths = widths;
      this.header = header;
      this.bold = bold;
    }
  }

  static final class PageBreak extends Block {}

  final List<Line> titleBlock = new ArrayList<>();
  final List<Block> body = new ArrayList<>();
  boolean landscape;
  String paperSize = "Letter";
  boolean onePageHeader = true;
  String userName = "";
  String date = "";
  String logoFile;
  int logoWidth;
  int logoHeight;

  /** The usable page width in points. */
  float contentWidth() {
    PDRectangle page = pageSize();
    return page.getWidth() - 2 * MARGIN;
  }

  // ------------------------------------------------------------------------------------ PDF

  private static final float MARGIN = 36;
  private static final float BODY_SIZE = 9;
  private static final float LEADING = 12;

  PDRectangle pageSize() {
    PDRectangle size;
    switch (paperSize.toUpperCase()) {
      case "LEGAL":
        size = PDRectangle.LEGAL;
        break;
      case "A3":
        size = PDRectangle.A3;
        break;
      case "A4":
      case "A4SMALL":
        size = PDRectangle.A4;
        break;
      case "A5":
        size = PDRectangle.A5;
        break;
      case "TABLOID":
      case "LEDGER":
      case "QR11X17":
        size = new PDRectangle(792, 1224);
        break;
      case "EXECUTIVE":
        size = new PDRectangle(522, 756);
        break;
      case "STATEMENT":
        size = new PDRectangle(396, 612);
        break;
      default:
        size = PDRectangle.LETTER;
    }
    return landscape ? new PDRectangle(size.getHeight(), size.getWidth()) : size;
  }

  /** A drawing step of one page, run once the page count is known. */
  private interface Step {
    void draw(PDPageContentStream stream, PDType0Font font, PDType0Font bold) throws IOException;
  }

  /** Writes the PDF with `regular` and `boldFont` (DejaVu Sans) embedded. */
  void writePdf(OutputStream out, TrueTypeFont regular, TrueTypeFont boldFont, Cancel cancel) throws IOException {
    try (PDDocument document = new PDDocument()) {
      cmap = regular.getUnicodeCmapLookup();
      PDType0Font font = PDType0Font.load(document, regular, true);
      PDType0Font bold = PDType0Font.load(document, boldFont, true);
      PDRectangle size = pageSize();
      List<List<Step>> pages = new ArrayList<>();
      float top = size.getHeight() - MARGIN;
      float bottom = MARGIN + 2 * LEADING;
      float[] y = {top};
      List<Step> page = newPage(pages);
      Row lastHeader = null;
      // The title block: on the first page, or on every page.
      y[0] = titleBlock(page, font, bold, top, size);
      for (Block block : body) {
        cancel.check();
        boolean full = y[0] - LEADING < bottom;
        if (block instanceof PageBreak || full) {
          page = newPage(pages);
          y[0] = onePageHeader ? top : titleBlock(page, font, bold, top, size);
          if (block instanceof PageBreak) {
            lastHeader = null;
            continue;
          }
          if (lastHeader != null && block instanceof Row && !((Row) block).header) {
            drawRow(page, lastHeader, y[0], font, bold);
            y[0] -= LEADING;
          }
        }
        if (block instanceof Line) {
          Line line = (Line) block;
          final float at = y[0];
          final String text = printable(line.text);
          final boolean isBold = line.style != Style.NORMAL;
          final float textSize = line.style == Style.TITLE ? 14 : BODY_SIZE;
          page.add((s, f, b) -> text(s, isBold ? b : f, textSize, MARGIN, at, text));
          y[0] -= line.style == Style.TITLE ? LEADING * 1.5f : LEADING;
        } else if (block instanceof Row) {
          Row row = (Row) block;
          if (row.header) lastHeader = row;
          drawRow(page, row, y[0], font, bold);
          y[0] -= LEADING;
        }
      }
      int count = pages.size();
      for (int n = 0; n < count; ++n) {
        PDPage pdfPage = new PDPage(size);
        document.addPage(pdfPage);
        try (PDPageContentStream stream = new PDPageContentStream(document, pdfPage)) {
          for (Step step : pages.get(n)) step.draw(stream, font, bold);
          if (logoFile != null && (n == 0 || !onePageHeader)) drawLogo(document, stream, size);
          final String pageText = "Page " + (n + 1) + " of " + count;
          text(stream, font, 8, MARGIN, MARGIN, printable(userName));
          text(stream, font, 8, size.getWidth() / 2 - width(font, 8, date) / 2, MARGIN, printable(date));
          text(stream, font, 8, size.getWidth() - MARGIN - width(font, 8, pageText), MARGIN, pageText);
        }
      }
      document.save(out);
    }
  }

  private static List<Step> newPage(List<List<Step>> pages) {
    List<Step> page = new ArrayList<>();
    pages.add(page);
    return page;
  }

  private float titleBlock(List<Step> page, PDType0Font font, PDType0Font bold, float top, PDRectangle size) {
    float y = top;
    for (Line line : titleBlock) {
      final float at = y;
      final String text = printable(line.text);
      final float textSize = line.style == Style.TITLE ? 14 : BODY_SIZE;
      final boolean isBold = line.style != Style.NORMAL;
      page.add((s, f, b) -> text(s, isBold ? b : f, textSize, (size.getWidth() - width(isBold ? b : f, textSize, text)) / 2, at, text));
      y -= line.style == Style.TITLE ? LEADING * 1.5f : LEADING;
    }
    return titleBlock.isEmpty() ? y : y - LEADING / 2;
  }

  private void drawRow(List<Step> page, Row row, float y, PDType0Font font, PDType0Font bold) {
    final List<String> cells = new ArrayList<>();
    for (String cell : row.cells) cells.add(printable(cell));
    final boolean isBold = row.bold || row.header;
    final float[] widths = row.widths;
    page.add((s, f, b) -> {
      PDType0Font use = isBold ? b : f;
      float x = MARGIN;
      for (int i = 0; i < cells.size(); ++i) {
        float w = i < widths.length ? widths[i] : 60;
        // A text may run on over the empty cells after it (a total's label).
        float room = w;
        for (int j = i + 1; j < cells.size() && cells.get(j).isEmpty(); ++j) room += j < widths.length ? widths[j] : 60;
        text(s, use, BODY_SIZE, x, y, clipped(use, cells.get(i), room - 4));
        x += w;
      }
      if (row.header) {
        s.setLineWidth(0.5f);
        s.moveTo(MARGIN, y - 3);
        s.lineTo(x, y - 3);
        s.stroke();
      }
    });
  }

  private void drawLogo(PDDocument document, PDPageContentStream stream, PDRectangle size) throws IOException {
    Path path = Path.of(logoFile);
    if (!Files.isReadable(path)) return;
    PDImageXObject image = PDImageXObject.createFromFile(logoFile, document);
    float w = logoWidth > 0 ? logoWidth * 0.75f : image.getWidth() * 0.75f;
    float h = logoHeight > 0 ? logoHeight * 0.75f : image.getHeight() * 0.75f;
    stream.drawImage(image, size.getWidth() - MARGIN - w, size.getHeight() - MARGIN - h + LEADING, w, h);
  }

  private static void text(PDPageContentStream s, PDType0Font font, float size, float x, float y, String text)
      throws IOException {
    if (text.isEmpty()) return;
    s.beginText();
    s.setFont(font, size);
    s.newLineAtOffset(x, y);
    s.showText(text);
    s.endText();
  }

  private static float width(PDType0Font font, float size, String text) throws IOException {
    return font.getStringWidth(text) / 1000 * size;
  }

  private static String clipped(PDType0Font font, String text, float limit) throws IOException {
    if (width(font, BODY_SIZE, text) <= limit) return text;
    String cut = text;
    while (!cut.isEmpty() && width(font, BODY_SIZE, cut + "…") > limit) cut = cut.substring(0, cut.length() - 1);
    return cut.isEmpty() ? "" : cut + "…";
  }

  /** The character map of the font the PDF is written with. */
  private CmapLookup cmap;

  /** The text with every character the font lacks (and every control character) as "?". */
  String printable(String text) {
    if (text == null) return "";
    StringBuilder out = new StringBuilder(text.length());
    text.codePoints().forEach(cp -> {
      if (cp >= 0x20 && cmap != null && cmap.getGlyphId(cp) != 0) {
        out.appendCodePoint(cp);
      } else {
        out.append('?');
      }
    });
    return out.toString();
  }

  // ------------------------------------------------------------------------------------ HTML

  void writeHtml(OutputStream out) throws IOException {
    StringBuilder h = new StringBuilder();
    h.append("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>");
    h.append(escape(titleBlock.isEmpty() ? "Report" : titleBlock.get(0).text)).append("</title>\n");
    h.append("<style>body{font-family:'DejaVu Sans',sans-serif;font-size:9pt}h1{font-size:14pt;text-align:center}")
        .append(".t{text-align:center;margin:0}table{border-collapse:collapse}th{text-align:left;border-bottom:1px solid #000}")
        .append("td,th{padding:1px 4px;vertical-align:top}.b{font-weight:bold}.pb{page-break-before:always}")
        .append("footer{margin-top:1em;font-size:8pt}</style></head><body>\n");
    if (logoFile != null && Files.isReadable(Path.of(logoFile))) {
      String data = Base64.getEncoder().encodeToString(Files.readAllBytes(Path.of(logoFile)));
      h.append("<img style=\"float:right\" alt=\"\" src=\"data:").append(imageType(logoFile)).append(";base64,")
          .append(data).append("\">\n");
    }
    for (Line line : titleBlock) {
      if (line.style == Style.TITLE) {
        h.append("<h1>").append(escape(line.text)).append("</h1>\n");
      } else {
        h.append("<p class=\"t").append(line.style == Style.NORMAL ? "" : " b").append("\">")
            .append(escape(line.text)).append("</p>\n");
      }
    }
    boolean inTable = false;
    boolean breakNext = false;
    for (Block block : body) {
      if (block instanceof Row) {
        Row row = (Row) block;
        if (!inTable) {
          h.append(breakNext ? "<table class=\"pb\">\n" : "<table>\n");
          breakNext = false;
          inTable = true;
        }
        h.append("<tr").append(row.bold ? " class=\"b\"" : "").append(">");
        for (int i = 0; i < row.cells.size(); ++i) {
          String tag = row.header ? "th" : "td";
          h.append('<').append(tag);
          if (i < row.widths.length) h.append(" style=\"width:").append(Math.round(row.widths[i])).append("pt\"");
          h.append('>').append(escape(row.cells.get(i))).append("</").append(tag).append('>');
        }
        h.append("</tr>\n");
        continue;
      }
      if (inTable) {
        h.append("</table>\n");
        inTable = false;
      }
      if (block instanceof PageBreak) {
        breakNext = true;
      } else if (block instanceof Line) {
        Line line = (Line) block;
        h.append("<p").append(breakNext ? " class=\"pb\"" : "").append(line.style == Style.NORMAL ? ">" : "><b>")
            .append(escape(line.text)).append(line.style == Style.NORMAL ? "</p>\n" : "</b></p>\n");
        breakNext = false;
      }
    }
    if (inTable) h.append("</table>\n");
    h.append("<footer>").append(escape(userName)).append(" &middot; ").append(escape(date)).append("</footer>\n");
    h.append("</body></html>\n");
    out.write(h.toString().getBytes(StandardCharsets.UTF_8));
  }

  private static String imageType(String file) {
    String lower = file.toLowerCase();
    if (lower.endsWith(".png")) return "image/png";
    if (lower.endsWith(".jpg") || lower.endsWith(".jpeg")) return "image/jpeg";
    return "image/gif";
  }

  private static String escape(String text) {
    StringBuilder out = new StringBuilder();
    for (char c : (text == null ? "" : text).toCharArray()) {
      switch (c) {
        case '<':
          out.append("&lt;");
          break;
        case '>':
          out.append("&gt;");
          break;
        case '&':
          out.append("&amp;");
          break;
        case '"':
          out.append("&quot;");
          break;
        default:
          out.append(c);
      }
    }
    return out.toString();
  }

  // ------------------------------------------------------------------------------- Rich Text

  void writeRtf(OutputStream out) throws IOException {
    StringBuilder r = new StringBuilder();
    r.append("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}\\fs18\n");
    if (landscape) r.append("\\landscape\n");
    for (Line line : titleBlock) {
      r.append("\\pard\\qc");
      if (line.style == Style.TITLE) r.append("\\fs28");
      if (line.style != Style.NORMAL) r.append("\\b");
      r.append(' ').append(rtf(line.text)).append("\\b0\\fs18\\par\n");
    }
    for (Block block : body) {
      if (block instanceof PageBreak) {
        r.append("\\page\n");
      } else if (block instanceof Line) {
        Line line = (Line) block;
        r.append("\\pard").append(line.style == Style.NORMAL ? " " : "\\b ").append(rtf(line.text)).append("\\b0\\par\n");
      } else if (block instanceof Row) {
        Row row = (Row) block;
        r.append("\\trowd");
        int edge = 0;
        for (int i = 0; i < row.cells.size(); ++i) {
          edge += Math.round((i < row.widths.length ? row.widths[i] : 60) * 20);
          r.append("\\cellx").append(edge);
        }
        r.append("\n\\pard\\intbl");
        if (row.bold || row.header) r.append("\\b");
        for (String cell : row.cells) r.append(' ').append(rtf(cell)).append("\\cell");
        r.append("\\b0\\row\n");
      }
    }
    r.append("\\pard\\fs16 ").append(rtf(userName)).append(" - ").append(rtf(date)).append("\\par\n}");
    out.write(r.toString().getBytes(StandardCharsets.US_ASCII));
  }

  private static String rtf(String text) {
    StringBuilder out = new StringBuilder();
    if (text == null) return "";
    for (char c : text.toCharArray()) {
      if (c == '\\' || c == '{' || c == '}') {
        out.append('\\').append(c);
      } else if (c < 0x20) {
        out.append(' ');
      } else if (c < 0x80) {
        out.append(c);
      } else {
        out.append("\\u").append((int) (short) c).append('?');
      }
    }
    return out.toString();
  }

  /** Asked before each step that may take long: throws when the report was cancelled. */
  interface Cancel {
    void check();
  }
}
