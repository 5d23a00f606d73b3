#pragma once
// The per-user folder where processes that serve objects to other processes of the user listen,
// and the checks every connection passes. The frames that travel over these connections are in
// com_frames.h and remote_objects.h.
//
//   $XDG_RUNTIME_DIR/quorvia/com/        mode 0700, owned by the user; refused otherwise
//   $XDG_RUNTIME_DIR/quorvia/com/<pid>   the Unix domain socket of process <pid>, mode 0600
//
// Only the folder of the user's own runtime directory is used: there is no fallback to a shared
// place such as /tmp, and no network listener. Every accepted or made connection is checked with
// SO_PEERCRED and refused unless the peer runs as the same user. A socket is left behind only
// by a process that did not end normally; such a socket is removed when the folder is listed
// or a process starts to serve, once a connection to it is refused (a process id alone can
// have been given to another process since).

#include <string>
#include <vector>

#include "platform/com/hresult.h"

namespace qv::com_socket {

// The folder, created (0700) when missing, after checking that it and its parent are real
// folders (not links) owned by the user and closed to others. E_ACCESSDENIED with the reason in
// *error when not (or when XDG_RUNTIME_DIR is unset or relative).
HRESULT PrivateFolder(std::string* folder, std::string* error);

// True when the peer of the connected Unix socket `fd` runs as this process's user.
bool PeerIsSameUser(int fd);

// Listens on `path` (a stale socket file there is replaced; any other file is refused), mode
// 0600. The listening descriptor, or -1 with the reason in *error.
int Listen(const std::string& path, std::string* error);
// Listens on this process's socket in the private folder; *path gets its name.
int ListenInPrivateFolder(std::string* path, std::string* error);
// The next connection of `listener` from a peer of the same user; a peer of another user is
// disconnected, and -1 answered with the reason in *error.
int Accept(int listener, std::string* error);
// Connects to `path` and checks that the listener runs as the same user; -1 with *error.
int Connect(const std::string& path, std::string* error);

// The sockets of live processes in the private folder, with those of processes that have ended
// (and that refuse a connection) removed. The process ids, ascending.
std::vector<int> LiveProcesses();

// Removes the sockets other processes left behind: every socket but this process's own that
// refuses a connection, whether or not a process with its id runs now, and the half-bound
// sockets ("<pid>.new") of processes that no longer run. Answers how many were removed.
int RemoveStaleSockets();

// Stops listening on `fd` and removes the socket file `path` (the process's own).
void StopListening(int fd, const std::string& path);

}  // namespace qv::com_socket
