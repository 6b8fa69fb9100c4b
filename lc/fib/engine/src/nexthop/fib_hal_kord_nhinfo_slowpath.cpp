// The HAL's slow-path table, in which the CPU finds the interface and the address behind an nhid.
// IPv4 and IPv6 transmit next hops and TE next hops have an entry.

#include "fib_hal_kord_nhinfo_internal.h"
#include "hal_nhtbl.h"

// Keeps the table in step when an object moves from one nhid to another: move_entry reads both
// entries, clears the old one if the object still owns it, and stores a new one built from the
// object's attributes. The owner field decides who may clear an entry.
// fib_hal_kord_is_nhid_fwd_allowed only reads the table.
TRACE_FILE(nhinfo);

namespace {

constexpr u8 IPV4_ADDR_LEN = 4;
constexpr u8 IPV6_ADDR_LEN = 16;

nhtbl_entry entry_for(const hal_base<>& base, u32 ifh, u32 nhtype) {
  // Starts from zeros, so a TE entry, which gets no address, has proto and nh_addr at 0.
  nhtbl_entry entry{};
  entry.valid = 1;
  entry.ifh = ifh;
  entry.nhtype = nhtype;
  entry.owner = base.pi_obj_identifier;
  return entry;
}

// Whatever is not a TE next hop is read as hal_tx, so the caller must have ruled out other object
// types, as move_entry does.
nhtbl_entry build_entry(u32 object_type, const hal_base<>& base, const void* hal_attr) {
  if (object_type == FIB_HAL_OBJECT_TE_NH) {
    const auto& te_nh = *static_cast<const hal_te_nh*>(hal_attr);
    return entry_for(base, te_nh.tunnel_ifh, FIB_HAL_IFTYPE_TE_TUNNEL);
  }

  const auto& tx = *static_cast<const hal_tx*>(hal_attr);
  nhtbl_entry entry = entry_for(base, tx.ifh, tx.iftype);
  // With any other address length the entry is still stored, but proto and address remain 0.
  if (tx.nh_addr_len == IPV4_ADDR_LEN || tx.nh_addr_len == IPV6_ADDR_LEN) {
    entry.proto = tx.nh_addr_len == IPV4_ADDR_LEN ? FIB_HAL_PCODE_IPV4 : FIB_HAL_PCODE_IPV6;
    std::memcpy(entry.nh_addr, tx.nh_addr, tx.nh_addr_len);
  }
  return entry;
}

// Works on a copy, so the caller's entry stays intact and can be written back if the move fails.
nhtbl_entry cleared(nhtbl_entry entry) {
  entry.valid = 0;
  entry.owner = 0;
  return entry;
}

u32 read_entry(u32 nhid, nhtbl_entry& entry) {
  const u32 rc = fib_hal_nhtbl_entry_get(nhid, &entry);
  if (rc) TRACE_ERROR("nhtbl entry get failed", rc, nhid);
  return rc;
}

u32 store_entry(u32 nhid, const nhtbl_entry& entry) {
  const u32 rc = fib_hal_nhtbl_entry_set(nhid, entry);
  if (rc) TRACE_ERROR("nhtbl entry set failed", rc, nhid);
  return rc;
}

// An nhid of 0 means none: 0 to 7 only stores, 7 to 0 only clears, 7 to 9 does both, and 7 to 7
// rewrites the entry in place.
u32 move_entry(u32 object_type, const void* hal_attr, u32 old_nhid, u32 new_nhid, u32& old_kept,
               u32& new_was_valid) {
  if (object_type != FIB_HAL_OBJECT_NHINFO_TX && object_type != FIB_HAL_OBJECT_TE_NH) return 0;
  if (!hal_attr) return EINVAL;
  hal_base<> base;
  std::memcpy(&base, hal_attr, sizeof base);
  if (base.proto != FIB_HAL_PCODE_IPV4 && base.proto != FIB_HAL_PCODE_IPV6) return 0;

  nhtbl_entry old_entry{}, replaced{};
  // Both reads come before the first write, so a failed read leaves the table as it was.
  if (const u32 rc = old_nhid ? read_entry(old_nhid, old_entry) : 0) return rc;
  if (const u32 rc = new_nhid ? read_entry(new_nhid, replaced) : 0) return rc;
  if (replaced.valid) new_was_valid = 1;

  const bool leaves_old = old_nhid != 0 && old_nhid != new_nhid;
  const bool clears_old = leaves_old && old_entry.owner == base.pi_obj_identifier;
  // When 7 moves to 9 but entry 7 has another owner, entry 7 is left alone and old_kept tells the
  // caller. The two outputs are only ever set to 1 here, so the caller has to start them at 0.
  if (leaves_old && !clears_old) old_kept = 1;
  if (const u32 rc = clears_old ? store_entry(old_nhid, cleared(old_entry)) : 0) return rc;

  const u32 rc = new_nhid ? store_entry(new_nhid, build_entry(object_type, base, hal_attr)) : 0;
  // The caller stays with the old nhid, and can remove its NP entries only as its owner.
  if (rc && clears_old) store_entry(old_nhid, old_entry);
  return rc;
}

}  // namespace

u32 fib_hal_kord_pgm_slowpath_nhtbl_entry(u32 object_type, const void* hal_attr, u32 old_nhid,
                                          u32 new_nhid, u32* old_kept, u32* new_was_valid) {
  const u32 rc = move_entry(object_type, hal_attr, old_nhid, new_nhid, *old_kept, *new_was_valid);
  TRACE_RESULT(
      "pgm slowpath nhtbl entry rc 0x%x, nhtype %d, hal_attr %p, old_nhid 0x%x, new_nhid 0x%x\n",
      rc, object_type, hal_attr, old_nhid, new_nhid);
  return rc;
}

// Answers 0 only for a valid entry of a listed type. An entry that cannot be read or is not valid
// gives 1.
u32 fib_hal_kord_is_nhid_fwd_allowed(u32 nhid) {
  nhtbl_entry entry{};
  if (read_entry(nhid, entry) != 0 || !entry.valid) return 1;
  switch (entry.nhtype) {
    case FIB_HAL_IFTYPE_TE_TUNNEL:
    case FIB_HAL_IFTYPE_GRE_TUNNEL:
    case FIB_HAL_IFTYPE_BVI:
    case FIB_HAL_IFTYPE_NO_NHID_A:
    case FIB_HAL_IFTYPE_NO_NHID_B:
      return 0;
    default:
      return 1;
  }
}
