// One purchase the game asked for or the store reported: its texts (each absent until supplied),
// the store's response, the purchase time in seconds and the purchase state. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The purchase state of a purchase asked for and not yet answered, and of a purchased one.
constexpr int32_t kPurchaseRequested = -2;
constexpr int32_t kPurchasePurchased = 0;

class IAPPurchase_Class {
 public:
  std::optional<std::string> m_orderId;
  std::optional<std::string> m_productId;
  std::optional<std::string> m_receipt;
  std::optional<std::string> m_token;
  std::optional<std::string> m_payload;
  int32_t m_response = 0;
  int32_t m_purchaseTime = 0;
  int32_t m_purchaseState = kPurchaseRequested;
};
