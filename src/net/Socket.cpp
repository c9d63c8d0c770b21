#include <string>

#include "net/SocketApi.h"

// The parts of the socket layer that need no system call.
namespace pelvar::net::sockets {

int LookupIPv4(const std::string& host, std::uint32_t& address) {
  // The lookup takes a C string: a host text with a NUL inside cannot be
  // looked up at all, which is a failure of the lookup, not a missing entry.
  if (host.find('\0') != std::string::npos)
    return kInvalidArgument;
  return SystemLookupIPv4(host, address);
}

bool ParseDottedQuad(const std::string& text, std::uint32_t& address) {
  // The strict form inet_pton takes: four decimal parts of at most three
  // digits, no leading zeros, each at most 255, nothing around them.
  std::uint32_t parsed = 0;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.')
        return false;
      ++i;
    }
    std::size_t start = i;
    unsigned value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
      value = value * 10 + static_cast<unsigned>(text[i++] - '0');
    if (i == start || value > 255 || (text[start] == '0' && i - start > 1))
      return false;
    parsed = parsed << 8 | value;
  }
  if (i != text.size())
    return false;
  address = parsed;
  return true;
}

std::string ErrorDescription(int error) {
  if (error == kHostNotFound)
    return "Host not found.";
  std::string text = SystemErrorText(error);
  if (text.empty())
    text = "Unknown error " + std::to_string(error);
  if (text.back() != '.')
    text += '.';
  return text;
}

}  // namespace pelvar::net::sockets
