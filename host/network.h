// The host's fixed network, in chapters. Each chapter makes its own objects and leaves them to be
// removed at the end. A step that fails throws std::runtime_error.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "standin_objects.h"
#include "standin_prm.h"

void heading(const std::string& title);

/// Says what is happening.
void say(const std::string& text);

/// Prints the object's show output under a caption.
void show(const std::string& caption, standin::object_ref object);

/// Runs `step` and answers what it wrote to standard output instead of letting it through, so
/// that the caller can print it where it belongs.
std::string printed_by(const std::function<void()>& step);

/// The entry as the NPs read it, with zeros where the card holds fewer bytes.
template <typename Image>
Image read_entry(standin::table which, u32 index) {
  Image entry{};
  const standin::image bytes = standin::card::entry(which, index);
  std::memcpy(&entry, bytes.data(), std::min(bytes.size(), sizeof entry));
  return entry;
}

/// Makes what the engine keeps for good once it is there.
void program_permanent_objects();

void program_network();

// ---- The chapters

void report_start_up();
void program_interfaces();
void program_next_hops();
void program_load_balancing();
void program_routes_and_labels();
void program_label_stacks_and_srv6();
void program_te_tunnels();
void program_recursive_routes();
void program_fast_reroute();
void program_multicast();
void program_tunnels();
void program_lisp_decapsulation();
void program_l2vpn();
