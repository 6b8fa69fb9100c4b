// The system database, whose items are `config().sysdb_items`.
#pragma once

#include <optional>
#include <string>

#include "plat_sysdb.h"

namespace standin::card {

/// Sets an item, or with no value removes it, and waits for the notifications that this causes.
void change_sysdb_item(const std::string& path, std::optional<u32> value);

}  // namespace standin::card
