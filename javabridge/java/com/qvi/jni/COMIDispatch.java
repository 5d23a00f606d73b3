package com.qvi.jni;

/** A stub of a COM object reached through IDispatch. */
public class COMIDispatch extends COMIUnknown {
  static {
    initIds();
  }

  public COMIDispatch(int intf) {
    super(intf);
  }

  /** A new stub of this class for handle intf. */
  public static COMIDispatch makeStub(int intf) {
    return new COMIDispatch(intf);
  }

  private static native void initIds();

  @Override
  public native boolean setInterface(int intf);
}
