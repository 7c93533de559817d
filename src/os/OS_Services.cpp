#include "os/OS_Services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "os/OS_State.h"

void OS_RaisePauseEvent() { g_os.services.pauseRequested = true; }

std::string GetMachineId() {
  const std::string& file = g_os.services.machineIdFile;
  const int fd = open(file.empty() ? kMachineIdFile : file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return kMachineIdUnknown;
  char text[1024];
  ssize_t n;
  do {
    n = read(fd, text, sizeof(text) - 1);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return kMachineIdUnknown;
  size_t end = 0;
  while (end < static_cast<size_t>(n) && text[end] != '\n' && text[end] != '\0') ++end;
  size_t begin = 0;
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin == end) return kMachineIdUnknown;
  return std::string(text + begin, end - begin);
}

void OS_SetMachineIdFile(const char* path) { g_os.services.machineIdFile = path != nullptr ? path : ""; }
