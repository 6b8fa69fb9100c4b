// The benchmark: a full card's routes and labels, through the engine and straight to the stand-in.
// Every time is CPU time per leaf or per start-up, and the best of a few runs. It ends with the
// figures that the engine is held to and those that show where its time goes; one whose runs were
// filtered out is left out.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>

#include "builders/frr.h"
#include "builders/ldi.h"
#include "heap_count.h"
#include "standin_prm.h"
#include "workload.h"

using namespace bench;
using namespace standin;

namespace {

constexpr int REPETITIONS = 5;
constexpr int STARTS = 50;
constexpr u32 SMALL_TABLE = 100'000;
constexpr u32 PROTECTED_ROUTES = 100'000;

constexpr std::array FAMILIES{IPV4, IPV6, LABELS};
constexpr std::array STEPS{std::pair{ADD, "add"}, std::pair{MODIFY, "modify"},
                           std::pair{DELETE, "delete"}};

/// The benchmarks of that family and step are this and then /engine or /floor.
std::string leaf_benchmark(const family& kind, const char* verb) {
  return std::string(kind.name) + "/" + verb;
}

/// By the benchmark's name: its best time in seconds, or what it counted.
std::map<std::string, double> results;

// ---- Leaves

long page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

template <typename Leaves>
void time_phase(benchmark::State& state, const family& kind, phase step) {
  const fresh_card card;
  Leaves leaves(kind, state.max_iterations);
  // A card's tables are memory that is there from the start, but the stand-in keeps them in a
  // sparse file, whose pages would fault in during the first adds. Those faults cost about as
  // much as the requests themselves and vary with the machine's load, so they are taken here.
  if (step == ADD) leaves.warm_up();
  if (step != ADD) leaves.run(ADD);
  if (step == DELETE) leaves.run(MODIFY);

  const long faults_before = page_faults();
  while (state.KeepRunningBatch(state.max_iterations)) leaves.run(step);
  state.counters["page_faults"] = double(page_faults() - faults_before) / state.max_iterations;
}

/// All families on one card.
struct full_load {
  void run(phase step) {
    for (engine_leaves* leaves : {&ipv4, &ipv6, &labels}) leaves->run(step);
  }

  static constexpr u32 LEAVES = IPV4.leaves + IPV6.leaves + LABELS.leaves;
  engine_leaves ipv4{IPV4, IPV4.leaves};
  engine_leaves ipv6{IPV6, IPV6.leaves};
  engine_leaves labels{LABELS, LABELS.leaves};
};

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

/// The add, modify and delete of every leaf. The allocations include the stand-in's, if any.
void time_whole_life(benchmark::State& state) {
  const u64 at_entry = heap_allocations();
  const fresh_card card;
  full_load load;
  if (heap_allocations() == at_entry)
    throw std::runtime_error("heap allocations are not being counted");

  u64 allocations = 0;
  while (state.KeepRunningBatch(full_load::LEAVES)) {
    const u64 start = heap_allocations();
    for (const phase step : {ADD, MODIFY, DELETE}) load.run(step);
    allocations += heap_allocations() - start;
  }
  results["heap_allocs_per_leaf"] += double(allocations) / full_load::LEAVES / REPETITIONS;
  results["peak_rss_mib"] = peak_rss_mib();
}

// ---- Restart

void time_warm_start(benchmark::State& state, bool loaded) {
  const fresh_card card;
  if (loaded) full_load().run(ADD);
  const u32 routes = card::entry_count(table::ipv4_leaf);

  for (auto _ : state) {
    state.PauseTiming();
    hal::unload();
    state.ResumeTiming();
    card.start();
  }
  if (card::entry_count(table::ipv4_leaf) != routes) throw std::runtime_error("routes were lost");
}

// ---- Fast reroute

/// These routes are whole HAL objects, so that a walk would reach and rewrite them.
void time_switch_over(benchmark::State& state, u32 routes) {
  const fresh_card card;
  const next_hop primary = add_next_hop(ifh::PORT_0);
  const lfa_pair pair = add_lfa(primary, add_next_hop(ifh::PORT_1));
  const auto ldi = hal::add(with_lfa(ldi_over({primary, add_next_hop(ifh::PORT_2)}), pair));
  for (u32 number = 0; number < routes; ++number) hal::add(ipv4_leaf(ipv4_prefix(number), 24, ldi));

  const u64 before = card::np_writes();
  for (auto _ : state) hal::require(switch_over(pair), "the switch-over");
  const u64 writes = card::np_writes() - before;
  state.counters["np_writes"] = results["frr_writes/" + std::to_string(routes)] = writes;
}

// ---- Running and reporting

template <typename Function, typename... Args>
void add(const std::string& name, u32 iterations, Function function, Args... args) {
  benchmark::RegisterBenchmark(name.c_str(), function, args...)
      ->Iterations(iterations)
      ->Repetitions(REPETITIONS);
}

void register_benchmarks() {
  // No other part holds as much memory, so the peak of the process is this one's.
  add("full_card/life", full_load::LEAVES, time_whole_life);

  for (const family& kind : FAMILIES) {
    for (const auto& [step, verb] : STEPS) {
      const std::string name = leaf_benchmark(kind, verb);
      add(name + "/engine", kind.leaves, time_phase<engine_leaves>, kind, step);
      add(name + "/floor", kind.leaves, time_phase<floor_leaves>, kind, step);
    }
  }
  add("ipv4/add_100k/engine", SMALL_TABLE, time_phase<engine_leaves>, IPV4, ADD);
  add("ipv4/add_100k/floor", SMALL_TABLE, time_phase<floor_leaves>, IPV4, ADD);

  add("warm_start/empty", STARTS, time_warm_start, false);
  add("warm_start/full", STARTS, time_warm_start, true);
  add("switch_over/one_route", 1, time_switch_over, 1);
  add("switch_over/100k_routes", 1, time_switch_over, PROTECTED_ROUTES);
}

/// Prints and keeps only the best repetition, which is the one that other work disturbed least.
class best_run_reporter : public benchmark::ConsoleReporter {
 public:
  best_run_reporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    if (runs.front().run_type != Run::RT_Iteration) return;
    const Run& best = *std::ranges::min_element(runs, {}, &Run::cpu_accumulated_time);
    results[best.run_name.function_name] = best.cpu_accumulated_time / best.iterations;
    ConsoleReporter::ReportRuns({best});
  }
};

