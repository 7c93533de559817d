// A game run whole in this process over the test store: its activation, a purchase and a
// consumption each come back from a store thread and reach the game as event 66.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "os/OS_Services.h"
#include "testlib/GameDataBuilder.h"
#include "testlib/InProcessGame.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;

namespace {

// Counts how many entries of the fake service's call list have been answered so far. It is reset
// to 0 before each run because OS_ResetFakeServices empties that list, and a stale count would
// skip the new calls.
size_t g_answered = 0;

// At every message pump: answers each store call made since the last pump from a thread of the
// store's own.
void AnswerStore() {
  // The loop checks the list's size again on every pass, so every call recorded before this pump
  // ends gets one answer, in the order the calls were made.
  const std::vector<std::string>& calls = OS_FakeServiceState().calls;
  for (; g_answered < calls.size(); ++g_answered) {
    // The call text is copied because the store thread captures it by value and must not point
    // into a vector that can grow.
    const std::string call = calls[g_answered];
    const OSStoreAnswers* answers = OS_FakeServiceState().storeAnswers;
    // Each answer comes from a fresh thread, as a real store's would, rather than from the game's
    // own thread.
    std::thread store([call, answers] {
      if (call == "store_activate") {
        answers->storeStatus(0);
      } else if (call.rfind("store_purchase coins|level 3|", 0) == 0) {
        // The purchase index after the last '|' is echoed back as purchaseIndex, so the answer
        // lands on the purchase slot the game's acquire returned.
        const std::string index = call.substr(call.rfind('|') + 1);
        answers->purchase((R"({"productId": "coins", "orderId": "A-1", "purchaseToken": "tok", "purchaseState": 0,
                              "response": 0, "purchaseTime": 1700000000.5, "purchaseIndex": )" +
                           index + "}")
                              .c_str());
      } else if (call == "store_consume coins") {
        // The token matches the purchase's "tok", so the consumption frees that purchase, and
        // iap_is_purchased then reads 0.
        answers->consume(R"({"productId": "coins", "token": "tok", "consumed": true})");
      }
    });
    // Joining straight away means the answer is queued before this pump returns, and answers never
    // arrive out of call order.
    store.join();
  }
}

// Run by the object's create event: declares one consumable product and asks for activation, which
// becomes the first store call.
constexpr char kCreate[] = R"(
iap_activate('{"coins": {"title": "Coins", "price": 0.99, "type": "consumable"}}');
)";

// Handler for the asynchronous store event. Each answer type starts the next request: the status
// answer (type 0) acquires, the purchase answer (type 2) reads the details and consumes, and the
// consumption answer (type 3) ends the chain. Every step prints one line for the test to match.
constexpr char kStore[] = R"(
var type;
type = ds_map_find_value(async_load, "type");
if (type == 0) {
  show_debug_message("status " + string(ds_map_find_value(async_load, "status")) + " store " + string(iap_status()));
  show_debug_message("acquire " + string(iap_acquire("coins", "level 3")));
}
if (type == 2) {
  show_debug_message("purchase " + string(ds_map_find_value(async_load, "index")) + " response "
    + string(ds_map_find_value(async_load, "response")) + " purchased " + string(iap_is_purchased("coins")));
  var details;
  details = ds_map_create();
  iap_purchase_details("A-1", details);
  show_debug_message("order " + ds_map_find_value(details, "order") + " time " + string(ds_map_find_value(details, "time")));
  iap_consume("coins");
}
if (type == 3) {
  show_debug_message("consumed " + ds_map_find_value(async_load, "product") + " "
    + string(ds_map_find_value(async_load, "consumed")) + " purchased " + string(iap_is_purchased("coins"))
    + " store " + string(iap_status()));
}
)";

class IAPGameTest : public RuntimeTest {};

TEST_F(IAPGameTest, ActivationPurchaseAndConsumptionReachTheGame) {
  TempDir dir;
  // Points the game's data directory into the temporary directory so the run writes nothing
  // outside it.
  EnvOverride data("XDG_DATA_HOME", dir.file("data").c_str());
  ObjectEntry object;
  object.name = "shop";
  // Event slot 0, sub-event 0 holds the create code; slot 7, sub-event 66 holds the store handler.
  object.events[0] = {ObjectEvent{0, ActionCode{kCreate}}};
  object.events[7] = {ObjectEvent{66, ActionCode{kStore}}};
  const std::string path = dir.file("shop.win");
  ASSERT_TRUE(WriteOneObjectGame(object, path));
  // The fake back-end goes in before the run and comes out right after it, so later tests get the
  // platform's store again.
  OS_ResetFakeServices();
  OS_SetServiceBackend(OS_FakeServiceBackend());
  g_answered = 0;
  std::vector<std::string> lines;
  // AnswerStore is handed in as the per-pump hook, which is what lets the game's store calls be
  // answered during the run.
  const int status = RunGameInProcess(path, "6", AnswerStore, &lines);
  OS_SetServiceBackend(nullptr);
  // The calls are copied before the reset clears them.
  const std::vector<std::string> calls = OS_FakeServiceState().calls;
  OS_ResetFakeServices();
  ASSERT_EQ(status, 0);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"store_activate", "store_purchase coins|level 3|0", "store_consume coins"}));
  std::vector<std::string> seen;
  // Keeps only the lines printed by the handler, picked by their five prefixes; any other output
  // of the run is ignored.
  for (const std::string& text : lines)
    for (const char* start : {"status", "acquire", "purchase", "order", "consumed"})
      if (text.rfind(start, 0) == 0) seen.push_back(text);
  // The purchase time 1700000000.5 reads back as 1700000000, and "purchased 0" shows that the
  // consumption cleared the purchase.
  EXPECT_EQ(seen, (std::vector<std::string>{"status 0 store 1", "acquire 0", "purchase 0 response 0 purchased 1",
                                            "order A-1 time 1700000000", "consumed coins 1 purchased 0 store 1"}));
}

}  // namespace
