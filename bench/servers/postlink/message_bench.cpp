// Opening a 20 MB message and saving its 19 MB attachment (CMsgOnStg, then CAttachment.SaveFile)
// against libgsf reading the same stream directly: the child by name, read to the end.
#include <benchmark/benchmark.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "servers/postlink/msg_on_stg.h"
#include "tests/platform/mapi/message_writer.h"

namespace {

using namespace qv;

// 19 MiB, 19,922,944 bytes: the size of the first attachment's data, and the byte count per
// iteration from which all three benchmarks derive their throughput, so their figures compare
// directly.
constexpr std::size_t kAttachmentSize = 19u << 20;
// 1 MiB for the second attachment. It makes the message larger than what is read and is left out
// of the bytes processed.
constexpr std::size_t kOtherSize = 1u << 20;

// The run's folder, removed with what is in it when the run ends.
struct TBenchFolder {
  // The process id keeps two runs started at once out of each other's folder. The initializer runs
  // before the constructor's body, which needs the finished path.
  std::string path =
      std::filesystem::temp_directory_path().string() + "/qv_postlink_bench_" + std::to_string(::getpid());
  TBenchFolder() { std::filesystem::create_directories(path); }
  ~TBenchFolder() {
    // The overload taking an error code reports a failed removal there instead of throwing, and an
    // exception leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The message file, written once per run.
const std::string& MessageFile() {
  // Must stand before the path: the lambda below writes into this folder, and statics are
  // destroyed in reverse order, so the folder is removed last, at exit.
  static const TBenchFolder bench_folder;
  static const std::string path = [] {
    const std::string& folder = bench_folder.path;
    std::string data(kAttachmentSize, '\0');
    // The cast keeps the low 8 bits. i * 7 alone repeats every 256 bytes; adding i >> 12 shifts
    // the pattern at each 4096-byte step, so byte 0 is 0 and byte 4096 is 28672 + 1, stored as 1.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 12));
    // The large attachment must come first: the benchmarks ask for attachment 0, or for the
    // storage whose name ends in #00000000.
    const std::vector<std::uint8_t> bytes = testing_support::WriteMessage(
        {testing_support::TextProp(PR_SUBJECT, "Large"), testing_support::NumberProp(PR_HASATTACH, 1)},
        {{{testing_support::NumberProp(PR_ATTACH_METHOD, ATTACH_BY_VALUE),
           testing_support::TextProp(PR_ATTACH_FILENAME, "large.bin"),
           testing_support::TextProp(PR_ATTACH_DATA_BIN, data)}},
         {{testing_support::NumberProp(PR_ATTACH_METHOD, ATTACH_BY_VALUE),
           testing_support::TextProp(PR_ATTACH_DATA_BIN, std::string(kOtherSize, 'o'))}}});
    const std::string file = folder + "/large.msg";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a benchmark opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }();
  return path;
}

void BM_MsgOnStgOpenAndSaveFile(benchmark::State& state) {
  // Called ahead of the loop, so writing the message on first use is not timed.
  const std::string& path = MessageFile();
  const std::string target = path + ".saved";
  for (auto _ : state) {
    ComPtr<IStorage> storage;
    if (FAILED(StgOpenStorage(path, STGM_READ, storage.Put()))) state.SkipWithError("open");
    ComPtr<CMsgOnStg> message = MakeComObject<CMsgOnStg>();
    if (FAILED(message->Open(storage.Get()))) state.SkipWithError("message");
    ComPtr<qvpostlink::IQvAttachment> attachment;
    if (FAILED(message->get_Attachment(0, attachment.Put()))) state.SkipWithError("attachment");
    // The target lies beside the message, in the folder removed at exit, and each iteration saves
    // to the same name.
    BStr file(target);
    if (FAILED(attachment->SaveFile(&file))) state.SkipWithError("save");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAttachmentSize));
}
BENCHMARK(BM_MsgOnStgOpenAndSaveFile)->Unit(benchmark::kMillisecond);

void BM_GsfReadStreamDirectly(benchmark::State& state) {
  const std::string& path = MessageFile();
  // Library set-up stays outside the timed loop, as does the buffer that the iterations share.
  gsf_init();
  std::vector<guint8> buffer(1 << 20);
  for (auto _ : state) {
    GsfInput* input = gsf_input_stdio_new(path.c_str(), nullptr);
    GsfInfile* root = gsf_infile_msole_new(input, nullptr);
    GsfInput* folder = gsf_infile_child_by_name(root, "__attach_version1.0_#00000000");
    GsfInput* data = gsf_infile_child_by_name(GSF_INFILE(folder), "__substg1.0_37010102");
    gsf_off_t left = gsf_input_size(data);
    while (left > 0) {
      // gsf_input_read delivers the whole amount asked for or null, so the request may not exceed
      // what is left. With a 1 MiB buffer the 19 MiB attachment takes 19 reads.
      const gsf_off_t piece = std::min<gsf_off_t>(left, static_cast<gsf_off_t>(buffer.size()));
      if (!gsf_input_read(data, static_cast<std::size_t>(piece), buffer.data())) break;
      left -= piece;
    }
    benchmark::DoNotOptimize(buffer.data());
    // Each of the four objects carries a reference of its own from the call that returned it; they
    // are given back in reverse order, children before the containers they were read from.
    g_object_unref(data);
    g_object_unref(folder);
    g_object_unref(root);
    g_object_unref(input);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAttachmentSize));
}
BENCHMARK(BM_GsfReadStreamDirectly)->Unit(benchmark::kMillisecond);

// The same read, with the bytes written to a file as SaveFile writes them: what the library
// itself costs beyond the file system.
void BM_GsfReadStreamIntoAFile(benchmark::State& state) {
  const std::string& path = MessageFile();
  const std::string target = path + ".direct";
  gsf_init();
  std::vector<guint8> buffer(1 << 20);
  for (auto _ : state) {
    GsfInput* input = gsf_input_stdio_new(path.c_str(), nullptr);
    GsfInfile* root = gsf_infile_msole_new(input, nullptr);
    GsfInput* folder = gsf_infile_child_by_name(root, "__attach_version1.0_#00000000");
    GsfInput* data = gsf_infile_child_by_name(GSF_INFILE(folder), "__substg1.0_37010102");
    // Opening with "wb" empties the file left by the previous iteration, so each one writes the
    // full 19 MiB from the start.
    std::FILE* out = std::fopen(target.c_str(), "wb");
    gsf_off_t left = gsf_input_size(data);
    while (left > 0) {
      const gsf_off_t piece = std::min<gsf_off_t>(left, static_cast<gsf_off_t>(buffer.size()));
      if (!gsf_input_read(data, static_cast<std::size_t>(piece), buffer.data())) break;
      std::fwrite(buffer.data(), 1, static_cast<std::size_t>(piece), out);
      left -= piece;
    }
    // Closing inside the loop counts the flush of the C library's buffered bytes in the measured
    // time.
    std::fclose(out);
    g_object_unref(data);
    g_object_unref(folder);
    g_object_unref(root);
    g_object_unref(input);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAttachmentSize));
}
BENCHMARK(BM_GsfReadStreamIntoAFile)->Unit(benchmark::kMillisecond);

}  // namespace
