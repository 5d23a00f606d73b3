// Feeds arbitrary bytes to the reader of the local configuration file "qvdesk.dat" and of the
// compiled-script cache behind it: neither may crash, leak or allocate what a damaged length
// claims. Whatever loads is written, read and written again, and both writes must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "config/component_template_list.h"
#include "config/config_stream.h"
#include "config/qv_configuration.h"
#include "foundation/program_errors.h"

namespace {

struct TQuiet : qv::IProgramErrorSink {
  bool AcceptsReport(qv::TQvConfiguration*) override { return true; }
  void Display(const std::string&) override {}
};

// Keeps the pictures of the snapshot as the bytes it holds (decoding them is the GUI library's).
struct TBytePictures : qv::INamedGraphics {
  std::map<std::string, std::string> pictures;
  void ClearPictures() override { pictures.clear(); }
  bool AddIcon(const std::string& name, std::string_view bytes) override {
    pictures[name] = std::string(bytes);
    return true;
  }
  void AddBitmap(const std::string& name, std::string_view bmp) override { pictures[name] = std::string(bmp); }
  void ForEachBitmap(const std::function<void(const std::string&, std::string_view)>& fn) const override {
    for (const auto& [name, bytes] : pictures) fn(name, bytes);
  }
  int PictureEntries() const override { return static_cast<int>(pictures.size()); }
  void ClearFonts() override {}
  void AddFont(const std::string&, const qv::TFontRow&) override {}
  int FontEntries() const override { return 0; }
};

std::string Saved(const qv::TQvComponentTemplateList& list) {
  qv::TMemoryStream out;
  list.SaveToStream(out);
  return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TQuiet quiet;
  qv::SetProgramErrorSink(&quiet);
  qv::TQvConfiguration session(std::make_unique<TBytePictures>());
  qv::TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<std::int64_t>(size));
  stream.SetPosition(0);
  try {
    qv::TQvComponentTemplateList list(session);
    if (!list.LoadFromStream(stream)) return 0;
    (void)list.LoadScriptCache(session, stream);
    // A snapshot that loads writes itself back the same way every time.
    const std::string first = Saved(list);
    qv::TMemoryStream again;
    again.WriteBuffer(first.data(), static_cast<std::int64_t>(first.size()));
    again.SetPosition(0);
    qv::TQvComponentTemplateList reread(session);
    if (!reread.LoadFromStream(again) || Saved(reread) != first) std::abort();
  } catch (const std::exception&) {
    // Damaged data raises; that is the expected answer.
  }
  return 0;
}
