package com.qvi.jnitest;

import com.qvi.jni.COMIDispatch;
import com.qvi.jni.IStream;
import com.qvi.qvConfig.IGrid;
import com.qvi.qvConfig.IHashTable;
import com.qvi.qvConfig.RecIDataSet;

/**
 * A recording data set that keeps what its by-reference and interface members were given and
 * chooses element by element what it stores into their arrays.
 */
public class PacketDataSet extends RecIDataSet {
  /** What element 0 of each box of the last setDataPacket held on entry. */
  public Object packetSeen;
  public boolean flagSeen;
  /** Stored into the object box when setOut; into the boolean box when flagAnswer is not null. */
  public boolean setOut;
  public Object outAnswer;
  public Boolean flagAnswer;

  /** What getRealRecordCount found in its three arrays, and what it stores there. */
  public int[] countsSeen = new int[3];
  public int[] countsAnswer = {10, 20, 30};

  /** The last hash table, picture and stream the members were given. */
  public IHashTable lastTable;
  public COMIDispatch lastPicture;
  public IStream lastStream;

  private void failIfAsked() {
    if (throwText != null) throw new IllegalStateException(throwText);
  }

  @Override
  public Object setDataPacket(IGrid grid, int first, Object packet, int count, Object params, Object[] out,
      boolean[] more) {
    packetSeen = out[0];
    flagSeen = more[0];
    if (setOut) out[0] = outAnswer;
    if (flagAnswer != null) more[0] = flagAnswer;
    failIfAsked();
    return objectResult;
  }

  @Override
  public boolean getRealRecordCount(int[] total, int[] fetched, int[] rejected) {
    countsSeen = new int[] {total[0], fetched[0], rejected[0]};
    total[0] = countsAnswer[0];
    fetched[0] = countsAnswer[1];
    rejected[0] = countsAnswer[2];
    failIfAsked();
    return boolResult;
  }

  @Override
  public int findRecord(Object record, Object column, IHashTable table, boolean exact) {
    lastTable = table;
    return super.findRecord(record, column, table, exact);
  }

  @Override
  public void setPicture(int record, int column, COMIDispatch picture) {
    lastPicture = picture;
    super.setPicture(record, column, picture);
  }

  @Override
  public void createScriptOp(IStream stream, int operation) {
    lastStream = stream;
    super.createScriptOp(stream, operation);
  }
}
