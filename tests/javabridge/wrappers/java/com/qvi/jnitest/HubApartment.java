package com.qvi.jnitest;

import com.qvi.qvConfig.IAuthenticateAction;
import com.qvi.qvConfig.ISystem;
import com.qvi.qvConfig.RecIApartmentConfig;

/** A Java apartment configuration whose lock leaves its boxes alone or sets them as the test chooses. */
public class HubApartment extends RecIApartmentConfig {
  /** When set, lock stores system in its system box. */
  public boolean storeSystem;
  public Object system;
  /** When set, lock stores flag in its boolean box. */
  public boolean storeFlag;
  public boolean flag;
  /** What lock answers. */
  public IAuthenticateAction action;
  /** What the boxes held on entry. */
  public Object seenSystem;
  public boolean seenFlag;

  @Override
  public IAuthenticateAction lock(String user, String password, ISystem[] systemBox, boolean[] flagBox) {
    seenSystem = systemBox[0];
    seenFlag = flagBox[0];
    if (storeSystem) systemBox[0] = (ISystem) system;
    if (storeFlag) flagBox[0] = flag;
    if (throwText != null) throw new IllegalStateException(throwText);
    return action;
  }
}
