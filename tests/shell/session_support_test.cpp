// The system component's SupportInformation through the shell's report.

#include "shell/session_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "config/system_component.h"
#include "platform/rtl/format_settings.h"

namespace qv {
namespace {

TEST(SessionSupport, TheSystemComponentReportsItsSessionThroughTheInstalledReport) {
  TFormatSettingsOverride keep_settings{FormatSettings()};
  TQvConfiguration session;
  // Declared after session, so the component is destroyed before the session it was built on.
  auto system = std::make_unique<TSystemComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = &session;
  build.key_list = &keys;
  system->CreateFromTemplate(build);

  // Removes any hook already installed, so that the property reads as empty first and the text
  // below can come only from the installed report. The earlier hook is kept for the last line.
  TSupportInformationHook before = SetSupportInformationHook({});
  EXPECT_EQ(GetPropValue(*system, "SupportInformation").ToString(), "");
  InstallSystemSupportInformation();
  const std::string text = GetPropValue(*system, "SupportInformation").ToString();
  EXPECT_NE(text.find("--- Configuration Information ---"), std::string::npos) << text;
  // The session is new and nothing has logged in, so the report must say so and count no open
  // databases.
  EXPECT_NE(text.find("   | Not logged in"), std::string::npos) << text;
  EXPECT_NE(text.find("   | Databases open: 0"), std::string::npos) << text;
  SetSupportInformationHook(std::move(before));
}

}  // namespace
}  // namespace qv
