/*
 * Runs the in-app purchase traffic between the game's script calls and the store back-end.
 * Requests pass through QueueStoreRequest, which uses g_iap.storeState to run them, defer them or
 * drop them. ExecuteStoreRequest marks the store activating, busy or restoring before it calls the
 * OS_Store functions. The back-end answers through the kAnswers callbacks, which only append
 * IAPStoreEvent records under g_iap.eventLock. ProcessIAPEvents later takes the whole queue,
 * builds one ds_map per event and updates the product and purchase tables from its JSON;
 * StoreReady then marks the store ready and runs one deferred request.
 */
#include "iap/IAP_Main.h"

#include <json-c/json.h>

#include <strings.h>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/VCL.h"
#include "code/Code_Function.h"
#include "platform/Numeric.h"
#include "support/JsonConv.h"
#include "support/Support_Data_Structures.h"
#include "variable/ScriptValue.h"

// Drops the reference the parse gave, so an IAPJson frees its object once the event holding it is
// reset or destroyed.
void IAPJsonRelease::operator()(json_object* object) const { json_object_put(object); }

namespace {

using Text = std::optional<std::string>;

// ---- Store answers ----

void QueueEvent(IAPStoreEvent event) {
  // The lock keeps this push_back and the swap in ProcessIAPEvents from overlapping.
  const std::lock_guard<std::mutex> hold(g_iap.eventLock);
  g_iap.events.push_back(std::move(event));
}

// `what` only names the answer in the diagnostic. On success the parsed object's ownership moves
// into the event, so it is freed whether the event is handled or discarded.
void QueueJsonEvent(int32_t type, const char* text, const char* what) {
  // json-c answers null for text that does not parse.
  json_object* parsed = text != nullptr ? json_tokener_parse(text) : nullptr;
  if (parsed == nullptr) {
    DebugConsole->Output("BILLING: FATAL ERROR %s data malformed %s\n", what, text != nullptr ? text : "");
    return;
  }
  IAPStoreEvent event;
  event.type = type;
  event.json.reset(parsed);
  QueueEvent(std::move(event));
}

// One table shared by every store call, so every back-end answer lands in the IAP_On... functions
// below; IAP_StoreAnswers hands out its address.
const OSStoreAnswers kAnswers = {IAP_OnStoreStatus, IAP_OnProductDetails, IAP_OnPurchase, IAP_OnConsume,
                                 IAP_OnRestoreResult};

// ---- Requests ----

const char* Or(const Text& text) { return text ? text->c_str() : ""; }

// Sets the state before calling the back-end, so any request made before the answer is handled is
// deferred by QueueStoreRequest. An unknown request type calls nothing and leaves the store ready.
void ExecuteStoreRequest(const IAPRequest& request) {
  switch (request.type) {
    case kStoreActivate:
      g_iap.storeState = kStoreActivating;
      OS_StoreActivate(&kAnswers);
      break;
    case kStorePurchase:
      g_iap.storeState = kStoreBusy;
      // purchaseIndex is the slot IAP_Acquire took; PurchaseTarget prefers the slot an answer
      // names as "purchaseIndex".
      OS_StorePurchase(&kAnswers, request.product.c_str(), request.payload.c_str(), request.purchaseIndex);
      break;
    case kStoreConsume:
      g_iap.storeState = kStoreBusy;
      OS_StoreConsume(&kAnswers, request.product.c_str());
      break;
    case kStoreDetails:
      g_iap.storeState = kStoreBusy;
      OS_StoreRequestDetails(&kAnswers, request.product.c_str());
      break;
    case kStoreRestore:
      g_iap.storeState = kStoreRestoring;
      OS_StoreRestore(&kAnswers);
      break;
    default: g_iap.storeState = kStoreReady; break;
  }
}

// The store-request table of the header; `normal` is false for an activation.
void QueueStoreRequest(IAPRequest request, bool normal) {
  switch (g_iap.storeState) {
    case kStoreActivating:
    case kStoreBusy:
      DebugConsole->Output("BILLING: Request deferred, store isn't available right now\n");
      // Deferred requests wait in arrival order; StoreReady takes only the front one each time it
      // runs.
      g_iap.deferred.push_back(std::move(request));
      break;
    case kStoreReady:
      if (normal) {
        // Running moves the state to busy or restoring, so the next requests defer until an answer
        // arrives.
        ExecuteStoreRequest(request);
      } else {
        DebugConsole->Output("BILLING: Activate request ignored; Store has already loaded\n");
      }
      break;
    case kStoreNotActivated:
    case kStoreUnavailable:
      if (normal) {
        DebugConsole->Output("BILLING: Request ignored; Store is not available\n");
      } else {
        // An activation runs from both the not-activated and the unavailable state, so a store
        // that reported a failing status can be activated again.
        ExecuteStoreRequest(request);
      }
      break;
    // While restoring, both kinds of request are discarded and never reach the deferred queue.
    default:  // restoring
      break;
  }
}

// Runs at most one deferred request per call. ExecuteStoreRequest moves the state away from ready
// again, so the rest stay queued until the next answer calls StoreReady.
void StoreReady() {
  g_iap.storeState = kStoreReady;
  if (g_iap.deferred.empty()) return;
  // Moved out before pop_front so the request still exists after the deque drops its element.
  const IAPRequest request = std::move(g_iap.deferred.front());
  g_iap.deferred.pop_front();
  DebugConsole->Output("BILLING: Executing deferred request=%d\n", request.type);
  ExecuteStoreRequest(request);
}

// ---- Reading the store's JSON ----

json_object* Member(json_object* object, const char* key) {
  json_object* member = nullptr;
  // A miss leaves member null, which every caller reads as an absent key.
  return json_object_object_get_ex(object, key, &member) ? member : nullptr;
}

// A member that is a string; absent otherwise.
Text JsonText(json_object* object, const char* key) {
  json_object* member = Member(object, key);
  // A present member of another type, such as a number or a JSON null, also counts as absent.
  if (member == nullptr || !json_object_is_type(member, json_type_string)) return std::nullopt;
  return std::string(json_object_get_string(member));
}

// A member as an integer (a real truncated toward zero); `missing` when absent.
int32_t JsonInt(json_object* object, const char* key, int32_t missing) {
  json_object* member = Member(object, key);
  if (member == nullptr) return missing;
  // Reals are truncated toward zero, e.g. 2.9 gives 2 and -2.9 gives -2. Other types use json-c's
  // own integer conversion.
  if (json_object_is_type(member, json_type_double)) return num::TruncInt32(json_object_get_double(member));
  return json_object_get_int(member);
}

// An absent text is written as the real 0 rather than left out, so the script always finds the
// key.
void AddText(int32_t map, const char* key, const Text& text) {
  if (text) {
    DsMap_AddString(map, key, text->c_str());
  } else {
    DsMap_AddReal(map, key, 0.0);
  }
}

// Two absent texts never match, and strcasecmp makes "Gold" and "gold" equal.
bool SameIgnoringCase(const Text& a, const Text& b) { return a && b && strcasecmp(a->c_str(), b->c_str()) == 0; }

// An answer without a string "productId" touches no product and reports index -1. Otherwise the
// product with exactly that id is updated in place, or appended when unknown. It is then marked
// verified, which stops IAP_ProductDetails from requesting it.
void ParseProductEvent(int32_t map, json_object* json) {
  const Text id = JsonText(json, "productId");
  int32_t index = -1;
  if (id) {
    index = IAP_FindProduct(id->c_str());
    if (index < 0) {
      index = static_cast<int32_t>(g_iap.products.size());
      g_iap.products.emplace_back();
    }
    IAPProduct_Class& product = g_iap.products[static_cast<size_t>(index)];
    // Every text field is overwritten, so a field the answer lacks becomes absent even if it was
    // declared earlier.
    product.m_id = id;
    product.m_title = JsonText(json, "title");
    product.m_description = JsonText(json, "description");
    product.m_price = JsonText(json, "price");
    product.m_type = JsonText(json, "type");
    product.m_verified = true;
  }
  AddText(map, "product", id);
  DsMap_AddReal(map, "index", index);
}

// The slot a new purchase takes: the first free one, else a new one at the end.
int32_t NewPurchaseSlot() {
  std::vector<std::unique_ptr<IAPPurchase_Class>>& purchases = g_iap.purchases;
  size_t slot = 0;
  while (slot < purchases.size() && purchases[slot] != nullptr) ++slot;
  if (slot == purchases.size()) purchases.emplace_back();
  // The slot always receives a fresh purchase. With slots {A, null, B} the result is 1; with {A,
  // B}, slot 2 is appended and returned.
  purchases[slot] = std::make_unique<IAPPurchase_Class>();
  return static_cast<int32_t>(slot);
}

// The purchase an answer about `productId` updates: the one at `purchaseIndex` when that slot
// holds a purchase of the same product (ignoring case), else the one with the same order id,
// else the purchased one of the product, else a new slot.
int32_t PurchaseTarget(const Text& productId, const Text& orderId, int32_t purchaseIndex) {
  // Only this check ignores case; the order-id and product-id checks below compare exactly. An
  // index of -1, or one past the end, makes IAP_Purchase answer null and falls through.
  if (const IAPPurchase_Class* p = IAP_Purchase(purchaseIndex);
      p != nullptr && SameIgnoringCase(p->m_productId, productId))
    return purchaseIndex;
  const int32_t count = static_cast<int32_t>(g_iap.purchases.size());
  if (orderId) {
    for (int32_t i = 0; i < count; ++i)
      if (const IAPPurchase_Class* p = IAP_Purchase(i); p != nullptr && p->m_orderId == orderId) return i;
  }
  // Only a purchase already in kPurchasePurchased is matched by product id here; other entries of
  // the same product are passed over.
  for (int32_t i = 0; i < count; ++i) {
    const IAPPurchase_Class* p = IAP_Purchase(i);
    if (p != nullptr && p->m_purchaseState == kPurchasePurchased && p->m_productId == productId) return i;
  }
  return NewPurchaseSlot();
}

// Without a string "productId" no purchase is touched and the map gets index -1. The response, 0
// when missing, is reported either way.
void ParsePurchaseEvent(int32_t map, json_object* json) {
  const Text orderId = JsonText(json, "orderId");
  const Text productId = JsonText(json, "productId");
  const int32_t response = JsonInt(json, "response", 0);
  int32_t index = -1;
  if (productId) {
    index = PurchaseTarget(productId, orderId, JsonInt(json, "purchaseIndex", -1));
    // Every path of PurchaseTarget returns an occupied slot, so this dereference always has a
    // purchase.
    IAPPurchase_Class& p = *g_iap.purchases[static_cast<size_t>(index)];
    p.m_orderId = orderId;
    p.m_productId = productId;
    p.m_token = JsonText(json, "purchaseToken");
    p.m_payload = JsonText(json, "developerPayload");
    p.m_receipt = JsonText(json, "receipt");
    // Every field is overwritten from the answer: a missing text becomes absent, and a missing
    // "purchaseState" becomes 0.
    p.m_purchaseState = JsonInt(json, "purchaseState", 0);
    p.m_response = response;
    json_object* time = Member(json, "purchaseTime");
    // The time is read as a double and truncated; an absent member gives 0.
    p.m_purchaseTime = time != nullptr ? num::TruncInt32(json_object_get_double(time)) : 0;
  }
  DsMap_AddReal(map, "index", index);
  DsMap_AddReal(map, "response", response);
}

void ParseConsumeEvent(int32_t map, json_object* json) {
  const Text productId = JsonText(json, "productId");
  const Text token = JsonText(json, "token");
  json_object* consumedMember = Member(json, "consumed");
  // The test compares json-c's text of the member with "true", ignoring case, so both the JSON
  // boolean true and the string "true" count.
  const bool consumed = consumedMember != nullptr && strcasecmp(json_object_get_string(consumedMember), "true") == 0;
  if (consumed && productId) {
    DebugConsole->Output("BILLING(R): Product %s has been consumed\n", productId->c_str());
    for (size_t i = 0; i < g_iap.purchases.size(); ++i) {
      std::unique_ptr<IAPPurchase_Class>& p = g_iap.purchases[i];
      // Frees every purchase whose product id and token both match exactly; two absent tokens
      // count as equal. Each freed slot becomes null, and NewPurchaseSlot reuses it.
      if (p == nullptr || p->m_productId != productId || p->m_token != token) continue;
      DebugConsole->Output("BILLING(R): Invalidating purchase %d\n", static_cast<int32_t>(i));
      p.reset();
    }
  }
  AddText(map, "product", productId);
  DsMap_AddReal(map, "consumed", consumed ? 1.0 : 0.0);
}

// Each parsed object is released right after use. A details answer during activation, and a
// purchase answer during activation or restore, neither end that state nor start a deferred
// request.
void HandleStoreEvent(int32_t map, IAPStoreEvent& event) {
  switch (event.type) {
    case kStoreEventStatus:
      // Any nonzero status marks the store unavailable and leaves the deferred requests waiting;
      // from that state, a later activation request can run.
      if (event.value != 0) {
        g_iap.storeState = kStoreUnavailable;
      } else {
        StoreReady();
      }
      break;
    case kStoreEventDetails:
      ParseProductEvent(map, event.json.get());
      event.json.reset();
      if (g_iap.storeState != kStoreActivating) StoreReady();
      break;
    case kStoreEventPurchase:
      ParsePurchaseEvent(map, event.json.get());
      event.json.reset();
      if (g_iap.storeState != kStoreActivating && g_iap.storeState != kStoreRestoring) StoreReady();
      break;
    case kStoreEventConsume:
      ParseConsumeEvent(map, event.json.get());
      event.json.reset();
      StoreReady();
      break;
    case kStoreEventRestore: StoreReady(); break;
    default: break;
  }
}

// ---- Declaring products ----

// The value under a text key of a map, or null.
const ScriptValue* MapValue(const CDS_Map* map, const char* key) {
  ScriptValue k{};
  SetString(&k, key);
  const DsMapEntry* entry = map->Find(&k);
  ReleaseValue(&k);
  return entry != nullptr ? &entry->value : nullptr;
}

// The map a value names (a number rounded to an index of a live map), or null.
CDS_Map* NamedMap(const ScriptValue* value) {
  // A negative rounded index answers null without calling DsMap_Get. For example, 2.6 names map 3.
  const double number = GetArgumentNumberOrNaN(value, 0);
  const int32_t index = num::RoundInt32(number);
  return index >= 0 ? DsMap_Get(index) : nullptr;
}

void TakeText(Text* field, const CDS_Map& map, const char* key) {
  const ScriptValue* v = MapValue(&map, key);
  // Leaves the field untouched when the key is missing or not a text. This keeps an id set by
  // IAP_DeclareProductsFromJson unless the map has its own text "id".
  if (v != nullptr && v->Kind() == VALUE_STRING && v->str != nullptr) *field = std::string(v->str);
}

void FillProduct(IAPProduct_Class* product, const CDS_Map& map) {
  TakeText(&product->m_id, map, "id");
  TakeText(&product->m_title, map, "title");
  TakeText(&product->m_description, map, "description");
  const ScriptValue* price = MapValue(&map, "price");
  if (price != nullptr && price->Kind() == VALUE_REAL) {
    char text[64];
    // A real price becomes text with two decimals, e.g. 4.5 gives "4.50"; snprintf limits the text
    // to the 64-byte buffer.
    std::snprintf(text, sizeof(text), "%.2f", price->real);
    product->m_price = std::string(text);
  } else {
    TakeText(&product->m_price, map, "price");
  }
  TakeText(&product->m_type, map, "type");
}

}  // namespace

