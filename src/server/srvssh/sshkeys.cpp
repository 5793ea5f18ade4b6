#include "server/srvssh/sshkeys.h"

#include <libssh/libssh.h>

#include <memory>
#include <mutex>

#include "platform/fs.h"

namespace {

std::mutex gFpMu;
std::vector<std::string> gFingerprints;

struct TKeyFree {
  void operator()(ssh_key k) const { ssh_key_free(k); }
};
using TKeyPtr = std::unique_ptr<ssh_key_struct, TKeyFree>;

// Writes a new private key owner-only (the file is restricted before a
// byte of the key is in it) and in one step, so a crash leaves no half key.
TResult MakeKey(const std::string& path, ssh_keytypes_e type, int bits) {
  ssh_key raw = nullptr;
  if (ssh_pki_generate(type, bits, &raw) != SSH_OK || !raw)
    return TResult::Fail(EFailure::kSystem, "unable to make a key for " + path);
  TKeyPtr key(raw);
  // libssh writes the key to a file of ours that is owner-only before a
  // byte is in it (its in-memory export copies the key with strndup over a
  // buffer without a NUL, which AddressSanitizer's strict checks flag); the
  // text then goes into place in one step.
  const std::string tmp = path + ".new";
  std::string why;
  if (!plat::ReplaceFileAtomic(tmp, "", &why, true))
    return TResult::Fail(EFailure::kWrite, "unable to write " + tmp + ": " + why);
  std::string text;
  const bool exported =
      ssh_pki_export_privkey_file(key.get(), nullptr, nullptr, nullptr, tmp.c_str()) == SSH_OK &&
      plat::ReadWholeFile(tmp, &text) && !text.empty();
  plat::RemoveFile(tmp);
  if (!exported) return TResult::Fail(EFailure::kWrite, "unable to write the key " + path);
  if (!plat::ReplaceFileAtomic(path, text, &why, true))
    return TResult::Fail(EFailure::kWrite, "unable to write " + path + ": " + why);
  return TResult::Ok();
}

TResult ReadKey(const std::string& path, TSshHostKey* out) {
  std::string text;
  if (!plat::ReadWholeFile(path, &text)) {
    return TResult::Fail(EFailure::kRead, FailureText("unable to read", path,
                                                      plat::SysErrorText(plat::LastSysError())));
  }
  ssh_key raw = nullptr;
  if (ssh_pki_import_privkey_base64(text.c_str(), nullptr, nullptr, nullptr, &raw) != SSH_OK ||
      !raw)
    return TResult::Fail(EFailure::kInvalid, path + " is not a private key that can be read");
  TKeyPtr key(raw);
  unsigned char* hash = nullptr;
  size_t len = 0;
  if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &len) != 0)
    return TResult::Fail(EFailure::kInvalid, "unable to read the public part of " + path);
  char* fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len);
  ssh_clean_pubkey_hash(&hash);
  out->File = path;
  out->Fingerprint = fp ? fp : "";
  ssh_string_free_char(fp);
  return TResult::Ok();
}

}  // namespace

TResult LoadSshHostKeys(const std::string& dir, std::vector<TSshHostKey>* keys) {
  struct TWant {
    const char* file;
    const char* kind;
    ssh_keytypes_e type;
    int bits;
  };
  const TWant wants[] = {{kSshEd25519KeyFile, "ed25519", SSH_KEYTYPE_ED25519, 0},
                         {kSshRsaKeyFile, "rsa", SSH_KEYTYPE_RSA, kSshRsaBits}};
  keys->clear();
  for (const TWant& w : wants) {
    const std::string path = dir + w.file;
    // Only a missing file is made: one that is there but unreadable stops
    // SSH, so callers never see a host key change behind the sysop's back.
    if (!plat::FileExists(path) && !plat::DirExists(path)) {
      TResult made = MakeKey(path, w.type, w.bits);
      if (!made.ok()) return made;
    }
    TSshHostKey key;
    TResult read = ReadKey(path, &key);
    if (!read.ok()) return read;
    key.Kind = w.kind;
    keys->push_back(key);
  }
  return TResult::Ok();
}

std::vector<std::string> SshFingerprints() {
  std::lock_guard<std::mutex> lock(gFpMu);
  return gFingerprints;
}

void SetSshFingerprints(const std::vector<TSshHostKey>& keys) {
  std::vector<std::string> fps;
  for (const TSshHostKey& k : keys) fps.push_back(k.Kind + " " + k.Fingerprint);
  std::lock_guard<std::mutex> lock(gFpMu);
  gFingerprints = fps;
}
