/*
 * Fills the socket layer with POSIX calls. The socket is created non-blocking for the connect.
 * PrepareConnected then makes it blocking with a receive timeout, so Receive waits inside recv,
 * while each Send still asks not to wait. Errors travel as errno values, and the lookup maps
 * getaddrinfo's own codes onto errno values or onto kHostNotFound.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <locale.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/SocketApi.h"

namespace pelvar::net::sockets {

const int kAddressNotAvailable = EADDRNOTAVAIL;
const int kInvalidArgument = EINVAL;

namespace {

// Poll that restarts after a signal; the timeout is not shortened for that,
// which at worst lengthens one slice.
int PollOne(int socket, short events, int milliseconds, short& revents) {
  pollfd entry{socket, events, 0};
  int rc;
  do {
    rc = ::poll(&entry, 1, milliseconds);
  } while (rc < 0 && errno == EINTR);
  revents = entry.revents;
  // A failure comes back negated, so one int carries either a ready count or an errno;
  // WaitConnected and WaitWritable flip the sign back.
  return rc < 0 ? -errno : rc;
}

}  // namespace

Handle CreateTcpSocket(int& error) {
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0)
    error = errno;
  return socket < 0 ? kInvalid : socket;
}

int StartConnect(Handle socket, std::uint32_t address, std::uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(address);
  peer.sin_port = htons(port);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
    return 0;
  // An interrupted connect keeps going in the background, so EINTR is waited on like EINPROGRESS.
  if (errno == EINPROGRESS || errno == EINTR)
    return kInProgress;
  return errno;
}

bool WaitConnected(Handle socket, int milliseconds, int& result) {
  short revents = 0;
  int rc = PollOne(socket, POLLOUT, milliseconds, revents);
  if (rc == 0)
    return false;
  if (rc < 0) {
    result = -rc;
    return true;
  }
  int error = 0;
  socklen_t length = sizeof error;
  // Poll only says the connect ended; SO_ERROR holds its outcome, 0 or the error it failed with.
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
    error = errno;
  result = error;
  return true;
}

int PrepareConnected(Handle socket, int receiveSliceMilliseconds) {
  int flags = ::fcntl(socket, F_GETFL);
  // SO_RCVTIMEO only limits a blocking recv, which is why O_NONBLOCK is cleared first.
  if (flags < 0 || ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) < 0)
    return errno;
  // A blocking receive with a timeout needs one call per read when the reply
  // is on its way, where waiting with poll first would need two.
  timeval timeout{receiveSliceMilliseconds / 1000,
                  static_cast<suseconds_t>(receiveSliceMilliseconds % 1000) * 1000};
  // For example, 1500 milliseconds become 1 second and 500000 microseconds.
  if (::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
    return errno;
  return 0;
}

std::ptrdiff_t Receive(Handle socket, char* buffer, std::size_t size, int& error) {
  ssize_t n = ::recv(socket, buffer, size, 0);
  if (n < 0)
    error = (errno == EAGAIN || errno == EWOULDBLOCK) ? kTimedOut : errno;
  return n;
}

int WaitWritable(Handle socket, int milliseconds, int& error) {
  short revents = 0;
  int rc = PollOne(socket, POLLOUT, milliseconds, revents);
  if (rc < 0) {
    error = -rc;
    return -1;
  }
  return rc > 0 ? 1 : 0;
}

std::ptrdiff_t Send(Handle socket, const char* data, std::size_t size, int& error) {
  // MSG_DONTWAIT makes this one call non-blocking, although PrepareConnected made the socket
  // itself blocking.
  ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0)
    error = errno;
  return n;
}

bool IsTransient(int error) {
  return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

bool IsConnectionLost(int error) {
  return error == ECONNRESET || error == ECONNABORTED || error == EPIPE || error == ESHUTDOWN;
}

void ShutdownSend(Handle socket) {
  ::shutdown(socket, SHUT_WR);
}

void Close(Handle socket) {
  ::close(socket);
}

int SystemLookupIPv4(const std::string& host, std::uint32_t& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
  // EAI_SYSTEM leaves the cause in errno; EIO is used when errno is zero, so the result never
  // reads as success.
  if (rc == EAI_SYSTEM)
    return errno != 0 ? errno : EIO;
  if (rc == EAI_MEMORY)
    return ENOMEM;
  // Every other getaddrinfo failure, including a temporary name-server failure, is reported as not
  // found.
  if (rc != 0)
    return kHostNotFound;
  int outcome = kHostNotFound;
  // Only the first IPv4 entry is taken, and the list is freed after the search whether or not one
  // was found.
  for (addrinfo* entry = result; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
      address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
      outcome = 0;
      break;
    }
  }
  ::freeaddrinfo(result);
  return outcome;
}

std::string SystemErrorText(int error) {
  // The C locale, so the text stays English whatever locale the GUI set.
  static locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return cLocale != static_cast<locale_t>(0) ? ::strerror_l(error, cLocale) : std::strerror(error);
}

}  // namespace pelvar::net::sockets
