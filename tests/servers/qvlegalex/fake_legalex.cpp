// A stand-in for the Legalex timeline import library, built by the tests under its real name.
// It serves timelines from the "TL.DAT" of the data folder it is asked about, a text of its own:
// blocks of lines separated by an empty line; a block's first line is the timeline's header,
// whose field 0 (tab-separated) is its code and field 3 the code of its parent; the other lines
// of the block are the timeline's records as the library hands them out. A line
// "RELEASE<tab>year<tab>month<tab>day" gives the release date. Timelines are answered joined by
// CR LF, the header first. Built with QV_FAKE_WITHOUT_RELEASE_DATE it lacks that entry point.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> DataLines(const char* folder) {
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '/') path += '/';
  path += "TL.DAT";
  std::vector<std::string> lines;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return lines;
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::fclose(file);
  return lines;
}

std::string Field(const std::string& line, int index) {
  std::size_t from = 0;
  for (int i = 0; i < index; ++i) {
    from = line.find('\t', from);
    if (from == std::string::npos) return {};
    ++from;
  }
  return line.substr(from, line.find('\t', from) - from);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int _lxTLSubLoadTimeline1(const char* folder, const char* code, char* buffer,
                                                                 int size) {
  const std::vector<std::string> lines = DataLines(folder);
  std::string text;
  bool found = false;
  bool at_block_start = true;
  for (const std::string& line : lines) {
    if (line.empty()) {
      if (found) break;
      at_block_start = true;
      continue;
    }
    if (at_block_start && Field(line, 0) == code) found = true;
    at_block_start = false;
    if (found) text += (text.empty() ? "" : "\r\n") + line;
  }
  if (!found) return 0;
  const int needed = static_cast<int>(text.size()) + 1;
  if (!buffer) return needed;
  if (size < needed) return 0;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return needed;
}

#ifndef QV_FAKE_WITHOUT_RELEASE_DATE
__attribute__((visibility("default"))) int _lxTLSubGetReleaseDate(const char* folder, int* year, int* month, int* day) {
  for (const std::string& line : DataLines(folder)) {
    if (Field(line, 0) != "RELEASE") continue;
    *year = std::atoi(Field(line, 1).c_str());
    *month = std::atoi(Field(line, 2).c_str());
    *day = std::atoi(Field(line, 3).c_str());
    return 0;
  }
  return 1;
}
#endif

// Bound by the server and never called.
__attribute__((visibility("default"))) int _lxTLSubOpen() { return 0; }
__attribute__((visibility("default"))) int _lxTLSubClose() { return 0; }
__attribute__((visibility("default"))) int _lxTLSubGetTimelineCountH() { return 0; }
__attribute__((visibility("default"))) int _lxTLSubGetTimelineCount() { return 0; }
__attribute__((visibility("default"))) int _lxTLSubLoadTimelineH1() { return 0; }

}  // extern "C"
