// The iap_* built-ins: their argument rules, errors and results over this platform's store.
#include <gtest/gtest.h>

#include <string>

#include "BuiltinTestUtil.h"
#include "base/VCL.h"
#include "function/Function_IAP.h"
#include "iap/IAP_Main.h"
#include "support/JsonConv.h"
#include "support/Support_Data_Structures.h"

namespace builtintest {
namespace {

class IAPBuiltinsTest : public BuiltinTest {
 protected:
  // Swaps DebugConsole for the recording console so BILLING messages can be counted; TearDown puts
  // the old one back.
  void SetUp() override {
    BuiltinTest::SetUp();
    m_oldDebug = DebugConsole;
    DebugConsole = &m_debug;
    RegisterIAPFunctions();
  }
  void TearDown() override {
    DebugConsole = m_oldDebug;
    BuiltinTest::TearDown();
  }

  // The products "coins" (0.5, consumable) and "noads", declared from a list; the store
  // unavailable.
  void Declare() {
    const int32_t list = DsList_Register(new CDS_List());
    const int32_t coins = CreateDsMap({{"id", 0, "coins"}, {"title", 0, "Coins"}, {"price", 0.5, nullptr}});
    const int32_t noads = CreateDsMap({{"id", 0, "noads"}});
    // The -1 in the list adds no product: index 1 ("noads") is the last valid product index, as
    // the details test shows.
    for (int32_t map : {coins, noads, -1}) {
      ScriptValue v = RealValue(map);
      DsList_Get(list)->Add(&v);
    }
    ASSERT_EQ(CallReal("iap_activate", {RealValue(list)}), 0);
    // Pumping the IAP events completes the activation, after which the status reads -1.
    ProcessIAPEvents(nullptr);
    ASSERT_EQ(CallReal("iap_status", {}), -1);
    // Cleared so each test counts only its own messages.
    m_debug.Clear();
  }

  // Whether the last call reported a run-time error holding `message`, and whether it was fatal.
  bool Reported(const char* message, bool fatal = false) {
    bool ending = false;
    // Taking the error also clears it. The result is true only when the text holds message and the
    // error's fatality matches fatal.
    const std::string text = TakeError(&ending);
    return text.find(message) != std::string::npos && ending == fatal;
  }

