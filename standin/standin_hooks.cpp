// The two calls that only the stand-in makes: a card's process defines neither, and the engine does
// without them what it does on a card. They live apart, so that a process can be built without
// them.

#include <set>
#include <string>

#include "plat_startup.h"
#include "plat_sysdb.h"
#include "standin_calls.h"
#include "standin_config.h"
#include "standin_state.h"

using namespace standin;

namespace {

struct moved_paths {
  std::set<std::string> paths;
};

}  // namespace

// Each card keeps its files in its own state directory, so that cards never share one.
const char* platform_file_path(const char* path) {
  calls::note(__func__, {}, path);
  const auto moved = state_dir() / std::filesystem::path(path).filename();
  return process_local<moved_paths>().paths.insert(moved).first->c_str();
}

// The library is part of the process here.
const char* sysdb_library_path() { return config().has_sysdb_library ? "/proc/self/exe" : ""; }
