#include "script/ovra/session_builtins.h"

#include <dlfcn.h>

#include <QFont>
#include <QImage>
#include <QPrinterInfo>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "automation/database_objects.h"
#include "automation/ovra_strings.h"
#include "automation/wrapper_cache.h"
#include "config/component_classes.h"
#include "config/gui/named_graphics.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "foundation/string_utils.h"
#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_array.h"
#include "script/ovra/builtin_values.h"

namespace qv::ovra {

namespace {

constexpr DISPID kShowNotebook = 0x124;

TQvConfiguration& SessionOf(const TOvraCall& call) {
  TQvConfiguration* session = call.host.Session();
  if (!session) throw Exception("There is no session.");
  return *session;
}

Variant DispatchResult(ComPtr<IDispatch> object) { return Variant(object.Get()); }

// ---------------------------------------------------------------- session objects

Variant ApplicationFn(TOvraCall& call) { return DispatchResult(SessionApplication(call.host.Session())); }
Variant OvraObjectFn(TOvraCall& call) { return DispatchResult(call.host.HostDispatch()); }
Variant SystemFn(TOvraCall& call) { return DispatchResult(SessionSystem(call.host.Session())); }

Variant ActiveDatabaseFn(TOvraCall& call) {
  TQvConfiguration& session = SessionOf(call);
  return DispatchResult(NewDatabaseDispatch(&session, session.ActiveDatabase()));
}
Variant ConfigDatabaseFn(TOvraCall& call) {
  TQvConfiguration& session = SessionOf(call);
  return DispatchResult(NewDatabaseDispatch(&session, session.ConfigDatabase()));
}
Variant DataDatabaseFn(TOvraCall& call) {
  TQvConfiguration& session = SessionOf(call);
  return DispatchResult(NewDatabaseDispatch(&session, session.DataDatabase()));
}
Variant SessionFn(TOvraCall& call) { return DispatchResult(NewConfigSessionDispatch(SessionOf(call))); }

// ---------------------------------------------------------------- fonts and pictures

TFontDesc DescOf(const QFont& font) {
  TFontDesc desc;
  desc.name = font.family().toStdString();
  desc.size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
  desc.weight = static_cast<std::int32_t>(font.weight());
  desc.italic = font.italic();
  desc.underline = font.underline();
  desc.strikethrough = font.strikeOut();
  return desc;
}

Variant GetPropertyFontFn(TOvraCall& call) {
  TQvConfiguration& session = SessionOf(call);
  TQvFontHolder& font = call.host.HostState().font;
  // A name filed without a font leaves the font as it was.
  if (std::unique_ptr<TQvFont> named = GetFontProperty(session, TextArg(call.Arg(0)))) font.Assign(DescOf(named->font));
  return DispatchResult(ObjectToDispatch(&font));
}

Variant GetPropertyIconFn(TOvraCall& call) {
  TQvConfiguration& session = SessionOf(call);
  TQvPictureHolder& picture = call.host.HostState().picture;
  if (std::unique_ptr<QImage> named = GetBitmapProperty(session, TextArg(call.Arg(0))))
    picture.AssignBitmap(named->width(), named->height());
  else
    picture.Clear();
  return DispatchResult(ObjectToDispatch(&picture));
}

// ---------------------------------------------------------------- printers and versions

std::mutex printer_source_lock;
TPrinterNamesSource& PrinterSource() {
  static TPrinterNamesSource source;
  return source;
}

std::vector<std::string> PrinterNames() {
  TPrinterNamesSource source;
  {
    std::lock_guard lock(printer_source_lock);
    source = PrinterSource();
  }
  if (source) return source();
  std::vector<std::string> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
  return names;
}

Variant PrintersFn(TOvraCall&) {
  const std::vector<std::string> names = PrinterNames();
  if (names.empty()) return Variant::Null();
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) array->Put({static_cast<LONG>(i)}, Variant(names[i]));
  return VariantArrayToDispatch(Variant::FromArray(std::move(array)));
}

Variant WindowsMajorVersionFn(TOvraCall&) { return Variant(kWindowsVersion.major); }
Variant WindowsMinorVersionFn(TOvraCall&) { return Variant(kWindowsVersion.minor); }
Variant WindowsBuildNumberFn(TOvraCall&) { return Variant(kWindowsVersion.build); }
Variant WindowsPlatformIDFn(TOvraCall&) { return Variant(kWindowsVersion.platform_id); }

Variant QuorviaVersionMSFn(TOvraCall& call) { return Variant(static_cast<std::int32_t>(call.host.ProgramVersionMS())); }
Variant QuorviaVersionLSFn(TOvraCall& call) { return Variant(static_cast<std::int32_t>(call.host.ProgramVersionLS())); }

Variant CompareVersionFn(TOvraCall& call, bool at_least) {
  return Variant(VersionAgainstProgram(call.host.ProgramVersionMS(), call.host.ProgramVersionLS(), IntArg(call.Arg(0)),
                                       IntArg(call.Arg(1)), IntArg(call.Arg(2)), IntArg(call.Arg(3)), at_least));
}
Variant IsVersionAtLeastFn(TOvraCall& call) { return CompareVersionFn(call, true); }
Variant IsVersionAtMostFn(TOvraCall& call) { return CompareVersionFn(call, false); }

// ---------------------------------------------------------------- the NetWare login

using TCreateContextHandle = int (*)(void** context);
using TFreeContext = int (*)(void* context);
using TWhoAmI = int (*)(void* context, char* object_name);
using TGetContext = int (*)(void* context, int key, void* value);
using TSetContext = int (*)(void* context, int key, void* value);

constexpr int kContextFlags = 1;
constexpr std::uint32_t kTypelessNames = 16;
constexpr std::uint32_t kCanonicalizeNames = 4;

std::string ErrorText(const char* format, int error) {
  char text[96];
  std::snprintf(text, sizeof text, format, error);
  return text;
}

std::string ReadNetWareLogin() {
  dlerror();
  // A bare name: dlopen looks where the system keeps libraries, not in the working folder.
  void* library = dlopen(kNetWareLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    throw Exception(error ? error : std::string(kNetWareLibrary) + ": " + std::strerror(ENOENT));
  }
  struct TClose {
    void* library;
    ~TClose() { dlclose(library); }
  } close{library};
  auto bind = [library](const char* name) {
    void* entry = dlsym(library, name);
    if (!entry) throw Exception(std::string("Novell: Unable to link to ") + name + " in " + kNetWareLibrary);
    return entry;
  };
  auto create = reinterpret_cast<TCreateContextHandle>(bind("NWDSCreateContextHandle"));
  auto free_context = reinterpret_cast<TFreeContext>(bind("NWDSFreeContext"));
  auto who_am_i = reinterpret_cast<TWhoAmI>(bind("NWDSWhoAmI"));
  auto get_context = reinterpret_cast<TGetContext>(bind("NWDSGetContext"));
  auto set_context = reinterpret_cast<TSetContext>(bind("NWDSSetContext"));

  void* context = nullptr;
  if (create(&context) != 0) throw Exception("Unable to create context handle.");
  struct TFree {
    TFreeContext free_context;
    void* context;
    ~TFree() { free_context(context); }
  } free_at_end{free_context, context};
  std::uint32_t flags = 0;
  if (const int error = get_context(context, kContextFlags, &flags); error != 0)
    throw Exception(ErrorText("Unable to get context flags with error %d.", error));
  flags &= ~(kTypelessNames | kCanonicalizeNames);
  if (const int error = set_context(context, kContextFlags, &flags); error != 0)
    throw Exception(ErrorText("Unable to changed context flags with error %d.", error));
  char name[2048] = {};
  if (const int error = who_am_i(context, name); error != 0)
    throw Exception(ErrorText("Unable to retrieve NOVELL who am I with error %d.", error));
  return std::string(name, strnlen(name, sizeof name));
}

const std::string& NetWareLogin(TOvraHostState& state) {
  if (state.novell_text.empty()) state.novell_text = ReadNetWareLogin();
  return state.novell_text;
}

Variant NovellInfoStringFn(TOvraCall& call) { return Variant(NetWareLogin(call.host.HostState())); }

Variant NovellInfoFn(TOvraCall& call) {
  TOvraHostState& state = call.host.HostState();
  if (state.novell_text.empty() || !state.novell_list) {
    const std::unique_ptr<TStringList> parts = SplitBySeparators(NetWareLogin(state), {"."});
    auto list = std::make_unique<TReflectedStringList>();
    list->AddStrings(*parts);
    state.novell_list = std::move(list);
  }
  return DispatchResult(StringsToDispatch(state.novell_list.get()));
}

// ---------------------------------------------------------------- navigation

Variant RedirectToNotebookFn(TOvraCall& call) {
  ComPtr<IDispatch> application = SessionApplication(&SessionOf(call));
  if (!application) throw Exception("The session has no Application object.");
  Variant args[] = {Plain(call.Arg(0)), Plain(call.Arg(1)), Plain(call.Arg(2))};
  Variant notebook;
  InvokeByDispId(application.Get(), kShowNotebook, DISPATCH_METHOD, args, &notebook);
  return {};
}

constexpr const char* kName[] = {"name"};
constexpr const char* kVersion[] = {"major", "minor", "release", "build"};
constexpr const char* kRedirect[] = {"aNotebookKey", "aGridIDs", "aQuery", "newWindow", "mode"};
constexpr std::span<const char* const> kNone;

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;
constexpr TOvraMemberKind kG = TOvraMemberKind::kGetProperty;

constexpr TOvraBuiltin kRows[] = {
    {"Application", 0x116, kG, kNone, 0, &ApplicationFn},
    {"OvraObject", 0x118, kG, kNone, 0, &OvraObjectFn},
    {"System", 0x11E, kG, kNone, 0, &SystemFn},
    {"ActiveDatabase", 0x11F, kG, kNone, 0, &ActiveDatabaseFn},
    {"Session", 0x120, kG, kNone, 0, &SessionFn},
    {"GetPropertyIcon", 0x140, kM, kName, 1, &GetPropertyIconFn},
    {"GetPropertyFont", 0x141, kM, kName, 1, &GetPropertyFontFn},
    {"Printers", 0x147, kG, kNone, 0, &PrintersFn},
    {"WindowsMajorVersion", 0x148, kG, kNone, 0, &WindowsMajorVersionFn},
    {"WindowsMinorVersion", 0x149, kG, kNone, 0, &WindowsMinorVersionFn},
    {"WindowsBuildNumber", 0x14A, kG, kNone, 0, &WindowsBuildNumberFn},
    {"WindowsPlatformID", 0x14B, kG, kNone, 0, &WindowsPlatformIDFn},
    {"ConfigDatabase", 0x153, kG, kNone, 0, &ConfigDatabaseFn},
    {"DataDatabase", 0x154, kG, kNone, 0, &DataDatabaseFn},
    {"QuorviaVersionMS", 0x15F, kG, kNone, 0, &QuorviaVersionMSFn},
    {"QuorviaVersionLS", 0x160, kG, kNone, 0, &QuorviaVersionLSFn},
    {"IsVersionAtLeast", 0x161, kM, kVersion, 4, &IsVersionAtLeastFn},
    {"IsVersionAtMost", 0x162, kM, kVersion, 4, &IsVersionAtMostFn},
    {"NovellInfo", 0x16C, kG, kNone, 0, &NovellInfoFn},
    {"NovellInfoString", 0x16D, kG, kNone, 0, &NovellInfoStringFn},
    {"RedirectToNotebook", 0x180, kM, kRedirect, 3, &RedirectToNotebookFn},
};

}  // namespace

