package com.qvi.jni;

/**
 * A stub of a COM sequential stream; its natives call the COM stream. A Java implementation of a
 * stream overrides the member methods and hands a stub of itself to COM through buildInterface.
 * The members answer the stream's HRESULT; out values come back in one-element arrays.
 */
public class ISequentialStream extends COMIUnknown {
  static {
    initIds();
  }

  public ISequentialStream(int intf) {
    super(intf);
  }

  private static native void initIds();

  /** A new stub standing for a COM stream that calls back into this Java object. */
  public native ISequentialStream buildInterface();

  @Override
  public native boolean setInterface(int intf);

  @Override
  public native void createInterface();

  /** Reads up to count bytes into buffer; read[0] receives the number read. */
  public native int read(byte[] buffer, int count, int[] read);

  /** Writes count bytes of buffer; written[0] receives the number written. */
  public native int write(byte[] buffer, int count, int[] written);
}
