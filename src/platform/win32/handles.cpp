// The handles this process holds, on Windows. A fresh process holds some of
// its own beyond what it inherited (its loader's and runtime's), so every
// entry names the object's kind ("File disk <path>", "File pipe", "File
// socket", "Event", "Key", ...): a test can then tell a file, a pipe or a
// socket that came from the parent from the system's own objects.
//
// The list comes from the system's handle table (every process's entries,
// kept to ours): exact, whatever the handle values. When the system does not
// give that table, every handle value below 65536 is tried instead, which
// finds whatever a process with fewer than 16384 handles holds.
// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/process.h"
#include "platform/win32/wide.h"

namespace plat {

namespace {

// The extended handle table's layout (information class 64), as the system
// fills it on 32- and 64-bit Windows alike.
struct THandleEntry {
  void* object;
  ULONG_PTR processId;
  ULONG_PTR handleValue;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG handleAttributes;
  ULONG reserved;
};
struct THandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  THandleEntry entries[1];
};

constexpr ULONG kExtendedHandleInformation = 64;
constexpr ULONG kObjectTypeInformation = 2;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004L);
// The whole system's table; beyond this the fallback is used.
constexpr ULONG kMaxTableBytes = 64u << 20;
constexpr ULONG_PTR kProbeLimit = 65536;

using TQuerySystem = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
using TQueryObject = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);

template <typename TFn>
TFn NtFunction(const char* name) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  FARPROC fn = ntdll ? GetProcAddress(ntdll, name) : nullptr;
  // Through the generic function type, which any function pointer converts to.
  return reinterpret_cast<TFn>(reinterpret_cast<void (*)()>(fn));
}

bool HandlesFromSystemTable(std::vector<ULONG_PTR>* out) {
  const auto query = NtFunction<TQuerySystem>("NtQuerySystemInformation");
  if (!query) return false;
  std::vector<unsigned char> buf(1u << 20);
  for (;;) {
    ULONG needed = 0;
    LONG status =
        query(kExtendedHandleInformation, buf.data(), static_cast<ULONG>(buf.size()), &needed);
    if (status == kInfoLengthMismatch) {
      // The table grows meanwhile: ask for more than it said.
      size_t next = std::max<size_t>(buf.size() * 2, static_cast<size_t>(needed) + (64u << 10));
      if (next > kMaxTableBytes) return false;
      buf.resize(next);
      continue;
    }
    if (status < 0) return false;
    break;
  }
  const auto* table = reinterpret_cast<const THandleTable*>(buf.data());
  const size_t room = (buf.size() - offsetof(THandleTable, entries)) / sizeof(THandleEntry);
  const size_t count = std::min<size_t>(table->count, room);
  const ULONG_PTR self = GetCurrentProcessId();
  for (size_t i = 0; i < count; ++i)
    if (table->entries[i].processId == self) out->push_back(table->entries[i].handleValue);
  return !out->empty();
}

void HandlesByProbing(std::vector<ULONG_PTR>* out) {
  for (ULONG_PTR v = 4; v < kProbeLimit; v += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(v), &flags)) out->push_back(v);
  }
}

std::string TypeName(HANDLE h) {
  static const auto query = NtFunction<TQueryObject>("NtQueryObject");
  if (!query) return "?";
  alignas(8) unsigned char buf[1024];
  ULONG got = 0;
  if (query(h, kObjectTypeInformation, buf, sizeof(buf), &got) < 0) return "?";
  const auto* info = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buf);
  const size_t chars = info->TypeName.Length / sizeof(wchar_t);
  if (!info->TypeName.Buffer || chars == 0) return "?";
  return win::Narrow(info->TypeName.Buffer, chars);
}

// Winsock answers for its sockets only; it is started (and stopped again)
// just for the question.
bool IsSocket(HANDLE h) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  int type = 0;
  int len = sizeof(type);
  const bool socket = getsockopt(reinterpret_cast<SOCKET>(h), SOL_SOCKET, SO_TYPE,
                                 reinterpret_cast<char*>(&type), &len) == 0;
  WSACleanup();
  return socket;
}

// What a File handle is. Asking the device waits while another thread of
// this process has a synchronous operation outstanding on the same handle,
// so this is meant to be called before such reads begin (a program listing
// what it inherited does so first thing).
std::string FileKind(HANDLE h) {
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
      wchar_t path[1024];
      DWORD n = GetFinalPathNameByHandleW(h, path, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      return n > 0 && n < 1024 ? "disk " + win::Narrow(path, n) : std::string("disk");
    }
    case FILE_TYPE_CHAR:
      return "char";
    case FILE_TYPE_PIPE: {
      // Sockets report themselves as pipes too. Under Wine a pipe of the
      // host system is neither a named pipe nor a socket: a "stream".
      DWORD flags = 0;
      if (GetNamedPipeInfo(h, &flags, nullptr, nullptr, nullptr)) return "pipe";
      return IsSocket(h) ? "socket" : "stream";
    }
    default:
      return "other";
  }
}

}  // namespace

std::vector<std::string> ListOwnHandles() {
  std::vector<ULONG_PTR> values;
  if (!HandlesFromSystemTable(&values)) {
    values.clear();
    HandlesByProbing(&values);
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::vector<std::string> list;
  for (ULONG_PTR v : values) {
    HANDLE h = reinterpret_cast<HANDLE>(v);
    std::string kind = TypeName(h);
    if (kind == "File") kind += " " + FileKind(h);
    list.push_back(std::to_string(static_cast<unsigned long long>(v)) + " " + kind);
  }
  return list;
}

}  // namespace plat
