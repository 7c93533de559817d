// In-app purchases: the product and purchase tables, the store state that guards the traffic to
// the store back-end (os/OS_Services.h), the deferred requests and the store's answers, which
// reach the game as asynchronous event 66 with a ds_map in async_load.
//
// Requests while the store is activating or busy wait in the deferred queue; one of them runs on
// each store answer once the store is ready. The store answers (IAP_On...) may come from any
// thread: they only append to the event queue under its lock. Everything else is main-thread only.
// Diagnostics ("BILLING...") go to the debug console.
//
// The store-request table (QueueStoreRequest): by store state, what a request does
//
//   state                 normal request                       activation
//   0 activating, 2 busy  "Request deferred..." and deferred   the same
//   1 ready               runs                                 "Activate request ignored..."
//   -2, -1                "Request ignored; Store is not..."   runs
//   3 restoring           dropped silently                     dropped silently
#pragma once

#include <cstdint>

#include "iap/IAP_State.h"
#include "os/OS_Services.h"

class CDS_List;

// ---- Store answers (any thread) ----

// Queues an event {"type": 0, "status"}.
void IAP_OnStoreStatus(int32_t status);
// Parse the JSON text and queue an event of type 1, 2 or 3 holding the parsed object. Text that
// does not parse (or null) prints "BILLING: FATAL ERROR Product details data malformed %s\n"
// (respectively "Purchase data malformed", "Consume data malformed") and queues nothing.
void IAP_OnProductDetails(const char* json);
void IAP_OnPurchase(const char* json);
void IAP_OnConsume(const char* json);
// Queues an event {"type": 4, "result"}.
void IAP_OnRestoreResult(int32_t result);
// The five answers above as the table every store call receives.
const OSStoreAnswers* IAP_StoreAnswers();

// ---- The step ----

// Sets async_load to the map, performs other-event 66 on the instances that have it and destroys
// the map (the asynchronous pump's helper).
using IAPEventPerformer = void (*)(int32_t mapIndex);

// Once per step, first in the asynchronous pump: takes every queued store answer (under the lock)
// and, oldest first, puts its map in the lowest free slot of the map table ("type" and, by type,
// "status" or "result"), handles it (below) and hands the map to `perform`. Handling by type: 0
// with status 0 makes the store ready, another status makes it unavailable (-1); 1 fills the
// product from the details and adds "product" and "index" (the store ready unless activating); 2
// fills the purchase and adds "index" and "response" (the store ready unless activating or
// restoring); 3 frees the consumed purchases and adds "product" and "consumed" (the store ready);
// 4 makes the store ready. When the store becomes ready and requests are deferred, the oldest one
// runs ("BILLING: Executing deferred request=%d\n" with its type). With no `perform` the maps are
// only destroyed.
void ProcessIAPEvents(IAPEventPerformer perform);

// ---- Requests ----

// The store state (kStoreNotActivated .. kStoreRestoring).
int32_t IAP_StoreState();
// Asks the store to activate, to restore the earlier purchases: through the table above.
void IAP_RequestActivation();
void IAP_RestoreAll();
// Declares the products described by the maps a ds_list holds (each element that names a map:
// "id", "title", "description" and "type" when texts, "price" when a text or a real, written
// "%.2f"). False, declaring nothing, when the index names no list.
bool IAP_DeclareProductsFromList(int32_t listIndex);
// Declares the products of a JSON object text (json_decode): each member's key is a product id,
// its value a map filled in as above. The decoded maps are destroyed afterwards.
void IAP_DeclareProductsFromJson(const char* text);
// The product with this id (case-sensitive), or -1.
int32_t IAP_FindProduct(const char* productId);
int32_t IAP_ProductCount();
// Takes a purchase slot for the product (state -2) and requests the purchase; answers the slot's
// index. -1, after "BILLING(R): Error, product %s does not exist\n", for an unknown product.
int32_t IAP_Acquire(const char* productId, const char* payload);
// Requests the product's consumption; false, after the "does not exist" line, for an unknown one.
bool IAP_Consume(const char* productId);
// True when a purchase of this product id (case-sensitive) is in the purchased state.
bool IAP_IsPurchased(const char* productId);
// Appends every product id (in table order; a product without one as an empty text) to the list.
void IAP_EnumerateProducts(CDS_List* list);
// Product `index` (0 .. count-1): unless the store delivered its details, requests them; then
// empties the map (when it names one) and writes "id", "title", "description", "price", "type"
// (those that are set) and "verified". False for an index outside the table.
bool IAP_ProductDetails(int32_t index, int32_t mapIndex);
// The purchase in slot `index`, or the one with this order id (case-sensitive); -1 when none.
int32_t IAP_FindPurchaseByOrder(const char* orderId);
// Purchase `index`: empties the map (when it names one) and writes "product", "order",
// "receipt", "payload", "token" (those that are set), "status", "time" and "response". False for
// a free slot or an index outside the table.
bool IAP_PurchaseDetails(int32_t index, int32_t mapIndex);
// The purchase in a slot, or null for a free slot or an index outside the table.
const IAPPurchase_Class* IAP_Purchase(int32_t index);
const IAPProduct_Class* IAP_Product(int32_t index);

// The number a store's product type text stands for: null 1, "subscription" 2, "consumable" 0,
// any other 1.
int32_t IAP_ProductTypeCode(const char* type);
