#pragma once
// The login name that keys and session names are made from, by authentication mode.
//
// The modes are the numbers of the database layer's authentication enumeration:
// 0 network, 1 database, 2 program, 3 program with DES passwords, 4 program on the network.

#include <string>
#include <string_view>

namespace qv {

// Modes 0 and 4 give the user name of the process (GetWindowsUserName); modes 1, 2 and 3
// give `login_name`; any other mode gives an empty text. Raises nothing.
std::string GetLoginName(int authentication_mode, std::string_view login_name);

// The name of the account the process runs as, at most 31 characters; empty when it cannot
// be found or is longer (the original read it into a buffer of 32 characters with its
// terminator).
std::string GetWindowsUserName();

}  // namespace qv