// ---- Store answers ----

void IAP_OnStoreStatus(int32_t status) {
  IAPStoreEvent event;
  event.type = kStoreEventStatus;
  // The status is read only when the event is handled, where 0 means ready.
  event.value = status;
  QueueEvent(std::move(event));
}

void IAP_OnProductDetails(const char* json) { QueueJsonEvent(kStoreEventDetails, json, "Product details"); }
void IAP_OnPurchase(const char* json) { QueueJsonEvent(kStoreEventPurchase, json, "Purchase"); }
void IAP_OnConsume(const char* json) { QueueJsonEvent(kStoreEventConsume, json, "Consume"); }

void IAP_OnRestoreResult(int32_t result) {
  IAPStoreEvent event;
  event.type = kStoreEventRestore;
  // The result is only copied into the map as "result"; handling makes the store ready whatever
  // its value.
  event.value = result;
  QueueEvent(std::move(event));
}

const OSStoreAnswers* IAP_StoreAnswers() { return &kAnswers; }

// ---- The step ----

void ProcessIAPEvents(IAPEventPerformer perform) {
  // Swapping under the lock empties the shared queue in one step, and the lock is not held while
  // maps are built. Answers that arrive during handling wait for the next call.
  std::vector<IAPStoreEvent> taken;
  {
    const std::lock_guard<std::mutex> hold(g_iap.eventLock);
    taken.swap(g_iap.events);
  }
  for (IAPStoreEvent& event : taken) {
    const double type = event.type;
    int32_t map;
    if (event.type == kStoreEventStatus) {
      map = CreateDsMap({{"type", type, nullptr}, {"status", static_cast<double>(event.value), nullptr}});
    } else if (event.type == kStoreEventRestore) {
      map = CreateDsMap({{"type", type, nullptr}, {"result", static_cast<double>(event.value), nullptr}});
    } else {
      map = CreateDsMap({{"type", type, nullptr}});
    }
    // Handling runs before `perform`, so the script sees the fields HandleStoreEvent added and the
    // tables already updated. Answers to a request started here arrive in a later call.
    HandleStoreEvent(map, event);
    if (perform != nullptr) {
      perform(map);
    } else {
      DsMap_Destroy(map);
    }
  }
}

