/*
 * Prints for the chapters and runs them in a fixed order. The helpers write to standard output
 * through stdio, which printed_by can divert for the length of one step. Failures travel as
 * exceptions, so the first chapter that fails ends the run.
 */
#include "network.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "builders/nexthop.h"

using namespace standin;

void heading(const std::string& title) { std::printf("\n==== %s ====\n", title.c_str()); }

void say(const std::string& text) { std::printf("\n-- %s\n", text.c_str()); }

void show(const std::string& caption, object_ref object) {
  const show_result shown = hal::show(object);
  say(caption);
  // The text is printed before the status is checked, so a show that fails still leaves its output
  // to read.
  std::fputs(shown.text.c_str(), stdout);
  if (!shown.text.ends_with('\n')) std::putchar('\n');
  hal::require(shown.status, "the show of \"" + caption + '"');
}

std::string printed_by(const std::function<void()>& step) {
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), std::fclose);
  // Text still waiting in the buffer would otherwise end up in the temporary file.
  std::fflush(stdout);
  const int kept = dup(STDOUT_FILENO);
  if (!file || kept < 0 || dup2(fileno(file.get()), STDOUT_FILENO) < 0) {
    if (kept >= 0) close(kept);
    throw std::runtime_error("cannot divert standard output");
  }
  const auto restore = [&] {
    // The step's last text must reach the file before the descriptor is switched back.
    std::fflush(stdout);
    dup2(kept, STDOUT_FILENO);
    close(kept);
  };
  try {
    step();
  } catch (...) {
    // Without this, all output after a failing step would stay diverted.
    restore();
    throw;
  }
  restore();

  std::string printed;
  std::rewind(file.get());
  for (int c; (c = std::fgetc(file.get())) != EOF;) printed += static_cast<char>(c);
  return printed;
}

void program_permanent_objects() { program_special_adjacencies(); }

void program_network() {
  report_start_up();
  program_interfaces();
  program_next_hops();
  program_load_balancing();
  program_routes_and_labels();
  program_label_stacks_and_srv6();
  program_te_tunnels();
  program_recursive_routes();
  program_fast_reroute();
  program_multicast();
  program_tunnels();
  program_lisp_decapsulation();
  program_l2vpn();
}
