#pragma once
// TConfigObject: the base of every record of the component metadata. Each instance adds the
// size of its own class to a process-wide count of component-storage bytes while it lives, so
// that a template load can say how much memory the configuration it read takes.

#include <cstddef>
#include <cstdint>

namespace qv {

class TConfigObject {
public:
  virtual ~TConfigObject() = default;

  // Allocation of a record counts the size of its class (the size the compiler asks for, which
  // is that of the most derived class) and its release subtracts the same size again.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size) noexcept;

protected:
  TConfigObject() = default;
  TConfigObject(const TConfigObject&) = default;
  TConfigObject& operator=(const TConfigObject&) = default;
};

// The bytes that configuration records take now (all sessions of the process).
std::int64_t ComponentStorageBytes();

}  // namespace qv
