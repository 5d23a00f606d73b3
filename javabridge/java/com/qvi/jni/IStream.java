package com.qvi.jni;

/** A stub of a COM stream (see ISequentialStream). */
public class IStream extends ISequentialStream {
  static {
    initIds();
  }

  public IStream(int intf) {
    super(intf);
  }

  private static native void initIds();

  @Override
  public native IStream buildInterface();

  @Override
  public native boolean setInterface(int intf);

  @Override
  public native void createInterface();

  /** Moves the position; position[0] receives the new one. */
  public native int seek(long move, int origin, long[] position);

  public native int setSize(long size);

  /** Copies count bytes to target; read[0] and written[0] receive the counts. */
  public native int copyTo(IStream target, long count, long[] read, long[] written);

  public native int commit(int flags);

  public native int revert();

  public native int lockRegion(long offset, long count, int type);

  public native int unlockRegion(long offset, long count, int type);

  /** size[0] receives the stream's size in bytes. */
  public native int stat(long[] size, int flag);

  /** clone[0] receives a second stream over the same bytes. */
  public native int clone_(IStream[] clone);
}
