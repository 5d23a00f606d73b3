package com.qvi.jnitest;

import com.qvi.qvConfig.IGrid;
import com.qvi.qvConfig.INotebook;
import com.qvi.qvConfig.IOvraStrings;

/** A Java notebook whose required-field check hands back a grid and a list of texts of the test's choosing. */
public class BoxNotebook extends INotebook {
  /** What the check stores: an IGrid and an IOvraStrings (or null). */
  public Object grid;
  public Object strings;
  /** What the check was handed: "<length>:<grid>:<strings>". */
  public String seen;

  public BoxNotebook() {
    super(0);
  }

  @Override
  public boolean checkRequiredFields(IGrid[] grids, IOvraStrings[] texts) {
    seen = grids.length + ":" + grids[0] + ":" + texts[0];
    grids[0] = (IGrid) grid;
    texts[0] = (IOvraStrings) strings;
    return grid == null;
  }
}
