/*
 * Connects the iap_* script built-ins to the in-app purchase layer. Every handler first writes a
 * default real result, then checks the argument count and kinds, then calls one IAP_ routine and
 * turns its answer into a real. A text argument names a product or order id, and a number is an
 * index read by IndexArg. RegisterIAPFunctions hands the table to RegisterBuiltinTable in row
 * order.
 */
#include "function/Function_IAP.h"

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "iap/IAP_Main.h"
#include "platform/Numeric.h"
#include "support/Support_Data_Structures.h"
#include "variable/ScriptValue.h"

namespace {

constexpr char kNoStructure[] = "Data structure with index does not exist.";

// False, after "Illegal argument count", unless the call passed `count` arguments.
bool CountIs(int32_t argc, int32_t count) {
  // The check is for an exact count, so passing extra arguments fails just as passing too few
  // does.
  if (argc == count) return true;
  ReportRuntimeError("Illegal argument count", false);
  return false;
}

bool IsText(const ScriptValue& v) { return v.Kind() == VALUE_STRING; }

// An index argument: the number rounded, halves to even; -1 for another kind.
int32_t IndexArg(const ScriptValue* args, int32_t i) {
  const double number = GetArgumentNumberOrNaN(args, i);
  // The self-comparison is false only for NaN, so a non-number argument becomes -1 instead of
  // reaching RoundInt32; for example, 2.5 gives 2 and 3.5 gives 4.
  return number == number ? num::RoundInt32(number) : -1;
}

void IapActivate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (argc < 1) return;
  if (IsText(args[0])) {
    IAP_DeclareProductsFromJson(args[0].str);
  } else if (!IAP_DeclareProductsFromList(IndexArg(args, 0))) {
    ReportRuntimeError(kNoStructure, false);
  }
  // Activation is requested even after a failed declaration, because that report does not abort.
  IAP_RequestActivation();
}

void IapStatus(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  SetReal(result, 0.0);
  if (CountIs(argc, 0)) SetReal(result, IAP_StoreState());
}

void IapAcquire(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // A failed check leaves -1; otherwise the result is whatever IAP_Acquire answers.
  SetReal(result, -1.0);
  if (!CountIs(argc, 2)) return;
  if (!IsText(args[0])) {
    ReportRuntimeError("Illegal argument to iap_acquire() - product_id must be a string", false);
    return;
  }
  const TextForm::Type payload = Arg<TextForm>(argc, args, 1);
  SetReal(result, IAP_Acquire(args[0].str, payload));
}

void IapConsume(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (!CountIs(argc, 1)) return;
  if (!IsText(args[0])) {
    ReportRuntimeError("Illegal argument to iap_consume() - product_id must be a string", false);
    return;
  }
  IAP_Consume(args[0].str);
}

void IapIsPurchased(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // A non-text id answers 0 silently, whereas iap_consume reports the wrong kind.
  if (CountIs(argc, 1) && IsText(args[0])) SetReal(result, IAP_IsPurchased(args[0].str) ? 1.0 : 0.0);
}

void IapEnumerateProducts(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (!CountIs(argc, 1)) return;
  const int32_t index = IndexArg(args, 0);
  // A negative index, including the -1 from a non-number, skips the lookup and reports that the
  // structure does not exist.
  CDS_List* list = index >= 0 ? DsList_Get(index) : nullptr;
  if (list == nullptr) {
    ReportRuntimeError(kNoStructure, false);
    return;
  }
  IAP_EnumerateProducts(list);
}

void IapRestoreAll(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  SetReal(result, 0.0);
  if (CountIs(argc, 0)) IAP_RestoreAll();
}

// (product id or product index, map index).
void IapProductDetails(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (!CountIs(argc, 2)) return;
  // A text id is turned into an index by IAP_FindProduct, and IAP_ProductDetails decides whether
  // that index and the map index are usable; only its success makes the result 1.
  const int32_t product = IsText(args[0]) ? IAP_FindProduct(args[0].str) : IndexArg(args, 0);
  if (IAP_ProductDetails(product, IndexArg(args, 1))) SetReal(result, 1.0);
}

// (purchase index or order id, map index).
void IapPurchaseDetails(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (!CountIs(argc, 2)) return;
  const int32_t purchase = IsText(args[0]) ? IAP_FindPurchaseByOrder(args[0].str) : IndexArg(args, 0);
  if (IAP_PurchaseDetails(purchase, IndexArg(args, 1))) SetReal(result, 1.0);
}

void IapDeprecated(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  SetReal(result, 0.0);
  // The true flag makes the error fatal.
  ShowRuntimeError("IAP routine has been deprecated", true);
}

// Each row gives the script name, its handler and its argument count; iap_status and
// iap_store_status share one handler.
const BuiltinSpec kIAPFunctions[] = {
    {"iap_activate", IapActivate, 1},
    {"iap_status", IapStatus, 0},
    {"iap_store_status", IapStatus, 0},
    {"iap_acquire", IapAcquire, 2},
    {"iap_consume", IapConsume, 1},
    {"iap_is_purchased", IapIsPurchased, 1},
    {"iap_enumerate_products", IapEnumerateProducts, 1},
    {"iap_restore_all", IapRestoreAll, 0},
    {"iap_product_details", IapProductDetails, 2},
    {"iap_purchase_details", IapPurchaseDetails, 2},
    {"iap_event_queue", IapDeprecated, 0},
    {"iap_product_status", IapDeprecated, 1},
    {"iap_is_downloaded", IapDeprecated, 1},
    {"iap_product_files", IapDeprecated, 2},
    {"iap_files_purchased", IapDeprecated, 0},
};

}  // namespace

void RegisterIAPFunctions() { RegisterBuiltinTable(kIAPFunctions); }
