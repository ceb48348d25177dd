// The physical limit of a preference save: the same bytes replaced atomically with nothing but the
// system's own calls (temporary file, write, sync, rename, and on POSIX the folder's sync).
#ifndef ZEK_BENCH_BARE_SAVE_H_
#define ZEK_BENCH_BARE_SAVE_H_

#include <string>

namespace Varn::Bench {

// True when `text` replaced the file at `path`, which lies in `folder`.
bool SaveAtomically(const std::string& folder, const std::string& path, const std::string& text);

}  // namespace Varn::Bench

#endif  // ZEK_BENCH_BARE_SAVE_H_
