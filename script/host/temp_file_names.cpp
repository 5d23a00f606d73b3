#include "script/host/temp_file_names.h"

#include <mutex>

#include "script/engine/temp_files.h"

namespace qv {

std::string NewTempFileName(std::string_view base, std::string_view extension, bool delete_at_exit) {
  // Choosing and listing are one step, so that two callers never get the same free name.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::string name = MakeTempFileName(base, extension);
  AddTempFile(name, delete_at_exit);
  return name;
}

void DeleteHostTempFiles() { DeleteTempFiles(); }

}  // namespace qv
