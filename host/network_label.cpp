/*
 * Programs label stacks of different depths and then SRv6 settings, segment lists and a transit
 * function. Most results are printed by the objects' own shows; the SR-TE label is judged by how
 * many entries its table gains.
 */
#include <cstdio>

#include "builders/label.h"
#include "builders/srv6.h"
#include "network.h"
#include "standin_prm.h"

using namespace standin;

void program_label_stacks_and_srv6() {
  heading("Label stacks and SRv6");

  say("SR-TE label 24100 gets one entry for its primary stack and one for its backup stack");
  // The table may already hold entries of earlier chapters, so only the difference belongs to this
  // label.
  const u32 stacks_before = card::entry_count(table::sr_te_lspa);
  hal::add(sr_te_label(24100, {16001, 16002}, {16003}));
  std::printf("sr_te_lspa entries written for it: %u\n",
              card::entry_count(table::sr_te_lspa) - stacks_before);

  show("A stack of six labels does not fit into a leaf, so the NP library keeps it",
       hal::add(label_stack(labels_from(17001, 6))));

  const auto settings = hal::add(srv6_encap(sid(1), {sid(0x100)}));
  hal::require(hal::modify(settings, FIB_HAL_ACTION_GBL_UPDATE), "the SRv6 settings' update");
  show("The router's SRv6 source address and locator", settings);

  show("A segment list of five SIDs takes two entries", hal::add(sid_array(sids_from(0x201, 5))));
  show("One path's SRv6 function and the SID that it pushes",
       hal::add(sr6info_transit(1, {sid(0x301)})));
}
