/*
 * Adds a decapsulating VRF table, then an instance mapping and a source filter for the same
 * number, 100, and reports the hash table's entry count.
 */
#include "builders/lisp.h"
#include "network.h"
#include "standin_prm.h"

using namespace standin;

void program_lisp_decapsulation() {
  heading("LISP decapsulation");

  hal::add(decapsulating_table());
  hal::add(instance_mapping(100));
  hal::add(source_filter(100));
  say("A VRF table, an instance and its source filter make " +
      std::to_string(card::entry_count(table::lisp_inst_hash)) + " hash entries");
}
