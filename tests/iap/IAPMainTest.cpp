// The store state, the deferred requests, the store's answers and what they do to the product and
// purchase tables, over this platform's store and over the test back-end.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/VCL.h"
#include "iap/IAP_Main.h"
#include "os/OS_Services.h"
#include "support/Support_Data_Structures.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

namespace {

using Keys = std::map<std::string, std::string>;

// The event maps performed, each as key -> value text (reals "%g", texts quoted).
std::vector<Keys> g_events;

// Callback for ProcessIAPEvents. It turns each event map into text pairs, writing reals with "%g"
// so 0 and -1 read "0" and "-1", and quoting strings so a string "0" differs from a real 0. It
// then destroys the map.
void Record(int32_t mapIndex) {
  Keys keys;
  const CDS_Map* map = DsMap_Get(mapIndex);
  // The next entry is found from the previous entry's key.
  for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->key)) {
    char number[32];
    // The number is always formatted but is used only when the value is not a string.
    std::snprintf(number, sizeof(number), "%g", e->value.real);
    keys[e->key.str] = e->value.Kind() == VALUE_STRING ? "\"" + std::string(e->value.str) + "\"" : number;
  }
  g_events.push_back(keys);
  DsMap_Destroy(mapIndex);
}

class IAPMainTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The debug console is swapped for a recorder so the BILLING lines can be counted; TearDown
    // puts the old one back.
    m_oldDebug = DebugConsole;
    DebugConsole = &m_debug;
    g_events.clear();
    // The fake services are reset so no calls or answers carry over from an earlier test.
    OS_ResetFakeServices();
  }
  void TearDown() override {
    // The back-end is unset before the reset, so nothing still routes to the fake state being
    // cleared.
    OS_SetServiceBackend(nullptr);
    OS_ResetFakeServices();
    DebugConsole = m_oldDebug;
    RuntimeTest::TearDown();
  }

  // Over the test back-end, with the store activated and ready and the products declared.
  void ReadyStore(const char* products = R"({"coins": {"title": "Coins"}, "noads": {"title": "No adverts"}})") {
    // The activation answer (status 0) is delivered on this thread and processed at once, which
    // takes the store to ready. Afterwards events, debug lines and recorded calls are cleared so
    // each test sees only its own.
    OS_SetServiceBackend(OS_FakeServiceBackend());
    IAP_DeclareProductsFromJson(products);
    IAP_RequestActivation();
    Answers()->storeStatus(0);
    ProcessIAPEvents(Record);
    ASSERT_EQ(IAP_StoreState(), kStoreReady);
    g_events.clear();
    m_debug.Clear();
    OS_FakeServiceState().calls.clear();
  }

  // The answer entry points the fake back-end exposes; calling them plays the part of the store.
  static const OSStoreAnswers* Answers() { return OS_FakeServiceState().storeAnswers; }
  static const std::vector<std::string>& Calls() { return OS_FakeServiceState().calls; }

  // Answers the purchase JSON and handles it; the event's keys.
  Keys Purchase(const std::string& json) {
    // The event list is cleared after delivery and before processing, so only this answer's event
    // is kept. An empty Keys means the answer produced no event or more than one.
    IAP_OnPurchase(json.c_str());
    g_events.clear();
    ProcessIAPEvents(Record);
    return g_events.size() == 1 ? g_events[0] : Keys{};
  }

  testsupport::RecordingConsole m_debug;
  tagIConsole* m_oldDebug = nullptr;
};

