/*
 * Keeps the failing step a test chose in one process-wide atomic, which InjectFileWriteFault sets
 * and FileWriteFaultInjected compares with each step asked about.
 */
#include "binding/file_write_fault.h"

#include <atomic>

namespace Varn {
namespace {

std::atomic<FileWriteStep>& InjectedFault() {
  static std::atomic<FileWriteStep> step{FileWriteStep::kNone};
  return step;
}

}  // namespace

void InjectFileWriteFault(FileWriteStep step) {
  InjectedFault().store(step, std::memory_order_relaxed);
}

bool FileWriteFaultInjected(FileWriteStep step) {
  return InjectedFault().load(std::memory_order_relaxed) == step;
}

}  // namespace Varn
