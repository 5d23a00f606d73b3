package com.qvi.jnitest;

import com.qvi.qvConfig.IGrid;

/** A grid whose every cell holds the same ten characters, for timings. */
public final class FastGrid extends IGrid {
  public FastGrid() {
    super(0);
  }

  @Override
  public Object getItem(Object row, Object column) {
    return "0123456789";
  }
}
