#include "fib_hal_kord_leaf.h"

label_hash_entry* fib_hal_label_hash;
