// fib_hal_host: loads the plug-in over the stand-in card, as the FIB process would, and takes a
// small network through it.

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "network.h"
#include "standin_calls.h"
#include "standin_debug.h"
#include "standin_hal.h"
#include "standin_state.h"

using namespace standin;

namespace {

// Differs from EXIT_FAILURE, so that a caller can tell a bad command line from a step that failed.
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE = R"(Usage: fib_hal_host [--state DIR]

Loads the forwarding engine over a software line card, programs a small network,
shows what reached the network processors, and removes it again. Exits with 0
only if every step succeeded and nothing stays reserved.

  --state DIR   keep the card's state in DIR; a second run over it is a warm restart
  --help        print this text
)";

[[noreturn]] void refuse_option(const char* problem, const char* option) {
  std::fprintf(stderr, "fib_hal_host: %s: %s\nTry 'fib_hal_host --help'.\n", problem, option);
  std::exit(EXIT_USAGE);
}

/// Answers the state directory, if one was named.
std::optional<std::filesystem::path> parse_options(int argc, char** argv) {
  std::optional<std::filesystem::path> dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help") {
      std::fputs(USAGE, stdout);
      std::exit(EXIT_SUCCESS);
    }
    if (option != "--state") refuse_option("unknown option", argv[i]);
    // An empty value is refused like a missing one. If the option is repeated, the last directory
    // counts.
    if (i + 1 == argc || !*argv[i + 1]) refuse_option("option needs a value", argv[i]);
    dir = argv[++i];
  }
  return dir;
}

// Throws with the first finding only; the others are not reported.
void require_none(const std::vector<std::string>& findings, const std::string& what) {
  if (!findings.empty()) throw std::runtime_error(what + ": " + findings.front());
}

void run(const std::filesystem::path& dir) {
  // Recording begins before the load, so that the requests of start-up are covered as well.
  calls::record();
  heading(hal::load(KORD_PLUGIN, dir) ? "Warm restart" : "Cold start");
  hal::start();
  // A directory kept from an earlier run may still hold that run's objects. They must go before
  // the holdings are noted, or they would count as permanent.
  hal::require(hal::remove_all(), "removing what an interrupted run left");
  program_permanent_objects();
  // Taken after the special adjacencies and before the network, this is what must remain once the
  // network is removed.
  const holdings permanent = current_holdings();

  program_network();

  heading("Removing everything");
  hal::require(hal::remove_all(), "a delete");
  std::puts("Still held, by start-up and the special adjacencies:");
  // The list is printed before the comparison, so that a mismatch can be read from the output.
  const holdings held = current_holdings();
  for (const auto& [kind, count] : held) std::printf("  %-32s %lu\n", kind.c_str(), count);

  if (held != permanent) throw std::runtime_error("the network's objects left something behind");
  require_none(calls::take_illegal(), "illegal request");
  require_none(tracked_lock::held(), "still held");
  require_none(card::operator_messages(), "operator message");
}

}  // namespace

int main(int argc, char** argv) {
  const auto kept_dir = parse_options(argc, argv);
  std::filesystem::path dir;
  int status = EXIT_SUCCESS;
  try {
    // Making the directory is inside the try, so that a failure there is reported like that of any
    // step.
    dir = kept_dir ? *kept_dir : make_temporary_state_dir();
    run(dir);
  } catch (const std::exception& error) {
    // Standard output is flushed first, so that the message follows the output of the step that
    // failed.
    std::fflush(stdout);
    std::fprintf(stderr, "fib_hal_host: %s\n", error.what());
    status = EXIT_FAILURE;
  }
  // This runs after a failure too, and the plug-in is unloaded before its temporary directory is
  // deleted. A directory named with --state stays for a warm restart.
  hal::unload();
  if (!kept_dir) std::filesystem::remove_all(dir);
  return status;
}