  testsupport::RecordingConsole m_debug;
  tagIConsole* m_oldDebug = nullptr;
};

TEST_F(IAPBuiltinsTest, ActivationAndPurchasesWithTheStoreUnavailable) {
  EXPECT_EQ(CallReal("iap_store_status", {}), kStoreNotActivated);
  Declare();
  EXPECT_EQ(CallReal("iap_acquire", {Str("coins"), Str("mine")}), 0);
  // Both acquisitions answer in turn, 0 then 1, and each logs that the store is unavailable.
  EXPECT_EQ(CallReal("iap_acquire", {Str("noads"), RealValue(4)}), 1);
  EXPECT_EQ(m_debug.Count("BILLING: Request ignored; Store is not available\n"), 2);
  // "Coins" is the title, not the id, and id lookup is case-sensitive, so the product is not
  // found.
  EXPECT_EQ(CallReal("iap_acquire", {Str("Coins"), Str("")}), -1);
  EXPECT_EQ(m_debug.Count("BILLING(R): Error, product Coins does not exist\n"), 1);
  EXPECT_EQ(CallReal("iap_is_purchased", {Str("coins")}), 0);
  EXPECT_EQ(CallReal("iap_consume", {Str("gems")}), 0);
  EXPECT_EQ(m_debug.Count("BILLING(R): Error, product gems does not exist\n"), 1);
  EXPECT_EQ(CallReal("iap_restore_all", {}), 0);
  EXPECT_EQ(m_debug.Count("BILLING: Request ignored; Store is not available\n"), 3);
  EXPECT_TRUE(TakeError().empty());
  EXPECT_EQ(CallReal("iap_activate", {}), 0);  // no argument: nothing at all
  EXPECT_EQ(CallReal("iap_status", {}), kStoreUnavailable);
}

TEST_F(IAPBuiltinsTest, ProductAndPurchaseDetails) {
  Declare();
  // The "old" entry is gone after the call, so the details call empties the map before filling it.
  const int32_t map = CreateDsMap({{"old", 1, nullptr}});
  EXPECT_EQ(CallReal("iap_product_details", {Str("coins"), RealValue(map)}), 1);
  EXPECT_EQ(m_debug.Count("BILLING: Request ignored; Store is not available\n"), 1);  // the details request
  std::string json;
  ASSERT_TRUE(JsonConv_EncodeDsMap(map, &json));
  EXPECT_NE(json.find("\"id\": \"coins\""), std::string::npos) << json;
  // The price 0.5 is stored as the text "0.50".
  EXPECT_NE(json.find("\"price\": \"0.50\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"verified\": 0.0"), std::string::npos) << json;
  EXPECT_EQ(json.find("old"), std::string::npos) << json;
  EXPECT_EQ(json.find("description"), std::string::npos) << json;
  EXPECT_EQ(CallReal("iap_product_details", {RealValue(1), RealValue(map)}), 1);
  // "noads" was declared with an id only, so it gives just two entries.
  EXPECT_EQ(DsMap_Get(map)->Size(), 2);  // "id" and "verified"
  for (double index : {2.0, -1.0}) EXPECT_EQ(CallReal("iap_product_details", {RealValue(index), RealValue(map)}), 0);
  EXPECT_EQ(CallReal("iap_product_details", {Str("gems"), RealValue(map)}), 0);

  // Before any acquisition, purchase index 0 does not exist.
  EXPECT_EQ(CallReal("iap_purchase_details", {RealValue(0), RealValue(map)}), 0);
  ASSERT_EQ(CallReal("iap_acquire", {Str("coins"), Str("mine")}), 0);
  EXPECT_EQ(CallReal("iap_purchase_details", {RealValue(0), RealValue(map)}), 1);
  ASSERT_TRUE(JsonConv_EncodeDsMap(map, &json));
  for (const char* key : {"\"product\": \"coins\"", "\"status\": -2.0", "\"time\": 0.0", "\"response\": 0.0"})
    EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
  EXPECT_EQ(json.find("\"order\""), std::string::npos) << json;  // not set yet
  EXPECT_EQ(CallReal("iap_purchase_details", {Str("A-1"), RealValue(map)}), 0);
}

TEST_F(IAPBuiltinsTest, EnumerationAndProductsFromJsonText) {
  // Products can come as JSON text, keyed by id; the price 2 becomes "2.00".
  EXPECT_EQ(CallReal("iap_activate", {Str(R"({"gold": {"price": 2, "type": "subscription"}})")}), 0);
  const int32_t list = DsList_Register(new CDS_List());
  EXPECT_EQ(CallReal("iap_enumerate_products", {RealValue(list)}), 0);
  ASSERT_EQ(DsList_Get(list)->Size(), 1);
  EXPECT_STREQ(DsList_Get(list)->GetItem(0)->str, "gold");
  EXPECT_EQ(IAP_Product(0)->m_price, "2.00");
  // No list exists at list + 1, so an error is reported.
  EXPECT_EQ(CallReal("iap_enumerate_products", {RealValue(list + 1)}), 0);
  EXPECT_TRUE(Reported("Data structure with index does not exist."));
}

TEST_F(IAPBuiltinsTest, MisuseIsReported) {
  EXPECT_EQ(CallReal("iap_acquire", {RealValue(1), Str("p")}), -1);
  EXPECT_TRUE(Reported("Illegal argument to iap_acquire() - product_id must be a string"));
  EXPECT_EQ(CallReal("iap_consume", {RealValue(1)}), 0);
  EXPECT_TRUE(Reported("Illegal argument to iap_consume() - product_id must be a string"));
  EXPECT_EQ(CallReal("iap_acquire", {Str("coins")}), -1);
  EXPECT_TRUE(Reported("Illegal argument count"));
  // List 5 does not exist and this is reported, yet activation still starts.
  EXPECT_EQ(CallReal("iap_activate", {RealValue(5)}), 0);
  EXPECT_TRUE(Reported("Data structure with index does not exist."));
  EXPECT_EQ(CallReal("iap_status", {}), kStoreActivating);  // the activation still went ahead
  // Each deprecated routine reports a fatal error, whatever its arguments.
  for (const char* name :
       {"iap_event_queue", "iap_product_status", "iap_is_downloaded", "iap_product_files", "iap_files_purchased"}) {
    SCOPED_TRACE(name);
    CallReal(name, {});
    EXPECT_TRUE(Reported("IAP routine has been deprecated", true));
  }
}

}  // namespace
}  // namespace builtintest
