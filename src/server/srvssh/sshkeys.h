// The SSH host keys: an Ed25519 and an RSA (3072-bit) key in the server
// folder, made on the first start with SSH on and never made again. Each is
// an owner-only OpenSSH private key file.
#pragma once
#include <string>
#include <vector>

#include "common/result.h"

struct TSshHostKey {
  std::string File;         // full path
  std::string Kind;         // "ed25519" or "rsa"
  std::string Fingerprint;  // "SHA256:..." as OpenSSH shows it
};

constexpr const char* kSshEd25519KeyFile = "ssh_host_ed25519_key";
constexpr const char* kSshRsaKeyFile = "ssh_host_rsa_key";
constexpr int kSshRsaBits = 3072;

// Makes any key that is missing in `dir` (a folder path ending in a
// separator) and reads both into *keys. A failure's message says which file
// and why (a file that exists but cannot be read is never replaced).
TResult LoadSshHostKeys(const std::string& dir, std::vector<TSshHostKey>* keys);

// The fingerprints of the keys of the running SSH listener ("ed25519
// SHA256:..."), for the status; empty when SSH is off.
std::vector<std::string> SshFingerprints();
void SetSshFingerprints(const std::vector<TSshHostKey>& keys);
