// The plug-in in a process like a card's, which defines none of the stand-in's own hooks: this
// program is linked with the stand-in without them.

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gmock/gmock.h>

#include "fib_hal_kord_caps.h"
#include "standin_hal.h"
#include "standin_state.h"

using namespace standin;

namespace {

constexpr const char* LABEL_HASH = "/tmp/fib_hal_engine_common_label_hash";

/// The plug-in, opened before the process takes a /tmp of its own: that /tmp hides a build tree
/// that lies under /tmp, so the plug-in is loaded through this descriptor.
int plugin_fd = -1;

std::string plugin_path() { return "/proc/self/fd/" + std::to_string(plugin_fd); }

void write_file(const char* path, const std::string& text) { std::ofstream(path) << text; }

/// Gives the process a /tmp of its own where the system lets it, so that the label hash at its
/// well-known path is this test's alone and nothing that a crashed run left can stand in the way.
/// Must run before any thread starts and before anything is made under /tmp; what the process
/// writes under /tmp goes with it.
void take_private_tmp() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return;
    write_file("/proc/self/setgroups", "deny");
    write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777");
}

/// The label hash file at its well-known path, made empty by this test and removed by it, so that
/// the test never touches a file of another program. Where the process has no /tmp of its own,
/// another run of this test may hold it for a while.
class own_label_hash {
 public:
  own_label_hash() {
    using namespace std::chrono_literals;
    for (auto waited = 0ms; waited < 60s; waited += 100ms) {
      const int fd = open(LABEL_HASH, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) {
        close(fd);
        made_ = true;
        return;
      }
      if (errno != EEXIST) return;
      std::this_thread::sleep_for(100ms);
    }
  }
  ~own_label_hash() {
    if (made_) unlink(LABEL_HASH);
  }

  bool made() const { return made_; }

 private:
  bool made_ = false;
};

/// A process that does not define the hooks. Its card merges labels, so that start-up maps the
/// label hash, and turns LER off in the system database.
class WithoutHooksTest : public testing::Test {
 protected:
  void SetUp() override {
    config() = {};
    config().eos_merge_mode = 1;
    config().max_labels = 100;
    config().sysdb_items["/cfg/gl/pdfib/feature_ler"] = 3;
  }
  void TearDown() override {
    hal::unload();
    std::filesystem::remove_all(dir_);
  }

  const std::filesystem::path dir_ = make_temporary_state_dir();
};

TEST_F(WithoutHooksTest, ThePlugInLoadsAndStartsAsOnACard) {
  ASSERT_EQ(dlsym(RTLD_DEFAULT, "platform_file_path"), nullptr);
  ASSERT_EQ(dlsym(RTLD_DEFAULT, "sysdb_library_path"), nullptr);
  const own_label_hash label_hash;
  ASSERT_TRUE(label_hash.made()) << LABEL_HASH << " belongs to another program";
  ASSERT_GE(plugin_fd, 0) << KORD_PLUGIN << " cannot be opened";

  // The load binds every symbol at once, so one that the process lacks fails it.
  ASSERT_NO_THROW(hal::load(plugin_path(), dir_));
  ASSERT_NO_THROW(hal::start());

  // The label hash is at its own path, and the system database was read: its library is there.
  EXPECT_EQ(std::filesystem::file_size(LABEL_HASH), 4000u);
  EXPECT_EQ(ENGINE(fib_hal_kord_is_default_ler_supported)(), 0u);
  hal::unload();  // Before the file goes.
}

}  // namespace

int main(int argc, char** argv) {
  plugin_fd = open(KORD_PLUGIN, O_PATH | O_CLOEXEC);
  take_private_tmp();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
