// Files that hold what a user did (the settings, the hosts, the server list, the record): made
// readable by this user alone, in folders made for this user alone; and, in a folder that other
// users may write, a symbolic link or another user's file in the place of one of ours is never
// taken for ours. Links in the user's own folders (dotfile managers make them) are followed.
#pragma once

#include <sys/types.h>

#include <string>

namespace zl {

inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;

// The folder of path, ending in '/' ("./" for a bare name).
std::string FolderOf(const std::string& path);

// Whether a user other than this one (root aside, who may anyway) may add, replace or remove
// entries of folder: group or others may write it, or another user owns it. A folder that
// cannot be looked at counts as one that others may write.
bool OthersMayWrite(const std::string& folder);

// Whether folder is this user's alone: this user owns it and neither group nor others may
// write it.
bool IsOwnPrivateFolder(const std::string& folder);

// Whether the entry at path may be taken for one of our files: always in a folder no one else
// may write; elsewhere only when it is missing or a plain file of this user (not a link).
bool IsTrustedDataFile(const std::string& path);

// open(2) for a data file: flags as open's (O_CLOEXEC is added); a file it creates is 0600
// whatever the umask says. In a folder that others may write, a link is not followed (ELOOP)
// and another user's file is refused (EACCES). -1 with errno set on a failure.
int OpenDataFile(const std::string& path, int flags);

// Makes the folder 0700 (its parent must exist); true when it exists afterwards. A folder that
// exists keeps its mode.
bool MakePrivateFolder(const std::string& folder);

}  // namespace zl
