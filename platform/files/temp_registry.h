// The temporary files and folders in flight: a fixed table that a signal
// handler can walk, so that an interrupted run leaves none of them behind.
//
// A name is registered before the file or folder is made and released once
// it is renamed into place or removed, so every temporary that exists is in
// the table (a registered name that does not exist yet costs a failed
// unlink). The table is written by one thread at a time; the handler reads
// it with async-signal-safe calls only (unlink, rmdir, kill, waitpid,
// nanosleep, _exit). SIGKILL ends a process before anything can run: its
// temporaries stay.
#pragma once

#include <string>

#include <sys/types.h>

namespace lorvexad {

// A folder is removed when empty (its files are registered themselves); a
// tree is removed with whatever it holds two levels deep (a child process
// fills it with files of its own naming).
enum class TemporaryKind { file, folder, tree };

// The slot of a registered temporary, or -1 when the table is full or the
// path longer than a slot holds (the caller then does not make it).
int register_temporary(const std::string& path, TemporaryKind kind);
// The temporary is gone or in its place: its name leaves the table.
void release_temporary(int slot);

// A child process that leads its own process group (a long external run
// writing into a temporary tree): before the temporaries go, the group is
// sent SIGTERM, waited for up to 2 s, then SIGKILL. The slot, or -1 when the
// table is full. Released once the child has been waited for.
int register_child_group(pid_t leader);
void release_child_group(int slot);

// Stops the registered children's groups, then removes every registered
// temporary: the files first, then the folders and trees (a temporary
// folder's files are registered themselves). Async-signal-safe.
void remove_temporaries() noexcept;

// How many names are registered now (for tests).
int temporaries_in_flight();

// SIGINT, SIGTERM and SIGHUP remove the temporaries and end the process
// with 128 + the signal's number (130, 143, 129), as the form ends on them.
// SIGPIPE is ignored: a write to a pipe nobody reads fails with EPIPE and is
// reported like any failed write.
void exit_on_signals_removing_temporaries();

}  // namespace lorvexad