// ---- Requests ----

int32_t IAP_StoreState() { return g_iap.storeState; }

// With normal set to false, the activation runs only from the not-activated or unavailable state;
// the empty product and payload go unused.
void IAP_RequestActivation() { QueueStoreRequest(IAPRequest{kStoreActivate, "", "", -1}, false); }
// Restore is a normal request: it runs only when the store is ready, and it puts the store into
// the restoring state.
void IAP_RestoreAll() { QueueStoreRequest(IAPRequest{kStoreRestore, "", "", -1}, true); }

// Each element that rounds to a live map index adds one product; other elements are skipped. There
// is no duplicate check, so an id declared twice gives two entries, and IAP_FindProduct finds the
// first.
bool IAP_DeclareProductsFromList(int32_t listIndex) {
  const CDS_List* list = listIndex >= 0 ? DsList_Get(listIndex) : nullptr;
  if (list == nullptr) return false;
  for (int32_t i = 0; i < list->Size(); ++i) {
    const CDS_Map* map = NamedMap(list->GetItem(i));
    if (map == nullptr) continue;
    IAPProduct_Class product;
    FillProduct(&product, *map);
    g_iap.products.push_back(std::move(product));
  }
  return true;
}

void IAP_DeclareProductsFromJson(const char* text) {
  // A negative result, or an index naming no map, declares nothing.
  const int32_t top = JsonConv_Decode(text);
  const CDS_Map* map = top >= 0 ? DsMap_Get(top) : nullptr;
  if (map == nullptr) return;
  for (const DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->key)) {
    IAPProduct_Class product;
    // A key that is not a text gives a product without an id. A value that names no map gives a
    // product with only its id.
    if (entry->key.Kind() == VALUE_STRING && entry->key.str != nullptr) product.m_id = std::string(entry->key.str);
    if (const CDS_Map* details = NamedMap(&entry->value); details != nullptr) FillProduct(&product, *details);
    g_iap.products.push_back(std::move(product));
  }
  // Destroyed only after every entry has been copied into products, which hold their own strings.
  DsMap_Destroy(top);
}