void print_count(const char* name) {
  if (results.contains(name)) std::printf("%s %g\n", name, results[name]);
}

void print_ratio(const char* name, const std::string& value, const std::string& base) {
  if (!results.contains(value) || !results.contains(base)) return;
  std::printf("%s %.3g\n", name, results[value] / results[base]);
}

/// What the engine itself spends on a leaf of that benchmark: its time less the floor's.
std::optional<double> engine_part(const std::string& name) {
  if (!results.contains(name + "/engine") || !results.contains(name + "/floor")) return {};
  return results[name + "/engine"] - results[name + "/floor"];
}

void print_figures() {
  const std::string ipv4_add = "ipv4/add/engine";
  std::printf("\n");
  print_ratio("leaf_vs_floor", ipv4_add, "ipv4/add/floor");
  // Past the cache, the floor's lookups wait for memory, and more so on a busy machine, so this
  // moves with the load; engine_part_scale leaves the floor out and stays flat.
  print_ratio("scale_ratio", ipv4_add, "ipv4/add_100k/engine");
  for (const family& kind : FAMILIES) {
    for (const auto& [step, verb] : STEPS) {
      const std::string name = leaf_benchmark(kind, verb);
      const std::string figure = std::string(kind.name) + "_" + verb + "_vs_floor";
      print_ratio(figure.c_str(), name + "/engine", name + "/floor");
    }
  }
  const auto at_full = engine_part("ipv4/add"), at_small = engine_part("ipv4/add_100k");
  if (at_full && at_small) std::printf("engine_part_scale %.3g\n", *at_full / *at_small);
  print_count("heap_allocs_per_leaf");
  print_ratio("frr_writes_ratio", "frr_writes/" + std::to_string(PROTECTED_ROUTES), "frr_writes/1");
  print_ratio("restart_ratio", "warm_start/full", "warm_start/empty");
  print_count("peak_rss_mib");
  if (results.contains(ipv4_add)) std::printf("ipv4_routes_per_s %.0f\n", 1 / results[ipv4_add]);
}

}  // namespace

int main(int argc, char** argv) try {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  register_benchmarks();
  best_run_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_figures();
  return 0;
} catch (const std::exception& failure) {
  std::fprintf(stderr, "fib_hal_bench: %s\n", failure.what());
  return 1;
}
