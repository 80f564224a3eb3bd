/*
 * Runs external programs through posix_spawnp to build test certificates with a shell script and
 * openssl, and to check SHA-1 signatures with openssl. Every helper here launches its child
 * through run_command, which waits for the child and reduces the outcome to an exit code.
 * make_test_cert turns CertOptions into script flags and works out the output paths from the
 * folder and name. shared_test_key makes one RSA key on first use, in a folder kept alive by a
 * static. openssl_verify_sha1 writes the message and signature to temporary files for openssl to
 * read.
 */
#include "support/cert_fixtures.h"

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "support/temp_dir.h"

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace tolva::testing {

int run_command(const std::vector<std::string>& argv, const std::string& log_path) {
  std::vector<char*> args;
  // The pointers borrow from `argv`, which outlives the spawn; the cast only fits the exec-style
  // signature.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // Exec-style argument arrays must end with a null pointer.
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const char* out = log_path.empty() ? "/dev/null" : log_path.c_str();
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Actions apply in order, so stderr becomes a copy of the already redirected stdout and both
  // reach the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A spawn failure, such as a program not found on PATH, gives -1, the same as an abnormal exit.
  if (rc != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait, so it is retried until the child is reaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string test_tools_dir() {
  if (const char* dir = std::getenv("TOLVA_TEST_TOOLS")) return dir;
  // Without the variable, the path is built from this source's compile-time path, e.g.
  // support/../../tools.
  return (std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "tools").string();
}

CertFiles make_test_cert(const std::string& dir, const std::string& name, const CertOptions& o) {
  std::vector<std::string> argv = {"sh",       test_tools_dir() + "/make-test-cert.sh",
                                   dir,        name,
                                   "--subject", o.subject,
                                   "--serial", o.serial_hex,
                                   "--password", o.password,
                                   "--format", o.format,
                                   "--start",  o.start,
                                   "--end",    o.end,
                                   "--bits",   std::to_string(o.bits)};
  // Only a non-empty key path adds --key to the script's arguments.
  if (!o.key_pem.empty()) {
    argv.push_back("--key");
    argv.push_back(o.key_pem);
  }
  const std::string log = dir + "/" + name + ".log";
  // The script's combined output is appended to NAME.log, which becomes the exception text on
  // failure.
  if (run_command(argv, log) != 0) {
    throw std::runtime_error("make-test-cert.sh failed: " + read_file(log));
  }
  const std::string base = dir + "/" + name;
  // The paths are derived from the name alone and are not checked to exist.
  return CertFiles{base + ".p12", base + ".key.pem", base + ".pub.pem", base + ".cert.pem"};
}

const std::string& shared_test_key() {
  // Removed at process exit with its folder.
  static const std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  // If key generation throws, the static stays uninitialised, so the next call tries again.
  static const std::string path = [] {
    const std::string p = dir->file("shared.key.pem");
    if (run_command({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", p}) != 0) {
      throw std::runtime_error("openssl genpkey failed");
    }
    return p;
  }();
  return path;
}

bool openssl_verify_sha1(const std::string& pub_pem, const std::string& message, const std::string& signature) {
  TempDir dir;
  const std::string msg = dir.file("message"), sig = dir.file("signature");
  // The temporary streams flush and close at the end of each statement, so both files are complete
  // before openssl reads them.
  std::ofstream(msg, std::ios::binary) << message;
  std::ofstream(sig, std::ios::binary) << signature;
  // openssl exits with 0 only when the signature verifies.
  return run_command({"openssl", "dgst", "-sha1", "-verify", pub_pem, "-signature", sig, msg}) == 0;
}

}  // namespace tolva::testing
