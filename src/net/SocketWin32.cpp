/*
 * Fills the socket layer with Winsock, keeping sockets non-blocking throughout. PrepareConnected
 * only records a receive slice per handle in a map guarded by a mutex. Receive looks that slice up
 * when a recv would block and waits with select, and Close removes the entry. Winsock is started
 * on the first socket or lookup call. Error numbers are WSAGetLastError values, and messages come
 * from FormatMessage, in English where it can.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h first: windows.h alone brings the old winsock.h.
#include <windows.h>

#include <mutex>
#include <unordered_map>

#include "net/SocketApi.h"

namespace pelvar::net::sockets {

const int kAddressNotAvailable = WSAEADDRNOTAVAIL;
const int kInvalidArgument = WSAEINVAL;

namespace {

// Winsock must be started once per process before any other call; it stays
// started until the process ends.
int StartWinsock() {
  // The static initializer runs once even with several threads; its result, success or failure, is
  // returned to every later caller.
  static const int result = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return result;
}

SOCKET AsSocket(Handle socket) {
  return static_cast<SOCKET>(socket);
}

// The receive slice of each prepared socket: Receive waits with select()
// for at most that long (a Winsock receive timeout would leave the socket
// unusable).
std::mutex slicesMutex;
std::unordered_map<Handle, int> receiveSlices;

int ReceiveSlice(Handle socket) {
  std::lock_guard lock(slicesMutex);
  auto found = receiveSlices.find(socket);
  // A socket that was never prepared gets 0, which makes select return at once.
  return found != receiveSlices.end() ? found->second : 0;
}

timeval Timeval(int milliseconds) {
  // For example, 2500 milliseconds become 2 seconds and 500000 microseconds.
  return timeval{milliseconds / 1000, (milliseconds % 1000) * 1000};
}

std::string Utf8(const wchar_t* text, int length) {
  // The first call asks for the byte count and the second writes into a string of that size; a
  // failed conversion yields an empty string.
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

std::string SystemMessage(int error, DWORD language) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, which must be released with LocalFree.
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), language, reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  std::string text = length > 0 ? Utf8(buffer, static_cast<int>(length)) : std::string();
  if (buffer != nullptr)
    ::LocalFree(buffer);
  // Trailing line breaks and spaces are trimmed, so callers can add their own full stop.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace

Handle CreateTcpSocket(int& error) {
  if (int started = StartWinsock(); started != 0) {
    error = started;
    return kInvalid;
  }
  SOCKET socket =
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    error = ::WSAGetLastError();
    return kInvalid;
  }
  u_long nonBlocking = 1;
  // WSASocketW takes no non-blocking flag, so FIONBIO is set afterwards; if that fails, the new
  // socket is closed before returning.
  if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
    error = ::WSAGetLastError();
    ::closesocket(socket);
    return kInvalid;
  }
  return static_cast<Handle>(socket);
}

int StartConnect(Handle socket, std::uint32_t address, std::uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(address);
  peer.sin_port = htons(port);
  if (::connect(AsSocket(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
    return 0;
  int error = ::WSAGetLastError();
  // A non-blocking Winsock connect reports WSAEWOULDBLOCK, not WSAEINPROGRESS.
  if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEINTR)
    return kInProgress;
  return error;
}

bool WaitConnected(Handle socket, int milliseconds, int& result) {
  // A finished connect makes the socket writable; a failed one puts it in
  // the exception set.
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(AsSocket(socket), &writable);
  FD_SET(AsSocket(socket), &failed);
  timeval timeout = Timeval(milliseconds);
  // Winsock ignores the first argument.
  int rc = ::select(0, nullptr, &writable, &failed, &timeout);
  if (rc == 0)
    return false;
  if (rc == SOCKET_ERROR) {
    result = ::WSAGetLastError();
    return true;
  }
  int error = 0;
  int length = sizeof error;
  if (::getsockopt(AsSocket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &length) != 0) {
    error = ::WSAGetLastError();
  }
  result = error;
  return true;
}

// The socket stays non-blocking: Receive waits with select() when a read
// finds nothing, and Send takes only what the buffers hold now.
int PrepareConnected(Handle socket, int receiveSliceMilliseconds) {
  std::lock_guard lock(slicesMutex);
  receiveSlices[socket] = receiveSliceMilliseconds;
  return 0;
}

std::ptrdiff_t Receive(Handle socket, char* buffer, std::size_t size, int& error) {
  // recv and send take an int length, so larger requests are cut to the int maximum and come back
  // as a partial count.
  const int length = static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
  // The read is tried first; select() waits only when nothing is there yet.
  int n = ::recv(AsSocket(socket), buffer, length, 0);
  if (n != SOCKET_ERROR)
    return n;
  error = ::WSAGetLastError();
  if (error != WSAEWOULDBLOCK)
    return -1;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(AsSocket(socket), &readable);
  timeval timeout = Timeval(ReceiveSlice(socket));
  int rc = ::select(0, &readable, nullptr, nullptr, &timeout);
  if (rc == 0) {
    error = kTimedOut;
    return -1;
  }
  if (rc == SOCKET_ERROR) {
    error = ::WSAGetLastError();
    return -1;
  }
  // After the wait only one more recv is made; its count, or the error it fails with, is what the
  // caller gets.
  n = ::recv(AsSocket(socket), buffer, length, 0);
  if (n == SOCKET_ERROR) {
    error = ::WSAGetLastError();
    return -1;
  }
  return n;
}

int WaitWritable(Handle socket, int milliseconds, int& error) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(AsSocket(socket), &writable);
  FD_SET(AsSocket(socket), &failed);
  timeval timeout = Timeval(milliseconds);
  int rc = ::select(0, nullptr, &writable, &failed, &timeout);
  if (rc == SOCKET_ERROR) {
    error = ::WSAGetLastError();
    return -1;
  }
  // A socket in the exception set also counts as ready, which leaves the next Send to report the
  // failure.
  return rc > 0 ? 1 : 0;
}

std::ptrdiff_t Send(Handle socket, const char* data, std::size_t size, int& error) {
  int n =
      ::send(AsSocket(socket), data, static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), 0);
  if (n == SOCKET_ERROR) {
    error = ::WSAGetLastError();
    return -1;
  }
  return n;
}

bool IsTransient(int error) {
  return error == WSAEINTR || error == WSAEWOULDBLOCK;
}

bool IsConnectionLost(int error) {
  // There is no broken-pipe code here, unlike POSIX; WSAENETRESET counts as a lost connection.
  return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN ||
         error == WSAENETRESET;
}

void ShutdownSend(Handle socket) {
  ::shutdown(AsSocket(socket), SD_SEND);
}

void Close(Handle socket) {
  {
    std::lock_guard lock(slicesMutex);
    // The slice is erased before closesocket, so it is gone by the time the system can hand out
    // the same handle number again.
    receiveSlices.erase(socket);
  }
  ::closesocket(AsSocket(socket));
}

int SystemLookupIPv4(const std::string& host, std::uint32_t& address) {
  if (int started = StartWinsock(); started != 0)
    return started;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (rc == EAI_MEMORY)
    return WSA_NOT_ENOUGH_MEMORY;
  // Every other getaddrinfo failure is reported as not found.
  if (rc != 0)
    return kHostNotFound;
  int outcome = kHostNotFound;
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
  // English where the system has it, so the text matches every other build;
  // else the system's own language.
  std::string text = SystemMessage(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  // Language 0 lets FormatMessage choose the language by its own order.
  return text.empty() ? SystemMessage(error, 0) : text;
}

}  // namespace pelvar::net::sockets