// Compares the optional id with the C string exactly, so a product without an id never matches.
int32_t IAP_FindProduct(const char* productId) {
  if (productId == nullptr) return -1;
  for (size_t i = 0; i < g_iap.products.size(); ++i)
    if (g_iap.products[i].m_id == productId) return static_cast<int32_t>(i);
  return -1;
}

int32_t IAP_ProductCount() { return static_cast<int32_t>(g_iap.products.size()); }

// The slot is taken and given its product id before the request is queued, so a request that is
// deferred or ignored still leaves an occupied slot. The slot's index travels with the request as
// purchaseIndex.
int32_t IAP_Acquire(const char* productId, const char* payload) {
  if (IAP_FindProduct(productId) < 0) {
    DebugConsole->Output("BILLING(R): Error, product %s does not exist\n", productId != nullptr ? productId : "");
    return -1;
  }
  const int32_t index = NewPurchaseSlot();
  g_iap.purchases[static_cast<size_t>(index)]->m_productId = std::string(productId);
  QueueStoreRequest(IAPRequest{kStorePurchase, productId, payload != nullptr ? payload : "", index}, true);
  return index;
}

// Only the product id is checked here; the consume answer decides which purchases are freed.
bool IAP_Consume(const char* productId) {
  if (IAP_FindProduct(productId) < 0) {
    DebugConsole->Output("BILLING(R): Error, product %s does not exist\n", productId != nullptr ? productId : "");
    return false;
  }
  QueueStoreRequest(IAPRequest{kStoreConsume, productId, "", -1}, true);
  return true;
}

