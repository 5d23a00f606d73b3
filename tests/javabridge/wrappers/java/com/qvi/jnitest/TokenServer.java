package com.qvi.jnitest;

import com.qvi.jni.COMIUnknown;
import com.qvi.qvConfig.RecIDBServer;

/** A recording data server that keeps what restoreSQL was handed, to compare it with a token. */
public class TokenServer extends RecIDBServer {
  public COMIUnknown restored;

  @Override
  public void restoreSQL(COMIUnknown token) {
    super.restoreSQL(token);
    restored = token;
  }
}
