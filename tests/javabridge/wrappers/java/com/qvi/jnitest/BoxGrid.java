package com.qvi.jnitest;

import com.qvi.qvConfig.IColumnInfo;
import com.qvi.qvConfig.IGrid;
import com.qvi.qvConfig.IOvraStrings;
import com.qvi.qvConfig.ITab;

/**
 * A Java grid whose record reads fill their boxes with values of the test's choosing: true five
 * times, then 1, "xyz", 2, 3 (the texts from {@link #text}), or throw after filling them.
 */
public class BoxGrid extends IGrid {
  /** What the boxes were handed, one line per call: "row:flags:ints:text". */
  public final java.util.List<String> seen = new java.util.ArrayList<>();
  /** The text stored into the string boxes; null stores null. */
  public String text = "xyz";
  /** When true, the text boxes are left as they were handed in. */
  public boolean leaveText;
  /** When set, each member throws with this text after it filled its boxes. */
  public String throwText;

  public BoxGrid() {
    super(0);
  }

  private void fill(boolean[][] flags, int[] first, String[] texts, int[] second, int[] third) {
    StringBuilder line = new StringBuilder();
    for (boolean[] flag : flags) {
      line.append(flag[0] ? 'T' : 'F');
      flag[0] = true;
    }
    line.append(':').append(first[0]).append(',').append(second[0]).append(',').append(third[0]);
    line.append(':').append(texts[0] == null ? "null" : "'" + texts[0] + "'");
    seen.add(line.toString());
    first[0] = 1;
    if (!leaveText) texts[0] = text;
    second[0] = 2;
    third[0] = 3;
    if (throwText != null) throw new IllegalStateException(throwText);
  }

  @Override
  public void getAll(int row, boolean[] a, boolean[] b, boolean[] c, boolean[] d, boolean[] e, int[] first,
      String[] texts, int[] second, int[] third) {
    seen.add("getAll " + row);
    fill(new boolean[][] {a, b, c, d, e}, first, texts, second, third);
  }

  @Override
  public void currentGetAll(boolean[] a, boolean[] b, boolean[] c, boolean[] d, boolean[] e, int[] first,
      String[] texts, int[] second, int[] third) {
    seen.add("currentGetAll");
    fill(new boolean[][] {a, b, c, d, e}, first, texts, second, third);
  }

  @Override
  public void getJson(int row, int options, String[] json) {
    seen.add("getJson " + row + "," + options + ":" + (json[0] == null ? "null" : "'" + json[0] + "'"));
    if (!leaveText) json[0] = text;
    if (throwText != null) throw new IllegalStateException(throwText);
  }

  @Override
  public void currentGetJson(int options, String[] json) {
    seen.add("currentGetJson " + options + ":" + (json[0] == null ? "null" : "'" + json[0] + "'"));
    if (!leaveText) json[0] = text;
    if (throwText != null) throw new IllegalStateException(throwText);
  }

  @Override
  public boolean addFindKeys(ITab tab, String key, String[] keys, IOvraStrings strings, IColumnInfo columns) {
    seen.add("addFindKeys " + key + ":" + (keys[0] == null ? "null" : "'" + keys[0] + "'"));
    if (!leaveText) keys[0] = text;
    if (throwText != null) throw new IllegalStateException(throwText);
    return true;
  }
}
