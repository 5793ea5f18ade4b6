// Shared by the fuzz targets: a property check that stops the run with a
// report (libFuzzer then saves the input), and a private scratch folder for
// the targets that go through files.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

[[noreturn]] inline void FuzzFail(const char* check, const char* file, int line,
                                  const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: property broken: %s\n  %s\n", file, line, check, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(cond, detail) \
  do {                           \
    if (!(cond)) FuzzFail(#cond, __FILE__, __LINE__, (detail)); \
  } while (0)

// Printable form of bytes for reports.
inline std::string FuzzShow(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// A folder of its own for this process, ending in a separator; removed at exit.
inline const std::string& FuzzScratchDir() {
  static const std::string dir = [] {
    std::random_device rd;
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("kelv-fuzz-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(p);
    static struct TRemove {
      std::filesystem::path p;
      ~TRemove() {
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
      }
    } remover{p};
    return p.string() + "/";
  }();
  return dir;
}

inline void FuzzWriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) FuzzFail("scratch file", __FILE__, __LINE__, path);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string FuzzReadFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}