// No back-end is installed here, so the platform's own store answers with status -1.
TEST_F(IAPMainTest, ThisPlatformsStoreAnswersUnavailableAndRequestsAreIgnored) {
  const int32_t list = DsList_Register(new CDS_List());
  for (const char* id : {"coins", "noads"}) {
    const int32_t map = CreateDsMap({{"id", 0, id}});
    ScriptValue v = RealValue(map);
    DsList_Get(list)->Add(&v);
  }
  ASSERT_TRUE(IAP_DeclareProductsFromList(list));
  IAP_RequestActivation();
  // The state stays activating until the answer is processed.
  EXPECT_EQ(IAP_StoreState(), kStoreActivating);
  ProcessIAPEvents(Record);
  EXPECT_EQ(g_events, (std::vector<Keys>{{{"type", "0"}, {"status", "-1"}}}));
  EXPECT_EQ(IAP_StoreState(), kStoreUnavailable);
  // Even with the store unavailable, acquire still hands out purchase indices 0 and 1; only the
  // request to the store is dropped.
  EXPECT_EQ(IAP_Acquire("coins", "p"), 0);
  EXPECT_EQ(IAP_Acquire("noads", ""), 1);
  EXPECT_EQ(m_debug.Count("BILLING: Request ignored; Store is not available\n"), 2);
  // An undeclared product gets -1 and a different line.
  EXPECT_EQ(IAP_Acquire("gems", ""), -1);
  EXPECT_EQ(m_debug.Count("BILLING(R): Error, product gems does not exist\n"), 1);
  ProcessIAPEvents(Record);
  EXPECT_EQ(g_events.size(), 1u);  // nothing more was answered
  // list + 1 was never registered, so declaring from it fails.
  EXPECT_FALSE(IAP_DeclareProductsFromList(list + 1));
}

TEST_F(IAPMainTest, RequestsWhileActivatingAreDeferredAndRunOnePerStoreAnswer) {
  OS_SetServiceBackend(OS_FakeServiceBackend());
  IAP_DeclareProductsFromJson(R"({"coins": {}, "noads": {}})");
  IAP_RequestActivation();
  // Only the activation reached the store; the next two requests wait.
  EXPECT_EQ(Calls(), std::vector<std::string>{"store_activate"});
  // A deferred acquire still returns its purchase index at once.
  EXPECT_EQ(IAP_Acquire("coins", "one"), 0);
  EXPECT_TRUE(IAP_Consume("noads"));
  EXPECT_EQ(m_debug.Count("BILLING: Request deferred, store isn't available right now\n"), 2);
  EXPECT_EQ(Calls().size(), 1u);
  std::thread store([] { Answers()->storeStatus(0); });
  store.join();
  ProcessIAPEvents(Record);
  EXPECT_EQ(g_events, (std::vector<Keys>{{{"type", "0"}, {"status", "0"}}}));
  // Deferred requests are numbered from 1, and each store answer lets exactly one of them run,
  // leaving the store busy again.
  EXPECT_EQ(m_debug.Count("BILLING: Executing deferred request=1\n"), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"store_activate", "store_purchase coins|one|0"}));
  EXPECT_EQ(IAP_StoreState(), kStoreBusy);
  // The purchase's answer lets the consumption run.
  Purchase(R"({"productId": "coins", "purchaseIndex": 0})");
  EXPECT_EQ(m_debug.Count("BILLING: Executing deferred request=2\n"), 1);
  EXPECT_EQ(Calls().back(), "store_consume noads");
  // An unconsumed answer still frees the store, which goes back to ready.
  Answers()->consume(R"({"productId": "noads", "consumed": false})");
  ProcessIAPEvents(Record);
  EXPECT_EQ(IAP_StoreState(), kStoreReady);
  // A second activation once loaded is ignored, but its products are declared.
  IAP_DeclareProductsFromJson(R"({"gems": {}})");
  IAP_RequestActivation();
  EXPECT_EQ(m_debug.Count("BILLING: Activate request ignored; Store has already loaded\n"), 1);
  // Added after the two declared first, so it gets index 2; the call count staying at 3 shows no
  // second activation was sent.
  EXPECT_EQ(IAP_FindProduct("gems"), 2);
  EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(IAPMainTest, RestoringDropsRequestsUntilTheResultArrives) {
  ReadyStore();
  IAP_RestoreAll();
  EXPECT_EQ(IAP_StoreState(), kStoreRestoring);
  // While restoring, an acquire keeps its index, but neither it nor the activation below reaches
  // the store or prints a line.
  EXPECT_EQ(IAP_Acquire("coins", ""), 0);
  IAP_RequestActivation();
  EXPECT_EQ(Calls(), std::vector<std::string>{"store_restore"});
  EXPECT_TRUE(m_debug.Lines().empty());
  // A purchase reported while restoring leaves the state alone; the result ends the restore.
  Purchase(R"({"productId": "coins", "purchaseState": 0})");
  EXPECT_EQ(IAP_StoreState(), kStoreRestoring);
  // The restore result arrives as event type 4 and returns the store to ready.
  Answers()->restoreResult(1);
  ProcessIAPEvents(Record);
  EXPECT_EQ(g_events.back(), (Keys{{"type", "4"}, {"result", "1"}}));
  EXPECT_EQ(IAP_StoreState(), kStoreReady);
}

