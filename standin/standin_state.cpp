/*
 * Keeps a heap and a table of named objects in one file mapped at a fixed address, so that a later
 * process finds them again. open_state must succeed before anything allocates or attaches a
 * persistent object, since those steps work directly on the mapping. The attach functions fill a
 * caller's slot and record it in a list, which close_state takes apart from the back before it
 * unmaps the file. attach_mutex guards that list and the roots; heap_mutex guards the free lists
 * and the used size, and is the inner of the two.
 */
#include "standin_state.h"

#include <fcntl.h>
#include <sanitizer/asan_interface.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace standin {
namespace {

// Free in plain, address-sanitized and thread-sanitized processes alike.
char* const STATE_BASE = reinterpret_cast<char*>(0x550000000000);
constexpr size_t STATE_SIZE = size_t{4} << 30;  // The file is sparse.
constexpr u64 STATE_MAGIC = 0x6B6F72645F763031;

// Blocks are recycled by size class: steps of GRAIN while they are small, then powers of two.
constexpr size_t GRAIN = 16;
constexpr size_t SMALL_LIMIT = 2048;
constexpr size_t SIZE_CLASSES = SMALL_LIMIT / GRAIN + 64;

struct free_block {
  free_block* next;
};

struct root {
  char name[120];
  void* object;
};

struct state_header {
  u64 magic;
  size_t used;
  free_block* free_lists[SIZE_CLASSES];
  size_t root_count;
  root roots[128];
};

struct attachment {
  std::atomic<void*>* slot;
  void (*destroy)(void*);
};

std::filesystem::path current_dir;
int state_fd = -1;
std::mutex heap_mutex;
std::recursive_mutex attach_mutex;  // One object's constructor may ask for another.
std::vector<attachment> attachments;

state_header& header() { return *reinterpret_cast<state_header*>(STATE_BASE); }

/// Always leaves a gap after the caller's bytes, in which a sanitizer can catch an overrun.
size_t block_size(size_t size) {
  // An exact multiple still gets a further step: 16 bytes take a block of 32, and 2048 bytes are
  // padded to 2064 and then take 4096.
  const size_t padded = (size / GRAIN + 1) * GRAIN;
  return padded <= SMALL_LIMIT ? padded : std::bit_ceil(padded);
}

free_block*& free_list(size_t block) {
  // A 32-byte block uses list 2, a 2048-byte block list 128, and a 4096-byte block list 128 + 13 =
  // 141, so small and large classes never share a list.
  return header().free_lists[block <= SMALL_LIMIT ? block / GRAIN
                                                  : SMALL_LIMIT / GRAIN + std::bit_width(block)];
}

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& reason) {
  if (state_fd >= 0) close(std::exchange(state_fd, -1));
  throw std::runtime_error("cannot use " + file.string() + ": " + reason);
}

std::vector<void (*)(holdings&)>& holdings_sources() {
  // Local to the function so that it exists as soon as a holdings_source in another source file
  // registers itself during static initialization.
  static std::vector<void (*)(holdings&)> sources;
  return sources;
}

}  // namespace

bool open_state(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) refuse(dir, error.message());

  const auto file = dir / "card.state";
  state_fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (state_fd < 0) refuse(file, std::strerror(errno));
  if (flock(state_fd, LOCK_EX | LOCK_NB) != 0) refuse(file, "another process is using it");

  u64 magic = 0;
  const ssize_t found = pread(state_fd, &magic, sizeof magic, 0);
  // A file that O_CREAT has just made yields no bytes, which marks a cold start.
  const bool warm = found > 0;
  if (warm && magic != STATE_MAGIC) refuse(file, "it does not hold a card's state");
  // The mapping must land exactly at STATE_BASE, because stored pointers are absolute.
  // MAP_FIXED_NOREPLACE fails rather than overwrite a mapping that is already there.
  if (ftruncate(state_fd, STATE_SIZE) != 0 ||
      mmap(STATE_BASE, STATE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE,
           state_fd, 0) != STATE_BASE) {
    refuse(file, std::strerror(errno));
  }
  madvise(STATE_BASE, STATE_SIZE, MADV_RANDOM);  // Reading ahead in a sparse file only costs.

  if (!warm) {
    // The rest of the header needs no setup: a new file reads as zeros, which means empty free
    // lists and no roots.
    header().used = block_size(sizeof(state_header));
    header().magic = STATE_MAGIC;
  }
  current_dir = dir;
  return warm;
}

