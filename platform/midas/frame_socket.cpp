/*
 * Blocking socket calls are repeated here until a whole buffer or frame has passed, since one send
 * or recv may move only part of it. ReadFrame takes the header first and uses its decoded length
 * to read the body.
 */
#include "platform/midas/frame_socket.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/midas/midas_wire.h"
#include "platform/midas/remote_server.h"

namespace qv::midas_socket {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a vanished peer an error return; otherwise SIGPIPE could end the process.
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool ReadExactly(int fd, char* buffer, std::size_t count) {
  while (count > 0) {
    ssize_t got = ::recv(fd, buffer, count, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool ReadFrame(int fd, std::string& frame) {
  frame.assign(midas_wire::kHeaderSize, '\0');
  ssize_t first;
  // The first byte is read alone because only here is an end of stream clean; after it, the same
  // end means a broken frame.
  do first = ::recv(fd, frame.data(), 1, 0);
  while (first < 0 && errno == EINTR);
  if (first == 0) return false;
  if (first < 0 || !ReadExactly(fd, frame.data() + 1, midas_wire::kHeaderSize - 1))
    throw EMidasConnectionError("The connection to the middle tier was closed.");
  midas_wire::THeader header = midas_wire::DecodeHeader(frame);
  // The body grows as it arrives, so a header that claims much costs only what is sent.
  std::size_t left = header.body_length;
  while (left > 0) {
    // A body of 2.5 MiB is read as 1, 1 and 0.5 MiB.
    std::size_t chunk = left < (1u << 20) ? left : (1u << 20);
    std::size_t at = frame.size();
    frame.resize(at + chunk);
    if (!ReadExactly(fd, frame.data() + at, chunk))
      throw EMidasConnectionError("The connection to the middle tier was closed.");
    left -= chunk;
  }
  return true;
}

}  // namespace qv::midas_socket
