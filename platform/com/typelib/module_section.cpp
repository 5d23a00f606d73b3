/*
 * Finds the type library with a given index in the ".qvtypelib" section of a 64-bit little-endian
 * ELF module. All bytes come through the caller's reader, in steps: header, section table, section
 * names, then the entries one after another. Offsets and sizes taken from the file are checked
 * before they index memory or set the size of a buffer. Only the entry asked for is read in full;
 * those before it are skipped by their size.
 */
#include "platform/com/typelib/module_section.h"

#include <elf.h>

#include <cstring>

namespace qv {

namespace {

constexpr char kSectionName[] = ".qvtypelib";
constexpr char kTag[] = "QVTLIB01";
// Leaves out the terminating zero: the tag takes 8 bytes in the file, and with the 4-byte size an
// entry head is 12.
constexpr std::size_t kTagSize = sizeof kTag - 1;
// A name table larger than any module's; the section count is bounded by its 16 bits.
constexpr std::size_t kMaxNames = 16u << 20;

// An empty range succeeds without asking the reader.
bool ReadAt(const TModuleReader& read, std::uint64_t offset, std::size_t size, void* out) {
  return size == 0 || read(offset, size, out);
}

}  // namespace

bool LooksLikeElf(std::span<const std::uint8_t> head) {
  return head.size() >= 4 && head[0] == ELFMAG0 && head[1] == ELFMAG1 && head[2] == ELFMAG2 && head[3] == ELFMAG3;
}

// `index` counts from 0. On success `image` holds the entry and `what` is empty; on failure
// `image` is empty and `what` gives the reason.
HRESULT ReadModuleTypeLibImage(const TModuleReader& read, std::uint32_t index, std::size_t max_size,
                               std::vector<std::uint8_t>& image, std::string& what) {
  image.clear();
  const auto damaged = [&](const char* reason) {
    what = reason;
    return TYPE_E_INVDATAREAD;
  };
  Elf64_Ehdr header{};
  if (!ReadAt(read, 0, sizeof header, &header) ||
      !LooksLikeElf({reinterpret_cast<const std::uint8_t*>(header.e_ident), 4}))
    return damaged("it is no ELF file");
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
    return damaged("it is no 64-bit little-endian module");
  // The entry size must equal the structure read below, and e_shstrndx is used as an index into
  // the table.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum)
    return damaged("its section table is damaged");
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(read, header.e_shoff, sections.size() * sizeof(Elf64_Shdr), sections.data()))
    return damaged("its section table lies outside the file");
  const Elf64_Shdr& names_section = sections[header.e_shstrndx];
  if (names_section.sh_size > kMaxNames) return damaged("its section names are damaged");
  // The extra zero byte ends the last name even if the file does not, so strcmp stays within the
  // buffer.
  std::vector<char> names(static_cast<std::size_t>(names_section.sh_size) + 1, '\0');
  if (!ReadAt(read, names_section.sh_offset, static_cast<std::size_t>(names_section.sh_size), names.data()))
    return damaged("its section names lie outside the file");
  const Elf64_Shdr* found = nullptr;
  for (const Elf64_Shdr& section : sections) {
    // A name offset outside the table cannot be compared; such a section is passed over rather
    // than failing the module.
    if (section.sh_name >= names_section.sh_size) continue;
    if (std::strcmp(names.data() + section.sh_name, kSectionName) == 0) {
      found = &section;
      break;
    }
  }
  what = "the module carries no type library";
  // A section of another type, such as SHT_NOBITS, may have no bytes in the file to read.
  if (!found || found->sh_type != SHT_PROGBITS) return TYPE_E_ELEMENTNOTFOUND;
  // Walk the entries without holding the whole section.
  std::uint64_t at = 0;
  const std::uint64_t end = found->sh_size;
  std::uint32_t entry = 0;
  while (at < end) {
    std::uint8_t byte = 0;
    if (!ReadAt(read, found->sh_offset + at, 1, &byte))
      return damaged("its type library section lies outside the file");
    // A tag starts with a nonzero byte, so zeros between entries can be skipped one at a time,
    // whatever the alignment.
    if (byte == 0) {  // padding between entries
      ++at;
      continue;
    }
    std::uint8_t head[kTagSize + 4];
    if (end - at < sizeof head || !ReadAt(read, found->sh_offset + at, sizeof head, head) ||
        std::memcmp(head, kTag, kTagSize) != 0)
      return damaged("its type library section is damaged");
    // The size is stored low byte first: 2C 01 00 00 gives 0x12C, which is 300.
    const std::uint32_t size =
        static_cast<std::uint32_t>(head[kTagSize]) | static_cast<std::uint32_t>(head[kTagSize + 1]) << 8 |
        static_cast<std::uint32_t>(head[kTagSize + 2]) << 16 | static_cast<std::uint32_t>(head[kTagSize + 3]) << 24;
    at += sizeof head;
    // Comparing with what is left, rather than adding to `at`, cannot overflow. Skipped entries
    // must keep to max_size too.
    if (size > end - at || size > max_size) return damaged("its type library section is damaged");
    if (entry == index) {
      image.resize(size);
      if (!ReadAt(read, found->sh_offset + at, size, image.data())) {
        image.clear();
        return damaged("its type library section lies outside the file");
      }
      what.clear();
      return S_OK;
    }
    at += size;
    ++entry;
  }
  // The text counts from 1: index 2 reports type library 3.
  what = "the module carries no type library " + std::to_string(index + 1);
  return TYPE_E_ELEMENTNOTFOUND;
}

}  // namespace qv
