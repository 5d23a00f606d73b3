package com.qvi.jnitest;

import com.qvi.qvConfig.IAuthenticateAction;
import com.qvi.qvConfig.ISystem;
import com.qvi.qvConfig.RecIConfiguration;

/**
 * A Java configuration whose system and boolean boxes are left alone or set as the test chooses,
 * and whose foreign stream is a new Java stream that nothing on the Java side keeps.
 */
public class HubConfiguration extends RecIConfiguration {
  /** When set, getCRCForUser and prepareLock store system in their system box. */
  public boolean storeSystem;
  public ISystem system;
  /** When set, prepareLock stores flag in its boolean box. */
  public boolean storeFlag;
  public boolean flag;
  /** What prepareLock answers. */
  public IAuthenticateAction action;
  /** What the boxes held on entry. */
  public Object seenSystem;
  public boolean seenFlag;
  /** The text of the stream each getForeignStream makes. */
  public String streamText = "";

  @Override
  public int getCRCForUser(String user, String group, ISystem[] box) {
    seenSystem = box[0];
    if (storeSystem) box[0] = system;
    return 17;
  }

  @Override
  public IAuthenticateAction prepareLock(String user, String password, ISystem[] systemBox, boolean[] flagBox) {
    seenSystem = systemBox[0];
    seenFlag = flagBox[0];
    if (storeSystem) systemBox[0] = system;
    if (storeFlag) flagBox[0] = flag;
    if (throwText != null) throw new IllegalStateException(throwText);
    return action;
  }

  @Override
  public com.qvi.jni.IStream getForeignStream() {
    return new JavaStream(streamText);
  }
}
