// The purchase folder's state: g_iap, a member of the runtime record. It owns the product and
// purchase tables, the store state, the deferred requests and the store's answers not yet
// handled; renewing the record frees all of them (a parsed answer's JSON object included), so
// nothing queued outlives the game.
//
// Everything here is main-thread only except the event queue, which store answers fill from any
// thread under its lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "iap/IAPProduct_Class.h"
#include "iap/IAPPurchase_Class.h"

struct json_object;

// The store states.
constexpr int32_t kStoreNotActivated = -2;
constexpr int32_t kStoreUnavailable = -1;
constexpr int32_t kStoreActivating = 0;
constexpr int32_t kStoreReady = 1;
constexpr int32_t kStoreBusy = 2;
constexpr int32_t kStoreRestoring = 3;

// The request types.
constexpr int32_t kStoreActivate = 0;
constexpr int32_t kStorePurchase = 1;
constexpr int32_t kStoreConsume = 2;
constexpr int32_t kStoreDetails = 3;
constexpr int32_t kStoreRestore = 4;

// The store answers' event types (the "type" of an event-66 map).
constexpr int32_t kStoreEventStatus = 0;
constexpr int32_t kStoreEventDetails = 1;
constexpr int32_t kStoreEventPurchase = 2;
constexpr int32_t kStoreEventConsume = 3;
constexpr int32_t kStoreEventRestore = 4;

// Releases a parsed JSON object (json_object_put).
struct IAPJsonRelease {
  void operator()(json_object* object) const;
};
using IAPJson = std::unique_ptr<json_object, IAPJsonRelease>;

// One request for the store: its type and, by type, the product id, the payload and the purchase's
// index.
struct IAPRequest {
  int32_t type = kStoreActivate;
  std::string product;
  std::string payload;
  int32_t purchaseIndex = -1;
};

// One store answer not yet handled: its event type, the status (type 0) or result (type 4), and
// the parsed JSON object of types 1 to 3, owned here.
struct IAPStoreEvent {
  int32_t type = kStoreEventStatus;
  int32_t value = 0;
  IAPJson json;
};

struct IAPState {
  // A product's index is its position; products are never removed.
  std::vector<IAPProduct_Class> products;
  // A purchase's index is its slot; a freed slot is null and is taken first by a new purchase.
  std::vector<std::unique_ptr<IAPPurchase_Class>> purchases;
  int32_t storeState = kStoreNotActivated;
  // Requests made while the store was busy, oldest first; one runs per store answer.
  std::deque<IAPRequest> deferred;
  // The store's answers, oldest first, under their lock.
  std::mutex eventLock;
  std::vector<IAPStoreEvent> events;
};
extern IAPState& g_iap;