TEST_F(IAPMainTest, ProductsAreDeclaredFromJsonText) {
  IAP_DeclareProductsFromJson(
      R"({"coins": {"title": "Coins", "price": 0.5, "type": "consumable", "description": 7},
          "gold": {"id": "gold2", "price": "1 EUR"}, "plain": "x"})");
  ASSERT_EQ(IAP_ProductCount(), 3);
  const IAPProduct_Class* coins = IAP_Product(IAP_FindProduct("coins"));
  ASSERT_NE(coins, nullptr);
  EXPECT_EQ(coins->m_title, "Coins");
  EXPECT_EQ(coins->m_price, "0.50");
  EXPECT_EQ(coins->m_type, "consumable");
  EXPECT_FALSE(coins->m_description.has_value());  // not a text
  EXPECT_FALSE(coins->m_verified);
  EXPECT_EQ(IAP_Product(IAP_FindProduct("gold2"))->m_price, "1 EUR");  // the map's "id" wins
  EXPECT_GE(IAP_FindProduct("plain"), 0);
  // Every map slot created while parsing the JSON must be empty afterwards.
  for (int32_t i = 0; i < DsState().maps.Count(); ++i) EXPECT_EQ(DsMap_Get(i), nullptr);  // all destroyed
}

TEST_F(IAPMainTest, ProductTypeTexts) {
  // Only the exact lower-case "consumable" gives 0 and "subscription" gives 2; null, empty and
  // differently cased texts all give 1.
  EXPECT_EQ(IAP_ProductTypeCode(nullptr), 1);
  EXPECT_EQ(IAP_ProductTypeCode("subscription"), 2);
  EXPECT_EQ(IAP_ProductTypeCode("consumable"), 0);
  EXPECT_EQ(IAP_ProductTypeCode("Consumable"), 1);
  EXPECT_EQ(IAP_ProductTypeCode(""), 1);
}

TEST_F(IAPMainTest, ProductDetailsTakeOnlyTextMembersAndAppendUnknownProducts) {
  ReadyStore();
  // The numeric price is not a text, so it is not taken; the title is.
  IAP_OnProductDetails(R"({"productId": "coins", "title": "Gold coins", "price": 5, "price_currency_code": "EUR"})");
  IAP_OnProductDetails(R"({"productId": "gems", "description": "Shiny", "type": "subscription"})");
  // Without a productId nothing is stored, and the event reports product 0 (a real) and index -1.
  IAP_OnProductDetails(R"({"title": "nameless"})");
  ProcessIAPEvents(Record);
  ASSERT_EQ(g_events.size(), 3u);
  const int32_t index = IAP_FindProduct("coins");
  EXPECT_EQ(g_events[0], (Keys{{"type", "1"}, {"product", "\"coins\""}, {"index", std::to_string(index)}}));
  EXPECT_EQ(g_events[1], (Keys{{"type", "1"}, {"product", "\"gems\""}, {"index", "2"}}));
  EXPECT_EQ(g_events[2], (Keys{{"type", "1"}, {"product", "0"}, {"index", "-1"}}));
  const IAPProduct_Class* coins = IAP_Product(index);
  EXPECT_EQ(coins->m_title, "Gold coins");
  EXPECT_FALSE(coins->m_price.has_value());
  EXPECT_TRUE(coins->m_verified);
  EXPECT_EQ(IAP_Product(2)->m_type, "subscription");
  // Only "gems" was appended; the nameless details added no product.
  EXPECT_EQ(IAP_ProductCount(), 3);
}

struct TargetCase {
  const char* why;
  std::string json;
  // Index of the purchase slot the answer is expected to update.
  int32_t index;  // the purchase the answer lands on
};

