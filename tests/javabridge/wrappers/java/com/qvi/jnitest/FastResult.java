package com.qvi.jnitest;

import com.qvi.qvConfig.IIntercepterResult;

/** A result of endless rows whose every text field holds the same ten characters, for timings. */
public final class FastResult extends IIntercepterResult {
  private int row;

  public FastResult() {
    super(0);
  }

  @Override
  public boolean next() {
    ++row;
    return true;
  }

  @Override
  public String getFieldByIndexString(int index) {
    return "0123456789";
  }
}
