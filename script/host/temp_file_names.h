#pragma once
// The host's temporary file names: the names scripts ask for (TempFilePath) and those the
// editors write their round-trip files to. They are listed with the temporary files of the
// script layer (script/engine/temp_files.h), in the user's private 0700 folder unless the base
// carries its own path.

#include <string>
#include <string_view>

namespace qv {

// A free file name (MakeTempFileName: in the user's private temporary folder unless `base`
// carries its own path), kept in the temporary-file list with its delete flag. The file is not
// created; the list makes sure that no later call hands out the same name, also when the same
// base is asked for again before the file exists. Any thread may call it.
std::string NewTempFileName(std::string_view base, std::string_view extension, bool delete_at_exit);

// Deletes every listed temporary file whose delete flag is set (failures are ignored) and
// empties the list. The host calls it once when it stops.
void DeleteHostTempFiles();

}  // namespace qv
