#pragma once
// TQvCriticalSync: a named, reentrant lock of the bridge library, offered both as a plain lock
// (ICriticalSync) and as a read/write synchroniser (IReadWriteSync) whose readers and writers
// are all exclusive. The name only tells readers of the code which lock it is.

#include <mutex>
#include <string_view>

#include "platform/com/com_object.h"

namespace qv {

// A plain lock; entered again by the thread that holds it.
class ICriticalSync {
public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Enters the lock when no other thread holds it; false (and not entered) when one does.
  virtual bool TryLock() = 0;

protected:
  ~ICriticalSync() = default;
};

// The read/write synchroniser of the class library.
struct IReadWriteSync : IUnknown {
  static constexpr GUID kIID = MakeGuid("{7B108C52-1D8F-4CDB-9CDF-57E071193D3F}");
  using Inherited = IUnknown;

  virtual void BeginRead() = 0;
  virtual void EndRead() = 0;
  // Always true: no writer ever waited for another to finish first.
  virtual bool BeginWrite() = 0;
  virtual void EndWrite() = 0;

protected:
  ~IReadWriteSync() = default;
};

class TQvCriticalSync : public TComObject<IReadWriteSync>, public ICriticalSync {
public:
  // `name` identifies the lock to readers of the code; the object does not keep it.
  explicit TQvCriticalSync(std::string_view /*name*/) {}

  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }
  bool TryLock() override { return mutex_.try_lock(); }

  void BeginRead() override { mutex_.lock(); }
  void EndRead() override { mutex_.unlock(); }
  bool BeginWrite() override {
    mutex_.lock();
    return true;
  }
  void EndWrite() override { mutex_.unlock(); }

private:
  std::recursive_mutex mutex_;
};

// Holds an ICriticalSync for the scope.
class TCriticalSyncGuard {
public:
  explicit TCriticalSyncGuard(ICriticalSync& sync) : sync_(sync) { sync_.Lock(); }
  ~TCriticalSyncGuard() { sync_.Unlock(); }
  TCriticalSyncGuard(const TCriticalSyncGuard&) = delete;
  TCriticalSyncGuard& operator=(const TCriticalSyncGuard&) = delete;

private:
  ICriticalSync& sync_;
};

}  // namespace qv
