package com.qvi.jnitest;

import com.qvi.qvConfig.IDBServer;

/** Java loops reading a data server's cells and SQL results, for the timings of the bridge. */
public final class ServerValueLoop {
  private ServerValueLoop() {}

  /** Reads the cell n times through the server's native; answers the characters read. */
  public static int valueLoop(IDBServer server, Object column, int n) {
    int sum = 0;
    for (int i = 0; i < n; i++) {
      sum += ((String) server.getValue(column, i)).length();
    }
    return sum;
  }

  /** The same conversions by a hand-written native without the wrapper's steps. */
  public static native Object handValue(Object column, int record);

  public static int handLoop(Object column, int n) {
    int sum = 0;
    for (int i = 0; i < n; i++) {
      sum += ((String) handValue(column, i)).length();
    }
    return sum;
  }

  /** A SQL result through the server's native; answers its rows times its columns. */
  public static int resultOnce(IDBServer server, String sql) {
    Object[] rows = (Object[]) server.sqlResult(sql);
    return rows.length * ((Object[]) rows[0]).length;
  }

  /** The same table built in Java from a flat array of its cells, row after row. */
  public static int buildOnce(Object[] cells, int rows, int columns) {
    Object[][] table = new Object[rows][];
    for (int i = 0; i < rows; i++) {
      Object[] row = new Object[columns];
      System.arraycopy(cells, i * columns, row, 0, columns);
      table[i] = row;
    }
    return table.length * table[0].length;
  }

  /** The same table built in Java from a flat array of the cells' values, each boxed. */
  public static int boxOnce(int[] values, int rows, int columns) {
    Object[][] table = new Object[rows][];
    for (int i = 0; i < rows; i++) {
      Object[] row = new Object[columns];
      for (int j = 0; j < columns; j++) {
        row[j] = Integer.valueOf(values[i * columns + j]);
      }
      table[i] = row;
    }
    return table.length * table[0].length;
  }
}
