#pragma once
// Frames over a stream socket: the socket transport's framing (each frame is its own
// length-prefixed unit, midas_wire.h) shared by the client and the test server.

#include <string>
#include <string_view>

namespace qv::midas_socket {

// Writes all of `data`; false when the peer is gone or the socket failed.
bool WriteAll(int fd, std::string_view data);
// Reads one whole frame (header and body). False on a clean end of the stream before the
// frame began; raises EMidasConnectionError when the stream ends or fails inside a frame and
// EMidasProtocolError for a header that breaks the format.
bool ReadFrame(int fd, std::string& frame);
// Reads exactly `count` bytes; false when the stream ends or fails first.
bool ReadExactly(int fd, char* buffer, std::size_t count);

}  // namespace qv::midas_socket
