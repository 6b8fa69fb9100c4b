// The label RPF object: an id, and the interfaces on which the labels that carry it are accepted.
// The ids come from a bitmap in shared memory, so they outlive the process.

#include "fib_hal_kord_label_rpf.h"

#include <algorithm>
#include <cstdio>

#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_show.h"
#include "plat_bits.h"
#include "plat_interface.h"

TRACE_FILE(label_rpf);

namespace {

/// Bit i stands for id i + 1, and an id has 16 bits.
constexpr u32 RPF_ID_COUNT = 0xFFFF;

constexpr u32 SHOW_TEXT_SIZE = 1024;
constexpr u32 SHOW_UIDBS_PER_LINE = 3;

/// The id bitmap, under the window lock. The work goes on if the lock cannot be had.
class locked_id_bitmap {
 public:
  locked_id_bitmap() : is_locked_(fib_hal_shmem_global_ctx_win_lock() == 0) {}
  locked_id_bitmap(const locked_id_bitmap&) = delete;
  ~locked_id_bitmap() {
    if (is_locked_) fib_hal_shmem_global_ctx_win_unlock();
  }

  bool take_lowest(u16& rpf_id) {
    u32 bit = 0;
    if (!bitmask_find_first_clear_hint(bits_, RPF_ID_COUNT, 0, &bit)) return false;
    bits_[bit / 8] |= 1u << bit % 8;
    rpf_id = bit + 1;
    return true;
  }

  void release(u16 rpf_id) {
    const u32 bit = rpf_id - 1;
    bits_[bit / 8] &= ~(1u << bit % 8);
  }

 private:
  const bool is_locked_;
  u8* const bits_ = comm_context()->label_rpf_id_bitmap;
};

struct uidb_list {
  u16 uidb[FIB_RPF_PD_MAX_INTF_CNT] = {};
  u32 count = 0;
};

u32 translate(const label_rpf_attr& attr, uidb_list& list) {
  if (attr.ifh_count > FIB_RPF_PD_MAX_INTF_CNT) {
    TRACE_ERROR("hal label rpf has too many interfaces", attr.ifh_count);
    return EINVAL;
  }
  return fib_hal_kord_xlate_ifhs_to_uidbs(attr.ifhandles, attr.ifh_count, list.uidb, &list.count);
}

void store(const uidb_list& list, label_rpf_eng_ctx& ctx) {
  ctx.num_of_interfaces = list.count;
  std::copy_n(list.uidb, list.count, ctx.uidb);
}

void release_id(label_rpf_eng_ctx& ctx) {
  fib_hal_kord_delet_rpf_id(ctx.rpf_id);
  ctx.rpf_id = 0;
}

const label_rpf_attr* attributes_of(const fib_hal_obj& obj) {
  const auto* attr = self_buffer<label_rpf_attr>(obj);
  if (!attr) TRACE_ERROR("hal label rpf attribute buffer is NULL", obj.action);
  return attr;
}

/// Null unless the object has been created.
label_rpf_eng_ctx* created_context(const label_rpf_attr* attr) {
  if (!attr) return nullptr;
  label_rpf_eng_ctx* ctx = engine_context(attr);
  if (ctx && ctx->rpf_id != 0) return ctx;
  TRACE_ERROR("hal label rpf eng context is NULL or rpf_id is 0", ctx);
  return nullptr;
}

u32 program_new_list(const label_rpf_attr& attr, label_rpf_eng_ctx& ctx) {
  uidb_list list;
  if (const u32 rc = translate(attr, list)) return rc;
  if (const u32 rc = kord_create_label_rpf_object(ctx.rpf_id, list.uidb, list.count)) {
    // The next owner of the id must not inherit the blocks that were written.
    kord_delete_label_rpf_object(ctx.rpf_id, list.uidb, list.count);
    return rc;
  }
  store(list, ctx);
  return 0;
}

u32 create_object(const label_rpf_attr* attr) {
  if (!attr) return EINVAL;
  label_rpf_eng_ctx* ctx = engine_context(attr);
  if (!ctx) {
    TRACE_ERROR("hal label rpf eng context is NULL", attr);
    return EINVAL;
  }

  u32 rc = fib_hal_kord_create_rpf_id(&ctx->rpf_id);
  if (rc == 0) rc = program_new_list(*attr, *ctx);
  if (rc) release_id(*ctx);
  return rc;
}

u32 modify_object(const label_rpf_attr* attr) {
  label_rpf_eng_ctx* ctx = created_context(attr);
  if (!ctx) return EINVAL;
  uidb_list list;
  if (const u32 rc = translate(*attr, list)) return rc;

  const u32 rc = kord_modify_label_rpf_object(ctx->rpf_id, ctx->uidb, ctx->num_of_interfaces,
                                              list.uidb, list.count);
  // After a failed write, too, the NPs hold no block outside the new list, so that is the one which
  // a retry or a delete must start from. Only a thread without a handle has changed nothing.
  if (rc != KORD_ERR_NO_PRM_HANDLE) store(list, *ctx);
  return rc;
}

u32 fib_hal_kord_label_rpf_create(u32 /*type*/, fib_hal_obj* obj) {
  const u32 rc = create_object(attributes_of(*obj));
  if (rc) TRACE_ERROR("fib_hal_kord_label_rpf_create processing done. Error: rc ", rc);
  return rc;
}

u32 fib_hal_kord_label_rpf_modify(u32 /*type*/, fib_hal_obj* obj) {
  const u32 rc = modify_object(attributes_of(*obj));
  if (rc) TRACE_ERROR("fib_hal_kord_label_rpf_modify processing done with errors: rc ", rc);
  return rc;
}

u32 fib_hal_kord_label_rpf_delete(u32 /*type*/, fib_hal_obj* obj) {
  label_rpf_eng_ctx* ctx = created_context(attributes_of(*obj));
  if (!ctx) return EINVAL;
  kord_delete_label_rpf_object(ctx->rpf_id, ctx->uidb, ctx->num_of_interfaces);
  release_id(*ctx);
  return 0;
}

u32 fib_hal_kord_label_rpf_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

/// What does not fit is cut off.
void describe(const label_rpf_eng_ctx& ctx, char (&text)[SHOW_TEXT_SIZE]) {
  size_t used = std::snprintf(
      text, sizeof text, "       rpf_id = 0x%x  num_of_interfaces = %d\n        eng_rpf_ptr 0x%p\n",
      ctx.rpf_id, ctx.num_of_interfaces, static_cast<const void*>(&ctx));
  for (u32 i = 0; i < ctx.num_of_interfaces && used < sizeof text; ++i) {
    const char* line_end = (i + 1) % SHOW_UIDBS_PER_LINE == 0 ? "\n" : "";
    used += std::snprintf(&text[used], sizeof text - used, " uidb[%d] = 0x%x%s", i, ctx.uidb[i],
                          line_end);
  }
}

u32 fib_hal_kord_label_rpf_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  const auto* attr = self_buffer<label_rpf_attr>(*obj);
  char description[SHOW_TEXT_SIZE];
  const char* body = description;
  if (!attr) {
    body = "Could not decode Label RPF Attributes\n";
  } else if (!engine_context(attr)) {
    body = " Engine RPF Context Doesn't exist \n";
  } else {
    describe(*engine_context(attr), description);
  }
  return show_line(shbuf, "Engine Label RPF Info:\n %s", body);
}

}  // namespace