std::span<const TOvraBuiltin> SessionBuiltins() { return kRows; }

bool VersionAgainstProgram(std::uint32_t program_ms, std::uint32_t program_ls, std::int32_t major, std::int32_t minor,
                           std::int32_t release, std::int32_t build, bool at_least) {
  // High half signed, low half unsigned.
  const auto version = [](std::uint32_t high, std::uint32_t low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
  };
  const auto half = [](std::int32_t upper, std::int32_t lower) {
    return (static_cast<std::uint32_t>(upper) << 16) + static_cast<std::uint16_t>(lower);
  };
  const std::int64_t program = version(program_ms, program_ls);
  std::int64_t reference = program;
  bool reversed = false;
  std::uint32_t low = half(release, build);
  if ((program_ms >> 16) >= 98) {
    reference = program;
  } else if (major >= 2000) {
    reference = version(0, 0x07D40069);
  } else if (major >= 98) {
    reference = version(0, 0x0064002E);
  } else {
    low = half(build, release);
    reversed = true;
  }
  const std::int64_t given = version(half(major, minor), low);
  return at_least != reversed ? given >= reference : given <= reference;
}

TPrinterNamesSource SetPrinterNamesSource(TPrinterNamesSource source) {
  std::lock_guard lock(printer_source_lock);
  return std::exchange(PrinterSource(), std::move(source));
}

ComPtr<IDispatch> SessionApplication(TQvConfiguration* session) {
  ISessionAppConfig* config = session ? session->AppConfig() : nullptr;
  return ComPtr<IDispatch>(config ? config->ApplicationDispatch() : nullptr);
}

ComPtr<IDispatch> SessionSystem(TQvConfiguration* session) {
  TSystemComponent* system = session ? session->SystemComponentObject() : nullptr;
  return system ? ObjectToDispatch(system) : nullptr;
}

}  // namespace qv::ovra
