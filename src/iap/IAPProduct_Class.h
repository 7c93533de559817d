// One product the game declared or the store described: its texts (each absent until the game or
// the store supplies it) and whether the store delivered its details. Main thread only.
#pragma once

#include <optional>
#include <string>

class IAPProduct_Class {
 public:
  std::optional<std::string> m_id;
  std::optional<std::string> m_title;
  std::optional<std::string> m_description;
  std::optional<std::string> m_price;
  std::optional<std::string> m_type;
  bool m_verified = false;  // the store delivered this product's details
};
