/*
 * Saves and loads whole files with POSIX calls. A save writes a temporary file beside the target
 * and swaps it in by rename; a load reads in chunks and replaces the output only when no read
 * error occurred.
 */
#include "base/file_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path folder = path.parent_path();
  // The temporary file sits in the target's own folder so the rename stays on one filesystem; the
  // leading dot hides it.
  std::string tmpl = (folder.empty() ? std::filesystem::path(".") : folder).string() + "/." +
                     path.filename().string() + ".tmpXXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin forever.
    if (w <= 0) ok = false;
    else done += static_cast<size_t>(w);
  }
  // Syncing before the rename keeps the new name from pointing at data not yet on disk.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  // A file saved by the game is readable by its owner and group, as a created file would be.
  if (ok) ::chmod(name.data(), 0644);
  if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(name.data());
  return ok;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string data;
  // The size only reserves memory; when ftell fails it returns -1 and nothing is reserved.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0) data.reserve(static_cast<size_t>(size));
    std::fseek(f, 0, SEEK_SET);
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  // fread also returns 0 at end of file; ferror tells a read error apart from that.
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) out = std::move(data);
  return ok;
}
