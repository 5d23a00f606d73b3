package com.qvi.jnitest;

import com.qvi.qvConfig.IColumnInfoItem;

/** Records the byte buffer it is handed, marks its first and last byte, and may then throw. */
public final class BufferItem extends IColumnInfoItem {
  public String seen;
  public boolean fail;

  public BufferItem() {
    super(0);
  }

  @Override
  public int getStrValue(byte[] buffer, int size) {
    seen = size + ":" + java.util.Arrays.toString(buffer);
    buffer[0] = 65;
    buffer[buffer.length - 1] = 90;
    if (fail) throw new IllegalStateException("reading failed");
    return buffer.length;
  }

  @Override
  public void setStrValue(byte[] buffer, int size) {
    seen = size + ":" + java.util.Arrays.toString(buffer);
  }
}
