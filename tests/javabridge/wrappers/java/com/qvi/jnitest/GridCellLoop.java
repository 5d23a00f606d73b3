package com.qvi.jnitest;

import com.qvi.qvConfig.IGrid;

/** Java loops reading grid cells, for the timings of cell reads across the bridge. */
public final class GridCellLoop {
  private GridCellLoop() {}

  /** Reads the cell n times through the grid's native; answers the characters read. */
  public static int itemLoop(IGrid grid, Object row, Object column, int n) {
    int sum = 0;
    for (int i = 0; i < n; i++) {
      sum += ((String) grid.getItem(row, column)).length();
    }
    return sum;
  }

  /** The same conversions by a hand-written native without the wrapper's steps. */
  public static native Object handItem(Object row, Object column);

  public static int handLoop(Object row, Object column, int n) {
    int sum = 0;
    for (int i = 0; i < n; i++) {
      sum += ((String) handItem(row, column)).length();
    }
    return sum;
  }
}
