/*
 * Records the features that the engine sets, per interface or for all of them, and lets tests read
 * them back. Both setters end in store and both queries in stored, which share one persistent map
 * under features_mutex.
 */
#include "standin_uidb.h"

#include <span>

#include "standin_calls.h"
#include "standin_state.h"

using namespace standin;

namespace {

/// The interface handle under which the generic features are kept.
constexpr u32 ALL_INTERFACES = 0;

struct uidb_features {
  state_map<std::pair<u32, u32>, u32> values;  ///< By interface handle and feature.
};

std::mutex features_mutex;

void store(u32 ifh, u32 feature, u32 value) {
  const std::lock_guard lock(features_mutex);
  persistent<uidb_features>().values[{ifh, feature}] = value;
}

// Returns a copy, so the caller holds nothing inside the map once the lock is gone.
std::optional<u32> stored(u32 ifh, u32 feature) {
  const std::lock_guard lock(features_mutex);
  const auto& values = persistent<uidb_features>().values;
  const auto found = values.find(std::pair{ifh, feature});
  return found == values.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace

u32 vyn_uidb_set_feature(u64 conn, const kord_uidb_feature_req* request) {
  // Checked before the call is logged, because the size then decides how many bytes of the request
  // are read.
  if (request->num_features > UIDB_MAX_FEATURES ||
      request->size != request->num_features * sizeof(uidb_feature_rec)) {
    return calls::illegal("uidb request of %u features in %u bytes", request->num_features,
                          request->size);
  }
  // Keeps the array's unused records out of the log: with two features, only the fields before the
  // array and two records remain.
  const auto used = calls::bytes_of(*request).substr(
      0, offsetof(kord_uidb_feature_req, features) + request->size);
  if (const u32 rc = calls::enter(__func__, {conn, request->ifhandle}, used)) return rc;

  for (const uidb_feature_rec& record : std::span(request->features, request->num_features)) {
    store(request->ifhandle, record.feature, record.value);
  }
  return 0;
}

u32 vyn_uidb_set_generic_feature(u64 conn, const uidb_generic_feature_req* request) {
  if (const u32 rc =
          calls::enter(__func__, {conn, request->table, request->feature, request->value})) {
    return rc;
  }
  // Filed under handle 0, so no real interface may use that handle. The table is not part of the
  // key.
  store(ALL_INTERFACES, request->feature, request->value);
  return 0;
}

std::optional<u32> card::uidb_feature(u32 ifh, uidb_feature_id feature) {
  return stored(ifh, feature);
}

std::optional<u32> card::uidb_feature(uidb_generic_feature_id feature) {
  return stored(ALL_INTERFACES, feature);
}