TEST_F(IAPMainTest, APurchaseAnswerFindsItsPurchase) {
  ReadyStore();
  // Slots: 0 coins (requested), 1 noads purchased with order B, 2 freed, 3 coins purchased.
  ASSERT_EQ(IAP_Acquire("coins", ""), 0);
  // State -2 leaves slot 0 requested but not purchased.
  Purchase(R"({"productId": "coins", "purchaseIndex": 0, "purchaseState": -2})");
  ASSERT_EQ(IAP_Acquire("noads", ""), 1);
  Purchase(R"({"productId": "noads", "orderId": "B", "purchaseIndex": 1})");
  ASSERT_EQ(IAP_Acquire("coins", ""), 2);
  Purchase(R"({"productId": "coins", "purchaseIndex": 2, "purchaseToken": "t2"})");
  ASSERT_EQ(IAP_Acquire("coins", ""), 3);
  Purchase(R"({"productId": "coins", "purchaseIndex": 3, "purchaseToken": "t3", "purchaseState": 0})");
  // The text "TRUE" counts as consumed, so slot 2, which holds token t2, is freed.
  Answers()->consume(R"({"productId": "coins", "token": "t2", "consumed": "TRUE"})");
  ProcessIAPEvents(Record);
  ASSERT_EQ(IAP_Purchase(2), nullptr);
  // Order matters: the first case renames slot 0's order and product, and "gems" takes freed slot
  // 2 before "rubies" gets the new slot 4. Answers with no usable index fall back to slot 3, the
  // purchased coins record.
  const TargetCase cases[] = {
      {"the purchase at purchaseIndex, product compared ignoring case",
       R"({"productId": "COINS", "purchaseIndex": 0, "orderId": "X"})", 0},
      {"purchaseIndex naming another product: the same order id",
       R"({"productId": "noads", "purchaseIndex": 0, "orderId": "B"})", 1},
      {"purchaseIndex past the table counts as absent", R"({"productId": "coins", "purchaseIndex": 99})", 3},
      {"a negative purchaseIndex counts as absent", R"({"productId": "coins", "purchaseIndex": -7})", 3},
      {"a freed slot counts as absent", R"({"productId": "coins", "purchaseIndex": 2})", 3},
      {"no purchased record of the product: the freed slot first", R"({"productId": "gems"})", 2},
      {"then a new slot at the end", R"({"productId": "rubies"})", 4},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Keys keys = Purchase(c.json);
    // at() throws if the event has no index key, which fails the case.
    EXPECT_EQ(keys.at("index"), std::to_string(c.index));
  }
  EXPECT_EQ(IAP_Purchase(0)->m_orderId, "X");
  EXPECT_EQ(IAP_Purchase(0)->m_productId, "COINS");
}

TEST_F(IAPMainTest, APurchaseAnswerCopiesEveryField) {
  ReadyStore();
  ASSERT_EQ(IAP_Acquire("coins", "mine"), 0);
  const Keys keys = Purchase(
      R"({"productId": "coins", "orderId": "A", "purchaseToken": "tok", "developerPayload": "mine",
          "receipt": "r", "purchaseState": 0, "response": 7, "purchaseTime": 1700000000.9, "purchaseIndex": 0})");
  // The purchase event carries only type, index and response; the rest is read from the purchase
  // record.
  EXPECT_EQ(keys, (Keys{{"type", "2"}, {"index", "0"}, {"response", "7"}}));
  const IAPPurchase_Class* p = IAP_Purchase(0);
  EXPECT_EQ(p->m_token, "tok");
  EXPECT_EQ(p->m_payload, "mine");
  EXPECT_EQ(p->m_receipt, "r");
  // The fractional time 1700000000.9 is truncated to 1700000000.
  EXPECT_EQ(p->m_purchaseTime, 1700000000);
  EXPECT_EQ(p->m_response, 7);
  EXPECT_TRUE(IAP_IsPurchased("coins"));
  // Unlike the answer matching, IAP_IsPurchased compares product ids with case.
  EXPECT_FALSE(IAP_IsPurchased("Coins"));
  EXPECT_EQ(IAP_StoreState(), kStoreReady);
  // Without a product id nothing changes.
  EXPECT_EQ(Purchase(R"({"orderId": "A", "response": 3})"), (Keys{{"type", "2"}, {"index", "-1"}, {"response", "3"}}));
  EXPECT_EQ(IAP_Purchase(0)->m_response, 7);
}

