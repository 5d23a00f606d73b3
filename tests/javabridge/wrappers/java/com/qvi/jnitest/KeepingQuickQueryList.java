package com.qvi.jnitest;

import com.qvi.jni.IStream;
import com.qvi.qvConfig.RecIQuickQueryList;
import java.util.ArrayList;
import java.util.List;

/** A recording quick-query list that also keeps every stream fillXML was handed. */
public final class KeepingQuickQueryList extends RecIQuickQueryList {
  public final List<IStream> streams = new ArrayList<>();

  @Override
  public void fillXML(IStream stream) {
    streams.add(stream);
    super.fillXML(stream);
  }
}
