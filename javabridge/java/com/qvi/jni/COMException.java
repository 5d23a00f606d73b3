package com.qvi.jni;

/** A failure of the COM side, with its HRESULT; thrown by every native of the bridge. */
public class COMException extends RuntimeException {
  private static final long serialVersionUID = 1L;

  /** The HRESULT of the failure (0x80004005, E_FAIL, when it had no code of its own). */
  public final int hresult;

  public COMException(int hresult, String message) {
    super(message);
    this.hresult = hresult;
  }

  public int getHResult() {
    return hresult;
  }
}
