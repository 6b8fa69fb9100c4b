/* Gathers the address of every trace point into one array. With -fdata-sections each
   `kord_trace_entry` has a section of its own name, which also holds inside templates, where the
   compiler ignores a section attribute. */
SECTIONS {
  .kord_trace_entries : ALIGN(8) {
    kord_trace_entries_begin = .;
    KEEP(*(.data*kord_trace_entry*))
    kord_trace_entries_end = .;
  }
}
INSERT AFTER .data;
