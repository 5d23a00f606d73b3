#pragma once
// The byte formats a drop carries that the Drop object reads itself: the file list of a file
// drop (CF_HDROP: a DROPFILES header, then the names, each ended by a zero character, the list
// ended by an empty name) and the text of a Notes document link.
//
// Both come from other programs: every length and offset is checked against the bytes there
// are, and damaged input raises Exception with a clear text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The size of the DROPFILES header: the offset of the names (32 bits), the drop point (two
// 32-bit numbers), the non-client flag and the wide-names flag (32 bits each).
constexpr std::size_t kDropFilesHeaderSize = 20;

// The file names of a file list, as UTF-8 texts (wide names are UTF-16, narrow ones 8-bit).
// Raises "The file list of the drop is damaged." when the header or a name runs past the
// bytes.
std::vector<std::string> ReadDropFileList(std::string_view bytes);
// A file list of `names` with wide names, as the program hands one out.
std::vector<std::uint8_t> BuildDropFileList(const std::vector<std::string>& names);

// The parts of a Notes document link.
struct TNotesLink {
  std::string NoteUNID, ReplicaID, ViewUNID, DatabaseName, NoteID, ViewID;
};
// Decodes "Notes.Link!" followed by the link's bytes as pairs of hexadecimal digits. Raises
// "This is not a ligitimate notes link", "Ran out of characters while decoding a notes link."
// or "Got invalid characters while decoding a notes link.".
TNotesLink DecodeNotesLink(std::string_view text);

}  // namespace qv
