/*
 * Checks what becomes of a trace statement: a printed event, a binary record in a trace buffer,
 * both or neither. The fixture installs a filter table with a record for the current thread. The
 * tests then change that record or the flags of a trace point, fire the trace and read the log.
 */
#include "core_test.h"
#include "fib_hal_kord_log.h"

TRACE_FILE(te_nh);

namespace {

// Passes one argument more than the seven that fit in a record.
void fire(u32 first) { TRACE_ERROR("eight", first, 2, 3, 4, 5, 6, 7, 8); }

template <typename Status>
void leave(Status rc) {
  TRACE_EXIT("leave", rc);
}

class TraceTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    register_trace_points();
    records = reinterpret_cast<trace_fltr_rec_te_nh*>(make_filter_table(104).data());
    set_trace_filters(trace_source, &records->tags);
    // The value that the tunnel filter of this thread's traces is compared with.
    records[trace_thread_id()].TunnelHandle = 0x77;
    card::log_ltrace(true);
    calls::record();
  }

  // Detaches the filter table before the base class closes the state.
  void TearDown() override {
    set_trace_filters(trace_source, nullptr);
    fib_hal_event_trace_auto_enable_buffer = nullptr;
    CoreTest::TearDown();
  }

  // Finds the point that fire() uses by its contents: three leading values and eight arguments
  // make 11 names, so names[3] is the first argument.
  static ed_debug_point& point_of_fire() {
    for (ed_debug_point* point : card::trace_points()) {
      if (point->n_names == 11 && point->ext->names[3] == std::string("first")) return *point;
    }
    throw std::runtime_error("the point is not listed");
  }

  trace_fltr_rec_te_nh* records;
};

TEST_F(TraceTest, EightArgumentsTakeTwoRecordsInTheThreadsBuffer) {
  records[trace_thread_id()].tags.ltrace_tag_err = 1;
  fire(1);

  const auto log = calls::logged();
  ASSERT_EQ(log.size(), 2u);
  const u64 word = log[0].args[1];
  // The low 23 bits are not checked by value; they only have to be the same in both records.
  EXPECT_EQ(word & ~0x7FFFFFull, 0x780000000ull | 9 << 23);
  EXPECT_THAT(log[0].args, ElementsAre(2, word, 1, 2, 3, 4, 5, 6, 7));
  // The continuation has bit 28 set, carries the eighth argument and is filled up with zeros.
  EXPECT_THAT(log[1].args, ElementsAre(2, word | 1 << 28, 8, 0, 0, 0, 0, 0, 0));
}

TEST_F(TraceTest, FlagsAndFiltersDecideWhatIsPrintedAndRecorded) {
  // The thread's tunnel is 0x77, so a filter on 0x78 does not match. With flags 0x040 that stops
  // the printing but not the record; 0x140 prints all the same, and 0x044 does neither.
  const struct {
    u16 flags;
    u64 tunnel;  // To filter on, or 0.
    bool other_id, printed, recorded;
  } cases[] = {
      {0x040, 0, false, true, true},      {0x040, 0x77, false, true, true},
      {0x040, 0x78, false, false, true},  {0x140, 0x78, false, true, true},
      {0x240, 0, true, false, true},      {0x340, 0, true, true, true},
      {0x042, 0, false, false, true},     {0x044, 0x77, false, false, true},
      {0x044, 0x78, false, false, false}, {0x004, 0, false, false, false},
      {0x084, 0, false, false, true},
  };
  ed_debug_point& point = point_of_fire();
  // The point belongs to the engine, so it is changed in place and must be restored at the end.
  const ed_debug_point initial = point;
  EXPECT_EQ(initial.id >> 16, 31);

  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    point.flags = c.flags;
    point.id = initial.id + c.other_id;
    // Bit 1 of the mask makes the filter value at index 1 count.
    point.fltr_mask = c.tunnel ? 0x02 : 0;
    point.fltr_vals[1].value = c.tunnel;
    calls::record();
    fire(1);

    EXPECT_EQ(!card::trace_labels().empty(), c.printed);
    EXPECT_EQ(!calls::logged("ltrace").empty(), c.recorded);
    if (c.printed) {
      EXPECT_THAT(calls::logged()[0].args, ElementsAre(0, 0x77, 0, 1, 2, 3, 4, 5, 6, 7, 8));
    }
  }
  point = initial;
}

TEST_F(TraceTest, MissingTablesAndBadBufferNumbersAreHarmless) {
  // Tag 9 now selects buffer 25, which is out of range, so the record is dropped.
  fib_hal_ltrace_idx[9] = 25;
  records[trace_thread_id()].tags.ltrace_tag_err = 9;
  fire(1);
  EXPECT_THAT(calls::logged(), IsEmpty());

  set_trace_filters(trace_source, nullptr);
  fire(1);
  // Without a filter table the record goes to buffer 0.
  EXPECT_EQ(calls::logged("ltrace").at(0).args[0], 0u);

  dbg_evt_category* const categories = std::exchange(fib_hal_dbg_evts, nullptr);
  DBG_ERROR("unheard");
  fib_hal_dbg_evts = categories;
  EXPECT_THAT(card::debug_messages(), IsEmpty());
}

TEST_F(TraceTest, AStateDumpRunsForAFailureOrOnRequest) {
  for (ed_debug_point* point : card::trace_points()) {
    // Enables printing on the points with four names, among them the one in leave().
    if (point->ext->is_printable && point->n_names == 4) point->flags |= ED_PRINT;
  }
  leave(0);
  EXPECT_THAT(card::trace_labels(), IsEmpty());

  // The failure prints by itself. The success after it prints only because this thread's byte in
  // the auto-enable buffer is set.
  leave(22);
  fib_hal_event_trace_auto_enable_buffer = fib_hal_get_event_trace_auto_enable_buffer();
  fib_hal_event_trace_auto_enable_buffer[trace_thread_id()] = 1;
  leave(0);
  EXPECT_THAT(card::trace_labels(), ElementsAre("error: Exit leave:", "Exit leave:"));
}

}  // namespace
