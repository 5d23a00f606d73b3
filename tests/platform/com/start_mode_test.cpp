#include "platform/com/start_mode.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(StartMode, SwitchesOfTheCommandLineChooseTheMode) {
  struct Case {
    std::vector<std::string> arguments;
    TStartMode mode;
  };
  const Case cases[] = {
      {{}, TStartMode::kNormal},
      {{"/home/clerk/start.qvs", "qvi://office"}, TStartMode::kNormal},
      {{"-Embedding"}, TStartMode::kAutomation},
      {{"/AUTOMATION", "/home/clerk/start.qvs"}, TStartMode::kAutomation},
      {{"/regserver"}, TStartMode::kRegister},
      {{"-UnRegServer"}, TStartMode::kUnregister},
      {{"/unregserver", "/regserver"}, TStartMode::kRegister},
      {{"-embedding", "/unregserver"}, TStartMode::kUnregister},
      // Only a whole switch counts.
      {{"/regserver2", "--embedding", "embedding", "/automat", "/"}, TStartMode::kNormal},
      {{"/home/regserver"}, TStartMode::kNormal},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(StartModeOf(c.arguments), c.mode);
  }

  const char* argv[] = {"/opt/quorvia/qvdesk", "-Embedding", nullptr};
  ReadStartMode(2, argv);
  EXPECT_EQ(StartMode(), TStartMode::kAutomation);
  const char* plain[] = {"/opt/quorvia/qvdesk"};
  ReadStartMode(1, plain);
  EXPECT_EQ(StartMode(), TStartMode::kNormal);
}

}  // namespace
}  // namespace qv
