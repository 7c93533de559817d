// The services_queue game run whole in this process over a back-end of a platform with a game
// service and a cloud: the achievement it posts is queued, sent and confirmed, and the cloud's
// answer arrives as asynchronous event 67.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "function/Function_State.h"
#include "function/Function_TuvoServices.h"
#include "os/OS_Services.h"
#include "run/Run_Main.h"
#include "testlib/GameDataBuilder.h"
#include "testlib/InProcessGame.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;

namespace {

std::vector<std::string> g_sent;
CloudCompletion g_pendingCloud = nullptr;

// A platform whose service queues direct posts, confirms every post at once and answers a cloud
// save at the next message pump.
const OSServiceBackend kPlatform = {
    [] {},
    [] { OS_SetAchievementAvailable(true); },
    [](int32_t kind, const char* name, int32_t value) {
      g_sent.push_back(std::to_string(kind) + " " + name + " " + std::to_string(value));
      AchievementQueue_SetState(kAchievementSent);
      return true;
    },
    [](int32_t, const char*) { return true; },
    [](const char* name, float value) { AchievementQueue_Add(1, name, static_cast<int32_t>(value)); },
    [](const char*, float) {},
    [](const char*, int32_t) {},
    [](const char*, const char*, CloudCompletion completion) { g_pendingCloud = completion; },
    [](CloudCompletion) {},
    [](const OSStoreAnswers*) {},
    [](const OSStoreAnswers*, const char*, const char*, int32_t) {},
    [](const OSStoreAnswers*, const char*) {},
    [](const OSStoreAnswers*, const char*) {},
    [](const OSStoreAnswers*) {},
};

void AnswerCloud() {
  if (g_pendingCloud == nullptr) return;
  const CloudCompletion completion = g_pendingCloud;
  g_pendingCloud = nullptr;
  completion(0, 1, "stored", 6);
}

std::string Source(const char* file) {
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/games/services_queue/game/" + file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TuvoServicesGameTest : public RuntimeTest {};

TEST_F(TuvoServicesGameTest, TheQueuedPostIsSentAndTheCloudAnswersAsEvent67) {
  TempDir dir;
  EnvOverride data("XDG_DATA_HOME", dir.file("data").c_str());
  ObjectEntry object;
  object.name = "keeper";
  object.events[0] = {ObjectEvent{0, ActionCode{Source("create.script")}}};
  object.events[7] = {ObjectEvent{67, ActionCode{Source("cloud.script")}}};
  const std::string path = dir.file("services.win");
  ASSERT_TRUE(WriteOneObjectGame(object, path));
  g_sent.clear();
  OS_SetServiceBackend(&kPlatform);
  std::vector<std::string> lines;
  const int status = RunGameInProcess(path, "4", AnswerCloud, &lines);
  OS_SetServiceBackend(nullptr);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(g_sent, std::vector<std::string>{"1 stars 100"});
  EXPECT_EQ(AchievementQueue_Count(), 0);
  std::vector<std::string> seen;
  for (const std::string& text : lines)
    if (text.rfind("achievement_", 0) == 0 || text.rfind("cloud", 0) == 0) seen.push_back(text);
  EXPECT_EQ(seen, (std::vector<std::string>{"achievement_available 1", "cloud_string_save 0",
                                            "cloud id 0 status 1 result stored"}));
}

}  // namespace
