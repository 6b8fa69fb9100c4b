// Addresses as builders take them: in their usual text form.
#pragma once

#include <arpa/inet.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace standin {

/// Stores the address in network order.
inline void parse_address(int family, std::string_view text, void* address) {
  const std::string terminated(text);
  if (inet_pton(family, terminated.c_str(), address) != 1) {
    throw std::invalid_argument("not an address: " + terminated);
  }
}

}  // namespace standin