u32 fib_hal_kord_create_rpf_id(u16* rpf_id) {
  KORD_ASSERT(rpf_id);
  if (!comm_context()) return EINVAL;
  if (locked_id_bitmap().take_lowest(*rpf_id)) return 0;
  TRACE_ERROR("fib_hal_kord_create_rpf_id: ", ENOENT);
  return ENOENT;
}

void fib_hal_kord_delet_rpf_id(u16 rpf_id) {
  if (rpf_id != 0 && comm_context()) locked_id_bitmap().release(rpf_id);
}

u32 fib_hal_kord_xlate_ifhs_to_uidbs(const u32* ifhandles, u32 ifh_count, u16* uidbs,
                                     u32* out_count) {
  KORD_ASSERT(ifh_count <= FIB_RPF_PD_MAX_INTF_CNT);
  *out_count = ifh_count;
  for (u32 i = 0; i < ifh_count; ++i) {
    u8 u_count = 0;
    uidbs[i] = 0;
    if (const u32 rc = vyn_ifh_2_ingress_uidb_index(ifhandles[i], &u_count, &uidbs[i])) {
      TRACE_ERROR("could not convert ifhandle: ", ifhandles[i], u_count, i, uidbs[i]);
      return rc;
    }
  }
  return 0;
}

constinit fib_hal_obj_spec fib_hal_kord_label_rpf_spec = {
    .create = fib_hal_kord_label_rpf_create,
    .modify = fib_hal_kord_label_rpf_modify,
    .remove = fib_hal_kord_label_rpf_delete,
    .cleanup = fib_hal_kord_label_rpf_cleanup,
    .show = fib_hal_kord_label_rpf_show,
    .eng_ctx_size = sizeof(label_rpf_eng_ctx),
};

u32 fib_hal_engine_label_rpf_init(u32 type, fib_hal_obj_spec* spec) {
  if (type == FIB_HAL_OBJECT_LABEL_RPF) {
    *spec = fib_hal_kord_label_rpf_spec;
  } else {
    DBG_ERROR("%s: Error, bad type %d\n", __func__, type);
  }
  return 0;
}

void fib_hal_engine_set_label_rpf_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}