bool IAP_IsPurchased(const char* productId) {
  if (productId == nullptr) return false;
  // Freed slots are null and skipped.
  for (const std::unique_ptr<IAPPurchase_Class>& p : g_iap.purchases)
    if (p != nullptr && p->m_purchaseState == kPurchasePurchased && p->m_productId == productId) return true;
  return false;
}

void IAP_EnumerateProducts(CDS_List* list) {
  for (const IAPProduct_Class& product : g_iap.products) {
    ScriptValue id{};
    // A product without an id is added as an empty text, so the list grows by exactly
    // IAP_ProductCount entries.
    SetString(&id, Or(product.m_id));
    list->Add(&id);
    ReleaseValue(&id);
  }
}

bool IAP_ProductDetails(int32_t index, int32_t mapIndex) {
  if (index < 0 || index >= IAP_ProductCount()) return false;
  const IAPProduct_Class& product = g_iap.products[static_cast<size_t>(index)];
  // A request that runs reaches the back-end, whose answers only queue: the product stays put.
  if (!product.m_verified) QueueStoreRequest(IAPRequest{kStoreDetails, Or(product.m_id), "", -1}, true);
  const IAPProduct_Class& p = product;
  CDS_Map* map = mapIndex >= 0 ? DsMap_Get(mapIndex) : nullptr;
  // Answers true without writing anything when mapIndex names no map; the details request above is
  // still made.
  if (map == nullptr) return true;
  map->Clear();
  const std::pair<const char*, const Text*> texts[] = {{"id", &p.m_id},
                                                       {"title", &p.m_title},
                                                       {"description", &p.m_description},
                                                       {"price", &p.m_price},
                                                       {"type", &p.m_type}};
  // Absent texts are left out of the map, unlike AddText, which writes 0 for them.
  for (const auto& [key, text] : texts)
    if (*text) DsMap_AddString(mapIndex, key, (*text)->c_str());
  DsMap_AddReal(mapIndex, "verified", p.m_verified ? 1.0 : 0.0);
  return true;
}

