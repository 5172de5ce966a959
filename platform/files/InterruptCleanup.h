#pragma once
// Removing unfinished temporary files when the program is interrupted.
// SIGINT, SIGTERM and SIGHUP end the program as they always did (the exit
// status says which signal killed it), but first unlink every temporary file
// that a FileReplacement is still writing, so that an export stopped with
// Ctrl+C leaves no hidden half-copy behind.

namespace platform {

// Installs the handler for SIGINT, SIGTERM and SIGHUP. A signal that is
// ignored when this runs (nohup, a background job) stays ignored. Call it
// once, early in main(); calling it again changes nothing.
void InstallInterruptCleanup();

// The live temporary files. Register before the file is created, so that no
// moment exists in which it is on disk but unknown to the handler; unregister
// after it has been unlinked or renamed. Register copies the name and gives
// a slot number, or -1 when the name is too long or every slot is taken (the
// file then simply is not removed on a signal). Both are safe to call from
// any thread; neither allocates.
int RegisterTemporaryFile(const char* path);
void UnregisterTemporaryFile(int slot);

} // namespace platform
