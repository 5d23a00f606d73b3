package com.qvi.jnitest;

import com.qvi.qvConfig.IOvraStrings;

/** A string list whose find stores `found` in the caller's index and then throws. */
public final class ChangingStrings extends IOvraStrings {
  public int seen = -1;
  public int found;

  public ChangingStrings() {
    super(0);
  }

  @Override
  public boolean find(String text, int[] index) {
    seen = index[0];
    index[0] = found;
    throw new IllegalStateException("find failed after storing");
  }
}
