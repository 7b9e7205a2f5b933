// `dirvex --show`: prints what each directory file holds, changes nothing
// and asks nothing.
#ifndef DIRVEX_SHOW_SHOW_RUN_H_
#define DIRVEX_SHOW_SHOW_RUN_H_

#include "host/env.h"
#include "show/show_options.h"

namespace dirvex {

// Lists every file of `options` on standard output, in order: a table, CSV
// with --csv (one header row for all files; its texts escaped as in the
// table when standard output is a terminal), or JSON Lines with --json.
// Texts are decoded from the --encoding code page; the table shows them in
// the locale's character set. A table written to a terminal without
// --fields takes the narrow set of columns, cut to the terminal's width.
// With more than one file each table follows a line "==> NAME <==" and an
// empty line parts two tables. A file that cannot be read, is a terminal,
// is too large for a directory, or is no directory of either format gets
// one line "dirvex: NAME: REASON" on standard error, and the next file is
// listed. Returns 0, or 2 when a file failed or standard output could not
// be written ("dirvex: cannot write to standard output: REASON"; the
// listing stops there). "-" is standard input; a FIFO is waited for until
// its writer opens it. The files (standard input too) are read through
// `env`.
int runShow(const ShowOptions& options, Env& env = Env::posix());

}  // namespace dirvex

#endif  // DIRVEX_SHOW_SHOW_RUN_H_
