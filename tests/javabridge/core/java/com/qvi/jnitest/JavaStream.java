package com.qvi.jnitest;

import com.qvi.jni.COMException;
import com.qvi.jni.IStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/** A stream implemented in Java over a growing byte array, and Java callers of stream stubs. */
public class JavaStream extends IStream {
  static final int STG_E_INVALIDFUNCTION = 0x80030001;

  byte[] data = new byte[0];
  int size;
  int position;
  /** When not null, what read reports as its count instead of the bytes it gave. */
  Integer reportedCount;
  /** When not null, read throws an IllegalStateException with this message. */
  String failure;
  /** What clone_ stores and answers. */
  IStream cloneAnswer;
  int cloneResult;

  public JavaStream() {
    super(0);
  }

  public JavaStream(String text) {
    this();
    data = text.getBytes(StandardCharsets.UTF_8);
    size = data.length;
  }

  @Override
  public int read(byte[] buffer, int count, int[] read) {
    if (failure != null) {
      throw new IllegalStateException(failure);
    }
    int n = Math.max(0, Math.min(count, size - position));
    System.arraycopy(data, position, buffer, 0, n);
    position += n;
    read[0] = reportedCount != null ? reportedCount : n;
    return 0;
  }

  @Override
  public int write(byte[] buffer, int count, int[] written) {
    if (position + count > data.length) {
      data = Arrays.copyOf(data, Math.max(position + count, data.length * 2));
    }
    System.arraycopy(buffer, 0, data, position, count);
    position += count;
    size = Math.max(size, position);
    written[0] = count;
    return 0;
  }

  @Override
  public int seek(long move, int origin, long[] newPosition) {
    long base = origin == 0 ? 0 : origin == 1 ? position : size;
    long target = base + move;
    if (target < 0 || origin < 0 || origin > 2) {
      return STG_E_INVALIDFUNCTION;
    }
    position = (int) target;
    newPosition[0] = target;
    return 0;
  }

  @Override
  public int setSize(long newSize) {
    data = Arrays.copyOf(data, (int) newSize);
    size = (int) newSize;
    return 0;
  }

  @Override
  public int stat(long[] streamSize, int flag) {
    streamSize[0] = size;
    return 0;
  }

  @Override
  public int clone_(IStream[] clone) {
    clone[0] = cloneAnswer;
    return cloneResult;
  }

  @Override
  public int commit(int flags) {
    return 0;
  }

  @Override
  public int revert() {
    return 0;
  }

  @Override
  public int lockRegion(long offset, long count, int type) {
    return STG_E_INVALIDFUNCTION;
  }

  @Override
  public int unlockRegion(long offset, long count, int type) {
    return STG_E_INVALIDFUNCTION;
  }

  public String text() {
    return new String(data, 0, size, StandardCharsets.UTF_8);
  }

  private static String failure(COMException e) {
    return String.format("COMException 0x%08X %s", e.getHResult(), e.getMessage());
  }

  /**
   * Through a stub of a COM stream: writes text, seeks to the end, asks the size, reads it all
   * back from the start. Answers what each step saw.
   */
  public static String roundTrip(IStream stream, String text) {
    byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
    int[] count = {-1};
    int hr = stream.write(bytes, bytes.length, count);
    long[] end = {-1};
    int seekHr = stream.seek(0, 2, end);
    long[] statSize = {-1};
    int statHr = stream.stat(statSize, 1);
    long[] start = {-1};
    stream.seek(0, 0, start);
    byte[] back = new byte[bytes.length + 4];
    int[] read = {-1};
    int readHr = stream.read(back, back.length, read);
    return "write " + hr + " " + count[0] + "; end " + seekHr + " " + end[0] + "; stat " + statHr + " "
        + statSize[0] + "; start " + start[0] + "; read " + readHr + " " + read[0] + " "
        + new String(back, 0, Math.max(0, read[0]), StandardCharsets.UTF_8);
  }

  /** Copies count bytes of source into a new Java stream; answers the counts and the text. */
  public static String copyIntoJava(IStream source, long count) {
    JavaStream target = new JavaStream();
    long[] read = {-1};
    long[] written = {-1};
    int hr = source.copyTo(target, count, read, written);
    return "copy " + hr + " " + read[0] + " " + written[0] + " " + target.text();
  }

  /** A read or write whose count exceeds its array. */
  public static String oversized(IStream stream, boolean write) {
    byte[] buffer = new byte[4];
    int[] count = {-1};
    try {
      int hr = write ? stream.write(buffer, 10, count) : stream.read(buffer, 10, count);
      return "answered " + hr;
    } catch (COMException e) {
      return failure(e) + "; count " + count[0];
    }
  }

  /** Clones the stream and reads what the clone gives from its position. */
  public static String cloneAndRead(IStream stream) {
    IStream[] box = {null};
    int hr = stream.clone_(box);
    if (box[0] == null) {
      return "clone " + hr + " null";
    }
    byte[] back = new byte[64];
    int[] read = {0};
    box[0].read(back, back.length, read);
    return "clone " + hr + " " + box[0].getClass().getSimpleName() + " "
        + new String(back, 0, read[0], StandardCharsets.UTF_8);
  }

  /** createInterface on the stub, then a read. */
  public static String readAfterCreateInterface(IStream stream) {
    stream.createInterface();
    try {
      int[] count = {0};
      return "answered " + stream.read(new byte[4], 4, count);
    } catch (COMException e) {
      return failure(e);
    }
  }
}