TEST_F(IAPMainTest, AConsumptionFreesThePurchasesWithItsToken) {
  ReadyStore();
  // Three purchases in slots 0, 1 and 2, with tokens t1, t2, t1.
  for (const char* token : {"t1", "t2", "t1"}) {
    const int32_t i = IAP_Acquire("coins", "");
    Purchase(std::string(R"({"productId": "coins", "purchaseIndex": )") + std::to_string(i) +
             R"(, "purchaseState": 1, "purchaseToken": ")" + token + "\"}");
  }
  IAP_Consume("coins");
  Answers()->consume(R"({"productId": "coins", "token": "t1", "consumed": true})");
  // Lines from the consume request are dropped, so only the answer's lines are compared.
  m_debug.Clear();
  ProcessIAPEvents(Record);
  EXPECT_EQ(g_events.back(), (Keys{{"type", "3"}, {"product", "\"coins\""}, {"consumed", "1"}}));
  // Each slot holding the consumed token is freed and reported, in slot order.
  EXPECT_EQ(m_debug.Lines(), (std::vector<std::string>{"BILLING(R): Product coins has been consumed\n",
                                                       "BILLING(R): Invalidating purchase 0\n",
                                                       "BILLING(R): Invalidating purchase 2\n"}));
  EXPECT_EQ(IAP_Purchase(0), nullptr);
  EXPECT_NE(IAP_Purchase(1), nullptr);
  EXPECT_EQ(IAP_Purchase(2), nullptr);
  // Not consumed: nothing is freed.
  Answers()->consume(R"({"productId": "coins", "token": "t2", "consumed": "no"})");
  ProcessIAPEvents(Record);
  EXPECT_EQ(g_events.back().at("consumed"), "0");
  EXPECT_NE(IAP_Purchase(1), nullptr);
}

TEST_F(IAPMainTest, MalformedAnswersAreDroppedWithAFatalLine) {
  ReadyStore();
  IAP_Acquire("coins", "");
  ASSERT_EQ(IAP_StoreState(), kStoreBusy);
  IAP_OnProductDetails("{\"productId\": ");
  IAP_OnPurchase("not json");
  IAP_OnConsume(nullptr);
  // Malformed text is rejected on delivery with the text quoted in the line; a null answer prints
  // as empty.
  EXPECT_EQ(m_debug.Lines(),
            (std::vector<std::string>{"BILLING: FATAL ERROR Product details data malformed {\"productId\": \n",
                                      "BILLING: FATAL ERROR Purchase data malformed not json\n",
                                      "BILLING: FATAL ERROR Consume data malformed \n"}));
  ProcessIAPEvents(Record);
  EXPECT_TRUE(g_events.empty());
  // Nothing was queued, so the busy state set by the acquire remains.
  EXPECT_EQ(IAP_StoreState(), kStoreBusy);
  // JSON that is no object carries no members.
  EXPECT_EQ(Purchase("[1, 2]"), (Keys{{"type", "2"}, {"index", "-1"}, {"response", "0"}}));
}

TEST_F(IAPMainTest, AnswersFromManyThreadsAreAllPerformedAndUnhandledOnesAreFreedAtTheEnd) {
  ReadyStore();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      // Four threads deliver 100 answers each at the same time; all 400 must be queued.
      for (int i = 0; i < 100; ++i) IAP_OnPurchase(R"({"productId": "coins"})");
    });
  for (std::thread& t : threads) t.join();
  ProcessIAPEvents(Record);
  EXPECT_EQ(g_events.size(), 400u);
  // Left for the reset: a parsed answer and a deferred request.
  IAP_Acquire("coins", "");
  IAP_Acquire("coins", "");
  // Only the second acquire is deferred; the first made the store busy.
  ASSERT_EQ(m_debug.Count("BILLING: Request deferred, store isn't available right now\n"), 1);
  // This answer is never processed, so the fixture's reset has to free it along with the deferred
  // request.
  IAP_OnConsume(R"({"productId": "coins", "consumed": true})");
}

}  // namespace
