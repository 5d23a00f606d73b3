package com.qvi.jnitest;

import com.qvi.qvConfig.INextNumTableEntry;

/** Hands out 41 (when `change` is set), answers `given` and then throws (when `fail` is set). */
public final class ChangingNumberEntry extends INextNumTableEntry {
  public boolean change;
  public boolean fail;
  public boolean given;

  public ChangingNumberEntry() {
    super(0);
  }

  @Override
  public boolean nextNumber(int[] number) {
    if (change) number[0] = 41;
    if (fail) throw new IllegalStateException("numbering failed");
    return given;
  }
}
