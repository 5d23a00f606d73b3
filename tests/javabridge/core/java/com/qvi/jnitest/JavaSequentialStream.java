package com.qvi.jnitest;

import com.qvi.jni.ISequentialStream;
import java.io.ByteArrayOutputStream;

/** A write-only sequential stream implemented in Java over a ByteArrayOutputStream. */
public class JavaSequentialStream extends ISequentialStream {
  final ByteArrayOutputStream out = new ByteArrayOutputStream();

  public JavaSequentialStream() {
    super(0);
  }

  @Override
  public int read(byte[] buffer, int count, int[] read) {
    read[0] = 0;
    return 1; // S_FALSE: nothing to read
  }

  @Override
  public int write(byte[] buffer, int count, int[] written) {
    out.write(buffer, 0, count);
    written[0] = count;
    return 0;
  }

  public byte[] bytes() {
    return out.toByteArray();
  }
}
