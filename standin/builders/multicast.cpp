#include "builders/multicast.h"

#include "builders/label.h"
#include "builders/nexthop.h"
#include "fib_hal_kord_object.h"

namespace standin {
namespace {

/// What a leg is built from. Its node's update carries these too while it binds the leg.
constexpr u32 LEG_PARTS[] = {FIB_HAL_OBJECT_LI, FIB_HAL_OBJECT_PI_NH, FIB_HAL_OBJECT_LEAF,
                             FIB_HAL_OBJECT_PI_LW_LDI};

object_ref node_of(object_ref leg) { return leg.related(FIB_HAL_OBJECT_MOL); }

u32 refresh_node_users(object_ref node, fib_hal_obj& obj) {
  if (!(obj.req_flags & FIB_HAL_REQ_MOL_UPDATED)) return 0;
  u32 status = 0;
  for (const object_ref user : node.users()) {
    if (user.type() != FIB_HAL_OBJECT_MPI) keep_first_failure(status, hal::refresh(user, &obj));
  }
  return status;
}

u32 refresh_node(object_ref leg, fib_hal_obj& obj) {
  if (!(obj.req_flags & FIB_HAL_REQ_MPI_UPDATED)) return 0;
  const bool is_direct = obj.origin & FIB_HAL_ORIGIN_DIRECT;
  return is_direct ? hal::modify(node_of(leg)) : hal::refresh(node_of(leg), &obj);
}

void unbind_if_bound(object_ref leg) {
  if (node_of(leg) && (mpi_object(leg).ctx().flags & MPI_FLAG_BOUND)) unbind_leg(leg);
}

const class_registration node_class({.type = FIB_HAL_OBJECT_MOL,
                                     .serve_requests = refresh_node_users});
const class_registration leg_class({.type = FIB_HAL_OBJECT_MPI,
                                    .serve_requests = refresh_node,
                                    .before_teardown = unbind_if_bound});

mpi_plan leg_with_paths(object_ref node, object_ref li, u32 primary_ifh, u32 backup_ifh) {
  mpi_plan plan(FIB_HAL_OBJECT_MPI);
  plan.attrs.base.proto = FIB_HAL_PCODE_MPLS;
  plan.attrs.is_prim = primary_ifh != 0;
  plan.attrs.is_bkup = backup_ifh != 0;
  plan.attrs.primary_out_ifh = primary_ifh;
  plan.attrs.backup_out_ifh = backup_ifh;
  return plan.with(FIB_HAL_OBJECT_MOL, node).with(FIB_HAL_OBJECT_LI, li);
}

u32 act_and_modify_node(object_ref leg, u32 action) {
  u32 status = send_leg_action(leg, action);
  keep_first_failure(status, hal::modify(node_of(leg)));
  return status;
}

}  // namespace

mol_plan midpoint_node(u32 label) {
  mol_plan plan(FIB_HAL_OBJECT_MOL);
  plan.attrs.base.proto = FIB_HAL_PCODE_MPLS;
  plan.attrs.label = label;
  return plan;
}

mol_plan head_node(u32 label, u32 tunnel_ifh) {
  mol_plan plan = midpoint_node(label);
  plan.attrs.is_p2mp_head = 1;
  plan.attrs.tunnel_ifh = tunnel_ifh;
  return plan;
}

mol_plan tail_node(u32 label, u32 shared_rpf_id) {
  mol_plan plan = midpoint_node(label);
  plan.attrs.is_p2mp_tail = 1;
  plan.attrs.mol_data.rpf_id = shared_rpf_id;
  return plan;
}

mol_plan bud_node(u32 label, u32 shared_rpf_id) {
  mol_plan plan = midpoint_node(label);
  plan.attrs.is_p2mp_bud = 1;
  plan.attrs.mol_data.rpf_id = shared_rpf_id;
  return plan;
}

mol_plan with_lspvif(mol_plan plan, u32 lspvif_ifh, u32 table) {
  plan.attrs.lspvif_ifh = lspvif_ifh;
  plan.attrs.tbl_id = table;
  return plan;
}

mol_object add_node(const mol_plan& plan) {
  const mol_object node = hal::add(plan);
  hal::require(hal::modify(node), "the first modify of a replication node");
  return node;
}

mpi_plan leg_of(object_ref node, object<hal_li> li, u32 primary_ifh, u32 backup_ifh) {
  mpi_plan plan = leg_with_paths(node, li, primary_ifh, backup_ifh);
  plan.attrs.imp_null_mpi = li.attrs().out_label == MPLS_LABEL_IMPLICIT_NULL;
  return plan.with(FIB_HAL_OBJECT_PI_NH, li.related(FIB_HAL_OBJECT_PI_NH));
}

mpi_plan lfa_leg_of(object_ref node, object_ref li, object_ref child, u32 primary_ifh,
                    u32 backup_ifh) {
  mpi_plan plan = leg_with_paths(node, li, primary_ifh, backup_ifh);
  plan.attrs.is_mldp_lfa = 1;
  const bool is_leaf = child.type() == FIB_HAL_OBJECT_LEAF;
  return plan.with(is_leaf ? FIB_HAL_OBJECT_LEAF : FIB_HAL_OBJECT_PI_LW_LDI, child);
}

mpi_plan leg_via(object_ref node, u32 primary_ifh, u32 out_label, u32 backup_ifh) {
  const next_hop hop = add_next_hop(primary_ifh ? primary_ifh : backup_ifh, FIB_HAL_PCODE_MPLS);
  const u32 label = mol_object(node).attrs().label;
  const auto li = hal::add(swap_label(label, out_label, hop, FIB_HAL_LI_P2MP));
  return leg_of(node, li, primary_ifh, backup_ifh);
}

mpi_object add_leg(const mpi_plan& plan) {
  const mpi_object leg = hal::add(plan);
  hal::require(bind_leg(leg), "the bind of a multicast leg");
  return leg;
}

mpi_object add_leg(object_ref node, u32 primary_ifh, u32 out_label) {
  return add_leg(leg_via(node, primary_ifh, out_label));
}

u32 send_leg_action(object_ref leg, u32 action, const tampering& tamper) {
  const object_ref node = node_of(leg);
  hal::attach(node, FIB_HAL_OBJECT_MPI, leg);
  for (const u32 kind : LEG_PARTS) hal::attach(node, kind, leg.related(kind));

  const u32 rc = hal::modify(node, action, tamper);

  hal::attach(node, FIB_HAL_OBJECT_MPI, {});
  for (const u32 kind : LEG_PARTS) hal::attach(node, kind, {});
  return rc;
}

u32 bind_leg(object_ref leg) { return act_and_modify_node(leg, FIB_HAL_ACTION_BIND); }

u32 unbind_leg(object_ref leg) { return act_and_modify_node(leg, FIB_HAL_ACTION_UNBIND); }

u32 remove_leg(object_ref leg) {
  const u32 rc = unbind_leg(leg);
  return rc ? rc : hal::remove(leg);
}

blueprint<label_rpf_attr> label_rpf(const std::vector<u32>& interfaces) {
  blueprint<label_rpf_attr> plan(FIB_HAL_OBJECT_LABEL_RPF);
  plan.attrs.base.proto = FIB_HAL_PCODE_MPLS;
  plan.attrs.ifh_count = interfaces.size();
  std::copy_n(interfaces.begin(), std::min<size_t>(interfaces.size(), FIB_RPF_PD_MAX_INTF_CNT),
              plan.attrs.ifhandles);
  return plan;
}

}  // namespace standin
