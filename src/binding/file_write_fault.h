// The test-only switch that makes WriteFileAtomically fail at a chosen step, as a full disk or a
// failing device would. Only the platform writers (which ask it at each step) and tests include
// this header; nothing in a shipped code path sets it.
#ifndef ZEK_BINDING_FILE_WRITE_FAULT_H_
#define ZEK_BINDING_FILE_WRITE_FAULT_H_

namespace Varn {

// The steps of WriteFileAtomically at which a test can make the next writes fail.
enum class FileWriteStep { kNone, kOpen, kWrite, kSync, kClose, kRename, kFolderSync };

// Makes every later WriteFileAtomically fail at `step` (kNone restores normal operation).
// Process-wide.
void InjectFileWriteFault(FileWriteStep step);

// True when a test asked `step` to fail.
[[nodiscard]] bool FileWriteFaultInjected(FileWriteStep step);

}  // namespace Varn

#endif  // ZEK_BINDING_FILE_WRITE_FAULT_H_
