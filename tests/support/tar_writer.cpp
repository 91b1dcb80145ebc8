/*
 * Collects entries in call order and, in build(), writes them through libarchive as a
 * gzip-compressed pax tar into a string. Names and link targets go to libarchive as given. Each
 * add_ call returns the writer for chaining, and build() leaves the entries in place, so it can
 * run more than once.
 */
#include "support/tar_writer.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace kv::test {

TarWriter& TarWriter::add_file(std::string name, std::string data, int mode) {
  entries_.push_back({Entry::Kind::file, std::move(name), std::move(data), mode});
  return *this;
}

TarWriter& TarWriter::add_folder(std::string name) {
  // Folders get mode 0755 and no data; symlinks get 0777 and hard links 0644, with their targets
  // kept in data.
  entries_.push_back({Entry::Kind::folder, std::move(name), "", 0755});
  return *this;
}

TarWriter& TarWriter::add_symlink(std::string name, std::string target) {
  entries_.push_back({Entry::Kind::symlink, std::move(name), std::move(target), 0777});
  return *this;
}

TarWriter& TarWriter::add_hardlink(std::string name, std::string target) {
  entries_.push_back({Entry::Kind::hardlink, std::move(name), std::move(target), 0644});
  return *this;
}

std::string TarWriter::build() const {
  std::string out;
  std::unique_ptr<struct archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  // libarchive hands each output block here; it is appended to the string passed as client data,
  // and returning the full size reports the write as complete.
  auto on_write = [](struct archive*, void* sink, const void* data, size_t size) -> la_ssize_t {
    static_cast<std::string*>(sink)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
  };
  if (archive_write_open(a.get(), &out, nullptr, on_write, nullptr) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a.get()));
  for (const Entry& e : entries_) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), e.mode);
    switch (e.kind) {
      case Entry::Kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
        break;
      case Entry::Kind::folder: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
      case Entry::Kind::symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.data.c_str());
        break;
      case Entry::Kind::hardlink:
        // A hard link is written as a regular entry with a link target and no size, so no body
        // follows its header.
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.data.c_str());
        break;
    }
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a.get()));
    if (e.kind == Entry::Kind::file && !e.data.empty()) archive_write_data(a.get(), e.data.data(), e.data.size());
  }
  // Closing flushes the gzip stream and the archive's end into out; returning before it would
  // leave the archive cut short.
  archive_write_close(a.get());
  return out;
}

}  // namespace kv::test
