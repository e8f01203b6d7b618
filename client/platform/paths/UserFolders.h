// The user's private folders in place of the system's temporary and per-user data folders: each is
// made when missing with mode 0700, and one that is a link, belongs to someone else or cannot be
// made private is refused. Nothing here throws; a failure is an empty result with errno set.
#pragma once

#include <string>

namespace kiv::platform {

// $TMPDIR/kiv-<uid> (or /tmp/kiv-<uid>), without a trailing "/".
std::string UserTempFolder();

// $XDG_STATE_HOME/kiv, else $HOME/.local/state/kiv, else UserTempFolder()/state; without a
// trailing "/".
std::string UserStateFolder();

// $XDG_CACHE_HOME/kiv, else $HOME/.cache/kiv, else UserTempFolder()/cache; without a trailing "/".
std::string UserCacheFolder();

// $XDG_CONFIG_HOME/Norvane/Quorvel, else $HOME/.config/Norvane/Quorvel, else
// UserTempFolder()/config; without a trailing "/".
std::string UserConfigFolder();

// $XDG_DATA_HOME/kiv, else $HOME/.local/share/kiv, else UserTempFolder()/data; without a trailing
// "/". Kept apart from the configuration folder, so that a copy of the settings carries no key.
std::string UserDataFolder();

// Where a program keeps its logs: the "log" folder beside the program (made 0700 when missing) when
// it is the user's own (see IsOwnFolder), else UserStateFolder()/log, made private. Without a
// trailing "/"; empty when neither can be had.
std::string ProgramLogFolder(const std::string& programFolder);

// A real folder (not a link) of the user's own that nobody else may write and this process can:
// no one else can put a link or a file of theirs under the names it holds.
bool IsOwnFolder(const std::string& folder);

// Makes every missing level of an absolute folder; the levels it makes are 0700, and the last one
// must be a directory of the user's own that nobody else may enter (it is made private when it is
// not). True when the folder is there and private.
bool MakePrivateFolder(const std::string& folder);

}  // namespace kiv::platform