void close_state() {
  // Not under the mutex: a destructor may wait for a thread that is attaching something.
  while (true) {
    std::unique_lock lock(attach_mutex);
    if (attachments.empty()) break;
    // Last attached goes first. An object attached from within another's constructor was recorded
    // earlier, so it outlives the one that asked for it.
    const attachment last = attachments.back();
    attachments.pop_back();
    lock.unlock();
    // A persistent object has no destroy function; only its slot is emptied, and its bytes stay in
    // the file.
    if (last.destroy) last.destroy(last.slot->load());
    last.slot->store(nullptr);
  }
  if (state_fd < 0) return;
  // Poisoning belongs to this process's addresses and not to the file, so it is lifted before the
  // range is given up.
  ASAN_UNPOISON_MEMORY_REGION(STATE_BASE, header().used);
  munmap(STATE_BASE, STATE_SIZE);
  close(std::exchange(state_fd, -1));
}

const std::filesystem::path& state_dir() { return current_dir; }

std::filesystem::path make_temporary_state_dir() {
  std::string name = std::filesystem::temp_directory_path() / "kord-card-XXXXXX";
  if (!mkdtemp(name.data())) throw std::runtime_error(name + ": " + std::strerror(errno));
  return name;
}

void* state_alloc(size_t size) {
  const size_t block = block_size(size);
  const std::lock_guard lock(heap_mutex);

  void* result = free_list(block);
  if (result) {
    // The whole block was poisoned when it was freed, so this must come before its link is read.
    ASAN_UNPOISON_MEMORY_REGION(result, block);
    free_list(block) = free_list(block)->next;
    std::memset(result, 0, size);
  } else {
    // Compares with the space left instead of adding to the used size, so a huge block cannot
    // overflow the sum. Fresh space is already zero and needs no memset.
    if (block > STATE_SIZE - header().used) throw std::bad_alloc();
    result = STATE_BASE + std::exchange(header().used, header().used + block);
  }
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(result) + size, block - size);
  return result;
}

// The size must fall in the class that was allocated, as it alone selects the list: a block got
// for 20 bytes is one of 32, which sizes 16 to 31 also select.
void state_free(void* block, size_t size) {
  if (!block) return;
  const std::lock_guard lock(heap_mutex);
  free_block*& list = free_list(block_size(size));
  ASAN_UNPOISON_MEMORY_REGION(block, sizeof(free_block));
  list = new (block) free_block{list};
  ASAN_POISON_MEMORY_REGION(block, block_size(size));
}

void* detail::attach_persistent(std::atomic<void*>& slot, const char* name, size_t size,
                                void (*construct)(void*)) {
  const std::lock_guard lock(attach_mutex);
  // Another thread may have filled the slot between the caller's unlocked check and this lock.
  if (void* found = slot.load()) return found;

  void* object = nullptr;
  for (size_t i = 0; i < header().root_count && !object; ++i) {
    const root& known = header().roots[i];
    // Only the first 119 characters count, both here and when the name is stored.
    if (std::strncmp(known.name, name, sizeof known.name - 1) == 0) object = known.object;
  }
  if (!object) {
    object = state_alloc(size);
    // The root is added only after construction, so an object whose constructor throws is never
    // found by a later lookup.
    construct(object);
    if (header().root_count == std::size(header().roots)) throw std::bad_alloc();
    root& added = header().roots[header().root_count++];
    std::strncpy(added.name, name, sizeof added.name - 1);
    added.object = object;
  }
  attachments.push_back({&slot, nullptr});
  slot.store(object);
  return object;
}

void* detail::attach_process_local(std::atomic<void*>& slot, void* (*create)(),
                                   void (*destroy)(void*)) {
  const std::lock_guard lock(attach_mutex);
  if (!slot.load()) {
    slot.store(create());
    attachments.push_back({&slot, destroy});
  }
  return slot.load();
}

holdings_source::holdings_source(void (*report)(holdings&)) {
  holdings_sources().push_back(report);
}

holdings current_holdings() {
  holdings all;
  for (const auto report : holdings_sources()) report(all);
  // A source may report a zero; dropping it lets two snapshots compare equal.
  std::erase_if(all, [](const auto& kind) { return kind.second == 0; });
  return all;
}

}  // namespace standin
