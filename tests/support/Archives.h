#pragma once
// Writing corpus fixtures in the containers people download them in:
// gzip, bzip2 (one stream or many), xz, zstd, zip, tar and Debian's .deb.
// Through libarchive and libbz2, as a tool that makes such files would.

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fixture {

// One bzip2 stream of the bytes.
inline std::string Bzip2(const std::string &bytes)
{
    auto size = static_cast<unsigned int>(bytes.size() + bytes.size() / 100 + 600);
    std::string out(size, '\0');
    BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char *>(bytes.data()),
                             static_cast<unsigned int>(bytes.size()), 9, 0, 0);
    out.resize(size);
    return out;
}

// The bytes compressed with a filter libarchive writes ("gzip", "bzip2",
// "xz", "zstd").
inline std::string Compressed(const std::string &bytes, const char *filter)
{
    std::vector<char> buffer(bytes.size() * 2 + 65536);
    std::size_t used = 0;
    archive *writer = archive_write_new();
    archive_write_add_filter_by_name(writer, filter);
    archive_write_set_format_raw(writer);
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, "data");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, bytes.data(), bytes.size());
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

// Writes the members (name, bytes) as plain files with the writer, opened
// on buffer, and closes it: the archive's bytes.
inline std::string WriteFiles(archive *writer, const std::vector<std::pair<std::string, std::string>> &members,
                              const std::vector<char> &buffer, const std::size_t &used)
{
    for (const auto &[name, bytes] : members) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

// A zip archive of the members (name, bytes); with a passphrase, its
// members encrypted.
inline std::string Zip(const std::vector<std::pair<std::string, std::string>> &members,
                       const char *passphrase = nullptr)
{
    std::size_t total = 65536;
    for (const auto &member : members)
        total += member.second.size() * 2 + 1024;
    std::vector<char> buffer(total);
    std::size_t used = 0;
    archive *writer = archive_write_new();
    archive_write_set_format_zip(writer);
    if (passphrase) {
        archive_write_set_options(writer, "zip:encryption=zipcrypt");
        archive_write_set_passphrase(writer, passphrase);
    }
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    return WriteFiles(writer, members, buffer, used);
}

// A member of a tar archive: a file with its bytes, or a symbolic link to
// link.
struct TTarMember {
    std::string name;
    std::string bytes;
    std::string link;
};

// A tar archive of the members (names as given, "./usr/..." as dpkg writes
// them), compressed with filter ("none", "xz", "gzip", ...).
inline std::string Tar(const std::vector<TTarMember> &members, const char *filter = "none")
{
    std::size_t total = 65536;
    for (const TTarMember &member : members)
        total += member.bytes.size() * 2 + 1024;
    std::vector<char> buffer(total);
    std::size_t used = 0;
    archive *writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    if (std::string_view(filter) != "none")
        archive_write_add_filter_by_name(writer, filter);
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const TTarMember &member : members) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_perm(entry, 0644);
        if (member.link.empty()) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
        } else {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, member.link.c_str());
        }
        archive_write_header(writer, entry);
        archive_write_data(writer, member.bytes.data(), member.bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

// A Debian package as dpkg-deb builds one: an ar archive of debian-binary,
// control.tar.xz and the data archive under the name given.
inline std::string Deb(const std::string &data, const std::string &dataName = "data.tar.xz")
{
    const std::vector<std::pair<std::string, std::string>> members = {
        {"debian-binary", "2.0\n"},
        {"control.tar.xz", Tar({{"./control", "Package: fixture\n", ""}}, "xz")},
        {dataName, data}};
    std::vector<char> buffer(data.size() + 65536);
    std::size_t used = 0;
    archive *writer = archive_write_new();
    archive_write_set_format_ar_svr4(writer);
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    return WriteFiles(writer, members, buffer, used);
}

} // namespace fixture
