// Key files for the certificate-login tests, made by the real tools: a key pair by ssh-keygen
// (OpenSSH) and its private key converted to a PuTTY key file by puttygen, version 2 or 3,
// optionally encrypted with a pass phrase.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "../../agent/KvaProcess.h"
#include "agent/LoginMethods.h"

namespace kivtest {

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A secret of a test in a file only its owner reads (0600), as the real ones are kept.
inline void WriteSecretFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0 ||
        ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot write " + path);
    }
    ::close(fd);
}

// folder/name (private, OpenSSH form) and folder/name.pub; type "rsa", "ecdsa" or "ed25519".
inline void MakeKeyPair(const std::string& folder, const std::string& name, const std::string& type,
                        const std::string& bits = {}) {
    std::vector<std::string> args = {"/usr/bin/ssh-keygen", "-q", "-t", type, "-N", "", "-C", name, "-f",
                                     folder + "/" + name};
    if (!bits.empty()) args.insert(args.end(), {"-b", bits});
    if (kva::test::RunWithInput(args, "") != 0) throw std::runtime_error("ssh-keygen failed");
}

// The same pair made by puttygen alone, for the kinds ssh-keygen does not make (type "ed448").
inline void MakePuttyKeyPair(const std::string& folder, const std::string& name, const std::string& type) {
    const std::string key = folder + "/" + name;
    const std::string made = key + ".made.ppk";
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"/usr/bin/puttygen", "-t", type, "-o", made, "--new-passphrase", "/dev/null"},
             std::vector<std::string>{"/usr/bin/puttygen", made, "-O", "private-openssh-new", "-o", key,
                                      "--new-passphrase", "/dev/null"},
             std::vector<std::string>{"/usr/bin/puttygen", made, "-O", "public-openssh", "-o", key + ".pub"},
         }) {
        if (kva::test::RunWithInput(args, "") != 0) throw std::runtime_error("puttygen failed");
    }
}

// The PuTTY key file of the pair's private key; with a pass phrase it is encrypted.
inline std::string MakePpk(const std::string& folder, const std::string& name, int version,
                           const std::string& passphrase = {}) {
    const std::string out =
        folder + "/" + name + ".v" + std::to_string(version) + (passphrase.empty() ? "" : ".enc") + ".ppk";
    std::vector<std::string> args = {"/usr/bin/puttygen",
                                     folder + "/" + name,
                                     "-O",
                                     "private",
                                     "-o",
                                     out,
                                     "--ppk-param",
                                     "version=" + std::to_string(version)};
    if (!passphrase.empty()) {
        WriteSecretFile(folder + "/passphrase", passphrase + "\n");
        args.insert(args.end(), {"--new-passphrase", folder + "/passphrase"});
    }
    if (kva::test::RunWithInput(args, "") != 0) throw std::runtime_error("puttygen failed");
    return out;
}

// The SSH public key blob of folder/name.pub.
inline std::string PublicBlob(const std::string& folder, const std::string& name) {
    return kva::OpenSshPublicKeyBlob(ReadWhole(folder + "/" + name + ".pub"));
}

}  // namespace kivtest
