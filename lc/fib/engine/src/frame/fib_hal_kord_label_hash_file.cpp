// The file behind the label hash. It is never removed, so a restarted process finds the entries
// that the last one left.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fib_hal_kord_frame_internal.h"
#include "fib_hal_kord_leaf.h"
#include "plat_startup.h"

// A card's process need not define it; without it the file stays at its well-known path.
#pragma weak platform_file_path

label_hash_entry* fib_hal_label_hash;

namespace {

constexpr const char* LABEL_HASH_PATH = "/tmp/fib_hal_engine_common_label_hash";
constexpr mode_t LABEL_HASH_MODE = 0644;
constexpr const char* OPEN_FAILED = "File open for label hash failed. cerrno = ";

u32 fail(const char* text, int error) {
  raise_message(tav_msg_rec_plat_fib_err_info_init, text, error);
  return EAGAIN;
}

u32 map_file(int fd, size_t size) {
  // Anybody can put something under this name, and the file is about to be cut and overwritten.
  struct stat file {};
  if (fstat(fd, &file) != 0) return fail(OPEN_FAILED, errno);
  if (!S_ISREG(file.st_mode) || file.st_uid != geteuid() || file.st_nlink != 1) {
    return fail(OPEN_FAILED, EPERM);
  }

  if (ftruncate(fd, size) != 0) return fail("Truncate for label hash failed. cerrno = ", errno);

  void* mapping = qnos_mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  fib_hal_label_hash = mapping == MAP_FAILED ? nullptr : static_cast<label_hash_entry*>(mapping);
  return fib_hal_label_hash ? 0 : fail("mmap for label hash failed. cerrno = ", errno);
}

/// A card keeps the file at its well-known path; only a platform that says otherwise moves it.
const char* label_hash_path() {
  return platform_file_path ? platform_file_path(LABEL_HASH_PATH) : LABEL_HASH_PATH;
}

}  // namespace

u32 frame::map_label_hash(u32 max_labels) {
  const int fd =
      open(label_hash_path(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, LABEL_HASH_MODE);
  if (fd < 0) return fail(OPEN_FAILED, errno);
  const u32 rc = map_file(fd, max_labels * sizeof(label_hash_entry));
  close(fd);
  return rc;
}
