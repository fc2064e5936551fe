// ReadFileBytes for both targets. The memory taken is the file's size plus one buffer.
#include "platform/FileBytes.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string systemMessage(DWORD err) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text != nullptr) {
    const int len =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    out.assign(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), len, nullptr, nullptr);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
      out.pop_back();
  }
  if (text != nullptr) LocalFree(text);
  return out.empty() ? "system error " + std::to_string(err) : out;
}

}  // namespace

FileBytes ReadFileBytes(const std::string& path) {
  FileBytes r;
  const std::wstring wide = widen(path);
  struct Handle {
    HANDLE h;
    ~Handle() {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  } file{CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return r;
    // A directory of that name cannot be opened as a file.
    const DWORD attrs = GetFileAttributesW(wide.c_str());
    r.status = FileBytes::Status::Failed;
    r.reason = (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0)
                   ? "it is a directory"
                   : systemMessage(err);
    return r;
  }
  // Only a file on disk is read: a pipe or a device of that name is not a configuration.
  if (GetFileType(file.h) != FILE_TYPE_DISK) {
    r.status = FileBytes::Status::Failed;
    r.reason = "not a regular file";
    return r;
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.h, &size) && size.QuadPart > 0)
    r.bytes.reserve(static_cast<size_t>(size.QuadPart));
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.h, buf, sizeof buf, &n, nullptr)) {
      r.status = FileBytes::Status::Failed;
      r.reason = systemMessage(GetLastError());
      r.bytes.clear();
      return r;
    }
    if (n == 0) break;
    r.bytes.append(buf, n);
  }
  r.status = FileBytes::Status::Read;
  return r;
}

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FileBytes ReadFileBytes(const std::string& path) {
  FileBytes r;
  auto fail = [&](int err) {
    r.status = FileBytes::Status::Failed;
    r.reason = std::strerror(err);
    r.bytes.clear();
    return r;
  };
  auto notRegular = [&] {
    r.status = FileBytes::Status::Failed;
    r.reason = "not a regular file";
    return r;
  };
  // Only a regular file is opened and read: a FIFO, a socket or a device of that name can
  // neither hold the caller up nor feed it without end. It is opened without blocking too,
  // and checked again once open, in case the name was replaced in between.
  struct stat st = {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return r;
    return fail(errno);
  }
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return notRegular();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return r;
    return errno == ENXIO ? notRegular() : fail(errno);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  if (::fstat(fd, &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return notRegular();
  if (st.st_size > 0) r.bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    r.bytes.append(buf, static_cast<size_t>(n));
  }
  r.status = FileBytes::Status::Read;
  return r;
}
#endif