// Freed slots and purchases without an order id never match, and the first match in slot order
// wins.
int32_t IAP_FindPurchaseByOrder(const char* orderId) {
  if (orderId == nullptr) return -1;
  for (size_t i = 0; i < g_iap.purchases.size(); ++i) {
    const IAPPurchase_Class* p = g_iap.purchases[i].get();
    if (p != nullptr && p->m_orderId == orderId) return static_cast<int32_t>(i);
  }
  return -1;
}

bool IAP_PurchaseDetails(int32_t index, int32_t mapIndex) {
  const IAPPurchase_Class* p = IAP_Purchase(index);
  if (p == nullptr) return false;
  CDS_Map* map = mapIndex >= 0 ? DsMap_Get(mapIndex) : nullptr;
  if (map == nullptr) return true;
  map->Clear();
  const std::pair<const char*, const Text*> texts[] = {{"product", &p->m_productId},
                                                       {"order", &p->m_orderId},
                                                       {"receipt", &p->m_receipt},
                                                       {"payload", &p->m_payload},
                                                       {"token", &p->m_token}};
  for (const auto& [key, text] : texts)
    if (*text) DsMap_AddString(mapIndex, key, (*text)->c_str());
  // These three numbers are always written, as reals.
  DsMap_AddReal(mapIndex, "status", p->m_purchaseState);
  DsMap_AddReal(mapIndex, "time", p->m_purchaseTime);
  DsMap_AddReal(mapIndex, "response", p->m_response);
  return true;
}

const IAPPurchase_Class* IAP_Purchase(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_iap.purchases.size()) return nullptr;
  return g_iap.purchases[static_cast<size_t>(index)].get();
}

const IAPProduct_Class* IAP_Product(int32_t index) {
  if (index < 0 || index >= IAP_ProductCount()) return nullptr;
  return &g_iap.products[static_cast<size_t>(index)];
}

// Only the exact lowercase texts "subscription" and "consumable" differ from the default 1.
int32_t IAP_ProductTypeCode(const char* type) {
  if (type == nullptr) return 1;
  if (std::string_view(type) == "subscription") return 2;
  if (std::string_view(type) == "consumable") return 0;
  return 1;
}
