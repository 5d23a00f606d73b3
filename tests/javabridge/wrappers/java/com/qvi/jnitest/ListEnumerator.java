package com.qvi.jnitest;

import com.qvi.qvConfig.IEnumVARIANT;
import java.util.Arrays;
import java.util.List;

/** A Java enumerator over a list, as a report's Java code hands one to COM. */
public class ListEnumerator extends IEnumVARIANT {
  private final List<Object> items;
  private int position;
  /** The counts next was asked for, in order. */
  public final java.util.List<Integer> asked = new java.util.ArrayList<>();
  /** When set, clone_ stores this object instead of a copy of the enumerator. */
  public Object cloneResult;
  /** When not negative, next throws once it reaches this position. */
  public int failAt = -1;

  public ListEnumerator(Object... items) {
    this(Arrays.asList(items), 0);
  }

  private ListEnumerator(List<Object> items, int position) {
    super(0);
    this.items = items;
    this.position = position;
  }

  @Override
  public int next(int count, Object[] elements, int[] fetched) {
    asked.add(count);
    if (position == failAt) throw new IllegalStateException("the enumeration broke");
    int n = 0;
    while (n < count && n < elements.length && position < items.size()) elements[n++] = items.get(position++);
    fetched[0] = n;
    return n == count ? 0 : 1;
  }

  @Override
  public int skip(int count) {
    int left = items.size() - position;
    int n = Math.min(count, left);
    position += n;
    return n == count ? 0 : 1;
  }

  @Override
  public int reset() {
    position = 0;
    return 0;
  }

  @Override
  public int clone_(IEnumVARIANT[] out) {
    out[0] = cloneResult != null ? (IEnumVARIANT) cloneResult : new ListEnumerator(items, position);
    return 0;
  }
}
