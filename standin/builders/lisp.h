// Builders of VRF tables, LISP instance-id mappings and source filters. Two objects with the same
// key collide, so give each table its own id, and each mapping its own instance id other than 0.
#pragma once

#include <vector>

#include "fib_hal_kord_lisp.h"
#include "standin_network.h"
#include "standin_objects.h"

namespace standin {

/// A table that decapsulates LISP packets of both families into `decap_table`.
blueprint<hal_table> decapsulating_table(u32 table = table_id::IPV4_DEFAULT,
                                         u32 decap_table = table_id::IPV4_RED);

/// An instance that arrives in the default IPv4 table, with EIDs of both families in the red ones.
blueprint<hal_lisp_iid_mapping> instance_mapping(u32 instance_id);

/// A filter's buffer, and behind it what the HAL's context of the filter points at.
struct source_filter_attrs : hal_lisp_src_filter {
  hal_lisp_filter_tbl_ctx table;
  u8 address[16];
};

/// A filter of such an instance, with filtering on. The address has 4 or 16 bytes.
blueprint<source_filter_attrs> source_filter(u32 instance_id,
                                             const std::vector<u8>& address = {192, 0, 2, 1});

}  // namespace standin
