#include "controls/our_ole_ctnrs.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <charconv>
#include <cstring>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

constexpr char kSignature[4] = {'B', 'D', 'O', 'C'};
constexpr const char* kEmptyContainer = "Operation not allowed on an empty OLE container";
constexpr int kPrimaryVerb = -65536;

std::uint32_t ReadUInt32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void AppendUInt32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string DefaultValue(TRegistry& registry, const std::string& key) {
  if (!registry.OpenKeyReadOnly(key)) return {};
  std::string value;
  try {
    value = registry.ReadString("");
  } catch (const std::exception&) {
    // A key without a text default has none.
  }
  registry.CloseKey();
  return value;
}

}  // namespace

TOleStreamData ReadOleStream(std::string_view bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), kSignature, 4) != 0) throw EOleError("Invalid stream format");
  TOleStreamData data;
  data.DrawAspect = ReadUInt32(bytes, 4);
  const std::uint32_t size = ReadUInt32(bytes, 8);
  if (size > bytes.size() - 12) throw EOleError("Invalid stream format");
  data.Storage.assign(bytes.substr(12, size));
  return data;
}

std::string WriteOleStream(const TOleStreamData& data) {
  std::string out(kSignature, 4);
  AppendUInt32(out, data.DrawAspect);
  AppendUInt32(out, static_cast<std::uint32_t>(data.Storage.size()));
  out += data.Storage;
  return out;
}

TDocumentFilter DocumentFilterOf(const std::string& class_name) {
  TDocumentFilter result;
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  std::string prog_id = class_name;
  if (!prog_id.empty() && registry.KeyExists(prog_id + "\\CurVer"))
    prog_id = DefaultValue(registry, prog_id + "\\CurVer");
  std::vector<std::string> entries;
  if (!prog_id.empty() && registry.OpenKeyReadOnly("")) {
    const std::vector<std::string> keys = registry.GetKeyNames();
    registry.CloseKey();
    for (const std::string& key : keys) {
      if (key.empty() || key[0] != '.') continue;
      if (DefaultValue(registry, key) != prog_id) continue;
      if (!registry.KeyExists(prog_id + "\\DocObject") || !registry.KeyExists(prog_id)) continue;
      const std::string upper = UpperCase(key);
      entries.push_back(DefaultValue(registry, prog_id) + " (*" + key + ")|*" + upper);
      if (result.DefaultExt.empty()) result.DefaultExt = upper.substr(1);
    }
  }
  if (entries.empty()) {
    result.Filter = "Generic DocFile (*.*)|*.*";
    return result;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) result.Filter += (i ? "|" : "") + entries[i];
  return result;
}

// --- TOurOleContainer ---------------------------------------------------------------------

TOurOleContainer::TOurOleContainer(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void TOurOleContainer::LoadFromStream(std::string_view bytes) {
  DestroyObject();
  object_ = ReadOleStream(bytes);
  Modified = false;
  update();
}

std::string TOurOleContainer::SaveToStream() const {
  if (!object_) throw EOleError(kEmptyContainer);
  return WriteOleStream(*object_);
}

void TOurOleContainer::SaveAsDocument(const std::string& file_name) const {
  const std::string bytes = SaveToStream();
  QFile file(QString::fromStdString(file_name));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
    throw EFCreateError("Cannot create file \"" + file_name + "\". " + file.errorString().toStdString());
}

void TOurOleContainer::DestroyObject() {
  object_.reset();
  update();
}

void TOurOleContainer::DoVerb(int index) {
  if (!object_) throw EOleError(kEmptyContainer);
  if (index == kPrimaryVerb) index = 0;
  if (index >= 0 && index >= VerbCount()) throw EOleError("Invalid object verb");
  // Standard verbs (negative numbers) need the object's server, which this platform lacks.
  throw EOleError("Invalid object verb");
}

ComPtr<IDispatch> TOurOleContainer::OleObjectInterface() const {
  if (!object_) throw EOleError(kEmptyContainer);
  return {};
}

bool TOurOleContainer::ObjectPropertiesDialog() {
  if (!object_) throw EOleError(kEmptyContainer);
  return false;
}

void TOurOleContainer::CopyObject() {
  if (!object_) throw EOleError(kEmptyContainer);
}

void TOurOleContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  if (object_) painter.drawText(rect(), Qt::AlignCenter, "(storage)");
}

void TOurOleContainer::mousePressEvent(QMouseEvent* event) {
  // An empty container ignores left presses.
  if (Empty() && event->button() == Qt::LeftButton) return event->ignore();
  QWidget::mousePressEvent(event);
}

void TOurOleContainer::keyPressEvent(QKeyEvent* event) { event->accept(); }

// --- TOurOleControl -----------------------------------------------------------------------

std::uint32_t RegisteredMiscStatus(const CLSID& clsid, std::uint32_t aspect) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  const std::string key = "CLSID\\" + GuidToString(clsid) + "\\MiscStatus";
  for (const std::string& path : {key + "\\" + std::to_string(aspect), key}) {
    if (!registry.KeyExists(path)) continue;
    const std::string value = Trim(DefaultValue(registry, path));
    std::uint32_t status = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), status);
    return error == std::errc() && end == value.data() + value.size() ? status : 0;
  }
  return 0;
}

TOurOleControl::TOurOleControl(TqvOleCtrl* owner, const TControlData& data) : FQvControl(owner) {
  constexpr DWORD kContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  SetErrorInfo(0, nullptr);  // what the COM layer reports is this creation's
  ComPtr<IUnknown> object;
  HRESULT hr = S_OK;
  if (data.LicenseKey.empty()) {
    hr = CoCreateInstance(data.ClassID, nullptr, kContext, IUnknown::kIID, object.PutVoid());
  } else {
    ComPtr<IClassFactory2> factory;
    hr = CoGetClassObject(data.ClassID, kContext, IClassFactory2::kIID, factory.PutVoid());
    if (SUCCEEDED(hr) && !factory) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr))
      hr = factory->CreateInstanceLic(nullptr, nullptr, IUnknown::kIID, BStr(data.LicenseKey), object.PutVoid());
  }
  OleCheck(hr);
  if (object) object->QueryInterface(IDispatch::kIID, object_.PutVoid());
  const std::uint32_t status = RegisteredMiscStatus(data.ClassID, 1);
  tab_stop_ = (status & (OLEMISC_ACTSLIKELABEL | OLEMISC_NOUIACTIVATE)) == 0;
}

}  // namespace qv
