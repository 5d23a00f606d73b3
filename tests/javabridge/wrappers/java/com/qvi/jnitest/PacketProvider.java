package com.qvi.jnitest;

import com.qvi.qvConfig.IProvider;

/** A provider whose every GetRecords hands out the same packet, for timings. */
public final class PacketProvider extends IProvider {
  public byte[] packet;

  public PacketProvider() {
    super(0);
  }

  @Override
  public Object getRecords(int count, int[] recordsOut, int options) {
    recordsOut[0] = count;
    return packet;
  }
}
